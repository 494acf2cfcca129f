// The loader decisions and the readers of the controller's and the setup script's replies.
#include <gtest/gtest.h>

#include "engine/loaders/loader_archive.h"
#include "engine/loaders/loader_requests.h"
#include "package/package_info.h"
#include "pack.h"

namespace tv {
namespace {

// The loader must be present before anything else counts: the last row has version 9.9 and an
// all-binary package and still fails. The version is compared major first, so 3.0 passes on its
// low minor and 1.9 fails on its high one.
TEST(LoaderRules, PresentLoaderSuitableAbove23OrForAllBinary) {
  struct Case { bool present; int major, minor; bool all_binary, suitable; };
  const Case cases[] = {
      {true, 2, 4, false, true},  {true, 2, 3, false, false}, {true, 2, 3, true, true},
      {true, 3, 0, false, true},  {true, 1, 9, false, false}, {false, 9, 9, true, false},
  };
  for (const Case& c : cases) {
    ServerCaps caps;
    caps.loader_present = c.present;
    caps.loader_major = c.major;
    caps.loader_minor = c.minor;
    EXPECT_EQ(loader_suitable(caps, c.all_binary), c.suitable)
        << c.major << "." << c.minor << " all_binary " << c.all_binary;
  }
}

// The first row is the only one that stays on the server route. Every other row differs from it in
// one input, so a failing row names the condition that broke.
TEST(LoaderRules, ClientRouteWhenServerCannotFetchOrWasToldNot) {
  struct Case { bool can_write, url_open, flag, htaccess, client; };
  const Case cases[] = {
      {true, true, false, false, false}, {false, true, false, false, true},
      {true, false, false, false, true}, {true, true, true, false, true},
      {true, true, false, true, true},
  };
  for (const Case& c : cases) {
    ServerCaps caps;
    caps.can_write = c.can_write;
    caps.url_open = c.url_open;
    CheckFlags flags;
    flags.loader_client_route = c.flag;
    PackageInfo package;
    package.remove_old_htaccess = c.htaccess;
    EXPECT_EQ(use_client_route(caps, flags, package), c.client);
  }
}

TEST(LoaderRules, InfoReplyMustBe300CharactersStartingWithSize) {
  // Needs n to be at least s.size(); a smaller n would wrap the unsigned subtraction and make the
  // string constructor throw.
  auto padded = [](std::string s, size_t n) { return s + std::string(n - s.size(), '#'); };
  EXPECT_EQ(info_reply_size(padded("1234:loaders.tar.gz:", 300)), 1234);
  EXPECT_EQ(info_reply_size(padded("1234:loaders.tar.gz:", 299)), -1);
  EXPECT_EQ(info_reply_size(padded("1234:loaders.tar.gz:", 301)), -1);
  EXPECT_EQ(info_reply_size(padded("x1234:", 300)), -1);
  EXPECT_EQ(info_reply_size(padded("1234 loaders", 300)), -1);
  // A colon with no digits before it is refused, not read as size 0.
  EXPECT_EQ(info_reply_size(padded(":", 300)), -1);
  // Twenty nines do not fit in 64 bits, so this must come back as -1 and not as a wrapped number.
  EXPECT_EQ(info_reply_size(padded("99999999999999999999:", 300)), -1);
}

// Only the last bracket counts. In "(5/9) (note) " it holds no figures, and the reader reports
// nothing instead of falling back to 5 of 9.
TEST(LoaderRules, ProgressFromLastBracketedFigures) {
  struct Case { const char* text; bool found; int done, total; };
  const Case cases[] = {
      {"(1/2000) (120/2000)", true, 120, 2000},
      {"(120/2000) extracting", true, 120, 2000},
      {"(5/9) (note) ", false, 0, 0},
      {"no figures", false, 0, 0},
      {"(7/", false, 0, 0},
      {")(", false, 0, 0},
  };
  for (const Case& c : cases) {
    int done = 0, total = 0;
    EXPECT_EQ(last_progress_figures(c.text, done, total), c.found) << c.text;
    if (c.found) {
      EXPECT_EQ(std::make_pair(done, total), std::make_pair(c.done, c.total)) << c.text;
    }
  }
}

TEST(LoaderArchiveCheck, OnlyPlainEntriesBelowTheLoaderFolder) {
  using tvpack::ArchiveFile;
  struct Case { std::vector<ArchiveFile> files; bool ok; };
  auto file = [](std::string n) { return ArchiveFile{n, "x"}; };
  // The fourth field is the tar type flag: '2' is a symbolic link and '6' a FIFO. Both names lie
  // below the loader folder, so only the type can get them refused.
  ArchiveFile link{"veltrax/l", "", 0777, '2', "/etc/passwd"};
  ArchiveFile fifo{"veltrax/p", "", 0644, '6'};
  // "veltraxx/x.php" shows that the whole folder name must match, not just its first letters. An
  // archive without entries is refused too.
  const Case cases[] = {
      {{ArchiveFile{"veltrax/"}, file("veltrax/a.so"), file("veltrax/sub/b.php")}, true},
      {{file("veltrax/../../evil.php")}, false},
      {{file("veltrax/sub/..")}, false},
      {{file("/veltrax/abs.php")}, false},
      {{file("other/x.php")}, false},
      {{file("veltraxx/x.php")}, false},
      {{file("veltrax/ok.php"), link}, false},
      {{fifo}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    LoaderArchive archive;
    ASSERT_TRUE(archive.save(tvpack::make_tar_gz(c.files)));
    std::string reason;
    // Starts at a value no archive can add up to, so a check that passes without filling it in
    // fails below.
    int64_t total = -1;
    EXPECT_EQ(archive.check(reason, &total), c.ok) << (c.files.empty() ? "" : c.files.back().name);
    if (c.ok) {
      EXPECT_EQ(total, 2);  // two one-byte files
    } else {
      EXPECT_FALSE(reason.empty());
    }
  }
}

// Each entry is 3000 bytes and fits either limit alone, so only the running sum can cause the
// refusal. The limit itself is allowed: 6000 passes and 5999 does not.
TEST(LoaderArchiveCheck, EntriesAddingUpBeyondTheLimitAreRefused) {
  LoaderArchive archive;
  ASSERT_TRUE(archive.save(tvpack::make_tar_gz({{"veltrax/a.so", std::string(3000, 'a')},
                                                {"veltrax/b.so", std::string(3000, 'b')}})));
  std::string reason;
  EXPECT_TRUE(archive.check(reason, nullptr, 6000));
  EXPECT_FALSE(archive.check(reason, nullptr, 5999));
  EXPECT_NE(reason.find("more than 5999 bytes"), std::string::npos);
}

}  // namespace
}  // namespace tv
