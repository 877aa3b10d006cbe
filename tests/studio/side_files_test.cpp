/*
 * Checks the small files a workspace keeps beside its models: the art preset of an asset and the
 * shared view preferences. The tests go through the workspace to store and read values, and also
 * write the files directly to see how damaged, oversized or replaced ones are met. Each fixture
 * test starts from a newly seeded folder, so nothing carries over. The check of set names needs no
 * workspace and runs alone.
 */
#include "studio/side_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "studio/workspace.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace kubra::studio {
namespace {

class SideFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = kubra::testing::FreshDir("kubra-side");
        ws_ = *Workspace::Open(root_.string());
        // The conditional picks which member is assigned: the pack asset lands in `tree_`, the
        // other one in `cat_`.
        for (const Asset& a : ws_->List()) (a.Scope == "pack" ? tree_ : cat_) = a;
    }
    void TearDown() override { fs::remove_all(root_); }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

    fs::path root_;
    std::shared_ptr<Workspace> ws_;
    Asset cat_, tree_;
};

TEST_F(SideFiles, ArtPresets) {
    // An asset with no stored preset reads as an empty string, not as an error.
    EXPECT_EQ(*ws_->ArtPreset(cat_.ID), "");
    ASSERT_TRUE(ws_->SetArtPreset(cat_.ID, "character3d"));
    EXPECT_EQ(read(ws_->artPresetPath(cat_.ID)), "character3d\n");
    EXPECT_EQ(*ws_->ArtPreset(cat_.ID), "character3d");
    EXPECT_EQ(ws_->SetArtPreset(cat_.ID, "Field").error().message(), "unknown art preset");
    // The ID has the right form but belongs to no asset, so the refusal comes from the lookup.
    EXPECT_EQ(ws_->SetArtPreset(std::string(32, 'e'), "field").error().message(), "unknown asset");

    struct Case { std::string stored; const char* want; };
    // Trimming comes after the cut at 32 bytes. The first case keeps "field" and 27 spaces and
    // passes; the second keeps 30 spaces and "fi", which is no preset. Case counts here as it does
    // when setting.
    const Case cases[] = {
        {"field" + std::string(100, ' '), "field"},  // only the first 32 bytes are read
        {std::string(30, ' ') + "field", nullptr},
        {"Field\n", nullptr},
        {"\tcharacter\n", "character"},
    };
    for (const auto& c : cases) {
        // Written past the setter, which would refuse some of these values.
        write(ws_->artPresetPath(cat_.ID), c.stored);
        auto got = ws_->ArtPreset(cat_.ID);
        if (c.want) {
            ASSERT_TRUE(got) << c.stored;
            EXPECT_EQ(*got, c.want);
        } else {
            ASSERT_FALSE(got) << c.stored;
            EXPECT_EQ(got.error().message(), "invalid stored art preset");
        }
    }
}

TEST_F(SideFiles, PlantedPipesAndLinksNeitherBlockNorAreFollowed) {
    ASSERT_TRUE(ws_->SetArtPreset(cat_.ID, "field"));
    // `mkfifo` fails on a name that exists, so the ordinary file has to go first.
    fs::remove(ws_->artPresetPath(cat_.ID));
    ASSERT_EQ(::mkfifo(ws_->artPresetPath(cat_.ID).c_str(), 0600), 0);
    auto pipe = ws_->ArtPreset(cat_.ID);  // would block for ever on a plain open
    ASSERT_FALSE(pipe);
    EXPECT_TRUE(pipe.error().is(base::ErrorKind::Unsafe));

    // The link's target holds well-formed preferences, so the refusal below is about the link and
    // not about the content.
    write(root_ / "elsewhere.json", R"({"last_project":"Harbor Lab"})");
    fs::create_symlink(root_ / "elsewhere.json", root_ / "views.json");
    auto linked = ws_->ViewPrefs();
    ASSERT_FALSE(linked);
    EXPECT_TRUE(linked.error().is(base::ErrorKind::Unsafe));
    fs::remove(root_ / "views.json");
    ASSERT_EQ(::mkfifo((root_ / "views.json").c_str(), 0600), 0);
    // Updating must fail on a pipe as well, and return rather than wait for a writer.
    EXPECT_FALSE(ws_->RememberView(cat_.ID, "Neutral"));
}

TEST_F(SideFiles, ViewPreferencesRememberAssetsLooksAndSets) {
    EXPECT_EQ(*ws_->ViewPrefs(), ViewPreferences{});
    ASSERT_TRUE(ws_->RememberView(cat_.ID, "Toon <Night>"));
    EXPECT_EQ(read(root_ / "views.json"), R"({"last_project":"Harbor Lab","recent":{"Harbor Lab":")" + cat_.ID +
                                              R"("},"looks":{")" + cat_.ID + R"(":"Toon \u003cNight\u003e"}})" "\n");
    // An empty look keeps the stored one; a pack asset changes no project memory.
    ASSERT_TRUE(ws_->RememberView(cat_.ID, ""));
    ASSERT_TRUE(ws_->RememberView(tree_.ID, ""));
    ViewPreferences prefs = *ws_->ViewPrefs();
    EXPECT_EQ(prefs.Looks.at(cat_.ID), "Toon <Night>");
    EXPECT_EQ(prefs.Looks.count(tree_.ID), 0u);
    EXPECT_EQ(prefs.Recent.at("Harbor Lab"), cat_.ID);

    // A look of 49 characters is too long, and one with a line break is refused whatever its
    // length.
    EXPECT_EQ(ws_->RememberView(cat_.ID, std::string(49, 'x')).error().message(), "invalid look");
    EXPECT_EQ(ws_->RememberView(cat_.ID, "a\nb").error().message(), "invalid look");

    ASSERT_TRUE(ws_->RememberSet("Harbor Lab", "stage-20250102-150405.000.kubscene"));
    // A project remembers one set, so the second name replaces the first. It also shows that a set
    // need not be named after a stage time.
    ASSERT_TRUE(ws_->RememberSet("Harbor Lab", "my set.kubscene"));
    EXPECT_EQ(ws_->ViewPrefs()->Sets.at("Harbor Lab"), "my set.kubscene");
    // A set must be a bare file name ending in lower-case .kubscene; folders, other suffixes and
    // an empty name are refused.
    for (const char* bad : {"sub/x.kubscene", "../x.kubscene", "x.KUBSCENE", "x.kubscene.zip", "", ".."})
        EXPECT_EQ(ws_->RememberSet("Harbor Lab", bad).error().message(), "invalid project set") << bad;
    EXPECT_EQ(ws_->RememberSet("harbor lab", "x.kubscene").error().message(), "invalid project set");

    // Read leniently: unknown members are ignored, names matched without regard to case.
    write(root_ / "views.json", R"({"LAST_PROJECT":"P","future":{"x":1},"sets":{"P":"a.kubscene"}})");
    prefs = *ws_->ViewPrefs();
    EXPECT_EQ(prefs.LastProject, "P");
    EXPECT_EQ(prefs.Sets.at("P"), "a.kubscene");
    // One byte over the limit. Blanks alone are not JSON either, so this message shows that the
    // size is checked before parsing.
    write(root_ / "views.json", std::string(kMaxViewBytes + 1, ' '));
    EXPECT_EQ(ws_->ViewPrefs().error().message(), "view preferences too large");
}

TEST(ValidSetName, AcceptsOnlyRealStageTimes) {
    struct Case { const char* name; bool ok; };
    // The digits are read as a real date and time, not just counted: 20251302 has month 13, 156005
    // has minute 60, and 240000 has hour 24. The last case has a letter O among its digits.
    const Case cases[] = {
        {"stage-20250102-150405.000.kubscene", true},
        {"stage-20240229-235959.999.kubscene", true},   // a leap day
        {"stage-20250229-120000.000.kubscene", false},
        {"stage-20250230-120000.000.kubscene", false},  // 30 February
        {"stage-20250102-150405.kubscene", false},      // no milliseconds
        {"stage-20250102-50405.000.kubscene", false},   // one-digit hours
        {"stage-20250102-240000.000.kubscene", false},
        {"stage-20250102-156005.000.kubscene", false},
        {"stage-20251302-150405.000.kubscene", false},
        {"stage-20250102-150405.000.kubscene.json", false},
        {"Stage-20250102-150405.000.kubscene", false},
        {"stage-2025O102-150405.000.kubscene", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ValidSetName(c.name), c.ok) << c.name;
}

}  // namespace
}  // namespace kubra::studio
