#include "state/product_settings.h"

#include <cstdlib>
#include <sstream>

#include "platform/files.h"

namespace tv {
namespace {

struct Field {
    const char* file_key;
    const char* env;
    std::string ProductSettings::*member;
};

const Field kFields[] = {
    {"product-name", "TARVOLO_PRODUCT_NAME", &ProductSettings::product_name},
    {"help-page-url", "TARVOLO_HELP_PAGE_URL", &ProductSettings::help_page_url},
    {"download-host-primary", "TARVOLO_DOWNLOAD_HOST_PRIMARY", &ProductSettings::download_host_primary},
    {"download-host-secondary", "TARVOLO_DOWNLOAD_HOST_SECONDARY", &ProductSettings::download_host_secondary},
    {"mailer-url-primary", "TARVOLO_MAILER_URL_PRIMARY", &ProductSettings::mailer_url_primary},
    {"mailer-url-secondary", "TARVOLO_MAILER_URL_SECONDARY", &ProductSettings::mailer_url_secondary},
    {"support-address", "TARVOLO_SUPPORT_ADDRESS", &ProductSettings::support_address},
};

std::string trim(const std::string& s) {
    const char* ws = " \t\r\n";
    std::size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

}  // namespace

ProductSettings default_product_settings() {
    ProductSettings p;
    // ".example" names never resolve: a deployment sets the real hosts.
    p.product_name = "Tarvolo";
    p.help_page_url = "http://www.veltrax.example/help/driver.php";
    p.download_host_primary = "download1.veltrax.example";
    p.download_host_secondary = "download2.veltrax.example";
    p.support_address = "support@veltrax.example";
    return p;
}

ProductSettings load_product_settings() {
    ProductSettings p = default_product_settings();
    if (const char* file = std::getenv("TARVOLO_SETTINGS_FILE"); file && *file) {
        std::string text;
        read_whole_file(file, text);
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            line = trim(line);
            if (line.empty() || line[0] == '#') continue;
            std::size_t blank = line.find_first_of(" \t");
            std::string key = line.substr(0, blank);
            std::string value = blank == std::string::npos ? std::string() : trim(line.substr(blank));
            for (const Field& f : kFields)
                if (key == f.file_key) p.*f.member = value;
        }
    }
    for (const Field& f : kFields)
        if (const char* v = std::getenv(f.env)) p.*f.member = v;
    // The mailer lives on the download hosts unless set on its own.
    if (p.mailer_url_primary.empty()) p.mailer_url_primary = "http://" + p.download_host_primary + "/mailer.php";
    if (p.mailer_url_secondary.empty())
        p.mailer_url_secondary = "http://" + p.download_host_secondary + "/mailer.php";
    return p;
}

const ProductSettings& product_settings() {
    static const ProductSettings settings = load_product_settings();
    return settings;
}

}  // namespace tv
