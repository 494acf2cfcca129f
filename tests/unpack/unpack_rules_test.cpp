// The rules around our unpacking script that need no server: which way the files go, how its
// replies read (anything but a whole reply is no answer), and the comparison with our walk.
#include <gtest/gtest.h>

#include <set>

#include "engine/unpack/unpack_script.h"
#include "engine/unpack/upload_way.h"
#include "package/section_table.h"

namespace tv {
namespace {

// Rows start from facts that all hold and change one or two of them, so a failure points at the
// condition that broke. The reason is checked beside the verdict: a right answer given for the
// wrong cause fails too.
TEST(UploadWay, TheFastWayOnlyWhenAskedForAndEveryConditionHolds) {
  // The average sits exactly on the limit and must still pass. The "large files" row adds one
  // byte, giving 20481, and that alone turns the answer to file by file.
  const UploadWayFacts yes{UploadMode::automatic, true, true, true, true, files_tar_gz, kLargeAverageSize};
  struct Case {
    const char* what;
    UploadWayFacts facts;
    bool archive;
    const char* why_part;
  };
  // Works on a copy of `yes`, so no row can affect another. The parameter is `auto` because each
  // lambda passed in has a type of its own.
  auto with = [&](auto change) {
    UploadWayFacts f = yes;
    change(f);
    return f;
  };
  // Mode "archive" overrides a silent package and a large average size, but not a failed web test.
  const Case cases[] = {
      {"all hold", yes, true, "the package asks for it"},
      {"mode archive, package silent", with([](auto& f) { f.mode = UploadMode::archive; f.package_asks = false; }),
       true, "\"archive\""},
      {"package silent", with([](auto& f) { f.package_asks = false; }), false, "does not ask"},
      {"mode files", with([](auto& f) { f.mode = UploadMode::files; }), false, "\"files\""},
      {"local", with([](auto& f) { f.remote = false; }), false, "local folder"},
      {"zip", with([](auto& f) { f.files_format = files_zip; }), true, "reads ZIP"},
      {"unknown form", with([](auto& f) { f.files_format = files_unknown; }), false, "neither a tar.gz nor a ZIP"},
      {"no web test", with([](auto& f) { f.web_passed = false; }), false, "web test"},
      {"archive mode, no web test", with([](auto& f) { f.mode = UploadMode::archive; f.web_passed = false; }),
       false, "web test"},
      {"no gzip", with([](auto& f) { f.php_gzip = false; }), false, "gzip"},
      {"large files", with([](auto& f) { f.average_size = kLargeAverageSize + 1; }), false, "20481 bytes on average"},
      {"large files, mode archive",
       with([](auto& f) { f.mode = UploadMode::archive; f.average_size = 1 << 20; }), true, "\"archive\""},
  };
  for (const Case& c : cases) {
    const UploadWay way = choose_upload_way(c.facts);
    EXPECT_EQ(way.archive, c.archive) << c.what;
    EXPECT_NE(way.why.find(c.why_part), std::string::npos) << c.what << ": " << way.why;
    const std::string line = upload_way_log_line(way);
    // With position 0, rfind can match only at the start of the line, so this is a test for the
    // prefix.
    EXPECT_EQ(line.rfind(c.archive ? "Upload as one archive: " : "Upload file by file: ", 0), 0u) << line;
    EXPECT_EQ(line.back(), '\n');
  }
}

// The count comes first, then the total: 4 files of 100 bytes give 25. A count of zero or below
// must give 0 and never reach the division.
TEST(UploadWay, AverageSizeOfAnEmptyPackageIsZero) {
  EXPECT_EQ(average_file_size(4, 100), 25);
  EXPECT_EQ(average_file_size(0, 100), 0);
  EXPECT_EQ(average_file_size(4, 0), 0);
  EXPECT_EQ(average_file_size(-1, 100), 0);
}

TEST(UploadWay, ModeNamesReadBack) {
  for (UploadMode m : {UploadMode::automatic, UploadMode::archive, UploadMode::files}) {
    UploadMode read = UploadMode::files;
    EXPECT_TRUE(parse_upload_mode(upload_mode_name(m), read));
    EXPECT_EQ(read, m);
  }
  // Starts at a value other than the default `read` above, so the last check shows that a refused
  // name leaves the caller's mode untouched.
  UploadMode m = UploadMode::archive;
  for (const char* bad : {"", "Auto", "file", "archive ", "automatic"}) EXPECT_FALSE(parse_upload_mode(bad, m)) << bad;
  EXPECT_EQ(m, UploadMode::archive);
}

TEST(UnpackReplyTest, ReadsWholeRepliesOnly) {
  // Names are percent-encoded, so a space separates fields only. The first number of a D or F line
  // tells whether the server created the entry; an F line adds size and CRC-32 in hex.
  const UnpackReply r = parse_unpack_reply(
      "P deep\nD 1 deep%2Fer\nF 0 12 0a1b2c3d a%20b%25.php\nNEXT 7 3584\n");
  EXPECT_EQ(r.end, UnpackReply::End::next);
  EXPECT_EQ(r.next, 7);
  EXPECT_EQ(r.next_at, 3584);
  EXPECT_EQ(r.parents, std::vector<std::string>{"deep"});
  ASSERT_EQ(r.entries.size(), 2u);
  EXPECT_TRUE(r.entries[0].folder);
  EXPECT_TRUE(r.entries[0].created);
  EXPECT_EQ(r.entries[0].path, "deep/er");
  EXPECT_FALSE(r.entries[1].folder);
  EXPECT_FALSE(r.entries[1].created);
  EXPECT_EQ(r.entries[1].size, 12);
  EXPECT_EQ(r.entries[1].crc, 0x0a1b2c3du);
  EXPECT_EQ(r.entries[1].path, "a b%.php");

  // An ERR line still closes a reply: the entries before it are kept, and its text stays encoded
  // as sent.
  const UnpackReply failed = parse_unpack_reply("F 1 1 00000000 x\nERR refused name ..%2Fx\n");
  EXPECT_EQ(failed.end, UnpackReply::End::error);
  EXPECT_EQ(failed.error, "refused name ..%2Fx");
  EXPECT_EQ(failed.entries.size(), 1u);

  // Among these are a reply with no closing line, lines after END, a negative count, a CRC of
  // seven digits, a flag of 2, a cut escape and a bare space in a name.
  for (const char* garbled : {"", "F 1 1 00000000 x\n", "END 1\nF 1 1 00000000 x\n", "END\n",
                              "END -1\n", "F 1 x 00000000 x\nEND 1\n", "F 1 1 0000000 x\nEND 1\n",
                              "F 2 1 00000000 x\nEND 1\n", "D 1 a%2\nEND 1\n", "D 1 a b\nEND 1\n",
                              "<html>404 Not Found</html>\n", "END 1\nEND 1\n", "NEXT 7\n", "END 1 512\n"}) {
    EXPECT_EQ(parse_unpack_reply(garbled).end, UnpackReply::End::missing) << garbled;
  }
}

TEST(UnpackReplyTest, AnyDifferenceFromOurWalkIsNamed) {
  const std::vector<UnpackEntry> ours = {{true, false, 0, 0, "lib"}, {false, false, 3, 0x11, "lib/a"},
                                         {false, false, 4, 0x22, "b"}};
  EXPECT_EQ(first_difference(ours, 0, ours), "");
  // The second argument is the index in our walk where the batch begins, so a later batch is
  // compared without the entries before it.
  EXPECT_EQ(first_difference(ours, 1, {ours[1], ours[2]}), "");
  // Whether the server made it is no difference.
  UnpackEntry created = ours[2];
  created.created = true;
  EXPECT_EQ(first_difference(ours, 2, {created}), "");
  auto changed = [&](auto change) {
    UnpackEntry e = ours[1];
    change(e);
    return first_difference(ours, 1, {e});
  };
  // 0x11 with its lowest bit flipped is 0x10, which the message prints as eight hex digits.
  EXPECT_NE(changed([](UnpackEntry& e) { e.crc ^= 1; }).find("CRC-32 00000010"), std::string::npos);
  EXPECT_NE(changed([](UnpackEntry& e) { e.size = 5; }), "");
  EXPECT_NE(changed([](UnpackEntry& e) { e.path = "lib/b"; }), "");
  EXPECT_NE(changed([](UnpackEntry& e) { e.folder = true; }), "");
  // From index 2 our walk has one entry left, so the second one sent has no counterpart.
  EXPECT_NE(first_difference(ours, 2, {ours[2], ours[2]}).find("more entries"), std::string::npos);
}

TEST(UnpackScriptText, EachRunHasItsOwnTokenInTheScriptAndNames) {
  // A set drops duplicates, so 50 entries after 50 runs mean that no token came twice.
  std::set<std::string> tokens;
  for (int i = 0; i < 50; ++i) {
    const std::string t = new_unpack_token();
    ASSERT_EQ(t.size(), 32u);
    EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos) << t;
    tokens.insert(t);
  }
  EXPECT_EQ(tokens.size(), 50u);
  const std::string t = *tokens.begin();
  const std::string text = unpack_script_text(t);
  EXPECT_EQ(text.rfind("<?php", 0), 0u);
  // The token stands between single quotes in the PHP text; being hex digits only, it needs no
  // escaping there.
  EXPECT_NE(text.find("$tv_token = '" + t + "';"), std::string::npos);
  EXPECT_EQ(text.find("__TARVOLO_TOKEN__"), std::string::npos);
  EXPECT_NE(unpack_script_name(t).find(t), std::string::npos);
  EXPECT_NE(unpack_archive_name(t).find(t), std::string::npos);
}

}  // namespace
}  // namespace tv
