#pragma once
// The vendor's mailer for tests: tests/fixtures/php/mailer.php on a PHP server of its own. It
// checks each report byte for byte against the fields the test expects and answers "OK" only
// when they match (or what the test tells it to answer), and keeps every report it received.
//
//   tvtest::Mailer mailer;
//   mailer.expect({{"name", ""}, {"email", ""}, ...});   // the whole form, in order
//   mailer.answer("OK\n");                              // refuse by answering something else
//   post to mailer.url() ...
//   mailer.requests()                                   // what came, with the mailer's verdict
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/file_access.h"
#include "support/ftp_server.h"
#include "support/php_server.h"
#include "support/temp_dir.h"

namespace tvtest {

class Mailer {
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;
    struct Request {
        int number = 0;
        std::string verdict;  // "OK" when it matched the expected fields
        Fields fields;        // as they came, in order
    };

    Mailer() : root_("tarvolo-mailer-root"), state_("tarvolo-mailer") {
        root_.write("mailer.php", "<?php $tv_mailer_dir = '" + server_path(state_.path()) + "'; require '" +
                                      fixture_path("php/mailer.php") + "';\n");
        PhpServerOptions options;
        // The raw body, so that the mailer sees the fields exactly as they were sent.
        options.ini = {"enable_post_data_reading=0", "post_max_size=64M"};
        server_ = std::make_unique<PhpServer>(root_.path(), options);
    }

    std::string url() const { return server_->url("mailer.php"); }
    void stop() { server_->stop(); }

    void expect(const Fields& fields) const {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            state_.write("expected/" + two_digits(i) + ".name", fields[i].first);
            state_.write("expected/" + two_digits(i) + ".value", fields[i].second);
        }
    }
    // The body of every further reply ("OK" or anything else).
    void answer(const std::string& body) const { state_.write("reply", body); }
    void status(int code) const { state_.write("status", std::to_string(code)); }
    // Each reply waits this long (after the report has been read and recorded).
    void delay(int milliseconds) const { state_.write("delay", std::to_string(milliseconds)); }

    std::vector<Request> requests() const {
        std::vector<Request> out;
        std::istringstream log(state_.read("requests.log"));
        for (std::string line; std::getline(log, line);) {
            Request r;
            const std::size_t blank = line.find(' ');
            r.number = std::stoi(line.substr(0, blank));
            r.verdict = blank == std::string::npos ? std::string() : line.substr(blank + 1);
            const std::string dir = "received/" + std::to_string(r.number) + "/";
            for (std::size_t i = 0;; ++i) {
                const std::string name = dir + two_digits(i) + ".name";
                if (!exists(state_.file(name))) break;
                r.fields.emplace_back(state_.read(name), state_.read(dir + two_digits(i) + ".value"));
            }
            out.push_back(std::move(r));
        }
        return out;
    }

private:
    static std::string two_digits(std::size_t i) { return (i < 10 ? "0" : "") + std::to_string(i); }
    static bool exists(const std::string& path) { return std::ifstream(path).good(); }

    TempDir root_;
    TempDir state_;
    std::unique_ptr<PhpServer> server_;
};

}  // namespace tvtest
