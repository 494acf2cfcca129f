#pragma once
// An environment variable set (or removed, with nullopt) for the life of the object, then put
// back as it was. Through the platform layer, so that it works the same on Windows.
#include <optional>
#include <string>

#include "platform/environment.h"

namespace tvtest {

class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value)
        : name_(std::move(name)), old_(tv::environment_variable(name_)) {
        tv::set_environment_variable(name_, value);
    }
    ~ScopedEnv() { tv::set_environment_variable(name_, old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace tvtest
