#pragma once
// The process's environment variables by name, in UTF-8 on every system (on Windows the wide
// environment, so that a user named "José" keeps the "é").
#include <optional>
#include <string>

namespace tv {

// The value, or nothing when the variable is not set.
std::optional<std::string> environment_variable(const std::string& name);

// Sets the variable, or removes it with nullopt, for this process and the programs it starts.
// On Windows the C runtime's copy (getenv) is updated too. False when that fails.
bool set_environment_variable(const std::string& name, const std::optional<std::string>& value);

// Sets `name` to `value` unless it is set already (the user's own choice wins).
void set_environment_default(const std::string& name, const std::string& value);

}  // namespace tv
