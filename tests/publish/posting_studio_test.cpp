/*
 * Opens the posting studio twice from one running studio and checks that each call serves the
 * current model under its own port and path prefix. A script named xdg-open writes the addresses
 * to a file, opened() waits for them there, and the test then requests the model from both.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "support/http_client.h"
#include "editor/publish/posting_studio.h"
#include "editor/shell/studio.h"
#include "voxel/document.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;

// A browser stand-in on the search path that notes each address it is asked to open.
class PostingStudioWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / "posting-studio-window";
        fs::remove_all(dir);
        fs::create_directories(dir / "bin");
        const fs::path stub = dir / "bin" / "xdg-open";
        // The script appends, so a second call adds a line and does not replace the first. The
        // temporary stream closes at the end of this statement, before the file is made executable
        // and run.
        std::ofstream(stub) << "#!/bin/sh\necho \"$1\" >> '" << (dir / "opened.txt").string() << "'\n";
        fs::permissions(stub, fs::perms::owner_all);
        ::setenv("PATH", ((dir / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
        model = (dir / "main.kubra").string();
        ASSERT_TRUE(voxel::Sample().Save(model));
    }
    // The addresses opened so far; the stub runs beside us, so give it a moment.
    std::vector<std::string> opened(size_t want) {
        // The file is read from its start on each try, up to 500 times. The result may still be
        // short when the tries run out, so the caller must check its size.
        std::vector<std::string> lines;
        for (int i = 0; i < 500 && lines.size() < want; ++i) {
            lines.clear();
            std::ifstream in(dir / "opened.txt");
            for (std::string l; std::getline(in, l);) lines.push_back(l);
            if (lines.size() < want) std::this_thread::yield();
        }
        return lines;
    }
    fs::path dir;
    std::string model;
};

TEST_F(PostingStudioWindow, EachCallOpensAStudioOfItsOwnForMain) {
    auto built = newStudio(model);
    ASSERT_TRUE(built) << built.error().message();
    // This refers into built, which must stay alive as long as s is used.
    studio& s = **built;
    openPostingStudio(s.model, s.bench.status);
    EXPECT_EQ(s.bench.status, "現在のモデルの作品管理画面をブラウザで開きました");
    openPostingStudio(s.model, s.bench.status);
    const auto urls = opened(2);
    ASSERT_EQ(urls.size(), 2u);
    std::set<std::string> origins, prefixes;
    for (const auto& url : urls) {
        const size_t p = url.find("/local/");
        ASSERT_NE(p, std::string::npos) << url;
        origins.insert(url.substr(0, p));
        prefixes.insert(url.substr(p));
        // The last colon stands before the port, and stoi stops at the slash: "4321/local/" gives
        // 4321.
        const int port = std::stoi(url.substr(url.rfind(':') + 1));
        auto a = kubra::testing::http::Client("127.0.0.1", port).Get(url.substr(p) + "model", {});
        ASSERT_TRUE(a);
        EXPECT_EQ(a->status, 200);
        // The revision ties the answer to the model this studio holds.
        EXPECT_TRUE(a->body.starts_with(R"({"base":")" + s.model.doc->Revision() + "\"")) << a->body;
    }
    EXPECT_EQ(origins.size(), 2u) << "two studios on one port";
    EXPECT_EQ(prefixes.size(), 2u) << "two studios with one prefix";
}

}  // namespace
}  // namespace kubra::editor
