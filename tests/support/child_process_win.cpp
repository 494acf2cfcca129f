// Under wine a test cannot watch a Linux program it starts, so the Windows stage's broker
// (tests/fixtures/broker.py, on the Linux side, named by TARVOLO_TEST_BROKER) starts, watches
// and stops it; one connection per program.
#define WIN32_LEAN_AND_MEAN
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <thread>

#include "platform/environment.h"
#include "support/child_process.h"
#include "support/file_access.h"
#include "support/wait.h"

namespace tvtest {
namespace {

std::string json_text(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Opens a new loopback connection to the port named in the environment and throws when that fails.
// The caller owns the socket and must close it.
SOCKET broker_connection() {
    const auto where = tv::environment_variable("TARVOLO_TEST_BROKER");
    if (!where || where->empty())
        throw std::runtime_error(
            "TARVOLO_TEST_BROKER is not set: under wine, Linux programs are started by the "
            "Windows stage's broker (scripts/windows/test)");
    const int port = std::stoi(*where);
    if (!port_open(port))  // also starts the socket library
        throw std::runtime_error("nothing answers on the broker's port " + *where);
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<u_short>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s == INVALID_SOCKET || ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (s != INVALID_SOCKET) ::closesocket(s);
        throw std::runtime_error("cannot reach the broker on port " + *where);
    }
    return s;
}

void send_all(SOCKET s, const std::string& data) {
    size_t sent = 0;
    // send may take only part of the data. A failure ends the loop without a report; callers that
    // expect a reply notice by its absence.
    while (sent < data.size()) {
        const int n = ::send(s, data.data() + sent, static_cast<int>(data.size() - sent), 0);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

// The broker's one-line answer to a one-line request.
std::string ask_broker(const std::string& request) {
    // Each request gets a connection of its own. One that closes early leaves the reply short or
    // empty, which callers catch by checking its prefix or whole text.
    const SOCKET s = broker_connection();
    send_all(s, request);
    std::string reply;
    char c = 0;
    while (::recv(s, &c, 1, 0) == 1 && c != '\n') reply += c;
    ::closesocket(s);
    return reply;
}

}  // namespace

// The number after "M " is read as decimal: "M 420" returns 420, which is mode 0644.
int server_file_mode(const std::string& path) {
    const std::string reply = ask_broker("{\"mode\": " + json_text(path) + "}\n");
    if (reply.rfind("M ", 0) != 0) throw std::runtime_error("the broker cannot tell a mode: " + reply);
    return std::stoi(reply.substr(2));
}

std::string server_path(const std::string& path) {
    const std::string reply = ask_broker("{\"path\": " + json_text(path) + "}\n");
    if (reply.rfind("L ", 0) != 0) throw std::runtime_error("the broker cannot map " + path + ": " + reply);
    return reply.substr(2);
}

bool server_remove_tree(const std::string& path) {
    // Unit tests run without the broker, and plant no links.
    const auto where = tv::environment_variable("TARVOLO_TEST_BROKER");
    // False covers both an unset broker and an answer other than "R".
    if (!where || where->empty()) return false;
    return ask_broker("{\"remove\": " + json_text(path) + "}\n") == "R";
}

void server_symlink(const std::string& target, const std::string& link) {
    const std::string reply =
        ask_broker("{\"symlink\": " + json_text(target) + ", \"at\": " + json_text(link) + "}\n");
    if (reply != "S") throw std::runtime_error("cannot link " + link + " to " + target + ": " + reply);
}

// Sends the whole start order as one JSON line, then waits for the reply that carries the process
// id. The connection stays open after that, since output, the exit status and the stop request all
// travel over it.
ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Options& options) {
    if (argv.empty()) throw std::invalid_argument("ChildProcess: empty command");
    std::string request = "{\"argv\": [";
    for (size_t i = 0; i < argv.size(); ++i) request += (i ? ", " : "") + json_text(argv[i]);
    request += "], \"env\": [";
    for (size_t i = 0; i < options.env.size(); ++i)
        request += (i ? ", [" : "[") + json_text(options.env[i].first) + ", " +
                   json_text(options.env[i].second) + "]";
    request += "], \"cwd\": " + json_text(options.working_dir) +
               ", \"capture_stdout\": " + (options.capture_stdout ? "true" : "false") +
               ", \"stderr_file\": " + json_text(options.stderr_file) + "}\n";
    const SOCKET s = broker_connection();
    out_fd_ = static_cast<int>(s);  // handles fit in 32 bits, as Windows keeps them for 32-bit peers
    send_all(s, request);
    std::string line;
    // The first reply says whether it started; output cannot come before it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // status_ is set by an end reply or a closed connection, so a failed start need not use up the
    // 20 seconds.
    while (pending_.find('\n') == std::string::npos && status_ < 0 &&
           std::chrono::steady_clock::now() < deadline)
        read_replies(std::chrono::milliseconds(100));
    const auto nl = pending_.find('\n');
    line = nl == std::string::npos ? std::string() : pending_.substr(0, nl);
    if (line.rfind("P ", 0) != 0) {
        ::closesocket(s);
        out_fd_ = -1;
        throw std::runtime_error("the broker did not start " + argv[0] + ": " + line);
    }
    pending_.erase(0, nl + 1);
    // "P 4711" gives 4711. A positive pid_ is what running() and stop() take as the sign of a
    // started program.
    pid_ = std::stoi(line.substr(2));
}

ChildProcess::~ChildProcess() {
    stop();
    if (out_fd_ >= 0) ::closesocket(static_cast<SOCKET>(out_fd_));
}

// Takes what the broker sent within `timeout` apart: output lines go to output_, the end to
// status_; the start reply stays in pending_ for the constructor.
void ChildProcess::read_replies(std::chrono::milliseconds timeout) {
    if (out_fd_ < 0) return;
    const SOCKET s = static_cast<SOCKET>(out_fd_);
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    // 1500 ms becomes 1 s and 500000 microseconds.
    timeval tv{static_cast<long>(timeout.count() / 1000), static_cast<long>(timeout.count() % 1000) * 1000};
    if (::select(0, &set, nullptr, nullptr, &tv) <= 0) return;
    char buf[4096];
    const int n = ::recv(s, buf, sizeof buf, 0);
    // Zero means that the peer closed the connection, a negative value an error; both count as its
    // end. An exit status already received is kept.
    if (n <= 0) {
        if (status_ < 0) status_ = 255;  // the broker went away: the program is gone with it
        ::closesocket(s);
        out_fd_ = -1;
        return;
    }
    // A read may end inside a line, so raw_ keeps the rest until its newline arrives.
    raw_.append(buf, static_cast<size_t>(n));
    for (size_t nl; (nl = raw_.find('\n')) != std::string::npos;) {
        std::string line = raw_.substr(0, nl);
        raw_.erase(0, nl + 1);
        // "O hello" adds the line "hello" to output_, "X 3" sets status_ to 3.
        if (line.rfind("O ", 0) == 0)
            output_ += line.substr(2) + "\n";
        else if (line.rfind("X ", 0) == 0)
            status_ = std::stoi(line.substr(2));
        else
            pending_ += line + "\n";
    }
}

bool ChildProcess::running() {
    if (pid_ <= 0 || status_ >= 0) return false;
    // Takes in what has arrived without blocking. It is a single read of at most 4096 bytes, so an
    // end reply behind much output may need several calls.
    read_replies(std::chrono::milliseconds(0));
    return status_ < 0;
}

bool ChildProcess::read_line(std::string& line, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto nl = output_.find('\n');
        if (nl != std::string::npos) {
            line = output_.substr(0, nl);
            output_.erase(0, nl + 1);
            return true;
        }
        // Every output line comes before the end.
        if (status_ >= 0 || out_fd_ < 0) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // What arrives may hold no complete output line, so the loop looks again with the time
        // that is left.
        read_replies(left);
    }
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Output that arrives during the wait is kept in output_ for a later read_line().
    while (status_ < 0 && out_fd_ >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return -1;
        read_replies(left);
    }
    return status_;
}

void ChildProcess::stop() {
    if (pid_ <= 0 || !running()) return;
    // running() was true, so the connection is still open: read_replies() makes sure status_ is
    // set whenever it closes the socket. The broker does the stopping, and the wait gives it up to
    // 15 seconds to report the end.
    send_all(static_cast<SOCKET>(out_fd_), "K\n");
    wait(std::chrono::seconds(15));
}

}  // namespace tvtest
