#include "support/ftp_server.h"

namespace tvtest {

std::string fixture_path(const std::string& relative) {
    return std::string(TV_FIXTURES_DIR) + "/" + relative;
}

}  // namespace tvtest
