// Action banks of workspace models and motion-set files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/digest.h"
#include "desk_fixture.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace kubra::editor {
namespace {

using namespace testing;
using animation::Library;

// Size shared by the cast, the layer slots and the packed sets. The dog is created at 16 to match
// it.
const std::array<int64_t, 3> kCube{16, 16, 16};

// Binary, so the bytes can be compared and hashed exactly. A missing file reads as an empty
// string.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the whole file. The stream closes on return, so a read straight afterwards sees all the
// bytes.
void write(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

Library clips(std::vector<animation::Clip> list) {
    Library lib;
    lib.Clips = std::move(list);
    return lib;
}

// One layer's bank fields, as the game view keeps them.
struct layerFields {
    // Revision of the bank last loaded or saved, the SHA-256 of its file in hex. It stays empty
    // when the model has no bank yet.
    std::string actionRev;
    // Also set when there was no bank to load. It stays false after a failed read or merge, which
    // lets the next call try again.
    bool actionsLoaded = false;
    std::optional<animation::BankLink> link;
};

// A fresh workspace with two project models, a cat for role 1 and a dog for role 2, plus a stage
// as role 3 without a model. The scene lives in f_ and the bank fields in fields_.
class MotionBanks : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = kubra::testing::FreshDir("kubra-motion-banks");
        ws_ = *studio::Workspace::Open(root_.string());
        for (const studio::Asset& a : ws_->List())
            if (a.Scope == "project") cat_ = a;
        dog_ = *ws_->NewSizedProjectAsset(cat_.Project, "dog", 16);
        f_.cast = motionCast{{{1, kCube, "Cat"}, {2, kCube, "Dog"}}};
    }
    void TearDown() override { fs::remove_all(root_); }

    // Each call makes a new studio over the same scene and fields, so what was loaded or saved is
    // not lost with the object. The method shares its name with a namespace; studio:: still works
    // because lookup before :: ignores functions.
    motionStudio studio() {
        motionStudio s = f_.studio();
        s.store = ws_;
        s.banks = {slot(1, cat_.ID, fields_[0]), slot(2, dog_.ID, fields_[1]), slot(3, "", fields_[2])};
        s.banks[2].stage = true;
        return s;
    }
    // The slot keeps pointers into the layer's fields, so these must outlive the studio and show
    // its changes directly.
    static bankSlot slot(int64_t role, std::string asset, layerFields& l) {
        return bankSlot{role, false, kCube, std::move(asset), &l.actionRev, &l.actionsLoaded, &l.link};
    }
    // Stores a bank directly in the workspace, past the studio, and returns its new revision. The
    // expected revision is the one being replaced, empty for a first bank.
    std::string bank(const studio::Asset& a, const Library& lib, const std::string& expected = "") {
        return *ws_->SaveActions(a.ID, expected, lib);
    }

    fs::path root_;
    std::shared_ptr<studio::Workspace> ws_;
    studio::Asset cat_, dog_;
    deskFixture f_;
    layerFields fields_[3];
};

TEST_F(MotionBanks, LoadsEachBankOnceIntoItsLayersRole) {
    const std::string catRev = bank(cat_, clips({MakeClip(1, "歩き", "walk", 1), MakeClip(2, "走り", "run", 1)}));
    const std::string dogRev = bank(dog_, clips({MakeClip(1, "待機", "idle", 1)}));
    // Taken before loading, to show at the end that the files were not touched.
    const std::string catBytes = read(ws_->actionsPath(cat_.ID)), dogBytes = read(ws_->actionsPath(dog_.ID));
    // A scene library with its own clip and an undo history.
    f_.take(clips({MakeClip(1, "光の軌跡", "bolt", 0)}));
    f_.desk.restore(f_.cast);
    auto s = studio();
    // Leaves an undo step behind. Together with the position and role clip set below, it gives the
    // later checks for emptiness something to clear.
    ASSERT_TRUE(s.changeMotion([](Library& lib, motionSelection&) { lib.Clip(1)->Hue = 2; }));
    f_.desk.positions[9] = {};
    f_.desk.roleClips[1] = 1;

    // Counts the banks that brought clips in. The stage adds nothing.
    EXPECT_EQ(s.loadActionBanks(), 2);
    std::vector<std::pair<std::string, int64_t>> got;
    for (const auto& c : f_.lib().ClipList()) got.emplace_back(c.Name, c.Role);
    // The scene's own clip stays first, then the banks follow in slot order. All three sources
    // number their clips from 1, yet none is lost. The dog's clip was stored with role 1 and
    // arrives with role 2, since the layer decides the role.
    const std::vector<std::pair<std::string, int64_t>> want = {{"光の軌跡", 0}, {"歩き", 1}, {"走り", 1}, {"待機", 2}};
    EXPECT_EQ(got, want);
    EXPECT_TRUE(f_.desk.past.empty());
    EXPECT_TRUE(f_.desk.future.empty());
    EXPECT_TRUE(f_.desk.positions.empty());
    EXPECT_TRUE(f_.desk.roleClips.empty());
    EXPECT_EQ(fields_[0].actionRev, catRev);
    EXPECT_EQ(fields_[1].actionRev, dogRev);
    EXPECT_TRUE(fields_[0].actionsLoaded && fields_[1].actionsLoaded);
    ASSERT_TRUE(fields_[0].link);
    EXPECT_EQ(fields_[0].link->Items.size(), 2u);
    EXPECT_FALSE(fields_[2].actionsLoaded) << "the stage has no bank";

    // An unchanged book shows that the second call replaced nothing.
    const auto book = f_.desk.book;
    EXPECT_EQ(s.loadActionBanks(), 0) << "a bank is loaded once";
    EXPECT_EQ(f_.desk.book, book);
    EXPECT_EQ(read(ws_->actionsPath(cat_.ID)), catBytes) << "loading never writes a bank";
    EXPECT_EQ(read(ws_->actionsPath(dog_.ID)), dogBytes);
}

// A model without a bank counts as loaded, with an empty revision and no file created. That is
// what later allows a first save.
TEST_F(MotionBanks, AMissingBankIsAnEmptyOne) {
    f_.take(clips({MakeClip(1, "待機", "idle", 1)}));
    f_.desk.restore(f_.cast);
    auto s = studio();
    ASSERT_TRUE(s.changeMotion([](Library& lib, motionSelection&) { lib.Clip(1)->Power = 120; }));
    const auto book = f_.desk.book;
    // Zero although both layers are now marked as loaded, because no clips were added.
    EXPECT_EQ(s.loadActionBanks(), 0);
    EXPECT_EQ(f_.desk.book, book);
    EXPECT_EQ(f_.desk.past.size(), 1u) << "nothing was replaced, so the history stands";
    EXPECT_TRUE(fields_[0].actionsLoaded);
    EXPECT_EQ(fields_[0].actionRev, "");
    EXPECT_FALSE(fs::exists(ws_->actionsPath(cat_.ID)));
}

TEST_F(MotionBanks, AnUnreadableBankIsReportedAndTheNextLayerTried) {
    // Put in place of the bank file directly, as SaveActions takes only a library.
    write(ws_->actionsPath(cat_.ID), "not a motion set");
    bank(dog_, clips({MakeClip(1, "待機", "idle", 1)}));
    auto s = studio();
    EXPECT_EQ(s.loadActionBanks(), 1);
    EXPECT_TRUE(f_.status.starts_with("動作集を読み込めませんでした  ")) << f_.status;
    // Longer than the fixed text, so a reason has been added after it.
    EXPECT_GT(f_.status.size(), std::string("動作集を読み込めませんでした  ").size());
    EXPECT_FALSE(fields_[0].actionsLoaded);
    EXPECT_TRUE(fields_[1].actionsLoaded);
    // A bank that cannot be read is left as it is, not replaced by an empty one.
    EXPECT_EQ(read(ws_->actionsPath(cat_.ID)), "not a motion set");
    ASSERT_EQ(f_.lib().ClipList().size(), 1u);
    EXPECT_EQ(f_.lib().ClipList()[0].Role, 2);
    // No page was open and there are no poses: the motions of the loaded layer open.
    EXPECT_EQ(f_.desk.selection.page, pageMotions);
    EXPECT_EQ(f_.desk.selection.role, 2);
}

TEST_F(MotionBanks, AnInvalidMergeLeavesTheLayerUnloaded) {
    // The scene already holds the most clips a library may.
    std::vector<animation::Clip> many;
    // Fills the library to its limit with clips of role 2, so the cat's single clip is one too
    // many.
    for (int64_t i = 1; i <= int64_t(animation::kMaxClips); ++i)
        many.push_back(MakeClip(i, "待機 " + std::to_string(i), "idle", 2));
    f_.take(clips(many));
    bank(cat_, clips({MakeClip(1, "歩き", "walk", 1)}));
    auto s = studio();
    const auto book = f_.desk.book;
    EXPECT_EQ(s.loadActionBanks(), 0);
    EXPECT_FALSE(f_.status.empty());
    EXPECT_FALSE(fields_[0].actionsLoaded);
    EXPECT_EQ(f_.desk.book, book);
    // Cleared so that a new message can only come from the second attempt.
    f_.status.clear();
    s.loadActionBanks();
    EXPECT_FALSE(f_.status.empty()) << "the next entry tries again";
}

// First a save that succeeds, then one made against an outdated revision, which must change
// neither the file nor the layer's fields.
TEST_F(MotionBanks, SavingWritesTheRolesMotionsUnlessTheBankChanged) {
    bank(cat_, clips({MakeClip(1, "歩き", "walk", 1)}));
    auto s = studio();
    s.loadActionBanks();
    f_.desk.selection.page = pageMotions;
    f_.desk.selection.role = 1;
    // Adds a second motion to role 1, next to the one loaded from the bank, so the stored set must
    // hold two.
    s.createClips({"run"});
    f_.popup = "motion-register";
    ASSERT_TRUE(s.saveActionBank()) << f_.status;
    EXPECT_EQ(f_.status, "Cat に動作集を登録しました。演出と効果はシーン一式に保存できます");
    EXPECT_TRUE(f_.popup.empty());
    // The revision is worked out again from the bytes on disk, which ties the layer to the file
    // actually written. The link has to move along with it.
    EXPECT_EQ(fields_[0].actionRev, base::Sha256Hex(read(ws_->actionsPath(cat_.ID))));
    EXPECT_EQ(fields_[0].link->Revision, fields_[0].actionRev);
    // Read back through the workspace, not taken from the scene in memory.
    auto stored = ws_->LoadActions(cat_.ID, kCube);
    ASSERT_TRUE(stored && stored->Library);
    EXPECT_EQ(stored->Library->ClipList().size(), 2u);

    // Another program changes the bank: it is not overwritten.
    const std::string rev = fields_[0].actionRev;
    // Passing the current revision makes this outside save valid. The studio still holds the same
    // old revision and is now out of date.
    bank(cat_, clips({MakeClip(1, "防御", "guard", 1)}), rev);
    const std::string theirs = read(ws_->actionsPath(cat_.ID));
    f_.popup = "motion-register";
    EXPECT_FALSE(s.saveActionBank());
    EXPECT_EQ(f_.status, "別の編集で動作集が更新されました。シーンを保存してから素材を開き直してください");
    EXPECT_EQ(f_.desk.errorText, f_.status);
    EXPECT_EQ(fields_[0].actionRev, rev);
    EXPECT_EQ(read(ws_->actionsPath(cat_.ID)), theirs);
    // The popup stays open after a refusal, while a successful save closes it.
    EXPECT_EQ(f_.popup, "motion-register");
}

TEST_F(MotionBanks, SavingNeedsALoadedBankOnTheMotionsPage) {
    f_.take(clips({MakeClip(1, "歩き", "walk", 1)}));
    f_.desk.restore(f_.cast);
    auto s = studio();
    EXPECT_FALSE(s.saveActionBank()) << "the bank was never loaded";
    // There is no file, but the layer now counts as loaded. The next refusal can therefore only
    // come from the effects page.
    s.loadActionBanks();
    f_.desk.selection.page = pageEffects;
    EXPECT_FALSE(s.saveActionBank());
    EXPECT_FALSE(fs::exists(ws_->actionsPath(cat_.ID)));
}

// Motions are exported for the selected role together with the effects of role 0, and the effects
// page exports the latter alone. With role 2 selected, the walk is written as role 1 and the idle
// clip of role 1 is left out.
TEST_F(MotionBanks, ExportsTheRolesMotionsWithTheEffects) {
    Library lib = clips({MakeClip(1, "歩き", "walk", 2), MakeClip(2, "光の軌跡", "bolt", 0), MakeClip(3, "待機", "idle", 1)});
    f_.take(lib);
    f_.desk.restore(f_.cast);
    auto s = studio();
    struct Case { int64_t page; std::vector<std::pair<std::string, int64_t>> clips; };
    const Case cases[] = {
        {pageMotions, {{"歩き", 1}, {"光の軌跡", 0}}},
        {pageEffects, {{"光の軌跡", 0}}},
    };
    for (const auto& c : cases) {
        f_.desk.selection.page = c.page;
        f_.desk.selection.role = 2;
        // The page number in the name gives each case its own file, so the first export of a case
        // never meets an existing one.
        const fs::path out = root_ / ("actions-" + std::to_string(c.page) + ".kubmotion");
        ASSERT_TRUE(s.exportBank(out.string()));
        auto set = animation::Unpack(read(out), kCube);
        ASSERT_TRUE(set) << set.error().message();
        std::vector<std::pair<std::string, int64_t>> got;
        for (const auto& clip : set->ClipList()) got.emplace_back(clip.Name, clip.Role);
        EXPECT_EQ(got, c.clips) << c.page;
        // The same path again must be refused, and the file from the first export must still
        // unpack.
        EXPECT_FALSE(s.exportBank(out.string())) << "an export never replaces a file";
        EXPECT_TRUE(animation::Unpack(read(out), kCube)) << "the first export is intact";
    }
}

TEST_F(MotionBanks, TakesOnlyADropOfOneMotionSetFile) {
    // One valid set is used for all the files, so a refusal can only come from the path or the
    // number of paths.
    const std::string set = *animation::Pack(clips({MakeClip(1, "歩き", "walk", 1)}), kCube);
    write(root_ / "a.kubmotion", set);
    write(root_ / "b.json", set);
    write(root_ / "C.KubMotion", set);
    // A folder with the right extension shows that the name alone is not enough.
    fs::create_directories(root_ / "folder.kubmotion");
    struct Case { const char* name; std::vector<std::string> paths; bool handled; };
    const Case cases[] = {
        {"nothing", {}, false},
        {"two files", {(root_ / "a.kubmotion").string(), (root_ / "C.KubMotion").string()}, false},
        {"a folder", {(root_ / "folder.kubmotion").string()}, false},
        {"another extension", {(root_ / "b.json").string()}, false},
        {"a missing file", {(root_ / "gone.kubmotion").string()}, false},
        {"capital letters", {(root_ / "C.KubMotion").string()}, true},
    };
    for (const auto& c : cases) {
        auto s = studio();
        // The result says whether the drop was taken on, so other handlers could still use a
        // refused one.
        EXPECT_EQ(s.dropBank(c.paths), c.handled) << c.name;
    }
}

// Dropped clips join the role already in the scene, role 2, although the file stores them as role
// 1.
TEST_F(MotionBanks, ADroppedSetAddsItsClipsUnderFreeNames) {
    f_.take(clips({MakeClip(1, "歩き", "walk", 2)}));
    f_.desk.restore(f_.cast);
    const fs::path file = root_ / "walks.kubmotion";
    write(file, *animation::Pack(clips({MakeClip(1, "歩き", "walk", 1), MakeClip(2, "走り", "run", 1)}), kCube));
    auto s = studio();
    const std::vector<std::string> drop = {file.string()};
    ASSERT_TRUE(s.dropBank(drop));
    EXPECT_EQ(f_.status, "2 本を読み込みました。既存の名前がある場合は番号を付けています");
    std::vector<std::string> names;
    for (const auto& c : f_.lib().ClipList()) names.push_back(c.Name + "/" + std::to_string(c.Role));
    // Only the name that clashes gets a number. The run keeps its own name because it was free.
    EXPECT_EQ(names, (std::vector<std::string>{"歩き/2", "歩き 2/2", "走り/2"}));
    EXPECT_EQ(f_.desk.selection.page, pageMotions);
    // The first of the added clips becomes the selected one.
    EXPECT_EQ(f_.desk.selectedClip()->Name, "歩き 2");
    EXPECT_EQ(f_.desk.past.size(), 1u) << "a drop is one undoable edit";
}

// Both files have the right extension, so the drop is taken on and returns true even though
// nothing can be added. The status tells the user why.
TEST_F(MotionBanks, ADroppedSetThatCannotBeUsed) {
    write(root_ / "empty.kubmotion", *animation::Pack(Library{}, kCube));
    write(root_ / "broken.kubmotion", "PK no zip");
    auto s = studio();
    const std::vector<std::string> empty = {(root_ / "empty.kubmotion").string()};
    EXPECT_TRUE(s.dropBank(empty));
    EXPECT_EQ(f_.status, "動作集が空です");
    const std::vector<std::string> broken = {(root_ / "broken.kubmotion").string()};
    EXPECT_TRUE(s.dropBank(broken));
    EXPECT_TRUE(f_.status.starts_with("動作集を開けませんでした  ")) << f_.status;
    // No clips were added in either case, so the scene still has no book at all.
    EXPECT_EQ(f_.desk.book, nullptr);
}

}  // namespace
}  // namespace kubra::editor
