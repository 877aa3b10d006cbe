// Sets linked to production assets: the record written with a saved set, the comparison of
// each layer with its source, and the "sources" popup that writes the updated copy.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../game/set_fixture.h"
#include "base/digest.h"
#include "editor/game/exports.h"
#include "editor/scene/scene_sources.h"
#include "editor/scene/scene_studio.h"
#include "editor/shell/studio.h"
#include "editor/workspace/modal.h"
#include "editor/workspace/open_asset.h"
#include "studio/workspace.h"
#include "support/input_script.h"
#include "support/scratch_dir.h"
#include "support/studio_script.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;
using kubra::testing::mouseButton;
using kubra::testing::moveMouse;
using kubra::testing::scriptedGame;

// Short name for the helper that feeds a list of input steps to a studio.
const auto play = kubra::testing::playStudio;

const auto click = kubra::testing::clickSteps;

// The popup at 1440 × 900: its frame's top left corner.
constexpr int kX0 = (1440 - 656) / 2, kY0 = (900 - 564) / 2;
// Offsets inside the popup's frame, whose corner works out at (392, 168), so this click lands at
// (932, 694). If the popup's size or layout changes, these numbers have to follow.
const auto clickApply = [] { return click(kX0 + 540, kY0 + 526); };
const auto clickRecheck = [] { return click(kX0 + 537, kY0 + 31); };

// Reads in binary, as the result is hashed and compared byte by byte. A file that cannot be opened
// gives an empty string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A set over a workspace: a stage and a prop, each linked to a project asset.
class Sources : public ::testing::Test {
protected:
    // The order matters: HOME is redirected before the studio is built, and the workspace and its
    // project have to exist before link() can import assets into them.
    void SetUp() override {
        dir = kubra::testing::FreshDir("set-sources");
        if (const char* h = std::getenv("HOME")) oldHome = h;
        ::setenv("HOME", dir.c_str(), 1);
        // The set already has a main layer of its own, which stays unlinked, so together with the
        // ground and the prop the tests see three layers.
        s = testing::SetStudio(false);
        auto ws = kubra::studio::Workspace::Open((dir / "ws").string());
        ASSERT_TRUE(ws) << ws.error().message();
        s->workspace.store = *ws;
        ASSERT_TRUE(store().CreateProject("Town"));
        ground = link("ground", testing::Box({16, 16, 2}, {0, 0, 0}, {15, 15, 1}));
        prop = link("prop", testing::Box({6, 6, 6}, {1, 1, 0}, {4, 4, 5}));
        setMode(*s, 2);
        rememberScene(*s);
    }
    void TearDown() override {
        s.reset();
        ::setenv("HOME", oldHome.c_str(), 1);
    }
    // Valid once SetUp has opened the workspace; the pointer is dereferenced unchecked.
    kubra::studio::Workspace& store() { return *s->workspace.store; }
    // Adds a layer taken from a new project asset of the model; its asset's ID.
    std::string link(const std::string& name, const voxel::Document& doc) {
        auto asset = store().ImportProjectAsset("Town", name, *doc.Encode());
        EXPECT_TRUE(asset) << asset.error().message();
        EXPECT_TRUE(s->game->add(name, doc));
        // add() leaves the new layer selected, so the selection is how it is found again.
        gameLayer& l = s->game->layers[s->game->selected];
        l.asset = asset->ID;
        // Model records the revision at the time of linking. It is the common base for later
        // checks: the set's copy and the source are each compared with it to tell which side has
        // changed.
        l.source = kubra::studio::SourceLink{.Layer = 0, .Asset = asset->ID, .Model = doc.Revision(), .Bank = {}};
        return asset->ID;
    }
    // Changes a source in the workspace, as another window would.
    void changeSource(const std::string& id, const std::function<void(voxel::Document&)>& fn) {
        auto doc = store().Load(id);
        ASSERT_TRUE(doc);
        fn(*doc);
        // Save wants the revision that is being replaced. By now fn has changed doc, so the stored
        // asset is loaded again to get it.
        ASSERT_TRUE(store().Save(id, *doc, store().Load(id)->Revision()));
    }
    size_t layerOf(const std::string& name) const {
        for (size_t i = 0; i < s->game->layers.size(); ++i)
            if (s->game->layers[i].name == name) return i;
        // Past any real index, for a name that is not in the set. Callers index with the result
        // directly, so they must ask for a name that exists.
        return 99;
    }
    std::vector<fs::path> exports() const {
        std::vector<fs::path> out;
        // The directory does not exist before the first export, and iterating over a missing
        // directory would throw.
        if (!fs::exists(dir / "Kubra Exports")) return out;
        for (const auto& e : fs::directory_iterator(dir / "Kubra Exports")) out.push_back(e.path());
        // Directory order is unspecified. The file names carry the time, so sorting puts the
        // oldest export first and tests can rely on files[1] being the newer one.
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::path dir;
    std::string oldHome;
    std::unique_ptr<studio> s;
    std::string ground, prop;
};

// Gives the first cells in iteration order colour 1, or all of them if there are fewer than asked
// for. The count matches the number of changed cells only where they did not have colour 1 before,
// as with the boxes used here.
void recolour(voxel::Document& d, int cells) {
    int done = 0;
    for (const auto& [p, c] : d.Cells) {
        // The counter is compared before it is raised: with cells = 2 the loop changes two cells
        // and breaks on the third.
        if (done++ == cells) break;
        d.Cells.set(p, 1);
    }
}

// Works on clones of a single base, so each comparison shows one kind of change.
TEST(ModelChanges, NamesEachKindOfDifference) {
    const voxel::Document base = testing::Box({4, 4, 4}, {0, 0, 0}, {1, 1, 0});  // four cells
    voxel::Document grown = base.Clone(), painted = base.Clone(), palette = base.Clone(), matter = base.Clone();
    // One cell added and another removed. They are counted separately, not netted to zero.
    grown.Cells.set({3, 3, 3}, 0);
    grown.Cells.erase({0, 0, 0});
    recolour(painted, 2);
    // Flipping the lowest bit changes the value whatever it was, which adding or assigning a fixed
    // number would not guarantee.
    palette.Palette[0].R ^= 1;
    matter.Materials[7] = voxel::Material::Metal;
    EXPECT_EQ(modelChanges(base, base), "立体は反映済み");
    EXPECT_EQ(modelChanges(base, grown), "セル +1 / −1");
    EXPECT_EQ(modelChanges(base, painted), "塗替 2 セル");
    EXPECT_EQ(modelChanges(base, palette), "パレット変更");
    EXPECT_EQ(modelChanges(base, matter), "材質変更");
    // Now the clone differs in cells and in palette, which shows how the parts are joined. The
    // removed count is written even when it is 0.
    palette.Cells.set({3, 0, 0}, 0);
    EXPECT_EQ(modelChanges(base, palette), "セル +1 / −0  ·  パレット変更");
}

TEST(BankChanges, MatchesItemsByTheirSourceClip) {
    using animation::ClipLink;
    // Clip 1 is in both lists with another digest, so it counts as changed. Clip 3 is new in the
    // second list and counts as added. Clip 2 is missing from the second list and counts as
    // independent. The differing Profile adds the last part of the text.
    animation::BankLink before{.Revision = "a", .Profile = "p", .Items = {ClipLink{.Source = 1, .Digest = "x"},
                                                                          ClipLink{.Source = 2, .Digest = "y"}}};
    animation::BankLink after{.Revision = "b", .Profile = "q", .Items = {ClipLink{.Source = 1, .Digest = "x2"},
                                                                         ClipLink{.Source = 3, .Digest = "z"}}};
    // With no difference in items or profile the text falls back to a plain notice of a new
    // registered version.
    EXPECT_EQ(bankChanges(before, before), "登録版の更新");
    EXPECT_EQ(bankChanges(before, after), "動作  追加 1  ·  変更 1  ·  独立 1  ·  接続点・判定");
}

TEST_F(Sources, SavingALinkedSetRecordsItsFileDigestAndLayers) {
    ASSERT_TRUE(writeSceneCopy(*s));
    const auto files = exports();
    ASSERT_EQ(files.size(), 1u) << s->bench.status;
    const std::string name = files[0].filename().string();
    EXPECT_EQ(s->bench.status, "書き出しました  ~/Kubra Exports/" + name);
    auto record = store().SetRecord(name);
    ASSERT_TRUE(record) << record.error().message();
    EXPECT_EQ(record->File, name);
    // The digest is taken from the bytes on disk, since it is what ties the record to this exact
    // file when the set is opened again.
    EXPECT_EQ(record->SHA256, base::Sha256Hex(slurp(files[0])));
    // The set has three layers, but the main one has no link and is left out.
    ASSERT_EQ(record->Layers.size(), 2u);
    EXPECT_EQ(record->Layers[0].Layer, int64_t(layerOf("ground")));
    EXPECT_EQ(record->Layers[0].Asset, ground);
    EXPECT_FALSE(record->Layers[0].Bank) << "the stage has no motions";
    EXPECT_EQ(record->Layers[1].Asset, prop);
    EXPECT_TRUE(record->Layers[1].Bank) << "an actor's motions are linked from the start";

    // Opening the file brings the links back while it is the file recorded.
    auto opened = readLocalScene(s->workspace, slurp(files[0]), name);
    ASSERT_TRUE(opened);
    // The links are not compared with the set in memory but with the record, which is where the
    // reader gets them.
    EXPECT_EQ(opened->sources, record->Layers);
}

// Covers one change on each side first, then a change on both sides of the same layer.
TEST_F(Sources, EachLayerReadsItsStateAgainstItsSource) {
    // The prop is edited in the set, the ground's source is recoloured in 12 cells.
    gameLayer& p = s->game->layers[layerOf("prop")];
    // Edits the set's copy in place. The source stays at the linked revision, so there is nothing
    // to take from it and no conflict.
    p.doc->Cells.erase(p.doc->SortedPositions().front());
    changeSource(ground, [](voxel::Document& d) { recolour(d, 12); });
    // Returns the archive as it would look after the update and one row per layer, in layer order,
    // so both can be indexed with layerOf().
    auto [archive, rows] = refreshCandidate(*s);
    ASSERT_EQ(rows.size(), 3u);
    const sourceChange& g = rows[layerOf("ground")];
    // Twelve cells were recoloured in the source and the set's copy is untouched, so the update
    // can be taken without losing anything.
    EXPECT_EQ(g.detail, "塗替 12 セル");
    EXPECT_TRUE(g.update);
    EXPECT_FALSE(g.conflict);
    EXPECT_EQ(archive.layers[layerOf("ground")].Revision(), store().Load(ground)->Revision()) << "the candidate takes the source";
    const sourceChange& q = rows[layerOf("prop")];
    EXPECT_EQ(q.detail, "セットで立体を調整済み");
    EXPECT_FALSE(q.update);
    EXPECT_EQ(rows[s->game->mainIndex()].detail, "独立したコピー");
    EXPECT_TRUE(rows[s->game->mainIndex()].asset.empty());

    // Both sides changed: the set's edit is never overwritten.
    changeSource(prop, [](voxel::Document& d) { recolour(d, 1); });
    auto [again, next] = refreshCandidate(*s);
    EXPECT_EQ(next[layerOf("prop")].detail, "立体を両方で編集しています");
    EXPECT_TRUE(next[layerOf("prop")].conflict);
    // The candidate keeps the set's own model of the prop while the conflict stands.
    EXPECT_EQ(again.layers[layerOf("prop")].Revision(), p.doc->Revision());
}

// A set made while a project asset is open as Main links Main to that asset, as it links
// the assets added to it.
TEST(SourcesOfMain, ASetMadeFromAProjectAssetLinksMain) {
    // Does without the fixture above, whose set has an unlinked Main. Here the studio starts
    // outside a set, with an asset open.
    const fs::path dir = kubra::testing::FreshDir("set-main-link");
    std::string oldHome;
    if (const char* h = std::getenv("HOME")) oldHome = h;
    ::setenv("HOME", dir.c_str(), 1);
    {
        // The enclosing block destroys the studio before HOME is restored.
        auto s = testing::WindowStudio(false);
        auto ws = kubra::studio::Workspace::Open((dir / "ws").string());
        ASSERT_TRUE(ws) << ws.error().message();
        s->workspace.store = *ws;
        kubra::studio::Workspace& store = **ws;
        ASSERT_TRUE(store.CreateProject("Town"));
        const voxel::Document hero = testing::Box({6, 6, 6}, {1, 1, 0}, {4, 4, 5});
        auto a = store.ImportProjectAsset("Town", "hero", *hero.Encode());
        auto b = store.ImportProjectAsset("Town", "ground", *testing::Box({16, 16, 2}, {0, 0, 0}, {15, 15, 1}).Encode());
        ASSERT_TRUE(a && b);
        loadAsset(*s, *a);
        // A failed load would show up as another active asset, and the set made next would then
        // get the wrong Main.
        ASSERT_EQ(s->workspace.active.ID, a->ID) << s->workspace.message;
        // Makes the set, taking the open asset as its Main.
        toggleGame(*s);
        ASSERT_TRUE(s->game);
        addFromWorkspace(*s, *b);
        ASSERT_EQ(s->game->layers.size(), 2u) << s->workspace.message;
        setMode(*s, 2);
        ASSERT_TRUE(writeSceneCopy(*s)) << s->bench.status;
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(dir / "Kubra Exports")) files.push_back(e.path());
        ASSERT_EQ(files.size(), 1u);
        auto record = store.SetRecord(files[0].filename().string());
        ASSERT_TRUE(record) << record.error().message();
        std::vector<std::string> linked;
        for (const auto& l : record->Layers) linked.push_back(l.Asset);
        // Asset IDs do not follow the order of the layers, so both lists are sorted before they
        // are compared.
        std::sort(linked.begin(), linked.end());
        std::vector<std::string> want{a->ID, b->ID};
        std::sort(want.begin(), want.end());
        EXPECT_EQ(linked, want) << "the set record leaves Main out";
        const size_t main = s->game->mainIndex();
        // Besides being present, Main's link has to carry Main's own layer index.
        for (const auto& l : record->Layers)
            if (l.Asset == a->ID) EXPECT_EQ(l.Layer, int64_t(main));
        auto [archive, rows] = refreshCandidate(*s);
        ASSERT_GT(rows.size(), main);
        EXPECT_NE(rows[main].detail, "独立したコピー");
        EXPECT_EQ(rows[main].asset, a->ID);
    }
    ::setenv("HOME", oldHome.c_str(), 1);
}

// Two reasons why a source cannot be taken: its size has changed, or it is no longer in the
// workspace.
TEST_F(Sources, SourcesThatCannotBeTakenAreConflicts) {
    changeSource(ground, [](voxel::Document& d) {
        // Grows the model from 2 to 3 cells in height. Poses and attachment points were made for
        // the old size, so the new one is not taken over silently.
        d = testing::Box({16, 16, 3}, {0, 0, 0}, {15, 15, 2});
    });
    // Points the link at an ID that the workspace does not hold, as if the asset had been removed.
    s->game->layers[layerOf("prop")].source->Asset = "0123456789abcdef0123456789abcdef";
    auto [archive, rows] = refreshCandidate(*s);
    EXPECT_EQ(rows[layerOf("ground")].detail, "寸法が変わりました。ポーズと接続点を確認してください");
    EXPECT_EQ(rows[layerOf("prop")].detail, "元の制作素材が見つかりません");
    EXPECT_TRUE(rows[layerOf("ground")].conflict && rows[layerOf("prop")].conflict);
    // The candidate still has the old size, so the refused source did not leak into it.
    EXPECT_EQ(archive.layers[layerOf("ground")].Size, (std::array<int64_t, 3>{16, 16, 2}));
}

// The ground has changed in its source alone and can be updated, while the prop has changed on
// both sides and is a conflict. Applying has to take the first and leave the second in one go.
TEST_F(Sources, ThePopupWritesANewCopyWithTheUpdateAndKeepsTheConflictBack) {
    ASSERT_TRUE(writeSceneCopy(*s));
    const fs::path first = exports().front();
    // Kept for the comparison further down, which proves that the update writes a new file and
    // does not touch this one.
    const std::string firstBytes = slurp(first);
    // The set may be replaced by the new copy: keep the prop's model itself.
    const std::shared_ptr<voxel::Document> propDoc = s->game->layers[layerOf("prop")].doc;
    propDoc->Cells.erase(propDoc->SortedPositions().front());
    changeSource(prop, [](voxel::Document& d) { recolour(d, 1); });
    changeSource(ground, [](voxel::Document& d) { recolour(d, 12); });
    // Opened after the edits, because the popup compares the layers with their sources at that
    // moment.
    ASSERT_TRUE(openSources(*s));
    ASSERT_EQ(s->bench.popup, "sources");
    play(*s, clickApply());
    const auto files = exports();
    ASSERT_EQ(files.size(), 2u) << s->sources.notice;
    // The exports are sorted by name and so by time, which makes the second one the updated copy.
    const std::string name = files[1].filename().string();
    EXPECT_EQ(s->bench.status, "更新版を新規保存しました  " + name);
    EXPECT_EQ(s->bench.popup, "");
    EXPECT_EQ(slurp(first), firstBytes) << "the earlier copy stays as it was";

    auto written = readLocalScene(s->workspace, slurp(files[1]), name);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->layers[layerOf("ground")].Revision(), store().Load(ground)->Revision());
    EXPECT_EQ(written->layers[layerOf("prop")].Revision(), propDoc->Revision()) << "the conflict is held back";
    auto record = store().SetRecord(name);
    ASSERT_TRUE(record);
    // The new record is based on the updated source, so the next comparison starts from there and
    // does not offer the same change again.
    EXPECT_EQ(record->Layers[0].Model, store().Load(ground)->Revision());
}

TEST_F(Sources, TheSummaryCountsUpdatesAndConflictsAndWithoutLinksNothingCanBeSaved) {
    // Turns all layers into independent copies, although the assets still exist in the workspace.
    for (auto& l : s->game->layers) l.source.reset();
    ASSERT_TRUE(openSources(*s));
    for (const auto& row : s->sources.changes) EXPECT_EQ(row.detail, "独立したコピー");
    // The click lands on a disabled button, so no file appears and the popup stays open.
    play(*s, clickApply());
    EXPECT_TRUE(exports().empty()) << "the save button is disabled without an update";
    EXPECT_EQ(s->bench.popup, "sources");
}

// The rows in the popup are a snapshot. Applying compares the sources again and stops if they have
// moved on, so nobody saves an update they have not seen.
TEST_F(Sources, ASourceChangedWhileThePopupIsOpenWritesNothing) {
    changeSource(ground, [](voxel::Document& d) { recolour(d, 3); });
    ASSERT_TRUE(openSources(*s));
    ASSERT_TRUE(s->sources.changes[layerOf("ground")].update);
    // Changes the source behind the open popup. Three of these five cells already have the colour,
    // but the rows count against the linked revision, so the fresh text says 5 and not 2.
    changeSource(ground, [](voxel::Document& d) { recolour(d, 5); });
    play(*s, clickApply());
    EXPECT_TRUE(exports().empty());
    EXPECT_EQ(s->sources.notice, "確認中に素材が変わりました。更新内容をもう一度確認してください");
    EXPECT_EQ(s->sources.changes[layerOf("ground")].detail, "塗替 5 セル") << "the rows are fresh";
    // The re-check opens the panel anew, without the notice.
    play(*s, clickRecheck());
    EXPECT_TRUE(s->sources.notice.empty());
    play(*s, clickApply());
    // After the re-check the rows match the sources again, so the same button now writes its file.
    EXPECT_EQ(exports().size(), 1u);
}

// A saved set is listed as a use of its assets. It opens as that set only while its content has
// the recorded digest.
TEST_F(Sources, AUseWhoseFileChangedOpensOnlyAsACopy) {
    ASSERT_TRUE(writeSceneCopy(*s));
    const fs::path saved = exports().front();
    // Selected before the popup opens, because the uses listed are those of the selected layer's
    // asset.
    s->game->selected = layerOf("ground");
    ASSERT_TRUE(openSources(*s));
    ASSERT_EQ(s->sources.uses.size(), 1u);
    // Another archive under the saved name: the record no longer matches the file.
    sceneArchive other = archiveScene(*s);
    // A small change of camera is enough: the archive is still valid, but its bytes and therefore
    // its digest differ from the record.
    other.manifest.Yaw += 0.5;
    fs::remove(saved);
    std::ofstream(saved, std::ios::binary) << *other.encode();
    // Clicks the button in the first row of uses, at (987, 497).
    play(*s, click(kX0 + 595, kY0 + 313 + 16));
    EXPECT_EQ(s->sources.notice, "保存時と内容が異なります。シーンのコピーとして開いてください");
    EXPECT_EQ(s->bench.popup, "sources");
}

TEST_F(Sources, ARecordNamingALayerTheSceneLacksIsNoLink) {
    // A file and a record with the right digest, but a layer index past the scene's three.
    sceneArchive a = archiveScene(*s);
    // The same bytes are written to the file and hashed for the record, so the digest matches and
    // the layer index is the only thing wrong.
    const std::string bytes = *a.encode();
    fs::create_directories(dir / "Kubra Exports");
    const std::string name = "stage-20260101-120000.000.kubscene";
    std::ofstream(dir / "Kubra Exports" / name, std::ios::binary) << bytes;
    kubra::studio::SetLinks rec{.File = name,
                                .SHA256 = base::Sha256Hex(bytes),
                                .Layers = {kubra::studio::SourceLink{.Layer = 3, .Asset = ground,
                                                                     .Model = store().Load(ground)->Revision()}}};
    // The store takes the record as it is, so it is up to the reader to reject the link.
    ASSERT_TRUE(store().RecordSet(rec));
    auto read = readLocalScene(s->workspace, bytes, name);
    ASSERT_TRUE(read);
    // The scene still opens; it merely comes back without links.
    EXPECT_TRUE(read->sources.empty());
    // Asks for the scene's last layer, index 2. It has no link, so it reads as an independent
    // copy.
    auto [archive, rows] = refreshLayer(*read, store(), 2);
    EXPECT_EQ(rows.detail, "独立したコピー");
}

}  // namespace
}  // namespace kubra::editor
