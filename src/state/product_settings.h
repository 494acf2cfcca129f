#pragma once
// Values about the vendor and its services that are ours to choose, in one place.
// Each has a default, can be set in a settings file ("key value" per line, named
// by TARVOLO_SETTINGS_FILE) and by an environment variable, which wins.
#include <string>

namespace tv {

struct ProductSettings {
    std::string product_name;             // product-name             TARVOLO_PRODUCT_NAME
    std::string help_page_url;            // help-page-url            TARVOLO_HELP_PAGE_URL
    std::string download_host_primary;    // download-host-primary    TARVOLO_DOWNLOAD_HOST_PRIMARY
    std::string download_host_secondary;  // download-host-secondary  TARVOLO_DOWNLOAD_HOST_SECONDARY
    std::string mailer_url_primary;       // mailer-url-primary       TARVOLO_MAILER_URL_PRIMARY
    std::string mailer_url_secondary;     // mailer-url-secondary     TARVOLO_MAILER_URL_SECONDARY
    std::string support_address;          // support-address          TARVOLO_SUPPORT_ADDRESS
};

ProductSettings default_product_settings();
// Defaults, then the settings file, then the environment.
ProductSettings load_product_settings();
// Loaded once per process on first use.
const ProductSettings& product_settings();

}  // namespace tv
