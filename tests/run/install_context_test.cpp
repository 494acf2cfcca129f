// Building the context on real installation executables: what happens, in which order.
#include <gtest/gtest.h>

#include "support/context_fixture.h"

#include <ctime>

#include "engine/run/install_context.h"
#include "engine/startup/startup.h"
#include "transfer/transfer_switches.h"
#include "platform/paths.h"
#include "support/package_fixture.h"
#include "support/silent_port.h"

namespace tv {
namespace {

using test::PackageDir;
using test::put_file;
using test::slurp;

const char* kPackageJson = R"({
  "package_name": "Shop Demo",
  "product_version": "2.5",
  "packager_version": "3.0 build 7",
  "package_id": 77,
  "archive_folder_name": "shop",
  "default_language": "fr",
  "launch_page_path": "admin.php",
  "license": {"name": "LICENSE.txt", "text": "plain licence"},
  "intro_file": {"name": "", "text": ""},
  "readme": {"name": "README.txt", "text": "plain readme"},
  "utility_file_1": {"name": "util1.php", "text": "<?php"},
  "setup_script": {"name": "setup.php", "text": "<?php"}
})";

std::string log_of(const PackageDir& d) {
  for (const auto& e : test::fs::directory_iterator(d.root))
    if (e.path().filename().string().rfind("VeltraxInstallerLog_", 0) == 0) return slurp(e.path());
  return {};
}

TEST(InstallContext, BuildsInOrderFromAFullPackage) {
  for (bool zip : {false, true}) {
    PackageDir d(zip ? "ctx_zip" : "ctx_tar");
    d.add("shop/index.php", "<?php echo 1;");
    d.add_locale("fr/LICENSE.txt", "licence en francais");
    std::string error;
    ASSERT_TRUE(d.build(kPackageJson, zip, error)) << error;
    put_file(d.root / "presets.txt", "ftp-host example.test\nlocal-dir /srv/www\nftp-pass x\n");
    put_file(d.root / "VeltraxInstallerLog_12.txt", "ancient");

    SectionTable table(d.installer());
    ASSERT_TRUE(table.open());
    PackageInfo info;
    InstallContext ctx(info, table, d.driver, d.installer(), "4", "2",
                       (d.root / "presets.txt").string());

    EXPECT_EQ(ctx.chosen_action(), 0);
    EXPECT_EQ(ctx.work_folder_name().rfind("tarvolo-work-dir-", 0), 0u);
    EXPECT_STREQ(ctx.permissions().file, "644");
    EXPECT_STREQ(ctx.permissions().folder, "755");
    EXPECT_EQ(ctx.settings().ftp_port, 21);
    EXPECT_EQ(ctx.settings().http_url, "http://");
    EXPECT_EQ(ctx.settings().ftp_host, "example.test");
    EXPECT_EQ(ctx.settings().local_dir, "/srv/www");
    EXPECT_FALSE(test::fs::exists(d.root / "presets.txt"));
    // With the system's separator at the end.
    EXPECT_EQ(test::fs::path(ctx.program_folder()), test::fs::path((d.root / "prog").string() + "/"));
    EXPECT_FALSE(test::fs::exists(d.root / "VeltraxInstallerLog_12.txt"));
    EXPECT_TRUE(ctx.locale_files_extracted());
    EXPECT_EQ(info.package_name, "Shop Demo");
    EXPECT_EQ(ctx.package_folder_name(), "shop");
    EXPECT_TRUE(ctx.needs_web_address());
    EXPECT_EQ(ctx.files_format(), zip ? 2 : 1);

    // The folder line comes from loading, before the header that ends the start-up.
    const std::string log = log_of(d);
    const size_t folder_line = log.find("Package Folder Name: shop\n");
    const size_t header = log.find("Package name:\t\tShop Demo\n");
    ASSERT_NE(folder_line, std::string::npos) << log;
    ASSERT_NE(header, std::string::npos) << log;
    EXPECT_LT(folder_line, header);
    EXPECT_NE(log.find("Stub version:\t\t4.2\n"), std::string::npos);
    EXPECT_EQ(log.find("ancient"), std::string::npos);

    const SettingsSnapshot s = ctx.snapshot();
    EXPECT_EQ(s.utility_file_1, "util1.php");
    EXPECT_EQ(s.setup_script, "setup.php");
    EXPECT_EQ(s.work_path, "shop/" + ctx.work_folder_name());
  }
}

TEST(InstallContext, LanguageDocumentsAndHelpAddress) {
  PackageDir d("ctx_lang");
  d.add("shop/index.php", "x");
  d.add_locale("fr/LICENSE.txt", "licence en francais");
  std::string error;
  ASSERT_TRUE(d.build(kPackageJson, false, error)) << error;
  test::OpenedRun run(d);
  ASSERT_TRUE(run.opened);
  InstallContext& ctx = run.ctx;

  // No interface language: the package's default one.
  EXPECT_EQ(ctx.current_language(), "fr");
  EXPECT_EQ(ctx.license_text(), "licence en francais");
  EXPECT_EQ(ctx.readme_text(), "plain readme");  // no French copy: the package's own text
  EXPECT_EQ(ctx.intro_file_text(), "");          // no name: nothing
  ctx.set_interface_language("de_DE");
  EXPECT_EQ(ctx.current_language(), "de_DE");
  // No German copy: the package's default language comes next.
  EXPECT_EQ(ctx.license_text(), "licence en francais");

  ctx.settings().remote = true;
  ctx.set_ftp_account("ftp.example.test", 21, "u", "p", "public html/");
  const std::string base = ctx.build_help_url(0);
  EXPECT_EQ(ctx.build_help_url(12), base);
  EXPECT_EQ(ctx.build_help_url(2), base + "?page=license&version=3.0&type=remote&locale=de_DE&license=0");
  EXPECT_EQ(ctx.build_help_url(7), base + "?page=http&version=3.0&type=remote&locale=de_DE&license=0"
                                          "&ftp_host=ftp%2Eexample%2Etest&ftp_dir=public%20html%2F");

  ctx.set_package_folder_name("other");
  EXPECT_NE(log_of(d).find("Package Folder Name: other\n"), std::string::npos);
}

TEST(InstallContext, LocaleFilesThatCannotBeExtractedLeaveAnEmptyPackageWithoutHeader) {
  PackageDir d("ctx_nolocale");
  d.add("shop/index.php", "x");
  d.add_locale("fr/LICENSE.txt", "licence");
  std::string error;
  ASSERT_TRUE(d.build(kPackageJson, false, error)) << error;
  // A plain file where the locale files' folder must go.
  put_file(d.root / "prog" / "locale-files", "in the way");
  test::OpenedRun run(d);
  ASSERT_TRUE(run.opened);
  InstallContext& ctx = run.ctx;
  EXPECT_FALSE(ctx.locale_files_extracted());
  EXPECT_EQ(run.info.package_name, "");
  EXPECT_EQ(ctx.package_folder_name(), "");
  EXPECT_FALSE(ctx.needs_web_address());
  EXPECT_EQ(ctx.files_format(), 0);
  EXPECT_TRUE(ctx.log().is_open());
  EXPECT_EQ(log_of(d).find("Package name:"), std::string::npos);
}

// A damaged locale-files section is no reason to stop: the package loads, documents fall back
// to the package's own texts, and the log names what was not extracted.
TEST(InstallContext, DamagedLocaleFilesAreLoggedAndNotFatal) {
  PackageDir d("ctx_badlocale");
  d.add("shop/index.php", "<?php echo 1;");
  std::string random(20000, 0);
  for (size_t i = 0; i < random.size(); ++i) random[i] = char((i * 2654435761u) >> 13);
  d.add_locale("fr/LICENSE.txt", random);
  std::string error;
  ASSERT_TRUE(d.build(kPackageJson, false, error)) << error;
  // The gzip trailer (CRC-32 and length) of the locale section, just before the installer's
  // own trailer: every file is written before the damage shows.
  std::string bytes = slurp(d.installer());
  const size_t at = bytes.size() - 16 - 8;
  for (size_t k = 0; k < 8; ++k) bytes[at + k] = char(bytes[at + k] ^ 0x5A);
  put_file(d.installer(), bytes);

  test::OpenedRun run(d);
  ASSERT_TRUE(run.opened);
  InstallContext& ctx = run.ctx;
  EXPECT_TRUE(ctx.locale_files_extracted());
  EXPECT_EQ(run.info.package_name, "Shop Demo");
  EXPECT_NE(log_of(d).find("Locale files: entry not extracted: damaged section: "), std::string::npos)
      << log_of(d);
  // What came out of a section that failed its checksum is not kept.
  EXPECT_FALSE(test::fs::exists(d.root / "prog" / "locale-files" / "fr" / "LICENSE.txt"));
}

TEST(InstallContext, MissingInstallerMarksTheFilesSectionEmpty) {
  PackageDir d("ctx_missing");
  SectionTable table(d.installer());
  table.files_offset = 100;
  table.files_length = 50;
  PackageInfo info;
  InstallContext ctx(info, table, d.driver, (d.root / "gone.exe").string(), "1", "0", "");
  EXPECT_EQ(table.files_offset, 0);
  EXPECT_EQ(table.files_length, 0);
  EXPECT_FALSE(ctx.locale_files_extracted());
}

// The log is the user's alone and made new: a link planted at its name is left alone. Old
// logs are cleared beside the program folder only, not in a log folder the caller names.
TEST(InstallContext, LogIsPrivateNewAndOldLogsGoOnlyFromOurOwnFolder) {
  PackageDir d("ctx_log");
  d.add("shop/index.php", "<?php");
  std::string error;
  ASSERT_TRUE(d.build(kPackageJson, false, error)) << error;
  const std::time_t now = std::time(nullptr);
  put_file(d.root / "victim.txt", "keep me");
  std::error_code ec;
  for (std::time_t t = now; t < now + 3 && !ec; ++t)
    test::fs::create_symlink(d.root / "victim.txt", d.root / log_file_name(t), ec);
  if (ec) GTEST_SKIP() << "this system makes no links here: " << ec.message();
  put_file(d.root / "VeltraxInstallerLog_12.txt", "ancient, ours");
  put_file(d.root / "elsewhere" / "VeltraxInstallerLog_12.txt", "ancient, not ours");

  for (bool own_folder : {true, false}) {
    SectionTable table(d.installer());
    ASSERT_TRUE(table.open());
    PackageInfo info;
    const std::string elsewhere = (d.root / "elsewhere").string();
    InstallContext ctx(info, table, d.driver, d.installer(), "1", "0", "",
                       own_folder ? "" : elsewhere);
    const test::fs::path log = ctx.log().path();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.lexically_normal().parent_path(), own_folder ? d.root : test::fs::path(elsewhere));
    EXPECT_FALSE(test::fs::is_symlink(log)) << log;
    EXPECT_EQ(test::fs::status(log).permissions() & test::fs::perms::all,
              test::fs::perms::owner_read | test::fs::perms::owner_write);
    EXPECT_NE(slurp(log).find("Package name:\t\tShop Demo\n"), std::string::npos);
  }
  EXPECT_EQ(slurp(d.root / "victim.txt"), "keep me");
  EXPECT_FALSE(test::fs::exists(d.root / "VeltraxInstallerLog_12.txt"));
  EXPECT_EQ(slurp(d.root / "elsewhere" / "VeltraxInstallerLog_12.txt"), "ancient, not ours");
}

// A check waiting on a server that never answers is still inside the transfer library when the
// wizard closes: the end of the run stops it before cleaning the library up.
TEST(InstallContext, TheEndOfTheRunStopsEveryTaskFirst) {
  tvtest::SilentPort silent;
  ASSERT_GT(silent.port(), 0);

  PackageDir d("ctx_end");
  d.add("shop/index.php", "<?php echo 1;");
  std::string error;
  ASSERT_TRUE(d.build(kPackageJson, false, error)) << error;
  test::OpenedRun run(d);
  ASSERT_TRUE(run.opened);
  InstallContext& ctx = run.ctx;
  ctx.set_remote(true);
  ctx.set_ftp_account("127.0.0.1", silent.port(), "u", "p", "www");
  struct : CheckListener {
    void OnCheckStep(CheckStep) override {}
    void OnWebResult(bool) override {}
    void OnCheckFailed(long, TransferResult, CheckFailure, const std::string&) override {}
    void OnPrepared() override {}
  } listener;
  transfer_global_init();
  ASSERT_NE(ctx.tasks().start_check(EngineTask::check_account, listener), 0u);
  end_run(ctx);
  EXPECT_EQ(ctx.tasks().running_tasks(), 0u);
  EXPECT_NE(slurp(ctx.log().path()).find("] Wizard exited.\n"), std::string::npos);
}

TEST(ProgramFolder, FromTheDriverPath) {
  EXPECT_EQ(program_folder("/opt/tarvolo/driver"), "/opt/tarvolo/");
  EXPECT_EQ(program_folder("C:\\Tools\\driver.exe"), "C:\\Tools\\");
  EXPECT_EQ(program_folder("driver"), "./");
}

}  // namespace
}  // namespace tv
