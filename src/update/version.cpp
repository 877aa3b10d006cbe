/*
 * Parses three-part version numbers strictly, orders them by value, and names the platform from
 * what uname reports.
 */
#include "update/version.h"

#include <sys/utsname.h>

#include <array>
#include <cstdint>
#include <optional>

namespace kubra::update {

namespace {

std::optional<std::array<uint64_t, 3>> parts(std::string_view v) {
    std::array<uint64_t, 3> out{};
    for (size_t i = 0; i < 3; ++i) {
        const size_t end = i < 2 ? v.find('.') : v.size();
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view part = v.substr(0, end);
        // Nine digits reach at most 999999999, so n cannot overflow.
        if (part.empty() || part.size() > 9 || (part.size() > 1 && part[0] == '0')) return std::nullopt;
        uint64_t n = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + uint64_t(c - '0');
        }
        out[i] = n;
        v.remove_prefix(i < 2 ? end + 1 : end);
    }
    return out;
}

}  // namespace

bool isVersion(std::string_view v) { return parts(v).has_value(); }

bool newer(std::string_view current, std::string_view candidate) {
    const auto a = parts(current), b = parts(candidate);
    if (!a || !b) return false;
    // Arrays compare from the first part on, as numbers: 1.10.0 is newer than 1.9.9. Equal
    // versions give false.
    return *b > *a;
}

std::string Platform() {
    utsname u{};
    if (::uname(&u) != 0) return "linux-unknown";
    const std::string_view m = u.machine;
    if (m == "x86_64") return "linux-amd64";
    if (m == "aarch64") return "linux-arm64";
    return "linux-" + std::string(m);
}

}  // namespace kubra::update
