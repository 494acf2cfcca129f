#pragma once
// The package's helper scripts for tests: small stubs that run tests/fixtures/php/helper.php in
// a role, with replies the test chooses. Put a stub's text into a package as its
// utility_file_1/2, setup_script or encoded_test_file; upload puts it into the work folder.
//
//   tvtest::HelperValues values;                    // a folder of chosen replies
//   values.set("testmode", "420:493");              // every script's "?cmd=testmode"
//   values.set("encoded.version", "4.1");           // only the encoded test file's
//   values.set_status("setup.uname", 500);          // HTTP status of one reply
//   values.set("setup.missing", "");                // the setup script acts as not there
//   tvtest::helper_stub("setup", &values)           // PHP text of the setup script
//   values.requests()                               // {"setup cmd=uname", ...} in order
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_access.h"
#include "support/ftp_server.h"
#include "support/temp_dir.h"

namespace tvtest {

class HelperValues {
public:
    HelperValues() : dir_("tarvolo-helper-values") {}
    const std::string& path() const { return dir_.path(); }
    // key: "<cmd>" for every script, "<role>.<cmd>" for one.
    void set(const std::string& key, const std::string& reply) const { dir_.write(key, reply); }
    void set_status(const std::string& key, int code) const {
        dir_.write(key + ".status", std::to_string(code));
    }
    void clear(const std::string& key) const { std::remove(dir_.file(key).c_str()); }
    // "<role> <query string>" per request, oldest first.
    std::vector<std::string> requests() const {
        std::vector<std::string> out;
        std::istringstream in(dir_.read("requests.log"));
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

private:
    TempDir dir_;
};

// PHP source of a helper script in `role` ("utility", "setup", "encoded", ...).
inline std::string helper_stub(const std::string& role, const HelperValues* values = nullptr) {
    auto quoted = [](const std::string& s) {
        std::string out = "'";
        for (char c : s) {
            if (c == '\'' || c == '\\') out += '\\';
            out += c;
        }
        return out + "'";
    };
    std::string text = "<?php $tv_role = " + quoted(role) + "; ";
    if (values) text += "$tv_values = " + quoted(server_path(values->path())) + "; ";
    return text + "require " + quoted(fixture_path("php/helper.php")) + ";\n";
}

// The router that answers /status-NNN/... with that status (tests/fixtures/php/router.php).
inline std::string status_router() { return fixture_path("php/router.php"); }

// The Basic login the router lets into /status-401/.
inline constexpr const char* kRouterWebUser = "webuser";
inline constexpr const char* kRouterWebPassword = "web pass";

}  // namespace tvtest
