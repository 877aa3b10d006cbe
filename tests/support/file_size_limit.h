#pragma once
// Runs a step with every write past a file size limit failing ("file too large"), as a
// full disk makes a write fail part way through.
#include <sys/resource.h>

#include <csignal>

namespace kubra::testing {

template <typename Step>
auto withFileSizeLimit(rlim_t bytes, Step step) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tiny = saved;
    tiny.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    auto result = step();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    return result;
}

}  // namespace kubra::testing
