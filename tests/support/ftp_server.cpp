#include "support/ftp_server.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace tvtest {

namespace {

std::string percent_escape(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c)) {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

}  // namespace

FtpServer::FtpServer(FtpServerOptions options)
    : options_(std::move(options)), work_("tarvolo-ftpd") {
    if (options_.root.empty()) {
        own_root_ = std::make_unique<TempDir>("tarvolo-ftproot");
        root_ = own_root_->path();
    } else {
        root_ = options_.root;
    }
    log_path_ = work_.file("commands.log");
    work_.write("commands.log", "");
    std::vector<std::string> argv = {"/usr/bin/python3", fixture_path("ftpserver.py"),
                                     "--root", root_, "--log", log_path_,
                                     "--user", options_.user, "--password", options_.password,
                                     "--hold-file", work_.file("hold")};
    argv.insert(argv.end(), options_.switches.begin(), options_.switches.end());
    ChildProcess::Options po;
    po.capture_stdout = true;
    po.stderr_file = work_.file("stderr.txt");
    process_ = std::make_unique<ChildProcess>(argv, po);
    std::string line;
    if (!process_->read_line(line, std::chrono::seconds(20)) || line.rfind("PORT ", 0) != 0) {
        std::string err = work_.read("stderr.txt");
        process_->stop();
        throw std::runtime_error("ftpserver.py did not start: " + line + "\n" + err);
    }
    port_ = std::stoi(line.substr(5));
}

FtpServer::~FtpServer() { stop(); }

void FtpServer::stop() {
    if (process_) process_->stop();
}

std::string FtpServer::url(const std::string& path) const {
    return url_as(options_.user, options_.password, path);
}

std::string FtpServer::url_as(const std::string& user, const std::string& password,
                              const std::string& path) const {
    return "ftp://" + percent_escape(user) + ":" + percent_escape(password) +
           "@127.0.0.1:" + std::to_string(port_) + "/" + path;
}

std::string FtpServer::log_text() const {
    std::ifstream in(log_path_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<LoggedCommand> FtpServer::commands() const {
    std::vector<LoggedCommand> out;
    std::istringstream in(log_text());
    std::string raw;
    while (std::getline(in, raw)) {
        auto sp = raw.find(' ');
        if (sp == std::string::npos) continue;
        LoggedCommand c;
        c.connection = std::atoi(raw.substr(0, sp).c_str());
        c.line = raw.substr(sp + 1);
        c.verb = c.line.substr(0, c.line.find(' '));
        for (auto& ch : c.verb) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<std::string> FtpServer::command_lines() const {
    std::vector<std::string> out;
    for (auto& c : commands()) out.push_back(c.line);
    return out;
}

int FtpServer::count(const std::string& verb) const {
    int n = 0;
    for (auto& c : commands()) n += c.verb == verb;
    return n;
}

int FtpServer::connections() const {
    std::set<int> ids;
    for (auto& c : commands()) ids.insert(c.connection);
    return static_cast<int>(ids.size());
}

void FtpServer::hold() { work_.write("hold", ""); }

void FtpServer::release() { std::filesystem::remove(work_.file("hold")); }

void FtpServer::clear_log() {
    std::ofstream(log_path_, std::ios::trunc);
}

}  // namespace tvtest
