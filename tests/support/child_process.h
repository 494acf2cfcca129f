#pragma once
#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace tvtest {

// A program started by a test in its own process group; stop() (and the destructor)
// ends the whole group: SIGTERM, a bounded wait, then SIGKILL. Under wine the programs are
// Linux ones, started by the broker of the Windows stage (TARVOLO_TEST_BROKER).
class ChildProcess {
public:
    struct Options {
        std::vector<std::pair<std::string, std::string>> env;  // added to the environment
        std::string working_dir;                               // empty: inherit
        bool capture_stdout = false;                           // else inherited
        std::string stderr_file;                               // empty: inherit
    };

    ChildProcess(const std::vector<std::string>& argv, const Options& options);
    explicit ChildProcess(const std::vector<std::string>& argv) : ChildProcess(argv, Options{}) {}
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int pid() const { return pid_; }
    bool running();
    // Next line of captured stdout without its line end; false on end or time-out.
    bool read_line(std::string& line, std::chrono::milliseconds timeout);
    // Waits for the exit; the exit status (or 128 + signal), -1 on time-out.
    int wait(std::chrono::milliseconds timeout);
    void stop();

private:
    int pid_ = -1;
    int out_fd_ = -1;                    // Windows: the connection to the broker
    int status_ = -1;
    std::string pending_;
    // Windows: what the broker sent, not yet taken apart, and the program's output lines.
    std::string raw_, output_;
    void read_replies(std::chrono::milliseconds timeout);
};

}  // namespace tvtest
