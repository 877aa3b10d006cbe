#pragma once
// A fresh, empty folder for the running test, named after the process and the test so
// that tests running side by side never share one. The folder is removed when its test
// ends, unless the test failed: then it stays for a look at what the test left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace kubra::testing {

namespace scratch {

class Cleaner : public ::testing::EmptyTestEventListener {
public:
    void add(std::filesystem::path dir) {
        std::lock_guard lock(mu_);
        dirs_.push_back(std::move(dir));
    }
    void OnTestEnd(const ::testing::TestInfo& info) override {
        std::vector<std::filesystem::path> dirs;
        {
            std::lock_guard lock(mu_);
            dirs.swap(dirs_);
        }
        if (info.result() && info.result()->Failed()) return;
        for (const auto& dir : dirs) {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    }

private:
    std::mutex mu_;
    std::vector<std::filesystem::path> dirs_;
};

// The one cleaner of this test program; gtest owns it once appended.
inline Cleaner& cleaner() {
    static Cleaner* const c = [] {
        auto* made = new Cleaner;
        ::testing::UnitTest::GetInstance()->listeners().Append(made);
        return made;
    }();
    return *c;
}

}  // namespace scratch

inline std::filesystem::path FreshDir(const std::string& prefix) {
    const auto dir = std::filesystem::temp_directory_path() /
                     (prefix + "-" + std::to_string(::getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    scratch::cleaner().add(dir);
    return dir;
}

}  // namespace kubra::testing
