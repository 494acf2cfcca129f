// Our unpacking script served by php -S from a package folder, for a tar.gz and a ZIP files
// section: it unpacks exactly what our own walk of the archive finds, in batches, with the modes
// asked for; it answers nothing without its token; it refuses every name or entry kind that
// could write outside the package folder, and a damaged archive never reads as the package.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "engine/unpack/unpack_script.h"
#include "package/archive.h"
#include "pack.h"
#include "support/php_server.h"
#include "support/temp_dir.h"
#include "transfer/ftp_client.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// root/ is served; root/shop/ is the package folder, root/shop/work/ the work folder that holds
// the script and the archive; root/outside.txt a sentinel beside the package folder.
// The parameter: a ZIP files section (else tar.gz).
class UnpackScript : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    zip = GetParam();
    token = new_unpack_token();
    ASSERT_EQ(token.size(), 32u);
    dir.write("outside.txt", "sentinel");
    dir.write("shop/work/" + unpack_script_name(token), unpack_script_text(token, zip));
  }

  void put_archive(const std::vector<tvpack::ArchiveFile>& files) {
    archive_bytes = zip ? tvpack::make_zip(files) : tvpack::make_tar_gz(files);
    dir.write("shop/work/" + unpack_archive_name(token, zip), archive_bytes);
  }

  std::string script_url() const { return php.url("shop/work/" + unpack_script_name(token)); }

  std::string get(const std::string& query, long* code = nullptr) {
    CFTPClient client;
    std::string body;
    client.Get(script_url() + "?" + query, body, false);
    if (code) *code = client.GetLastResponseCode();
    return body;
  }

  UnpackReply step(const std::string& what) { return parse_unpack_reply(get("token=" + token + "&step=" + what)); }

  // Our own walk of the archive last put up.
  SectionWalk walk() {
    const std::string path = dir.write("walk", archive_bytes);
    auto reader = zip ? make_zip_reader() : make_tar_reader();
    SectionWalk out;
    std::string why;
    EXPECT_TRUE(reader->OpenSection(path, 0, int64_t(archive_bytes.size())));
    EXPECT_TRUE(walk_files_section(*reader, out, why)) << why;
    reader->CloseSection();
    return out;
  }

  // Nothing below the package folder but the work folder, and the sentinel untouched.
  void expect_nothing_written() {
    for (const auto& e : fs::directory_iterator(dir.file("shop")))
      EXPECT_EQ(e.path().filename(), "work") << e.path();
    EXPECT_EQ(dir.read("outside.txt"), "sentinel");
  }

  unsigned mode_of(const std::string& relative) {
    struct stat st {};
    ::lstat(dir.file(relative).c_str(), &st);
    return st.st_mode & 07777;
  }

  tvtest::TempDir dir{"tarvolo-unpack"};
  tvtest::PhpServer php{dir.path()};
  bool zip = false;
  std::string token;
  std::string archive_bytes;
};

INSTANTIATE_TEST_SUITE_P(Forms, UnpackScript, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "zip" : "tar_gz"; });

const std::vector<tvpack::ArchiveFile> kShop = {
    {"shop/", "", 0755},
    {"shop/index.php", "<?php echo 'shop';\n", 0644},
    {"shop/lib/", "", 0750},
    {"shop/lib/a b%.php", std::string(70000, 'x') + "tail", 0600},
    {"shop/data/", "", 0777},
    {"shop/data/empty.txt", "", 0666},
    {"shop/deep/er/than/" + std::string(120, 'n') + ".txt", "long name", 0644},
};

TEST_P(UnpackScript, ListsAndUnpacksExactlyWhatOurWalkFindsWithTheModesAskedFor) {
  put_archive(kShop);
  const SectionWalk ours = walk();

  const UnpackReply list = step("list");
  ASSERT_EQ(list.end, UnpackReply::End::end) << list.error;
  EXPECT_EQ(list.next, ours.archive_entries);
  EXPECT_EQ(first_difference(ours.entries, 0, list.entries), "");
  EXPECT_EQ(list.entries.size(), ours.entries.size());
  expect_nothing_written();

  // Two entries a request: each batch goes on where the last stopped.
  std::vector<UnpackEntry> unpacked;
  std::vector<std::string> parents;
  int64_t from = 0, at = 0;
  int requests = 0;
  for (;;) {
    const UnpackReply r = parse_unpack_reply(get("token=" + token + "&step=unpack&from=" + std::to_string(from) +
                                                 (at ? "&at=" + std::to_string(at) : "") + "&max=2"));
    ++requests;
    ASSERT_NE(r.end, UnpackReply::End::error) << r.error;
    ASSERT_NE(r.end, UnpackReply::End::missing);
    unpacked.insert(unpacked.end(), r.entries.begin(), r.entries.end());
    parents.insert(parents.end(), r.parents.begin(), r.parents.end());
    if (r.end == UnpackReply::End::end) break;
    ASSERT_GT(r.next, from);
    ASSERT_GT(r.next_at, at);
    from = r.next;
    at = r.next_at;
  }
  EXPECT_EQ(requests, 4);
  // A place that is not an entry's start reads no entry.
  const UnpackReply wrong = step("unpack&from=1&at=7&max=0");
  EXPECT_EQ(wrong.end, UnpackReply::End::error);
  EXPECT_TRUE(wrong.entries.empty());
  EXPECT_EQ(first_difference(ours.entries, 0, unpacked), "");
  EXPECT_EQ(unpacked.size(), ours.entries.size());
  // The deep file's folders have no entries of their own: made on the way and said so.
  EXPECT_EQ(parents, (std::vector<std::string>{"deep", "deep/er", "deep/er/than"}));
  for (const UnpackEntry& e : unpacked) EXPECT_TRUE(e.created) << e.path;

  for (const auto& f : kShop) {
    const std::string rel = f.name.substr(5);
    if (rel.empty()) continue;
    if (f.name.back() != '/') {
      EXPECT_EQ(dir.read("shop/" + rel), f.data) << rel;
    }
    // A ZIP's modes are not the package's: the server's own apply.
    const unsigned wanted = !zip ? f.mode : f.name.back() == '/' ? 0755u : 0644u;
    EXPECT_EQ(mode_of("shop/" + rel), wanted) << rel;
  }
  // No temporary file is left beside a written one.
  for (const auto& e : fs::recursive_directory_iterator(dir.file("shop")))
    EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();

  // Again over what is there: files are replaced whole, nothing is new.
  dir.write("shop/index.php", "changed by hand");
  const UnpackReply again = step("unpack&from=0&max=0");
  ASSERT_EQ(again.end, UnpackReply::End::end) << again.error;
  for (const UnpackEntry& e : again.entries) EXPECT_FALSE(e.created) << e.path;
  EXPECT_EQ(dir.read("shop/index.php"), kShop[1].data);
}

TEST_P(UnpackScript, AnswersNothingWithoutItsToken) {
  put_archive(kShop);
  std::string other = token;
  other[0] = other[0] == 'a' ? 'b' : 'a';
  for (const std::string& query : std::vector<std::string>{
           "step=unpack&from=0&max=0", "token=&step=unpack", "token=" + other + "&step=unpack",
        "token[]=" + token + "&step=unpack", "token=" + token.substr(0, 31) + "&step=probe",
        "TOKEN=" + token + "&step=list"}) {
    long code = 0;
    EXPECT_EQ(get(query, &code), "ERR token\n") << query;
    EXPECT_EQ(code, 403) << query;
  }
  expect_nothing_written();
  EXPECT_FALSE(fs::exists(dir.file("shop/work/" + unpack_probe_name(token))));
}

// An archive sent in parts is joined whole, and its parts go; with a part missing nothing is
// joined and the parts stay for the installer to remove.
TEST_P(UnpackScript, JoinsTheArchivesPartsOrNothing) {
  put_archive(kShop);
  const std::string archive = "shop/work/" + unpack_archive_name(token, zip);
  fs::remove(dir.file(archive));
  const std::size_t third = archive_bytes.size() / 3;
  for (int i = 0; i < 3; ++i)
    dir.write("shop/work/" + unpack_part_name(token, zip, i),
              archive_bytes.substr(i * third, i < 2 ? third : std::string::npos));
  fs::remove(dir.file("shop/work/" + unpack_part_name(token, zip, 2)));
  EXPECT_EQ(get("token=" + token + "&step=join&parts=3").rfind("ERR ", 0), 0u);
  EXPECT_FALSE(fs::exists(dir.file(archive)));
  EXPECT_TRUE(fs::exists(dir.file("shop/work/" + unpack_part_name(token, zip, 1))));

  dir.write("shop/work/" + unpack_part_name(token, zip, 2), archive_bytes.substr(2 * third));
  EXPECT_EQ(get("token=" + token + "&step=join&parts=3"), "OK " + std::to_string(archive_bytes.size()) + "\n");
  EXPECT_TRUE(dir.read(archive) == archive_bytes);
  for (const auto& e : fs::directory_iterator(dir.file("shop/work")))
    EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
  EXPECT_EQ(step("list").end, UnpackReply::End::end);
  long code = 0;
  EXPECT_EQ(get("token=" + token + "&step=join&parts=0", &code), "ERR parts\n");
  EXPECT_EQ(code, 400);
}

TEST_P(UnpackScript, ProbeWritesAFileBesideItAndUnprobeRemovesIt) {
  EXPECT_EQ(get("token=" + token + "&step=probe"), "OK\n");
  EXPECT_EQ(dir.read("shop/work/" + unpack_probe_name(token)), "tarvolo");
  EXPECT_EQ(get("token=" + token + "&step=unprobe"), "OK\n");
  EXPECT_FALSE(fs::exists(dir.file("shop/work/" + unpack_probe_name(token))));
}

struct Hostile {
  const char* what;
  std::vector<tvpack::ArchiveFile> files;
  bool listed = false;  // only the server's own state makes it hostile: the list reads it
};

TEST_P(UnpackScript, RefusesEveryEntryThatCouldWriteOutsideThePackageFolder) {
  auto file = [](std::string name, char type = 0, std::string link = {}) {
    tvpack::ArchiveFile f{std::move(name), "evil", 0644};
    f.type = type;
    f.link = std::move(link);
    if (type == '1' || type == '2' || type == '3' || type == '6') f.data.clear();
    return f;
  };
  // A link the package folder already holds, pointing outside.
  fs::create_directory_symlink(dir.path(), dir.file("shop/planted"));
  // Where an absolute name or one that climbs past the served folder would land.
  const std::string absolute = dir.path() + "-absolute";
  const std::string above = fs::path(dir.path()).filename().string() + "-above";
  const std::vector<Hostile> table = {
      {"parent", {file("../outside.txt")}},
      {"climbs out inside", {file("shop/a/../../outside.txt")}},
      {"climbs out deeper", {file("shop/../../" + above)}},
      {"absolute", {file(absolute)}},
      {"double slash absolute", {file("/" + absolute)}},
      {"backslash parent", {file("shop/..\\..\\outside.txt")}},
      {"drive letter", {file("C:\\x")}},
      {"drive relative", {file("C:../x")}},
      {"file without the top folder", {file("outside.txt")}},
      {"symbolic link", {file("shop/link", '2', "/etc/passwd")}},
      {"link then a file through it", {file("shop/l", '2', ".."), file("shop/l/outside.txt")}},
      {"hard link out", {file("shop/h", '1', "../outside.txt")}},
      {"device", {file("shop/dev", '3')}},
      {"fifo", {file("shop/fifo", '6')}},
      {"through a planted link", {file("shop/planted/outside.txt")}, true},
      {"newline in a name", {file("shop/a\nF 1 4 00000000 x")}},
  };
  for (const Hostile& h : table) {
    // ZIP has no hard links.
    if (zip && h.files.back().type == '1') continue;
    put_archive(h.files);
    for (const char* query : {"list", "unpack&from=0&max=0"}) {
      if (h.listed && std::string(query) == "list") continue;
      const UnpackReply r = step(query);
      EXPECT_EQ(r.end, UnpackReply::End::error) << h.what << " / " << query;
      EXPECT_TRUE(r.entries.empty()) << h.what << " / " << query;
    }
    EXPECT_EQ(dir.read("outside.txt"), "sentinel") << h.what;
    for (const auto& e : fs::directory_iterator(dir.file("shop")))
      EXPECT_TRUE(e.path().filename() == "work" || e.path().filename() == "planted") << h.what << ": " << e.path();
  }
  EXPECT_FALSE(fs::exists(absolute));
  EXPECT_FALSE(fs::exists(fs::path(dir.path()).parent_path() / above));
}

TEST_P(UnpackScript, ADamagedArchiveNeverReadsAsThePackage) {
  put_archive(kShop);
  const SectionWalk ours = walk();
  // A byte changed in the compressed data (ZIP: in the large file's), and the archive cut short.
  std::string flipped = archive_bytes;
  const std::size_t middle = zip ? archive_bytes.find("a b%.php") + 8 + 10 : flipped.size() / 2;
  flipped[middle] ^= 0x5a;
  for (const std::string& bytes :
       std::vector<std::string>{flipped, archive_bytes.substr(0, archive_bytes.size() - 30)}) {
    dir.write("shop/work/" + unpack_archive_name(token, zip), bytes);
    const UnpackReply r = step("list");
    const bool same = r.end == UnpackReply::End::end && r.entries.size() == ours.entries.size() &&
                      first_difference(ours.entries, 0, r.entries).empty();
    EXPECT_FALSE(same) << "damaged archive listed as the package";
  }
  expect_nothing_written();
  // Unpacked anyway, it stops at the damage: no file half written is left behind.
  dir.write("shop/work/" + unpack_archive_name(token, zip), flipped);
  const UnpackReply r = step("unpack&from=0&max=0");
  EXPECT_EQ(r.end, UnpackReply::End::error);
  for (const auto& e : fs::recursive_directory_iterator(dir.file("shop")))
    EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
}

}  // namespace
}  // namespace tv
