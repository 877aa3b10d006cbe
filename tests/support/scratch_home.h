#pragma once
// HOME pointed at a fresh scratch folder (with its exports folder) for a test's length, and
// put back afterwards.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/scratch_dir.h"

namespace kubra::testing {

class scratchHome {
public:
    explicit scratchHome(const std::string& name) : dir_(FreshDir(name)) {
        if (const char* h = std::getenv("HOME")) old_ = h;
        ::setenv("HOME", dir_.c_str(), 1);
        std::filesystem::create_directories(exports());
    }
    ~scratchHome() { ::setenv("HOME", old_.c_str(), 1); }
    scratchHome(const scratchHome&) = delete;
    scratchHome& operator=(const scratchHome&) = delete;
    std::filesystem::path exports() const { return dir_ / "Kubra Exports"; }
    std::filesystem::path dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::string old_;
};

}  // namespace kubra::testing
