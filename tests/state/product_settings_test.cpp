#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "state/product_settings.h"
#include "support/temp_dir.h"
#include "platform/environment.h"

namespace tv {
namespace {

// Leaves the environment as it found it.
class EnvGuard {
public:
    ~EnvGuard() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            tv::set_environment_variable(it->first, it->second);
        }
    }
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        tv::set_environment_variable(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    void set(const char* name, const std::string& value) { set(name, value.c_str()); }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(ProductSettings, DefaultsFileAndEnvironment) {
    EnvGuard env;
    for (const char* n : {"TARVOLO_SETTINGS_FILE", "TARVOLO_PRODUCT_NAME", "TARVOLO_HELP_PAGE_URL",
                          "TARVOLO_DOWNLOAD_HOST_PRIMARY", "TARVOLO_DOWNLOAD_HOST_SECONDARY",
                          "TARVOLO_MAILER_URL_PRIMARY", "TARVOLO_MAILER_URL_SECONDARY", "TARVOLO_SUPPORT_ADDRESS"})
        env.set(n, nullptr);
    ProductSettings d = load_product_settings();
    EXPECT_EQ(d.product_name, "Tarvolo");
    EXPECT_EQ(d.mailer_url_primary, "http://" + d.download_host_primary + "/mailer.php");
    EXPECT_EQ(d.mailer_url_secondary, "http://" + d.download_host_secondary + "/mailer.php");
    EXPECT_FALSE(d.help_page_url.empty() || d.support_address.empty());

    tvtest::TempDir dir;
    env.set("TARVOLO_SETTINGS_FILE", dir.write("settings", "# comment\n"
                                                           "download-host-primary  127.0.0.1:8081 \n"
                                                           "support-address help@site.test\n"
                                                           "unknown-key x\n"
                                                           "help-page-url http://file.test/help\n"));
    env.set("TARVOLO_HELP_PAGE_URL", "http://env.test/help");
    env.set("TARVOLO_MAILER_URL_SECONDARY", "http://127.0.0.1:9/m.php");
    ProductSettings p = load_product_settings();
    EXPECT_EQ(p.download_host_primary, "127.0.0.1:8081");
    EXPECT_EQ(p.mailer_url_primary, "http://127.0.0.1:8081/mailer.php");
    EXPECT_EQ(p.mailer_url_secondary, "http://127.0.0.1:9/m.php");
    EXPECT_EQ(p.support_address, "help@site.test");
    EXPECT_EQ(p.help_page_url, "http://env.test/help");
    EXPECT_EQ(p.download_host_secondary, d.download_host_secondary);
}

}  // namespace
}  // namespace tv
