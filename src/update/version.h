#pragma once
#include <string>
#include <string_view>

namespace kubra::update {

// MAJOR.MINOR.PATCH, each 0 or one to nine digits without a leading zero.
bool isVersion(std::string_view v);

// True when candidate is a later release than current; false when either is no version.
bool newer(std::string_view current, std::string_view candidate);

// The release platform of this machine: "linux-amd64", "linux-arm64", else "linux-" and
// the processor name the kernel reports.
std::string Platform();

}  // namespace kubra::update
