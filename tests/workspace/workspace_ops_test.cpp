// The window's workspace operations on a studio over a real workspace folder: briefs,
// dropped files, the modal's forms, art presets and copies.
#include <gtest/gtest.h>

#include <fstream>

#include "../engine/headless.h"
#include "editor/workspace/agent_dock.h"
#include "editor/workspace/art_preset.h"
#include "support/input_script.h"
#include "editor/workspace/modal.h"
#include "fixture.h"
#include "studio/starter_models.h"
#include "voxel/model_file.h"
#include "editor/shell/paint.h"
#include "editor/shell/edge_preview.h"

namespace kubra::editor {
namespace {

namespace fs = std::filesystem;
using testing::workspaceStudio;

std::string repeat(std::string_view unit, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += unit;
    return out;
}

void type(engine::TextField& field, const std::string& text) {
    field.SetTextAndSelection(text, int(text.size()), int(text.size()));
}

// A batch recolouring the cell at p to palette entry c.
std::string recolour(const voxel::Pos& p, int64_t c) {
    return R"([{"kind":"set","at":[)" + std::to_string(p.X) + "," + std::to_string(p.Y) + "," + std::to_string(p.Z) +
           R"(],"color":)" + std::to_string(c) + "}]";
}

TEST(ClientConfig, IsTheExactBytesAClientReads) {
    const std::string token(32, 'a');
    EXPECT_EQ(clientConfig("http://127.0.0.1:4321/mcp", token),
              "{\n"
              "  \"mcpServers\": {\n"
              "    \"kubra\": {\n"
              "      \"headers\": {\n"
              "        \"Authorization\": \"Bearer aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\"\n"
              "      },\n"
              "      \"type\": \"http\",\n"
              "      \"url\": \"http://127.0.0.1:4321/mcp\"\n"
              "    }\n"
              "  }\n"
              "}");
}

TEST(SubmitBrief, RefusesWhatTheWindowCannotSendAndQueuesNothing) {
    struct Case {
        const char* name;
        std::function<void(workspaceStudio&)> arrange;
        std::string prompt;
        const char* message;
    };
    const Case cases[] = {
        {"no asset open", [](workspaceStudio& w) { w.s->workspace.active = {}; }, "blue ears",
         "プロジェクトかライブラリの素材を開いてください"},
        {"a pack original",
         [](workspaceStudio& w) {
             for (auto& a : w.store().List())
                 if (a.Scope == "pack") w.s->workspace.active = a;
         },
         "blue ears", "プロジェクトかライブラリの素材を開いてください"},
        {"unsaved edits", [](workspaceStudio& w) { w.edit(); }, "blue ears", "依頼前に変更を保存してください"},
        {"server not started", [](workspaceStudio& w) { (void)w.agent().Stop(); }, "blue ears",
         "MCP 設定から接続を開始してください"},
        {"spaces only", nullptr, " \t\n  ", "1〜3,000 文字で依頼を入力してください"},
        {"3,001 characters, which the agent itself would take", nullptr, repeat("猫", 3001),
         "1〜3,000 文字で依頼を入力してください"},
    };
    for (const auto& c : cases) {
        workspaceStudio w("submit-brief");
        ASSERT_TRUE(w.agent().Start());
        if (c.arrange) c.arrange(w);
        type(w.s->workspace.prompt, c.prompt);
        submitBrief(w.s->workspace, w.s->model);
        EXPECT_EQ(w.s->workspace.message, c.message) << c.name;
        EXPECT_EQ(w.agent().Current().Status, "") << c.name << ": a brief was queued";
    }
}

TEST(SubmitBrief, QueuesTheTrimmedPromptOnTheOpenAsset) {
    workspaceStudio w("submit-brief");
    ASSERT_TRUE(w.agent().Start());
    const std::string longest = repeat("猫", 3000);
    type(w.s->workspace.prompt, "  " + longest + "\n ");
    submitBrief(w.s->workspace, w.s->model);
    EXPECT_EQ(w.s->workspace.message, "外部エージェントが取得できる状態になりました");
    const auto brief = w.agent().Current();
    EXPECT_EQ(brief.Status, "queued");
    EXPECT_EQ(brief.Prompt, longest);
    EXPECT_EQ(brief.AssetID, w.s->workspace.active.ID);
    EXPECT_EQ(w.s->workspace.prompt.Text(), "  " + longest + "\n ") << "the field keeps what was typed";
}

class Dropped : public ::testing::Test {
protected:
    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path p = w.dir / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    workspaceStudio w{"import-dropped"};
};

TEST_F(Dropped, RefusalsNameWhatIsWrongAndAddNothing) {
    const std::string model = *voxel::Sample().Encode();
    const fs::path good = write("good.kubra", model);
    const fs::path text = write("notes.txt", model);
    const fs::path broken = write("broken.json", "{\"schema\":");
    fs::create_directories(w.dir / "folder.kubra");
    struct Case {
        const char* name;
        std::vector<std::string> files;
        bool dirty;
        const char* message;
    };
    const Case cases[] = {
        {"unsaved edits", {good}, true, "編集を保存するか、元に戻してから取り込んでください"},
        {"two files", {good, good}, false, "対応する .kubra または .json を 1 つずつドロップしてください"},
        {"a folder", {(w.dir / "folder.kubra").string()}, false,
         "対応する .kubra または .json を 1 つずつドロップしてください"},
        {"a missing file", {(w.dir / "gone.kubra").string()}, false,
         "対応する .kubra または .json を 1 つずつドロップしてください"},
        {"another extension", {text}, false, "Kubra 形式の .kubra または .json をドロップしてください"},
    };
    const size_t before = w.store().List().size();
    for (const auto& c : cases) {
        if (c.dirty) w.edit();
        w.s->workspace.message.clear();
        EXPECT_TRUE(importDropped(*w.s, c.files)) << c.name;
        EXPECT_EQ(w.s->workspace.message, c.message) << c.name;
        EXPECT_EQ(w.store().List().size(), before) << c.name;
        if (c.dirty) w.s->model.doc = std::make_shared<voxel::Document>(w.s->model.saved->Clone());
    }
    EXPECT_FALSE(importDropped(*w.s, {})) << "no drop is nothing to handle";

    EXPECT_TRUE(importDropped(*w.s, {broken.string()}));
    EXPECT_TRUE(w.s->workspace.message.starts_with("取り込めませんでした  ")) << w.s->workspace.message;
    EXPECT_EQ(w.store().List().size(), before);

    // A file past the model cap is refused without being read whole.
    const fs::path huge = write("huge.kubra", "");
    fs::resize_file(huge, 4 * voxel::kMaxModelBytes);
    EXPECT_TRUE(importDropped(*w.s, {huge.string()}));
    EXPECT_EQ(w.s->workspace.message, "取り込めませんでした  input exceeds size limit");
    EXPECT_EQ(w.store().List().size(), before);
}

TEST_F(Dropped, AModelFileBecomesAnAssetOfTheCurrentProjectAndOpens) {
    const fs::path file = write("Blue Fox.KUBRA", *voxel::Sample().Encode());
    ASSERT_TRUE(importDropped(*w.s, {file.string()}));
    const auto& active = w.s->workspace.active;
    EXPECT_EQ(active.Name, "Blue Fox");
    EXPECT_EQ(active.Scope, "project");
    EXPECT_EQ(active.Project, "Harbor Lab");
    EXPECT_EQ(w.s->bench.status, "Blue Fox を独立した素材として取り込みました");
    EXPECT_EQ(w.s->model.doc->Revision(), voxel::Sample().Revision());
    EXPECT_TRUE(fs::exists(file)) << "the dropped file is copied, not moved";
}

TEST(ApplyBrief, OnlyAProposalTheStageHasShownIsApplied) {
    workspaceStudio w("apply-brief");
    const voxel::Pos p = w.firstCell();
    const auto brief = w.propose(recolour(p, (*w.s->model.doc->Cells.get(p) + 1) % int64_t(w.s->model.doc->Palette.size())));
    ASSERT_TRUE(validDraft(w.s->workspace, w.s->model, brief));
    applyBrief(*w.s);
    EXPECT_EQ(w.s->workspace.message, "対象モデルを開き、提案を確認してから適用してください");
    EXPECT_EQ(w.agent().Current().Status, "proposed");

    w.s->stage.reviewed = "some other brief";
    applyBrief(*w.s);
    EXPECT_EQ(w.agent().Current().Status, "proposed");
}

TEST(ApplyBrief, SavesTheProposalAsOneUndoStepOfMain) {
    workspaceStudio w("apply-brief");
    const voxel::Document before = w.s->model.doc->Clone();
    const std::string id = w.s->workspace.active.ID;
    const voxel::Pos p = w.firstCell();
    const int64_t was = *before.Cells.get(p), next = (was + 1) % int64_t(before.Palette.size());
    const auto brief = w.propose(recolour(p, next));
    w.s->stage.reviewed = brief.ID;
    w.s->workspace.view = "agent";
    type(w.s->workspace.prompt, "make it blue");
    applyBrief(*w.s);

    EXPECT_EQ(w.s->bench.status, "提案を適用して保存しました");
    EXPECT_EQ(w.s->workspace.message, "");
    EXPECT_EQ(w.s->workspace.view, "") << "the modal closes";
    EXPECT_EQ(w.s->workspace.prompt.Text(), "");
    EXPECT_EQ(w.s->stage.reviewed, "");
    EXPECT_EQ(w.agent().Current().Status, "applied");
    EXPECT_EQ(w.store().Load(id)->Revision(), brief.Result) << "the file holds the proposal";
    EXPECT_EQ(w.s->model.doc->Cells.get(p), next);
    EXPECT_EQ(w.s->model.base, brief.Result);
    EXPECT_FALSE(w.s->model.dirty());
    ASSERT_EQ(w.s->model.undoLabels, std::vector<std::string>{"提案を適用"});

    undoEdit(*w.s);
    EXPECT_EQ(w.s->model.doc->Revision(), before.Revision()) << "one undo gives back the model before the proposal";
    EXPECT_EQ(w.store().Load(id)->Revision(), brief.Result) << "undo leaves the file alone";
    save(*w.s);
    EXPECT_EQ(w.s->bench.status, "保存しました");
    EXPECT_EQ(w.store().Load(id)->Revision(), before.Revision()) << "saving writes the earlier model back";
}

TEST(ApplyBrief, AFileChangedByAnotherWriterIsNotOverwritten) {
    workspaceStudio w("apply-brief");
    const std::string id = w.s->workspace.active.ID;
    const voxel::Pos p = w.firstCell();
    const auto brief = w.propose(recolour(p, (*w.s->model.doc->Cells.get(p) + 1) % int64_t(w.s->model.doc->Palette.size())));
    // Another writer saves the asset after the brief was queued.
    voxel::Document other = w.s->model.doc->Clone();
    ASSERT_TRUE(other.Apply(std::vector<voxel::Op>{{.Kind = "erase", .At = {p.X, p.Y, p.Z}}}));
    ASSERT_TRUE(w.store().Save(id, other, w.s->model.base));
    w.s->stage.reviewed = brief.ID;
    applyBrief(*w.s);

    EXPECT_EQ(w.s->workspace.message, "revision conflict; re-inspect before applying");
    EXPECT_EQ(w.agent().Current().Status, "proposed");
    EXPECT_EQ(w.store().Load(id)->Revision(), other.Revision());
    EXPECT_TRUE(w.s->model.undo.empty());
}

TEST(DiscardBrief, ClearsTheBriefAndTheComparison) {
    workspaceStudio w("discard-brief");
    const voxel::Pos p = w.firstCell();
    const auto brief = w.propose(recolour(p, 0));
    w.s->stage.reviewed = brief.ID;
    w.s->stage.version = 2;
    discardBrief(w.s->workspace, w.s->stage);
    EXPECT_EQ(w.agent().Current().Status, "");
    EXPECT_EQ(w.s->stage.reviewed, "");
    EXPECT_EQ(w.s->stage.version, 0);
    EXPECT_EQ(w.s->workspace.message, "依頼と提案を破棄しました");
}

TEST(CreateItem, NamesOutsideOneToEightyCharactersCreateNothing) {
    for (const std::string name : {std::string("   "), repeat("あ", 81)}) {
        for (const std::string form : {"create", "project"}) {
            workspaceStudio w("create-item");
            const size_t assets = w.store().List().size(), projects = w.store().Projects().size();
            newForm(w.s->workspace, form);
            type(w.s->workspace.input, name);
            createItem(*w.s);
            EXPECT_EQ(w.s->workspace.message, "名前は 1〜80 文字で入力してください") << form;
            EXPECT_EQ(w.store().List().size(), assets) << form;
            EXPECT_EQ(w.store().Projects().size(), projects) << form;
        }
    }
}

TEST(CreateItem, ANewProjectBecomesCurrentEvenWithUnsavedEdits) {
    workspaceStudio w("create-item");
    w.edit();
    newForm(w.s->workspace, "project");
    type(w.s->workspace.input, "  " + repeat("あ", 80) + " ");
    createItem(*w.s);
    EXPECT_EQ(w.s->workspace.message, "プロジェクトを作成しました");
    EXPECT_EQ(currentProject(w.s->workspace), repeat("あ", 80));
    EXPECT_EQ(w.s->workspace.form, "");
    EXPECT_EQ(w.store().Projects().size(), 2u);
}

TEST(CreateItem, ANewModelIsAnEmptyCubeOfTheChosenSideInTheCurrentProject) {
    workspaceStudio w("create-item");
    w.s->workspace.projectName = "Harbor Lab";
    newForm(w.s->workspace, "create");
    EXPECT_EQ(w.s->workspace.side, 32) << "the first form starts at 32";
    w.s->workspace.side = 48;
    type(w.s->workspace.input, "Crate");

    w.edit();
    createItem(*w.s);
    EXPECT_EQ(w.s->workspace.message, "編集中の素材を保存してから作成してください");
    w.s->model.doc = std::make_shared<voxel::Document>(w.s->model.saved->Clone());

    createItem(*w.s);
    EXPECT_EQ(w.s->workspace.active.Name, "Crate");
    EXPECT_EQ(w.s->workspace.active.Project, "Harbor Lab");
    EXPECT_EQ(w.s->model.doc->Size, (std::array<int64_t, 3>{48, 48, 48}));
    EXPECT_EQ(w.s->model.doc->Cells.size(), 0u);
    EXPECT_EQ(w.s->bench.mode, 1) << "a new model opens in the edit mode";
}

TEST(CopyAsset, APackOriginalCopiedToTheProjectOpensAndToTheLibraryStays) {
    workspaceStudio w("copy-asset");
    kubra::studio::Asset pack;
    for (auto& a : w.store().List())
        if (a.Scope == "pack") pack = a;
    ASSERT_FALSE(pack.ID.empty());
    const std::string cat = w.s->workspace.active.ID;
    copyAsset(*w.s, pack, "library");
    EXPECT_EQ(w.s->workspace.message, "ライブラリに独立したコピーを作成しました");
    EXPECT_EQ(w.s->workspace.active.ID, cat);

    w.edit();
    copyAsset(*w.s, pack, "project");
    EXPECT_EQ(w.s->workspace.message, "現在の編集を保存してから追加してください");
    w.s->model.doc = std::make_shared<voxel::Document>(w.s->model.saved->Clone());
    copyAsset(*w.s, pack, "project");
    EXPECT_EQ(w.s->workspace.active.Scope, "project");
    EXPECT_EQ(w.s->workspace.active.Project, "Harbor Lab");
    EXPECT_NE(w.s->workspace.active.ID, pack.ID);
}

TEST(PageCount, FivesRoundedUpAndAtLeastOne) {
    const std::pair<size_t, int64_t> cases[] = {{0, 1}, {1, 1}, {5, 1}, {6, 2}, {10, 2}, {11, 3}};
    for (auto [assets, pages] : cases) EXPECT_EQ(pageCount(assets), pages) << assets;
}

TEST(ArtPreset, SelectedPresetIsStoredAndRestoredWithTheAsset) {
    workspaceStudio w("art-preset");
    const std::string id = w.s->workspace.active.ID;
    w.s->editing.slice.level = 2;
    selectArtPreset(w.s->workspace, w.s->editing, w.s->orbit.get(), w.s->bench.status, "character");
    EXPECT_TRUE(w.s->editing.frontPaint);
    EXPECT_EQ(w.s->editing.slice.level, 0) << "turning front paint on resets the slice camera";
    EXPECT_EQ(w.s->bench.status, "平面キャラ  /  形を保ちながら正面に見える色を塗ります");
    EXPECT_EQ(*w.store().ArtPreset(id), "character");
    std::ifstream stored(fs::path(w.store().Root()) / "art-settings" / (id + ".preset"));
    EXPECT_TRUE(stored) << "the preset lives in the asset's side file";

    // A restart over the same workspace brings it back.
    workspaceStudio again("art-preset-restart");
    again.s->workspace.store = w.s->workspace.store;
    again.s->workspace.active = w.s->workspace.active;
    restoreArtPreset(again.s->workspace, again.s->editing, again.s->orbit.get(), again.s->bench.status);
    EXPECT_EQ(again.s->workspace.artMode, "character");
    EXPECT_TRUE(again.s->editing.frontPaint);
}

TEST(ArtPreset, AnUnreadablePresetFallsBackToStudio) {
    workspaceStudio w("art-preset");
    const std::string id = w.s->workspace.active.ID;
    const fs::path file = fs::path(w.store().Root()) / "art-settings" / (id + ".preset");
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "sculpture\n";
    w.s->editing.frontPaint = true;
    w.s->workspace.artMode = "character";
    restoreArtPreset(w.s->workspace, w.s->editing, w.s->orbit.get(), w.s->bench.status);
    EXPECT_EQ(w.s->bench.status, "設定を読み取れないため Studio で表示しています");
    EXPECT_EQ(w.s->workspace.artMode, "");
    EXPECT_FALSE(w.s->editing.frontPaint);
}

TEST(ArtCopy, CopiesRefuseUnsavedEditsAndAddNothing) {
    workspaceStudio w("art-copy");
    const size_t before = w.store().List().size();
    w.edit();
    for (auto make : {makeFlatAsset, softenFrontCopy}) {
        auto r = make(*w.s, 2);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "編集を保存するか、元に戻してから複製してください");
    }
    EXPECT_EQ(w.store().List().size(), before);
}

TEST(ArtCopy, AFlatCopyIsNamedAfterTheFirst62CharactersAndOpensWithItsPreset) {
    workspaceStudio w("art-copy");
    w.s->workspace.active.Name = repeat("猫", 70);
    ASSERT_TRUE(makeFlatAsset(*w.s, 2));
    const auto& copy = w.s->workspace.active;
    EXPECT_EQ(copy.Name, repeat("猫", 62) + " - Flat 2v");
    EXPECT_EQ(copy.Project, "Harbor Lab");
    EXPECT_EQ(*w.store().ArtPreset(copy.ID), "character");
    EXPECT_EQ(w.s->workspace.artMode, "character");
    EXPECT_EQ(w.s->bench.status, "奥行き 2 層の平面コピーを作成しました");
}

TEST(ArtCopy, SofteningAModelWithoutStepsAddsNothing) {
    workspaceStudio w("art-copy");
    // A lone cell has no front steps to soften.
    auto lone = std::make_shared<voxel::Document>(*voxel::New(8, 8, 8));
    lone->Palette = w.s->model.doc->Palette;
    ASSERT_TRUE(lone->Apply(std::vector<voxel::Op>{{.Kind = "set", .At = {3, 3, 3}, .Color = 1}}));
    w.s->model.doc = lone;
    w.s->model.saved = std::make_shared<voxel::Document>(lone->Clone());
    w.s->invalidateModel();
    const size_t before = w.store().List().size();
    auto r = softenFrontCopy(*w.s, 2);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "指定された範囲に調整できる段差はありません");
    EXPECT_EQ(w.store().List().size(), before);
}

TEST(ShowNextChange, StepsThroughChangedLayersAndWraps) {
    workspaceStudio w("next-change");
    auto doc = std::make_shared<voxel::Document>(*voxel::New(16, 16, 8));
    doc->Palette = w.s->model.doc->Palette;
    ASSERT_TRUE(doc->Apply(std::vector<voxel::Op>{{.Kind = "set", .At = {1, 1, 2}, .Color = 1},
                                                  {.Kind = "set", .At = {4, 4, 5}, .Color = 1}}));
    ASSERT_TRUE(w.store().Save(w.s->workspace.active.ID, *doc, w.s->model.base));
    loadAsset(*w.s, w.s->workspace.active);
    const auto brief =
        w.propose(R"([{"kind":"set","at":[1,1,2],"color":2},{"kind":"set","at":[0,4,5],"color":2},)"
                  R"({"kind":"set","at":[14,4,5],"color":2}])");
    ASSERT_TRUE(validDraft(w.s->workspace, w.s->model, brief));
    w.s->bench.mode = 1;
    w.s->editing.z = 2;
    showNextChange(*w.s, brief);
    EXPECT_EQ(w.s->editing.z, 5);
    EXPECT_EQ(w.s->bench.status, "提案の変更箇所   ·   Z 6   ·   緑の印が付いた層を選択できます");
    EXPECT_EQ(w.s->editing.slice.level, 0) << "a change 15 cells wide leaves the grid where it is";
    showNextChange(*w.s, brief);
    EXPECT_EQ(w.s->editing.z, 2) << "past the last changed layer the search wraps";
}

}  // namespace
}  // namespace kubra::editor

namespace kubra::editor {
namespace {

TEST(AgentDock, StatusAndMainButtonFollowTheBrief) {
    struct Case {
        const char* name;
        std::function<kubra::studio::Brief(testing::workspaceStudio&)> arrange;
        const char* label;
        const char* button;
        bool enabled;
    };
    auto recolourFirst = [](testing::workspaceStudio& w) {
        const voxel::Pos p = w.firstCell();
        return R"([{"kind":"set","at":[)" + std::to_string(p.X) + "," + std::to_string(p.Y) + "," +
               std::to_string(p.Z) + R"(],"color":0}])";
    };
    const Case cases[] = {
        {"stopped, saved project asset", [](auto& w) { return w.agent().Current(); }, "エージェント", "接続設定", true},
        {"connected",
         [](auto& w) {
             EXPECT_TRUE(w.agent().Start());
             return w.agent().Current();
         },
         "ローカル MCP  ·  起動中", "依頼を送る", true},
        {"unsaved edits",
         [](auto& w) {
             w.edit();
             return w.agent().Current();
         },
         "エージェント", "変更を保存", true},
        {"a pack original",
         [](auto& w) {
             for (auto& a : w.store().List())
                 if (a.Scope == "pack") w.s->workspace.active = a;
             return w.agent().Current();
         },
         "エージェント", "取り込む", true},
        {"a pack original with unsaved edits",
         [](auto& w) {
             for (auto& a : w.store().List())
                 if (a.Scope == "pack") w.s->workspace.active = a;
             w.edit();
             return w.agent().Current();
         },
         "エージェント", "取り込む", false},
        {"queued",
         [](auto& w) {
             EXPECT_TRUE(w.agent().Queue(w.s->workspace.active.ID, "blue"));
             return w.agent().Current();
         },
         "外部エージェントの提案待ち", "依頼を確認", true},
        {"proposed, not yet shown", [&](auto& w) { return w.propose(recolourFirst(w)); }, "提案を確認  ·  1 ボクセル変更",
         "適用して保存", false},
        {"proposed and shown",
         [&](auto& w) {
             auto b = w.propose(recolourFirst(w));
             w.s->stage.reviewed = b.ID;
             return b;
         },
         "提案を確認  ·  1 ボクセル変更", "適用して保存", true},
        {"proposed, Main saved since",
         [&](auto& w) {
             auto b = w.propose(recolourFirst(w));
             w.s->model.base = "another revision";
             return b;
         },
         "依頼時の版と一致しません", "依頼を確認", true},
        {"queued on another asset",
         [](auto& w) {
             EXPECT_TRUE(w.agent().Queue(w.s->workspace.active.ID, "blue"));
             auto copy = w.store().Copy(w.s->workspace.active.ID, "project", "Harbor Lab");
             EXPECT_TRUE(copy);
             loadAsset(*w.s, *copy);
             return w.agent().Current();
         },
         "別の素材に依頼があります", "依頼先を開く", true},
    };
    for (const auto& c : cases) {
        testing::workspaceStudio w("agent-dock");
        const kubra::studio::Brief brief = c.arrange(w);
        const dockStatus status = dockStatusOf(w.s->workspace, w.s->model, brief);
        const dockAction action = dockActionOf(*w.s, brief);
        EXPECT_EQ(status.label, c.label) << c.name;
        EXPECT_EQ(action.label, c.button) << c.name;
        EXPECT_EQ(action.enabled, c.enabled) << c.name;
    }
}

TEST(AgentDock, TheMainButtonOfAnotherAssetsBriefOpensThatAsset) {
    testing::workspaceStudio w("agent-dock");
    const kubra::studio::Asset first = w.s->workspace.active;
    ASSERT_TRUE(w.agent().Queue(first.ID, "blue"));
    auto copy = w.store().Copy(first.ID, "project", "Harbor Lab");
    ASSERT_TRUE(copy);
    loadAsset(*w.s, *copy);
    dockActionOf(*w.s, w.agent().Current()).run();
    EXPECT_EQ(w.s->workspace.active.ID, first.ID);
}

// A set of Main and one prop, shown in the edit mode: switching Main's model keeps it.
void giveSet(testing::workspaceStudio& w) {
    auto g = std::make_unique<gameView>();
    g->main = std::make_shared<orbitViewport>();
    g->layers.push_back({.role = 1, .asset = w.s->workspace.active.ID, .name = "Main", .view = g->main});
    g->layers.push_back({.role = 2, .doc = std::make_shared<voxel::Document>(w.s->model.doc->Clone()), .name = "crate"});
    w.s->game = std::move(g);
    w.s->bench.mode = 1;
}

TEST(LeaveSetFor, SaysWhenOpeningAnAssetLeavesTheSet) {
    struct Case {
        const char* name;
        std::function<void(testing::workspaceStudio&)> arrange;
        bool sameProject;
        bool leaving;
    };
    const Case cases[] = {
        {"no set", [](auto& w) { w.s->game.reset(); }, true, false},
        {"a set, same project", nullptr, true, false},
        {"a set, another project", nullptr, false, true},
        {"a set opened from a scene with motion",
         [](auto& w) { w.s->game->motion.book = std::make_shared<const animation::Library>(); }, true, true},
        {"model mode", [](auto& w) { w.s->bench.mode = 0; }, true, true},
        {"a scene file open", [](auto& w) { w.s->model.sceneName = "Main"; }, true, true},
        {"Main alone without poses", [](auto& w) { w.s->game->layers.pop_back(); }, true, true},
        {"Main alone with poses",
         [](auto& w) {
             w.s->game->layers.pop_back();
             w.s->flipbook.poses.push_back(std::make_shared<voxel::Document>(w.s->model.doc->Clone()));
         },
         true, false},
    };
    for (const auto& c : cases) {
        testing::workspaceStudio w("leave-set");
        giveSet(w);
        if (c.arrange) c.arrange(w);
        ASSERT_TRUE(w.store().CreateProject("Other"));
        auto target = w.store().Copy(w.s->workspace.active.ID, "project", c.sameProject ? "Harbor Lab" : "Other");
        ASSERT_TRUE(target) << c.name;
        EXPECT_EQ(leaveSetFor(*w.s, *target), c.leaving) << c.name;
    }
}

TEST(OpenAsset, ASetKeepsItsLayersAndLinksMainToTheOpenedAsset) {
    testing::workspaceStudio w("leave-set");
    giveSet(w);
    auto other = w.store().Copy(w.s->workspace.active.ID, "project", "Harbor Lab");
    ASSERT_TRUE(other);
    openAsset(*w.s, *other);
    ASSERT_TRUE(w.s->game) << "the set stays";
    EXPECT_EQ(w.s->workspace.active.ID, other->ID);
    EXPECT_EQ(w.s->game->layers.size(), 2u);
    const auto& main = w.s->game->layers[0];
    EXPECT_EQ(main.asset, other->ID);
    ASSERT_TRUE(main.source);
    EXPECT_EQ(main.source->Layer, 0);
    EXPECT_EQ(main.source->Asset, other->ID);
    EXPECT_EQ(main.source->Model, w.s->model.doc->Revision());
}

TEST(OpenAsset, LeavingTheSetDetachesIt) {
    testing::workspaceStudio w("leave-set");
    giveSet(w);
    w.s->game->layers.pop_back();
    auto other = w.store().Copy(w.s->workspace.active.ID, "project", "Harbor Lab");
    ASSERT_TRUE(other);
    openAsset(*w.s, *other);
    EXPECT_FALSE(w.s->game);
    EXPECT_EQ(w.s->workspace.active.ID, other->ID);
}

TEST(LoadAsset, TheOpenedModelStartsWithoutThePreviousModelsDeskAndEdges) {
    testing::workspaceStudio w("load-asset");
    studio& s = *w.s;
    giveSet(w);
    s.game->layers.pop_back();  // Main alone: opening leaves the set
    orbitViewport* gone = s.game->main.get();
    auto other = w.store().Copy(s.workspace.active.ID, "project", "Harbor Lab");
    ASSERT_TRUE(other);
    s.desk.focus = gone;
    s.desk.expanded = true;
    s.desk.strip.docs[3] = s.model.doc;
    s.desk.strip.valid = true;
    s.desk.icons.items[other->ID] = {};
    setEdgeSettings(s.edges, true, true, 70);

    loadAsset(s, *other);
    ASSERT_EQ(s.workspace.active.ID, other->ID);
    EXPECT_FALSE(s.game);
    EXPECT_EQ(s.desk.focus, nullptr) << "the focus named a viewport of the set that is gone";
    EXPECT_FALSE(s.desk.expanded);
    EXPECT_FALSE(s.desk.strip.docs[3]);
    EXPECT_FALSE(s.desk.strip.valid);
    EXPECT_FALSE(s.desk.icons.items.contains(other->ID));
    EXPECT_EQ(s.edges.settings, edgeSettings{}) << "painted edges of the previous model stayed on";
    EXPECT_EQ(s.edges.settings.tint, 40);
}

TEST(OpenAsset, PosesThatWouldGoWithMainAskFirst) {
    testing::workspaceStudio w("leave-set");
    giveSet(w);
    w.s->flipbook.poses.push_back(std::make_shared<voxel::Document>(w.s->model.doc->Clone()));
    const std::string before = w.s->workspace.active.ID;
    auto other = w.store().Copy(before, "project", "Harbor Lab");
    ASSERT_TRUE(other);
    openAsset(*w.s, *other);
    EXPECT_EQ(w.s->bench.popup, "scene");
    ASSERT_TRUE(w.s->pending.asset);
    EXPECT_EQ(w.s->pending.asset->ID, other->ID);
    EXPECT_EQ(w.s->workspace.active.ID, before) << "nothing opens before the answer";
    EXPECT_EQ(w.s->flipbook.poses.size(), 1u);
}

TEST(SaveEdgeVariant, SavesThePaintedModelAsANewAssetOfTheProject) {
    testing::workspaceStudio w("edge-variant");
    // An inner corner on the front: the cell at (1, 0, 2) has the empty column at x 0 beside it.
    auto corner = std::make_shared<voxel::Document>(*voxel::New(4, 4, 4));
    corner->Palette = w.s->model.doc->Palette;
    ASSERT_TRUE(corner->Apply(std::vector<voxel::Op>{{.Kind = "set", .At = {0, 0, 1}, .Color = 1},
                                                     {.Kind = "set", .At = {1, 0, 1}, .Color = 1},
                                                     {.Kind = "set", .At = {1, 0, 2}, .Color = 1}}));
    ASSERT_TRUE(w.store().Save(w.s->workspace.active.ID, *corner, w.s->model.base));
    loadAsset(*w.s, w.s->workspace.active);
    const std::string original = w.s->workspace.active.ID;
    const size_t before = w.store().List().size();
    setEdgeSettings(w.s->edges, true, false, 60);
    const std::string painted = previewModel(w.s->edges, w.s->model)->Revision();
    ASSERT_NE(painted, w.s->model.doc->Revision());
    saveEdgeVariant(*w.s);
    EXPECT_EQ(w.s->bench.status, "彩色エッジを別の素材として保存しました");
    ASSERT_EQ(w.store().List().size(), before + 1);
    EXPECT_NE(w.s->workspace.active.ID, original);
    EXPECT_EQ(w.s->workspace.active.Name, "Harbor Cat - Painted Edge");
    EXPECT_EQ(w.s->model.doc->Revision(), painted) << "the copy holds the painted cells";
    auto preset = w.store().ArtPreset(w.s->workspace.active.ID);
    ASSERT_TRUE(preset);
    EXPECT_EQ(*preset, "character3d");
}

TEST(SaveEdgeVariant, RefusesWithoutAnythingToSave) {
    struct Case {
        const char* name;
        std::function<void(testing::workspaceStudio&)> arrange;
        const char* status;
    };
    const Case cases[] = {
        {"painted edges off", [](auto& w) { setEdgeSettings(w.s->edges, false, false, 60); },
         "編集を保存するか、元に戻してから複製してください"},
        {"unsaved edits",
         [](auto& w) {
             setEdgeSettings(w.s->edges, true, false, 60);
             w.edit();
         },
         "編集を保存するか、元に戻してから複製してください"},
        {"a tint that changes nothing", [](auto& w) { setEdgeSettings(w.s->edges, true, false, 0); },
         "加工の対象になるエッジはありません"},
    };
    for (const auto& c : cases) {
        testing::workspaceStudio w("edge-variant");
        const size_t before = w.store().List().size();
        c.arrange(w);
        saveEdgeVariant(*w.s);
        EXPECT_EQ(w.s->bench.status, c.status) << c.name;
        EXPECT_EQ(w.store().List().size(), before) << c.name;
    }
}

TEST(AgentDock, TheImportButtonCopiesAPackOriginalIntoTheProject) {
    testing::workspaceStudio w("agent-dock");
    for (auto& a : w.store().List())
        if (a.Scope == "pack") w.s->workspace.active = a;
    ASSERT_EQ(w.s->workspace.active.Scope, "pack");
    const size_t before = w.store().List().size();
    dockActionOf(*w.s, w.agent().Current()).run();
    EXPECT_EQ(w.s->bench.status, "プロジェクトに独立したコピーを作成しました");
    ASSERT_EQ(w.store().List().size(), before + 1);
    EXPECT_EQ(w.s->workspace.active.Scope, "project");
    EXPECT_EQ(w.s->workspace.active.Project, currentProject(w.s->workspace));
}

TEST(HandleField, BackspaceRemovesTheSelectionOrOneWholeCharacter) {
    kubra::testing::requireGraphics();
    struct Case {
        std::string text;
        int start, end;
        std::string after;
        int cursor;
    };
    const Case cases[] = {
        {"ab猫", 5, 5, "ab", 2},      // the three bytes of one character
        {"ab猫cd", 1, 5, "acd", 1},   // a selection goes whole
        {"abc", 0, 0, "abc", 0},      // nothing before the cursor
    };
    testing::workspaceStudio w("handle-field");
    for (const auto& c : cases) {
        engine::TextField field;
        field.Focus();
        field.SetTextAndSelection(c.text, c.start, c.end);
        kubra::testing::key(SDL_SCANCODE_BACKSPACE, true);
        engine::ReadPendingInput();
        handleField(field, engine::MakeRect(0, 0, 10, 10));
        kubra::testing::key(SDL_SCANCODE_BACKSPACE, false);
        engine::ReadPendingInput();
        EXPECT_EQ(field.Text(), c.after) << c.text;
        EXPECT_EQ(field.SelectionStart(), c.cursor) << c.text;
        EXPECT_EQ(field.SelectionEnd(), c.cursor) << c.text;
    }
}

}  // namespace
}  // namespace kubra::editor
