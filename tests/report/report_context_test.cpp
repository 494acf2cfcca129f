// The report of a real run: the install context's log, package facts and passwords go into the
// request, and the mailer receives the log as the file holds it, without the passwords.
#include <gtest/gtest.h>

#include "support/context_fixture.h"

#include "engine/run/install_context.h"
#include "support/package_fixture.h"
#include "engine/report/report_request.h"
#include "support/mailer.h"
#include "transfer/encoders.h"

namespace tv {
namespace {

const char* kPackageJson = R"({
  "package_name": "Shop Demo",
  "product_version": "2.5",
  "packager_version": "3.0",
  "package_id": 77,
  "archive_folder_name": "shop",
  "manufacturer_email": "maker@example.test",
  "license": {"name": "LICENSE.txt", "text": "licence"},
  "readme": {"name": "README.txt", "text": "readme"}
})";

TEST(ReportOfARun, TheContextsLogFactsAndNoPassword) {
  test::PackageDir d("report_ctx");
  d.add("shop/index.php", "<?php");
  std::string error;
  ASSERT_TRUE(d.build(kPackageJson, false, error)) << error;
  test::OpenedRun run(d);
  ASSERT_TRUE(run.opened);
  InstallContext& ctx = run.ctx;
  ctx.settings().remote = true;
  ctx.set_ftp_account("ftp.example.test", 21, "bob", "Ftp pass/77", "www");
  ctx.set_http_login("web", "Web-Pass-5");
  // A line that names a password outside an address, as a careless server reply might.
  ctx.log().write("Server said: unknown user bob with Web-Pass-5\n");

  const ReportFacts facts = report_facts(ctx);
  EXPECT_EQ(facts.package_name, "Shop Demo");
  EXPECT_EQ(facts.manufacturer_email, "maker@example.test");

  tvtest::Mailer mailer;
  const ReportRequest request = report_request(ctx, {" Jane ", "", " "},
                                               "Could not log in to ftp://bob:Ftp%20pass%2F77@ftp.example.test:21/",
                                               {mailer.url(), mailer.url()});
  EXPECT_EQ(request.contact.name, "Jane");
  EXPECT_EQ(request.contact.telephone, "");
  EXPECT_EQ(request.log_path, ctx.log().path());

  std::string log;
  ASSERT_TRUE(ctx.log().read_all(log));
  ASSERT_NE(log.find("Package name:\t\tShop Demo"), std::string::npos);
  std::string masked = log;
  masked.replace(masked.find("Web-Pass-5"), 10, "****");
  mailer.expect({{"name", "Jane"},
                 {"email", ""},
                 {"tel", ""},
                 {"msg", "Could not log in to ftp://bob:****@ftp.example.test:21/"},
                 {"log", masked},
                 {"package-name", "Shop Demo"},
                 {"manufacturer", "not set"},
                 {"manufacturer-email", "maker@example.test"}});

  std::string file_log;
  ASSERT_TRUE(read_log_file(request.log_path, file_log));
  const ReportOutcome out = send_to_mailers(request.mailers, report_form(request.contact, request.message,
                                                                          file_log, request.facts));
  EXPECT_TRUE(out.sent);
  const auto got = mailer.requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].verdict, "OK");
  for (const auto& [name, value] : got[0].fields) {
    EXPECT_EQ(value.find("Web-Pass-5"), std::string::npos) << name;
    EXPECT_EQ(value.find("Ftp pass/77"), std::string::npos) << name;
    EXPECT_EQ(value.find(url_escape("Ftp pass/77")), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace tv
