/*
 * Writes timestamped lines to standard error, one whole line at a time across threads, and can end
 * the process after the last one.
 */
#include "base/log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace kubra::base {

void LogLine(std::string_view message) {
    static std::mutex mu;
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &tm);
    std::string line = stamp;
    line.append(message);
    if (line.empty() || line.back() != '\n') line += '\n';
    // The line is complete by now, so the lock covers only output.
    std::lock_guard lock(mu);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void FatalLine(std::string_view message) {
    LogLine(message);
    std::exit(1);
}

}  // namespace kubra::base
