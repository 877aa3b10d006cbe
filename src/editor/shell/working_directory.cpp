/*
 * Finds the directory a bundled program was started from and moves the process there, by comparing
 * the executable's path, the current directory and PWD.
 */
#include "editor/shell/working_directory.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "base/files.h"

namespace kubra::editor {

std::optional<std::string> bundleWorkingDirectory(const std::string& exe, const std::string& cwd, const char* pwd) {
    std::string path = exe;
    if (path.starts_with("./")) path = path.substr(2);
    // With "/A/Contents/MacOS/k" as executable, "/A/Contents/Resources" as current directory and
    // PWD "/home", the result is "/home".
    if (!path.starts_with("/")) path = cwd + "/" + path;
    const std::string macos = base::DirOf(path);
    const std::string contents = base::DirOf(macos);
    if (base::BaseOf(macos) != "MacOS" || base::BaseOf(contents) != "Contents") return std::nullopt;
    if (base::CleanPath(cwd) != base::CleanPath(contents + "/Resources")) return std::nullopt;
    if (!pwd || pwd[0] != '/') return std::nullopt;
    return std::string(pwd);
}

base::Result<void> restoreWorkingDirectory() {
    char exe[PATH_MAX];
    // readlink writes no terminator, so one byte is held back for it.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return base::Error("cannot find executable path");
    exe[n] = '\0';
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return base::sysError("getwd", "", errno);
    const auto dir = bundleWorkingDirectory(exe, cwd, std::getenv("PWD"));
    if (dir && ::chdir(dir->c_str()) != 0) return base::sysError("chdir", *dir, errno);
    return {};
}

}  // namespace kubra::editor
