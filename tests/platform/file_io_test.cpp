// write_all against a write() that misbehaves the ways the system allows: short writes,
// interruptions, taking nothing, failing. The program's own write() answers for one chosen
// descriptor and passes every other call to the kernel.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/file_io.h"
#include "support/temp_dir.h"

namespace {

enum class Mode { kernel, one_byte, interrupted_once, takes_nothing, fails };

std::atomic<int> chosen_fd{-1};
std::atomic<Mode> mode{Mode::kernel};
std::atomic<int> calls{0};

}  // namespace

extern "C" ssize_t write(int fd, const void* buf, size_t n) {
    if (fd != chosen_fd.load()) return ::syscall(SYS_write, fd, buf, n);
    const int call = ++calls;
    // A loop that never ends is cut short here so that the test can fail instead of hanging.
    if (call > 1000) {
        errno = EIO;
        return -1;
    }
    switch (mode.load()) {
        case Mode::one_byte: return ::syscall(SYS_write, fd, buf, n > 0 ? 1 : 0);
        case Mode::interrupted_once:
            if (call == 1) {
                errno = EINTR;
                return -1;
            }
            break;
        case Mode::takes_nothing: return 0;
        case Mode::fails: errno = ENOSPC; return -1;
        case Mode::kernel: break;
    }
    return ::syscall(SYS_write, fd, buf, n);
}

namespace {

TEST(WriteAll, EndsOnEveryAnswerOfWrite) {
    struct Case {
        Mode mode;
        bool ok;
        const char* written;  // what the file holds afterwards
        int calls;            // write() calls made, at most
    };
    const std::string data = "0123456789";
    const Case cases[] = {
        {Mode::kernel, true, "0123456789", 1},
        {Mode::one_byte, true, "0123456789", 10},
        {Mode::interrupted_once, true, "0123456789", 2},
        {Mode::takes_nothing, false, "", 1},
        {Mode::fails, false, "", 1},
    };
    for (const Case& c : cases) {
        tvtest::TempDir dir;
        const std::string path = dir.file("out");
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        calls = 0;
        mode = c.mode;
        chosen_fd = ::fileno(f);
        errno = 0;
        const bool ok = tv::write_all(::fileno(f), data);
        const int error = errno;
        chosen_fd = -1;
        std::fclose(f);
        const int mode_number = static_cast<int>(c.mode);
        EXPECT_EQ(ok, c.ok) << mode_number;
        EXPECT_LE(calls.load(), c.calls) << mode_number;
        EXPECT_EQ(dir.read("out"), c.written) << mode_number;
        // A caller reports the reason: there is one even when write() gave none.
        if (!c.ok) {
            EXPECT_NE(error, 0) << mode_number;
        }
    }
}

}  // namespace
