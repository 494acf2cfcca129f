#include "platform/process.h"

namespace tv {

std::string windows_command_line(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty() || argv[0].find('"') != std::string::npos) return {};
  // The program name ends at the next quote, or at white space when it starts without one:
  // backslashes in it are never escapes.
  const bool quote_program = argv[0].find_first_of(" \t") != std::string::npos;
  std::string line = quote_program ? "\"" + argv[0] + "\"" : argv[0];
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    line += ' ';
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
      line += arg;
      continue;
    }
    // Backslashes are literal except in a run that ends at a quote: such a run is doubled,
    // and so is one before the closing quote.
    line += '"';
    std::size_t backslashes = 0;
    for (char c : arg) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      if (c == '"') {
        line.append(backslashes * 2 + 1, '\\');
      } else {
        line.append(backslashes, '\\');
      }
      backslashes = 0;
      line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
  }
  return line;
}

}  // namespace tv
