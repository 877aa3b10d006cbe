/*
 * Runs Install on a bundle on disk, with a loopback service and a program that behaves as its
 * arguments tell it. The fixture puts version 0.2.3 in place, offers 0.2.4 and fills in the
 * options; the tests then alter a part of this, such as the program's arguments, the exchange step
 * or the hook before the swap, and call install(). Refusals are judged by their error text and by
 * what is left on disk, mostly through expectUntouched. The last test goes round Install and
 * starts the confirming program directly, with descriptor 3 and the environment prepared by hand.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "support/scratch_dir.h"
#include "update/install.h"
#include "update/version.h"

namespace kubra::update {
namespace {

namespace fs = std::filesystem;
using kubra::testing::BundleSpec;
using kubra::testing::FakeService;
using kubra::testing::ReleaseKey;

// Finds the updater's temporary folders by their name prefix and returns full paths, so that a
// test can also look inside one that was kept.
std::vector<std::string> leftovers(const fs::path& apps) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(apps))
        if (e.path().filename().string().starts_with(".Kubra-update-")) out.push_back(e.path().string());
    return out;
}

// An installed 0.2.3 bundle of the confirming program and a served 0.2.4 release of it.
struct InstallFixture : ::testing::Test {
    void SetUp() override {
        dir = kubra::testing::FreshDir("install");
        service = std::make_unique<FakeService>(dir);
        program = kubra::testing::slurp(CONFIRMING_PROGRAM);
        apps = dir / "Applications";
        installed = kubra::testing::makeBundle(apps, {.executable = program, .version = "0.2.3"}, key);
        // Both bundles hold the same program bytes; the version and new.txt are what tell the
        // release from the installed one.
        const fs::path fresh = kubra::testing::makeBundle(
            dir / "release", {.executable = program, .version = "0.2.4", .extra = {{"Contents/Resources/new.txt", "0.2.4"}}},
            key);
        service->release("0.2.4", kubra::testing::zipBundle(fresh), Platform());
        how.executable = (installed / "Contents/MacOS/kubra-editor").string();
        how.workdir = dir.string();
        // The version that the program confirms comes from these arguments, not from its bundle,
        // so a test can make it confirm the wrong one.
        how.args = {"confirm", "0.2.4"};
        how.trust = key.trust();
        how.startWait = std::chrono::seconds(30);
        // Taken last, once the bundle is complete; expectUntouched compares against it.
        before = kubra::testing::snapshot(installed);
    }

    base::Result<void> install() {
        // Nothing reads the channel while Install runs, so its two places hold the two stage texts
        // until the test takes them. A new channel for each call keeps texts of an earlier attempt
        // out.
        progress = std::make_unique<base::Chan<std::string>>(2);
        return Install(New(service->origin, {}, service->caFile), "0.2.3", "0.2.4", *progress, how);
    }
    void expectUntouched(const char* why) {
        EXPECT_EQ(kubra::testing::snapshot(installed), before) << why << ": the installed bundle changed";
        EXPECT_TRUE(leftovers(apps).empty()) << why;
    }

    fs::path dir, apps, installed;
    ReleaseKey key;
    std::unique_ptr<FakeService> service;
    std::string program;
    installation how;
    std::unique_ptr<base::Chan<std::string>> progress;
    // A test that changes the installed bundle on purpose has to take this again before it calls
    // expectUntouched.
    std::map<std::string, std::string> before;
};

TEST_F(InstallFixture, SwapsInTheReleaseWhenTheNewProgramConfirms) {
    // A stale handshake value in this program's environment must not reach the new one.
    ::setenv("KUBRA_UPDATE_READY", "0.2.3", 1);
    auto r = install();
    ::unsetenv("KUBRA_UPDATE_READY");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_TRUE(verifyBundle(installed, "0.2.4", key.trust())) << "the release now stands where the old bundle stood";
    EXPECT_EQ(kubra::testing::slurp(installed / "Contents/Resources/new.txt"), "0.2.4");
    EXPECT_TRUE(leftovers(apps).empty()) << "the old bundle is gone with the temporary folder";
    EXPECT_EQ(*progress->try_recv(), "新版の署名を確認しています…");
    EXPECT_EQ(*progress->try_recv(), "新版を起動しています…");
    // The program appends to this file, so a single line shows that it was started once. The 0.2.4
    // in it shows that the stale 0.2.3 was replaced, and pipe=1 that the handshake's pipe was
    // there.
    EXPECT_EQ(kubra::testing::slurp(dir / "ran.txt"), "ready=0.2.4 pipe=1 stdin=other\n");
    EXPECT_EQ(service->paths(), (std::vector<std::string>{"/v1/latest", "/releases/0.2.4/download"}));
}

TEST_F(InstallFixture, SwapsBackWhenTheNewProgramDoesNotConfirm) {
    // The first program exits without a byte, the second confirms a version that is not its own,
    // and the third stays alive without confirming. Only the third has to be waited out, so its
    // limit is 300 ms. Each round starts from the bundle that the round before had to put back.
    for (const auto& [args, wait] : {std::pair{std::vector<std::string>{"silent"}, std::chrono::milliseconds(30'000)},
                                     std::pair{std::vector<std::string>{"confirm", "9.9.9"}, std::chrono::milliseconds(30'000)},
                                     std::pair{std::vector<std::string>{"hang"}, std::chrono::milliseconds(300)}}) {
        how.args = args;
        how.startWait = wait;
        auto r = install();
        ASSERT_FALSE(r) << args[0];
        EXPECT_EQ(r.error().message(), "new app failed to start");
        expectUntouched(args[0].c_str());
    }
}

TEST_F(InstallFixture, KeepsTheOldBundleAndSaysWhereWhenTheSwapBackFails) {
    int calls = 0;
    how.args = {"silent"};
    how.exchange = [&](const std::string& a, const std::string& b) -> base::Result<void> {
        // The first call swaps the release in and goes through; the second is the swap back, which
        // fails here and leaves the old bundle in the temporary folder.
        if (++calls == 2) return base::Error("exchange refused");
        return exchangePaths(a, b);
    };
    auto r = install();
    ASSERT_FALSE(r);
    const auto kept = leftovers(apps);
    ASSERT_EQ(kept.size(), 1u);
    // The error has to name the folder, since that is where the user's previous bundle now lies.
    EXPECT_EQ(r.error().message(), "backup " + kept[0] + "/Kubra Editor.app: exchange refused");
    EXPECT_EQ(kubra::testing::snapshot(fs::path(kept[0]) / "Kubra Editor.app"), before) << "the old bundle is intact there";
}

TEST_F(InstallFixture, LeavesEverythingAsItWasWhenTheExchangeIsRefused) {
    how.exchange = [](const std::string&, const std::string&) -> base::Result<void> {
        // Nothing is moved before the error is returned, so the old bundle never leaves its place.
        return base::sysError("exchange", "x", EINVAL);
    };
    auto r = install();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "exchange x: invalid argument");
    expectUntouched("exchange refused");
}

TEST_F(InstallFixture, RefusesWhenTheProgramWasReplacedMeanwhile) {
    how.beforeSwap = [&] {
        const fs::path exe = how.executable;
        // Writing a second file and renaming it over the first gives the same path, bytes and mode
        // but a different file, so a comparison of content alone would not notice the replacement.
        kubra::testing::writeFile(exe.string() + ".new", program, fs::perms(0755));
        fs::rename(exe.string() + ".new", exe);
        // Taken again so that the later check compares with what this hook left behind.
        before = kubra::testing::snapshot(installed);
    };
    auto r = install();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "installation changed");
    expectUntouched("replaced");
}

TEST_F(InstallFixture, RefusesABundleItCannotReplaceBeforeAsking) {
    struct Case { const char* name; std::string executable; };
    const fs::path other = kubra::testing::makeBundle(dir / "elsewhere", {.executable = program, .version = "0.2.3"}, key,
                                                      "Kubra.bundle");
    // Each path breaks one part of the expected form <name>.app/Contents/MacOS/kubra-editor. The
    // last two name files that do not exist.
    const Case cases[] = {
        {"not a .app folder", (other / "Contents/MacOS/kubra-editor").string()},
        {"another program name", (installed / "Contents/MacOS/other").string()},
        {"not three levels down", (installed / "Contents/kubra-editor").string()},
    };
    for (const auto& c : cases) {
        how.executable = c.executable;
        auto r = install();
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message(), "install in a writable Applications folder") << c.name;
    }
    how.executable.clear();
    auto none = install();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "cannot find executable path");
    // Covers all the attempts above, since the service keeps its list of paths from the start.
    EXPECT_TRUE(service->paths().empty()) << "refused before any request";
    expectUntouched("refused");
}

TEST_F(InstallFixture, RefusesAReleaseThatFailsItsCheck) {
    // A release signed by someone else is refused after the download, before the swap.
    ReleaseKey stranger;
    const fs::path fake =
        kubra::testing::makeBundle(dir / "fake", {.executable = program, .version = "0.2.4"}, stranger);
    // The service announces the digest of this very archive, so the checksum matches and the
    // refusal has to come from the signature.
    service->release("0.2.4", kubra::testing::zipBundle(fake), Platform());
    auto r = install();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "signature: bundle.sig does not verify");
    expectUntouched("unsigned release");

    // So is one that carries another version than announced.
    const fs::path mislabelled =
        kubra::testing::makeBundle(dir / "mislabelled", {.executable = program, .version = "0.2.5"}, key);
    // Signed with the right key but carrying 0.2.5 where 0.2.4 is announced, so the signature
    // holds and the version is what gets it refused.
    service->release("0.2.4", kubra::testing::zipBundle(mislabelled), Platform());
    r = install();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "incorrect app metadata");
    expectUntouched("mislabelled release");
}

// The handshake from the new program's side, run as its own process: the ready byte goes
// only to a pipe noted at start and only for the program's own version.
TEST(ConfirmStartup, WritesTheReadyByteOnlyForItsOwnVersionAndPipe) {
    const fs::path dir = kubra::testing::FreshDir("confirm");
    struct Case { const char* name; const char* ready; bool pipe; std::string expected; };
    const Case cases[] = {
        {"own version on a pipe", "0.2.4", true, "\x01"},
        {"another version", "0.2.3", true, ""},
        {"no variable", nullptr, true, ""},
        {"no pipe on descriptor 3", "0.2.4", false, ""},
    };
    for (const auto& c : cases) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            // Either way descriptor 3 is open in the new program; the second branch makes it a
            // device instead of a pipe.
            if (c.pipe) ::dup2(fds[1], 3);
            else ::dup2(::open("/dev/null", O_WRONLY), 3);
            ::close(fds[1]);
            ::chdir(dir.c_str());
            if (c.ready) ::setenv("KUBRA_UPDATE_READY", c.ready, 1);
            else ::unsetenv("KUBRA_UPDATE_READY");
            ::execl(CONFIRMING_PROGRAM, CONFIRMING_PROGRAM, "confirm", "0.2.4", nullptr);
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string got;
        char buf[8];
        // Reads until the pipe ends, which works because the parent has closed its own writing
        // end. The program confirms twice, so reading to the end also proves that only one byte
        // was sent.
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // 127 here would mean that the program could not be started at all.
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace kubra::update
