#pragma once
// Setting a variable of this process's environment for libraries read it later.
namespace tv {

// Sets `name` to `value` unless it is set already (the user's own choice wins).
void set_environment_default(const char* name, const char* value);

}  // namespace tv
