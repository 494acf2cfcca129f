#pragma once
// Starting another program and waiting for it.
#include <string>
#include <vector>

namespace tv {

// Starts argv[0], looked for on PATH, with the arguments as they are (no shell reads them) and
// this process's standard streams, and waits for it to end. Its exit status, or -1 with `error`
// set when it could not be started or did not exit by itself (a signal; on Windows an
// exception code).
int run_program(const std::vector<std::string>& argv, std::string& error);

// The command line that Windows programs split back into exactly `argv` (the C runtime's and
// CommandLineToArgvW's rules), or empty when there is none: no argv[0], or one holding a quote,
// which no program name can. Pure text rules, tested on every system.
std::string windows_command_line(const std::vector<std::string>& argv);

}  // namespace tv
