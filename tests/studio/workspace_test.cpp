/*
 * Exercises the workspace on real folders: seeding, the index file, projects, assets, saving,
 * copying and locking. Most tests open a workspace, change it through its methods, and then read
 * the index or model files to see what reached the disk. Others plant a damaged index, a link or a
 * lock file first and check that the refusal leaves things as they were. The last fixture tests
 * run many threads and then many processes against one folder and count what survives. The default
 * folder is checked apart, by changing the environment.
 */
#include "studio/workspace.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "studio/asset_id.h"
#include "studio/starter_models.h"
#include "voxel/model_file.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace kubra::studio {
namespace {

class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Makes the folder without opening it, so a test can put its own index or lock in place
        // first.
        root_ = kubra::testing::FreshDir("kubra-ws");
    }
    void TearDown() override { fs::remove_all(root_); }

    // Gives null after recording the failure, so a test that goes on to use the result should
    // check it first.
    std::shared_ptr<Workspace> open() {
        auto ws = Workspace::Open(root_.string());
        EXPECT_TRUE(ws) << (ws ? "" : ws.error().message());
        return ws ? *ws : nullptr;
    }
    std::string indexFile() const { return (root_ / "workspace.json").string(); }
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void write(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    // Takes the first asset of that name; if there is none, the test is marked failed and gets an
    // empty asset.
    Asset byName(Workspace& ws, const std::string& name) {
        for (const Asset& a : ws.List())
            if (a.Name == name) return a;
        ADD_FAILURE() << "no asset " << name;
        return {};
    }

    fs::path root_;
};

TEST_F(WorkspaceTest, OpeningAnEmptyFolderSeedsTheStarterProject) {
    auto ws = open();
    ASSERT_TRUE(ws);
    EXPECT_TRUE(fs::is_directory(root_ / "models"));
    const auto assets = ws->List();
    ASSERT_EQ(assets.size(), 2u);
    EXPECT_EQ(ws->Projects(), std::vector<std::string>{"Harbor Lab"});
    // The list has a fixed order here, the cat before the tree, and the index text below follows
    // it.
    const Asset cat = assets[0], tree = assets[1];
    EXPECT_EQ(cat.Name, "Harbor Cat");
    EXPECT_EQ(cat.Scope, "project");
    EXPECT_EQ(cat.Project, "Harbor Lab");
    EXPECT_EQ(tree.Name, "Harbor Tree");
    EXPECT_EQ(tree.Scope, "pack");
    EXPECT_EQ(tree.PackID, "bundled-harbor-demo");
    EXPECT_TRUE(validID(cat.ID) && validID(tree.ID) && cat.ID != tree.ID);
    auto loaded = ws->Load(cat.ID);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(IsStarterModel(&*loaded));
    EXPECT_EQ(ws->Load(tree.ID)->Revision(), harborTree().Revision());

    const std::string text = read(indexFile());
    // Compared byte by byte, so member order and two-space indentation count. A member that does
    // not apply is left out: the cat has no pack_id and the tree no project.
    EXPECT_EQ(text, "{\n  \"version\": 1,\n  \"projects\": [\n    \"Harbor Lab\"\n  ],\n  \"assets\": [\n"
                    "    {\n      \"id\": \"" + cat.ID + "\",\n      \"name\": \"Harbor Cat\",\n      \"scope\": \"project\",\n"
                    "      \"project\": \"Harbor Lab\"\n    },\n"
                    "    {\n      \"id\": \"" + tree.ID + "\",\n      \"name\": \"Harbor Tree\",\n      \"scope\": \"pack\",\n"
                    "      \"pack_id\": \"bundled-harbor-demo\"\n    }\n  ]\n}\n");

    // Opening again changes nothing on disk.
    struct stat before {};
    ::stat(indexFile().c_str(), &before);
    auto again = Workspace::Open(root_.string());
    ASSERT_TRUE(again);
    struct stat after {};
    ::stat(indexFile().c_str(), &after);
    // Writing a new file and renaming it over the old one would normally give another inode even
    // with the same text, so this catches a needless rewrite.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(read(indexFile()), text);
    EXPECT_EQ((*again)->List(), assets);
}

TEST_F(WorkspaceTest, ADamagedIndexIsReportedAndNeverReplaced) {
    const std::string goodID(32, 'a');
    struct Case { const char* name; std::string text; std::string message; };
    // Each case must fail as a whole with its own message, since an index that opened in part
    // could lose the rest at the next write. The bad IDs are refused at opening, before they can
    // be turned into a path.
    const Case cases[] = {
        {"bad JSON", "{\"version\": 1,", "unexpected end of JSON input"},
        {"wrong version", R"({"version":2,"projects":[],"assets":[]})", "unsupported workspace format"},
        {"unknown member", R"({"version":1,"projects":[],"assets":[],"owner":"x"})", "json: unknown field \"owner\""},
        {"second value", R"({"version":1} {})", "invalid workspace JSON"},
        {"id pointing outside", R"({"version":1,"projects":[],"assets":[{"id":"../../etc/passwd","name":"x","scope":"library"}]})",
         "workspace index lists an invalid asset id \"../../etc/passwd\""},
        {"uppercase id", R"({"version":1,"projects":[],"assets":[{"id":")" + std::string(32, 'A') + R"(","name":"x","scope":"library"}]})",
         "workspace index lists an invalid asset id \"" + std::string(32, 'A') + "\""},
    };
    for (const auto& c : cases) {
        write(indexFile(), c.text);
        auto ws = Workspace::Open(root_.string());
        ASSERT_FALSE(ws) << c.name;
        EXPECT_EQ(ws.error().message(), c.message) << c.name;
        EXPECT_EQ(read(indexFile()), c.text) << c.name << ": the user's index was rewritten";
        // A failed opening must not leave its lock behind, or the user could not update the
        // workspace after mending the index.
        EXPECT_FALSE(fs::exists(indexFile() + ".kubra-lock")) << c.name;
    }
}

TEST_F(WorkspaceTest, ProjectNames) {
    auto ws = open();
    struct Case { std::string name; const char* message; };
    // Names are trimmed and then compared without regard to case, so the first one meets the
    // seeded "Harbor Lab". The last gives its length of 8 because a string built from the bare
    // literal would end at the zero byte.
    const Case cases[] = {
        {"  harbor LAB \t", "project name already exists"},
        {std::string(81, 'x'), "enter a name of 1 to 80 characters"},
        {"   ", "enter a name of 1 to 80 characters"},
        {"two\nlines", "enter a name of 1 to 80 characters"},
        {std::string("nul\0here", 8), "enter a name of 1 to 80 characters"},
    };
    for (const auto& c : cases) {
        auto r = ws->CreateProject(c.name);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message(), c.message) << c.name;
    }
    std::string eighty;
    // Each of these characters takes three bytes in UTF-8, so the name is 240 bytes long and still
    // allowed: the limit counts characters. The blanks added around it below are trimmed before
    // counting.
    for (int i = 0; i < 80; ++i) eighty += "猫";
    ASSERT_TRUE(ws->CreateProject(" " + eighty + " "));
    ASSERT_TRUE(ws->CreateProject("<Dock & Pier>"));
    EXPECT_NE(read(indexFile()).find("\\u003cDock \\u0026 Pier\\u003e"), std::string::npos);
    // Three projects exist by now, the seeded one and the two just made; 97 more, from p3 to p99,
    // bring the total to 100.
    for (int i = 3; i < 100; ++i) ASSERT_TRUE(ws->CreateProject("p" + std::to_string(i)));
    auto full = ws->CreateProject("one too many");
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().message(), "project limit reached");
    // The workspace is full here, yet a duplicate is still reported as a duplicate, so that check
    // comes before the limit.
    auto dupFirst = ws->CreateProject("P3");
    EXPECT_EQ(dupFirst.error().message(), "project name already exists");
    EXPECT_EQ(ws->Projects().size(), 100u);
    EXPECT_EQ(ws->Projects().front(), "<Dock & Pier>");  // byte order
}

TEST_F(WorkspaceTest, AssetsAreCreatedImportedAndLookedUp) {
    auto ws = open();
    auto a = ws->NewSizedProjectAsset("Harbor Lab", " Boat ", 32);
    ASSERT_TRUE(a) << a.error().message();
    EXPECT_EQ(a->Name, "Boat");
    EXPECT_EQ(ws->Load(a->ID)->Size, (std::array<int64_t, 3>{32, 32, 32}));
    // The canvas has to be one of the listed sizes; 20 is refused, not rounded to a neighbour.
    EXPECT_EQ(ws->NewSizedProjectAsset("Harbor Lab", "x", 20).error().message(),
              "choose a 16, 32, 48, 96, or 128 voxel canvas");
    // Looking up a project needs the exact spelling, although creating one treats the same two
    // names as equal.
    EXPECT_EQ(ws->NewProjectAsset("harbor lab", "x").error().message(), "unknown project");
    EXPECT_EQ(ws->NewProjectAsset("Harbor Lab", "").error().message(), "enter a name of 1 to 80 characters");

    const voxel::Document sample = voxel::Sample();
    auto imported = ws->ImportProjectAsset("Harbor Lab", "Sample", *sample.Encode());
    ASSERT_TRUE(imported);
    // The revision survives encoding, import and loading, so importing does not alter the model.
    EXPECT_EQ(ws->Load(imported->ID)->Revision(), sample.Revision());
    EXPECT_EQ(ws->ImportProjectAsset("Harbor Lab", "Bad", "{}{}").error().message(), "expected one JSON value");

    // IDs are lower-case, and the same ID in capitals must not find the asset.
    std::string upper = a->ID;
    for (char& c : upper) c = char(std::toupper(c));
    EXPECT_EQ(ws->Info(upper).error().message(), "unknown asset");
    EXPECT_EQ(ws->Info("../models/x").error().message(), "unknown asset");
    EXPECT_EQ(ws->Info(std::string(32, '0')).error().message(), "unknown asset");
    // The two seeded assets, "Boat" and "Sample"; the refused calls have added nothing.
    EXPECT_EQ(ws->List().size(), 4u);
}

TEST_F(WorkspaceTest, SavesAgainstTheBaseRevision) {
    auto ws = open();
    const Asset cat = byName(*ws, "Harbor Cat");
    const Asset tree = byName(*ws, "Harbor Tree");
    voxel::Document doc = *ws->Load(cat.ID);
    // The revision stands for the content that was loaded. `Save` compares it with what is stored,
    // so an edit made from an older copy cannot replace a newer one.
    const std::string base = doc.Revision();

    const std::string before = read(ws->modelPath(cat.ID));
    EXPECT_EQ(ws->Save(cat.ID, doc, "").error().message(), "expected base revision is missing");
    // The document and base belong to the cat, yet the message is about the pack: that rule is
    // reported ahead of any mismatch in revision.
    EXPECT_EQ(ws->Save(tree.ID, doc, base).error().message(), "copy this pack asset into a project before editing");
    EXPECT_EQ(read(ws->modelPath(cat.ID)), before);

    voxel::Document newer = doc.Clone();
    newer.Cells.set({15, 15, 15}, 1);
    ASSERT_TRUE(ws->Save(cat.ID, newer, base));
    // Made from the same old copy and changing a different cell. It still conflicts, because edits
    // are compared by whole revision and not merged.
    voxel::Document stale = doc.Clone();
    stale.Cells.set({0, 0, 15}, 2);
    auto conflict = ws->Save(cat.ID, stale, base);
    ASSERT_FALSE(conflict);
    EXPECT_TRUE(conflict.error().is(base::ErrorKind::RevisionConflict));
    // The refused save must leave the first one in place.
    EXPECT_EQ(ws->Load(cat.ID)->Revision(), newer.Revision());
}

TEST_F(WorkspaceTest, CopiesAreIndependentAndKeepTheirPack) {
    auto ws = open();
    const Asset tree = byName(*ws, "Harbor Tree");
    auto copy = ws->Copy(tree.ID, "project", "Harbor Lab");
    ASSERT_TRUE(copy) << copy.error().message();
    EXPECT_EQ(copy->Name, "Harbor Tree");
    EXPECT_EQ(copy->Scope, "project");
    EXPECT_EQ(copy->PackID, "bundled-harbor-demo");
    EXPECT_NE(copy->ID, tree.ID);
    voxel::Document d = *ws->Load(copy->ID);
    const std::string base = d.Revision();
    // Edits the copy, so that the check on the tree below would fail if both shared one model
    // file.
    d.Cells.erase({7, 7, 0});
    ASSERT_TRUE(ws->Save(copy->ID, d, base));
    EXPECT_EQ(ws->Load(tree.ID)->Revision(), harborTree().Revision());

    // A library asset belongs to no project, so the project argument is dropped without being
    // checked.
    auto lib = ws->Copy(tree.ID, "library", "ignored");
    ASSERT_TRUE(lib);
    EXPECT_EQ(lib->Project, "");
    // A pack can be copied from but not copied into.
    EXPECT_EQ(ws->Copy(tree.ID, "pack", "").error().message(), "choose project or library");
    EXPECT_EQ(ws->Copy(tree.ID, "project", "Nowhere").error().message(), "unknown project");
    EXPECT_EQ(ws->Copy(std::string(32, 'f'), "library", "").error().message(), "unknown asset");
}

TEST_F(WorkspaceTest, ModelFilesReplacedByLinksAreRefused) {
    auto ws = open();
    const Asset cat = byName(*ws, "Harbor Cat");
    const std::string path = ws->modelPath(cat.ID);
    const std::string base = ws->Load(cat.ID)->Revision();
    fs::rename(path, root_ / "elsewhere.kubra");
    // The link leads to the cat's own valid model, so loading would succeed if links were
    // followed. The refusal rests on the kind of file alone.
    fs::create_symlink(root_ / "elsewhere.kubra", path);
    EXPECT_EQ(ws->Load(cat.ID).error().message(), "asset is not a regular file");
    // The base is the right one and the document is valid, which leaves the link as the reason for
    // refusing.
    EXPECT_EQ(ws->Save(cat.ID, harborCat(), base).error().message(), "asset is not a regular file");
    EXPECT_EQ(ws->Copy(cat.ID, "library", "").error().message(), "asset is not a regular file");
    // Removes the link and not its target. With nothing at the path the error is of another kind,
    // so callers can tell a missing model from a refused one.
    fs::remove(path);
    EXPECT_TRUE(ws->Load(cat.ID).error().is(base::ErrorKind::NotExist));
}

TEST_F(WorkspaceTest, ALeftoverLockBlocksUpdatesButNotReading) {
    auto ws = open();
    const std::string lock = indexFile() + ".kubra-lock";
    // The file's existence is the lock; its content does not matter, so an empty one is enough.
    write(lock, "");
    auto r = ws->CreateProject("Docks");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "workspace is busy: open " + lock +
                                       ": file exists; if no other Kubra Editor is using this workspace, remove " + lock);
    EXPECT_EQ(ws->List().size(), 2u);
    // An existing workspace still opens: only seeding needs the lock.
    EXPECT_TRUE(Workspace::Open(root_.string()));
    EXPECT_TRUE(fs::exists(lock)) << "a lock we did not create is not ours to remove";
    fs::remove(lock);
    // Works again as soon as the file is gone, so the same workspace object has kept no memory of
    // the earlier refusal.
    EXPECT_TRUE(ws->CreateProject("Docks"));

    // A folder that still needs its seed reports the lock.
    const fs::path fresh = root_ / "fresh";
    fs::create_directories(fresh);
    write((fresh / "workspace.json.kubra-lock").string(), "");
    auto seeded = Workspace::Open(fresh.string());
    ASSERT_FALSE(seeded);
    EXPECT_TRUE(seeded.error().message().starts_with("workspace is busy: "));
    // Seeding needs the lock before it writes, so no index may appear when the lock is taken.
    EXPECT_FALSE(fs::exists(fresh / "workspace.json"));
}

TEST_F(WorkspaceTest, TheCatalogHasALimit) {
    std::string text = R"({"version":1,"projects":["P"],"assets":[)";
    for (size_t i = 0; i < kMaxAssets; ++i) {
        char id[33];
        // Pads to 32 lower-case hex digits, which makes a valid and distinct ID for each number:
        // 255 gives thirty zeros and "ff". The buffer's last byte holds the terminator.
        std::snprintf(id, sizeof id, "%032zx", i);
        text += (i ? "," : "") + std::string(R"({"id":")") + id + R"(","name":"n","scope":"library"})";
    }
    text += "]}";
    write(indexFile(), text);
    // None of the listed assets has a model file, so this also shows that opening does not look
    // for them.
    auto ws = open();
    ASSERT_TRUE(ws);
    // Project "P" is in the index so that the call gets past the project check and meets the
    // limit.
    EXPECT_EQ(ws->NewProjectAsset("P", "one more").error().message(), "asset catalog limit reached");
    EXPECT_EQ(read(indexFile()), text);
}

TEST_F(WorkspaceTest, ConcurrentThreadsLoseNothing) {
    auto ws = open();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    // Eight threads share one workspace object. Each keeps its own copy of `t`, since the loop
    // variable moves on while they run; the failure count is atomic because they may all raise it.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i)
                if (!ws->NewProjectAsset("Harbor Lab", "t" + std::to_string(t) + "-" + std::to_string(i))) ++failures;
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    const auto assets = ws->List();
    // Two seeded assets and 8 × 10 new ones. A lost index update would lower this number without
    // any call having failed.
    EXPECT_EQ(assets.size(), 82u);
    for (const Asset& a : assets) EXPECT_TRUE(fs::exists(ws->modelPath(a.ID))) << a.Name;
}

TEST_F(WorkspaceTest, ConcurrentProcessesLoseNothing) {
    auto ws = open();
    const Asset cat = byName(*ws, "Harbor Cat");
    constexpr int kChildren = 4, kEach = 10;
    std::vector<pid_t> pids;
    for (int c = 0; c < kChildren; ++c) {
        // The children inherit the fixture, so each one leaves through `_exit`: returning would go
        // on with the rest of this test and with TearDown, which deletes the folder the others are
        // using.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Each child opens its own workspace, so the processes have just the files on disk to
            // agree through. Its exit code tells where it stopped: 2 opening, 3 creating, 4
            // loading, 5 saving, 6 out of attempts.
            auto mine = Workspace::Open(root_.string());
            if (!mine) ::_exit(2);
            int made = 0, saved = 0;
            // A busy lock or a conflict uses up an attempt and is tried again; the cap makes a
            // child that cannot get through fail instead of looping for ever.
            for (int attempt = 0; (made < kEach || saved < kEach) && attempt < 20000; ++attempt) {
                if (made < kEach) {
                    auto a = (*mine)->NewProjectAsset("Harbor Lab", "c" + std::to_string(c) + "-" + std::to_string(made));
                    if (a) ++made;
                    else if (!a.error().message().starts_with("workspace is busy: ")) ::_exit(3);
                }
                if (saved < kEach) {
                    // Saves of one model from many processes: each lands whole or reports a
                    // conflict or a busy lock, never a torn file.
                    auto doc = (*mine)->Load(cat.ID);
                    // Loading takes no excuse: even while another process is saving, a whole model
                    // has to be there.
                    if (!doc) ::_exit(4);
                    const std::string base = doc->Revision();
                    // The cat reaches no higher than Y 13, so these cells are new, and each child
                    // has its own X. After a conflict `saved` stays the same, so the next round
                    // loads the newer model and sets the same cell again.
                    doc->Cells.set({c, 15, saved}, 1);
                    auto r = (*mine)->Save(cat.ID, *doc, base);
                    if (r) ++saved;
                    else if (!r.error().is(base::ErrorKind::RevisionConflict) && !r.error().is(base::ErrorKind::Exists)) ::_exit(5);
                }
                ::usleep(200);
            }
            ::_exit(made == kEach && saved == kEach ? 0 : 6);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child ended by a signal fails as well, since its exit status means nothing then.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    }
    const auto assets = ws->List();
    // 2 + 4 × 10 = 42 assets, and the next line checks that each of their models still loads.
    EXPECT_EQ(assets.size(), size_t(2 + kChildren * kEach));
    for (const Asset& a : assets) EXPECT_TRUE(ws->Load(a.ID)) << a.Name;
    // Every child's saves landed: each set its own column.
    const voxel::Document cat2 = *ws->Load(cat.ID);
    // The final model must hold the cells of all 40 saves. One save replacing another unseen would
    // leave a gap here, even with every child reporting success.
    for (int c = 0; c < kChildren; ++c)
        for (int z = 0; z < kEach; ++z) EXPECT_TRUE(cat2.Cells.contains({c, 15, z})) << c << "," << z;
    EXPECT_FALSE(fs::exists(indexFile() + ".kubra-lock"));
}

}  // namespace
}  // namespace kubra::studio

namespace kubra::studio {
namespace {

TEST(WorkspaceDefaultRoot, LivesInTheUserConfigurationFolder) {
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    const char* savedHome = std::getenv("HOME");
    // Copied at once, because changing the environment may invalidate the pointers from `getenv`;
    // after this they are only compared with null.
    const std::string xdg = savedXdg ? savedXdg : "", home = savedHome ? savedHome : "";
    ::setenv("XDG_CONFIG_HOME", "/cfg//x/", 1);
    // The doubled and trailing slashes in the variable are tidied away.
    EXPECT_EQ(*Workspace::DefaultRoot(), "/cfg/x/Kubra/Kubra Editor/Workspace");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", "/home/ann", 1);
    EXPECT_EQ(*Workspace::DefaultRoot(), "/home/ann/.config/Kubra/Kubra Editor/Workspace");
    ::unsetenv("HOME");
    // With neither variable set there is no folder to derive, and the result is an error, not a
    // relative path.
    EXPECT_FALSE(Workspace::DefaultRoot());
    // Later tests in this process see the same environment. A variable that was not set at the
    // start is left unset.
    if (savedXdg) ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    if (savedHome) ::setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace kubra::studio
