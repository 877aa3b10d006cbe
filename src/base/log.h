#pragma once
#include <string_view>

#include <fmt/format.h>

namespace kubra::base {

// Writes one line to standard error, prefixed with the local date and time
// ("2006/01/02 15:04:05 ").
void LogLine(std::string_view message);

template <typename... Args>
void Logf(fmt::format_string<Args...> format, Args&&... args) {
    LogLine(fmt::format(format, std::forward<Args>(args)...));
}

// Logs the message and ends the program with exit status 1.
[[noreturn]] void FatalLine(std::string_view message);

template <typename... Args>
[[noreturn]] void Fatalf(fmt::format_string<Args...> format, Args&&... args) {
    FatalLine(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace kubra::base
