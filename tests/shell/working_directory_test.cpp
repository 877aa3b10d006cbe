/*
 * Feeds bundleWorkingDirectory a table of executable path, current folder and PWD value, and
 * expects either the folder to go back to or nothing.
 */
#include "editor/shell/working_directory.h"

#include <gtest/gtest.h>

namespace kubra::editor {
namespace {

TEST(WorkingDirectory, RestoredOnlyInsideABundleStartedFromResources) {
    const std::string bundle = "/Apps/Kubra Editor.app/Contents";
    struct Case { std::string exe, cwd; const char* pwd; std::optional<std::string> want; };
    // A relative executable path is taken from cwd: ../MacOS seen from Resources lands in
    // Contents/MacOS and passes. A null or relative pwd gives nothing, and so does a MacOS and
    // Resources pair outside an .app bundle.
    const Case cases[] = {
        {bundle + "/MacOS/kubra-editor", bundle + "/Resources", "/home/ann/art", "/home/ann/art"},
        {"./MacOS/kubra-editor", bundle, "/home/ann/art", std::nullopt},  // cwd is not Resources
        {"../MacOS/kubra-editor", bundle + "/Resources", "/home/ann/art", "/home/ann/art"},
        {bundle + "/MacOS/kubra-editor", bundle + "/Resources", "relative/dir", std::nullopt},
        {bundle + "/MacOS/kubra-editor", bundle + "/Resources", nullptr, std::nullopt},
        {"/usr/bin/kubra-editor", bundle + "/Resources", "/home/ann", std::nullopt},
        {"/x/Other/MacOS/kubra-editor", "/x/Other/Resources", "/home/ann", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(bundleWorkingDirectory(c.exe, c.cwd, c.pwd), c.want) << c.exe << " in " << c.cwd;
}

}  // namespace
}  // namespace kubra::editor
