// Motion sets and set links kept beside workspace assets.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "animation/fixtures.h"
#include "base/digest.h"
#include "studio/workspace.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace kubra::studio {
namespace {

// The tests pass role 1 for the model motions walk and run, and role 0 for the burst clip that
// SaveActions refuses.
animation::Clip clip(int64_t id, const char* name, const char* kind, int64_t role) {
    return animation::testing::MakeClip(id, name, kind, role);
}

animation::Library library(std::vector<animation::Clip> clips) {
    animation::Library lib;
    lib.Clips = std::move(clips);
    return lib;
}

class AssetMotion : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = kubra::testing::FreshDir("kubra-motion");
        ws_ = *Workspace::Open(root_.string());
        // A pack asset lands in tree_ and one of another scope in cat_; with several of a sort the
        // last one listed wins.
        for (const Asset& a : ws_->List()) (a.Scope == "pack" ? tree_ : cat_) = a;
        // Needs cat_.ID, so it follows the loop. The fixture then holds one asset that takes
        // motion sets, cat_, and two that are refused, tree_ and library_.
        library_ = *ws_->Copy(cat_.ID, "library", "");
    }
    void TearDown() override { fs::remove_all(root_); }
    // Binary mode keeps the bytes exactly as stored, which the digest comparison depends on. A
    // file that can't be opened reads as an empty string.
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path root_;
    std::shared_ptr<Workspace> ws_;
    Asset cat_, tree_, library_;
};

TEST_F(AssetMotion, MotionSetsAreGuardedByTheirRevision) {
    // An asset with no set yet is a successful load without a library, not an error.
    auto none = ws_->LoadActions(cat_.ID, {16, 16, 16});
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->Library.has_value());
    EXPECT_EQ(none->Revision, "");

    const auto walk = library({clip(1, "歩き", "walk", 1)});
    // The refusal must leave nothing behind, since the next save still goes through as the first
    // one.
    EXPECT_FALSE(ws_->SaveActions(cat_.ID, std::string(64, 'a'), walk)) << "there is no set yet: only \"\" matches";
    auto first = ws_->SaveActions(cat_.ID, "", walk);
    ASSERT_TRUE(first) << first.error().message();
    // The revision is the SHA-256 of the stored file's bytes, so a change to how sets are written
    // also changes their revisions.
    EXPECT_EQ(*first, base::Sha256Hex(read(ws_->actionsPath(cat_.ID))));

    auto loaded = ws_->LoadActions(cat_.ID, {16, 16, 16});
    ASSERT_TRUE(loaded) << loaded.error().message();
    ASSERT_TRUE(loaded->Library);
    EXPECT_EQ(loaded->Revision, *first);
    ASSERT_EQ(loaded->Library->ClipList().size(), 1u);
    EXPECT_EQ(loaded->Library->ClipList()[0].Name, "歩き");

    const auto both = library({clip(1, "歩き", "walk", 1), clip(2, "走り", "run", 1)});
    // *first still matches here. Once this save succeeds the file has moved on to *second, which
    // makes *first the stale revision for the save below.
    auto second = ws_->SaveActions(cat_.ID, *first, both);
    ASSERT_TRUE(second) << second.error().message();
    // Taken after the second save, so the later comparison proves that the refused save left the
    // two-clip file untouched.
    const std::string stored = read(ws_->actionsPath(cat_.ID));
    auto stale = ws_->SaveActions(cat_.ID, *first, walk);
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().message(), "別の編集で動作集が更新されました。シーンを保存してから素材を開き直してください");
    EXPECT_EQ(read(ws_->actionsPath(cat_.ID)), stored);
    // No lock file may stay beside the index, even though the last save was a refused one.
    EXPECT_FALSE(fs::exists(ws_->indexPath() + ".kubra-lock"));
}

TEST_F(AssetMotion, OnlyProjectAssetsAndTheirOwnMotions) {
    const auto walk = library({clip(1, "歩き", "walk", 1)});
    // The third id has the proper shape but belongs to no asset, and it gets the same answer as
    // the pack asset and the library copy.
    for (const std::string& id : {tree_.ID, library_.ID, std::string(32, 'c')})
        EXPECT_EQ(ws_->SaveActions(id, "", walk).error().message(), "プロジェクトの制作素材を指定してください");
    // One unsuitable clip refuses the whole library: the valid walk clip isn't saved either, as
    // the missing file shows.
    const auto withEffect = library({clip(1, "歩き", "walk", 1), clip(2, "閃光", "burst", 0)});
    EXPECT_EQ(ws_->SaveActions(cat_.ID, "", withEffect).error().message(), "モデルの動作だけを登録できます");
    EXPECT_FALSE(fs::exists(ws_->actionsPath(cat_.ID)));
    // An id with path parts is reported as invalid instead of being treated as an asset without a
    // set.
    EXPECT_EQ(ws_->LoadActions("../x", {16, 16, 16}).error().message(), "invalid asset id");
}

// Builds a record that valid() accepts: one layer numbered 0, without a bank. The capital A's show
// that the file digest may be upper case, while an asset id of capital E's is refused in the rules
// below.
SetLinks links(const std::string& file, const std::string& asset) {
    SetLinks l;
    l.File = file;
    l.SHA256 = std::string(64, 'A');
    l.Layers = {SourceLink{.Layer = 0, .Asset = asset, .Model = std::string(64, 'b'), .Bank = std::nullopt}};
    return l;
}

TEST_F(AssetMotion, SetLinksAreCheckedWrittenOnceAndFound) {
    const std::string older = "stage-20241231-235959.999.kubscene", newer = "stage-20250102-150405.000.kubscene";
    // Recorded oldest first but expected back newest first, so returning uses in the order they
    // were written would fail.
    ASSERT_TRUE(ws_->RecordSet(links(older, cat_.ID)));
    ASSERT_TRUE(ws_->RecordSet(links(newer, cat_.ID)));
    EXPECT_TRUE(ws_->RecordSet(links(newer, cat_.ID)).error().is(base::ErrorKind::Exists)) << "records are never replaced";
    const auto uses = ws_->SetUses(cat_.ID);
    ASSERT_EQ(uses.size(), 2u);
    EXPECT_EQ(uses[0].File, newer);
    EXPECT_EQ(uses[1].File, older);
    EXPECT_TRUE(ws_->SetUses(tree_.ID).empty());
    EXPECT_EQ(*ws_->SetRecord(older), links(older, cat_.ID));

    // This name is already recorded, yet the answer concerns the asset, so the asset is checked
    // before the name's existence.
    EXPECT_EQ(ws_->RecordSet(links(older, tree_.ID)).error().message(), "制作素材を確認できません");
    EXPECT_EQ(ws_->SetRecord("../workspace").error().message(), "保存セット名が不正です");

    // A hand-edited record whose file differs from its name is refused when read.
    const std::string other = "stage-20250103-000000.000.kubscene";
    // The content is a sound record for newer; only its mismatch with the name it is stored under
    // can cause the refusal.
    std::ofstream(root_ / "set-links" / (other + ".json")) << *base::json::Encode(links(newer, cat_.ID)) << "\n";
    EXPECT_EQ(ws_->SetRecord(other).error().message(), "保存セットの参照が不正です");
    EXPECT_EQ(ws_->SetUses(cat_.ID).size(), 2u) << "a broken record is skipped";
}

// These rules look at the record alone, with no workspace open, so the asset id needs the right
// shape but no asset behind it.
TEST(SetLinksRules, RefuseBrokenRecords) {
    const std::string asset(32, 'e');
    const auto good = links("stage-20250102-150405.000.kubscene", asset);
    animation::BankLink bank{.Revision = "", .Profile = std::string(64, 'f'),
                             .Items = {{.Source = 1, .Local = 2, .Kind = "walk", .Digest = std::string(64, '0')}}};
    struct Case { const char* name; std::function<void(SetLinks&)> change; bool ok; };
    const Case cases[] = {
        {"as made", [](SetLinks&) {}, true},
        {"with a bank", [&](SetLinks& l) { l.Layers[0].Bank = bank; }, true},
        {"bad file name", [](SetLinks& l) { l.File = "x.kubscene"; }, false},
        {"short digest", [](SetLinks& l) { l.SHA256 = "abc"; }, false},
        {"no layers", [](SetLinks& l) { l.Layers.clear(); }, false},
        {"five layers", [](SetLinks& l) { l.Layers = std::vector<SourceLink>(5, l.Layers[0]); }, false},
        {"layer 4", [](SetLinks& l) { l.Layers[0].Layer = 4; }, false},
        {"two layers numbered 1", [](SetLinks& l) {
             // Renumbered before copying, so that both entries carry 1. The standard lets
             // push_back take an element of the same vector, even when it reallocates.
             l.Layers[0].Layer = 1;
             l.Layers.push_back(l.Layers[0]);
         }, false},
        {"bad asset id", [](SetLinks& l) { l.Layers[0].Asset = std::string(32, 'E'); }, false},
        {"bank of an effect kind", [&](SetLinks& l) {
             // Assigning copies the shared bank into the layer, so changing the kind here doesn't
             // leak into later cases.
             l.Layers[0].Bank = bank;
             l.Layers[0].Bank->Items[0].Kind = "burst";
         }, false},
        {"bank with repeated local", [&](SetLinks& l) {
             l.Layers[0].Bank = bank;
             // Source, kind and digest all differ from the first item; only Local 2 repeats, so
             // that alone must break the record.
             l.Layers[0].Bank->Items.push_back({.Source = 3, .Local = 2, .Kind = "run", .Digest = std::string(64, '1')});
         }, false},
        {"bank source out of range", [&](SetLinks& l) {
             l.Layers[0].Bank = bank;
             l.Layers[0].Bank->Items[0].Source = 1'000'000;
         }, false},
    };
    for (const auto& c : cases) {
        // Each case changes its own copy of the good record, so a refusal comes from that one
        // change.
        SetLinks l = good;
        c.change(l);
        EXPECT_EQ(l.valid(), c.ok) << c.name;
    }
}

}  // namespace
}  // namespace kubra::studio
