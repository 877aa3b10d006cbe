// The publishing commands, run as the built program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "fake_service.h"
#include "support/http_client.h"
#include "voxel/document.h"

extern char** environ;

namespace kubra::posting {
namespace {

namespace fs = std::filesystem;

// A child run of the editor with its standard output and error on pipes.
struct Child {
    pid_t pid = -1;
    int out = -1, err = -1;

    Child(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        std::vector<std::string> all = args;
        all.insert(all.begin(), KUBRA_EDITOR);
        // These arrays point into the strings of all and env, so neither may change before the
        // spawn; each ends with the null pointer that exec expects.
        std::vector<char*> argv, envp;
        for (auto& a : all) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        int o[2], e[2];
        EXPECT_EQ(::pipe(o), 0);
        EXPECT_EQ(::pipe(e), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, o[1], 1);
        posix_spawn_file_actions_adddup2(&fa, e[1], 2);
        posix_spawn_file_actions_addclose(&fa, o[0]);
        posix_spawn_file_actions_addclose(&fa, e[0]);
        EXPECT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()), 0);
        // The parent's copies of the write ends are closed next. As long as one stayed open,
        // drain() would not see the end of the pipe.
        posix_spawn_file_actions_destroy(&fa);
        ::close(o[1]);
        ::close(e[1]);
        out = o[0];
        err = e[0];
    }
    // Ends a child that wait() has not collected, such as a studio that is still serving. The test
    // on pid matters: kill() with -1 would signal every process the user may reach.
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::close(out);
        ::close(err);
    }
    // Reads one line within the wait; "" when none came.
    std::string line(int waitMs = 20000) {
        // Goes byte by byte so that nothing after the newline is taken from the pipe.
        std::string got;
        char c;
        while (true) {
            pollfd p{out, POLLIN, 0};
            // The limit holds for each byte, not for the whole line. When the child closes its
            // output without writing, poll() reports that at once and the read below returns 0, so
            // there is no wait for the full 20 seconds.
            if (::poll(&p, 1, waitMs) <= 0) return got;
            if (::read(out, &c, 1) != 1) return got;
            got += c;
            if (c == '\n') return got;
        }
    }
    // Reads until the pipe ends, so it blocks as long as the child keeps its end open.
    static std::string drain(int fd) {
        std::string s;
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) s.append(buf, size_t(n));
        return s;
    }
    // Waits for the end; gives the exit status, the whole output and error.
    int wait(std::string& stdoutText, std::string& stderrText) {
        stdoutText = drain(out);
        stderrText = drain(err);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The child is reaped, and its number may be given to another process; the destructor must
        // not signal it.
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

class PublishingCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // Named after the test and emptied first, so files from an earlier run cannot affect this
        // one.
        dir = fs::path(::testing::TempDir()) /
              ("posting-commands-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        model = (dir / "model.kubra").string();
        ASSERT_TRUE(doc.Save(model));
        manifest = (dir / "posting.json").string();
        // The revision is that of the saved model, which the submission requires. The stream is a
        // temporary and closes with the statement, so the file is complete before a child reads
        // it.
        std::ofstream(manifest) << R"({"work":"dragon-01","base_revision":")" << doc.Revision()
                                << R"(","title":"Dragon","body":"b","name":"Mika","network":"X","handle":"mika",)"
                                   R"("alt":"正面","usage":"all","terms":"publishing-draft-2","consent":true})";
    }
    // The whole environment of a child; nothing is inherited. The program takes the service, the
    // session and the test's certificate authority from here, and home and cache point inside the
    // test's directory.
    std::vector<std::string> env() const {
        return {"HOME=" + dir.string(), "PATH=/usr/bin:/bin", "KUBRA_POSTING_ORIGIN=" + fake.Origin,
                "KUBRA_POSTING_SESSION=account-session", "SSL_CERT_FILE=" + fake.CAFile,
                "XDG_CACHE_HOME=" + (dir / "cache").string()};
    }

    fs::path dir;
    std::string model, manifest;
    voxel::Document doc = voxel::Sample();
    testing::FakeService fake;
};

TEST_F(PublishingCommands, SubmitPreviewNeedsBothFlagsAndNothingElse) {
    const std::vector<std::vector<std::string>> cases = {
        {"submit-preview", "--file", "m.kubra"},
        {"submit-preview", "--posting", "p.json"},
        {"submit-preview"},
        {"submit-preview", "--file", "m.kubra", "--posting", "p.json", "extra"},
    };
    for (const auto& args : cases) {
        Child c(args, env());
        std::string out, err;
        EXPECT_EQ(c.wait(out, err), 1) << args.size();
        EXPECT_TRUE(err.ends_with("submit-preview --file MODEL --posting MANIFEST\n")) << err;
        EXPECT_EQ(out, "");
    }
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(PublishingCommands, SubmitPreviewPrintsTheReceipt) {
    Child c({"submit-preview", "--file", model, "--posting", manifest}, env());
    std::string out, err;
    ASSERT_EQ(c.wait(out, err), 0) << err;
    // The program writes its own three members in a fixed order; the fake's answer spells one key
    // differently and carries an extra member.
    EXPECT_EQ(out, R"({"revision":")" + fake.Revision + R"(","src":"/assets/ugc/)" + fake.Revision +
                       R"(-m1.png","status":"hold"})" + "\n");
    EXPECT_EQ(fake.paths().size(), 4u);
}

TEST_F(PublishingCommands, SubmitPreviewWithoutASession) {
    auto e = env();
    e.erase(std::remove_if(e.begin(), e.end(), [](auto& v) { return v.starts_with("KUBRA_POSTING_SESSION="); }), e.end());
    Child c({"submit-preview", "--file", model, "--posting", manifest}, e);
    std::string out, err;
    EXPECT_EQ(c.wait(out, err), 1);
    EXPECT_TRUE(err.ends_with("missing KUBRA_POSTING_SESSION\n")) << err;
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(PublishingCommands, SiteRefusesArgumentsBesideItsFlag) {
    const std::vector<std::vector<std::string>> cases = {
        {"site", "m.kubra"},
        {"site", "--file", "m.kubra", "extra"},
    };
    for (const auto& args : cases) {
        Child c(args, env());
        // A studio that started would print its address and serve on for half an hour.
        ASSERT_EQ(c.line(), "") << args.back() << ": a studio was started";
        std::string out, err;
        EXPECT_EQ(c.wait(out, err), 1) << args.back();
        EXPECT_TRUE(err.ends_with("site [--file MODEL]\n")) << err;
    }
}

TEST_F(PublishingCommands, SitePrintsOnlyItsAddress) {
    for (bool withModel : {false, true}) {
        std::vector<std::string> args = {"site"};
        if (withModel) args.insert(args.end(), {"--file", model});
        // The studio is not expected to end by itself here; the destructor stops it at the end of
        // each pass.
        Child c(args, env());
        const std::string url = c.line();
        ASSERT_TRUE(std::regex_match(url, std::regex("http://127\\.0\\.0\\.1:[0-9]+/local/[0-9a-f]{48}/\n"))) << url;
        // The path has no colon, so the last one precedes the port, and stoi stops at the slash: a
        // line with :8123/local/ gives 8123.
        const int port = std::stoi(url.substr(url.rfind(':') + 1));
        // The length leaves out the newline at the end of the line, so the path is /local/, the 48
        // hex digits, a slash and then model.
        auto a = kubra::testing::http::Client("127.0.0.1", port).Get(url.substr(url.find("/local/"), url.size() - 1 - url.find("/local/")) + "model", {});
        ASSERT_TRUE(a);
        EXPECT_EQ(a->status, 200);
        const std::string want = withModel ? doc.Revision() : "";
        EXPECT_TRUE(a->body.starts_with(R"({"base":")" + want + "\"")) << a->body;
        // The studio's account service is the build's own: configured needs both origins.
        EXPECT_NE(a->body.find(R"("configured":true)"), std::string::npos) << a->body;
    }
}

}  // namespace
}  // namespace kubra::posting
