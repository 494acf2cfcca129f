// For run_program's tests: argv_echo OUT CODE ARG... writes each ARG to OUT, each followed by a
// NUL byte, and exits with CODE.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3) return 100;
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) return 101;
    for (int i = 3; i < argc; ++i) {
        std::fputs(argv[i], out);
        std::fputc('\0', out);
    }
    if (std::fclose(out) != 0) return 102;
    return std::atoi(argv[2]);
}
