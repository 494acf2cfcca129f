/*
 * Runs a test's program with fork and exec, and follows it by polling waitpid. The constructor
 * sets the child up and keeps the read end of its stdout pipe; running() is the one place that
 * reaps the child and fills status_, and wait() and stop() go through it. read_line() gathers pipe
 * data in pending_ and hands it out by lines.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace tvtest {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Options& options) {
    if (argv.empty()) throw std::invalid_argument("ChildProcess: empty command");
    int pipe_fds[2] = {-1, -1};
    if (options.capture_stdout && pipe2(pipe_fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // The child leads its own group, so its pid also names the group that stop() signals.
        setpgid(0, 0);
        // The copy on descriptor 1 survives the exec, while the pipe's own descriptors close there
        // because of O_CLOEXEC.
        if (options.capture_stdout) dup2(pipe_fds[1], 1);
        if (!options.stderr_file.empty()) {
            int fd = open(options.stderr_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (fd >= 0) dup2(fd, 2);
        }
        if (!options.working_dir.empty() && chdir(options.working_dir.c_str()) != 0) _exit(126);
        for (const auto& [k, v] : options.env) setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execv does not search PATH, so argv[0] must be a path; a failed exec shows up as status
        // 127, a failed chdir as 126.
        execv(args[0], args.data());
        _exit(127);
    }
    setpgid(pid_, pid_);  // also from here, so stop() works even before the child ran
    if (options.capture_stdout) {
        // With the write end left open here, read_line() would never see the end of the output.
        close(pipe_fds[1]);
        out_fd_ = pipe_fds[0];
    }
}

ChildProcess::~ChildProcess() {
    stop();
    if (out_fd_ >= 0) close(out_fd_);
}

bool ChildProcess::running() {
    // A reaped pid cannot be waited for again, so the stored status answers later calls.
    if (pid_ <= 0 || status_ >= 0) return false;
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        // exit(7) gives 7, death by SIGTERM (15) gives 143.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return false;
    }
    return r == 0;
}

bool ChildProcess::read_line(std::string& line, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto nl = pending_.find('\n');
        if (nl != std::string::npos) {
            line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return true;
        }
        if (out_fd_ < 0) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{out_fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buf[512];
        ssize_t n = ::read(out_fd_, buf, sizeof buf);
        if (n <= 0) return false;
        pending_.append(buf, static_cast<size_t>(n));
    }
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
}

void ChildProcess::stop() {
    if (pid_ <= 0 || !running()) return;
    // A negative pid addresses the whole group.
    kill(-pid_, SIGTERM);
    if (wait(std::chrono::seconds(5)) >= 0) return;
    kill(-pid_, SIGKILL);
    wait(std::chrono::seconds(5));
}

}  // namespace tvtest
