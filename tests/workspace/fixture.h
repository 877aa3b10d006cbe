#pragma once
// A studio over a fresh workspace with the starter cat open, as a run without a model file
// starts; no viewport unless a test adds one.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "editor/shell/studio.h"
#include "editor/workspace/open_asset.h"
#include "editor/workspace/workspace_ui.h"
#include "support/scratch_dir.h"

namespace kubra::editor::testing {

struct workspaceStudio {
    std::filesystem::path dir;
    std::unique_ptr<studio> s;

    explicit workspaceStudio(const std::string& name) {
        dir = kubra::testing::FreshDir(name);
        auto made = newStudio("");
        EXPECT_TRUE(made) << made.error().message();
        s = std::move(*made);
        auto opened = openWorkspace(s->workspace, (dir / "ws").string());
        EXPECT_TRUE(opened) << opened.error().message();
        startupAsset(*s);
    }
    ~workspaceStudio() {
        if (s && s->workspace.agent) (void)s->workspace.agent->Stop();
        s.reset();
        std::filesystem::remove_all(dir);
    }

    kubra::studio::Workspace& store() { return *s->workspace.store; }
    kubra::studio::Agent& agent() { return *s->workspace.agent; }

    // One more cell than the saved model has, so that Main counts as edited.
    void edit() {
        auto next = std::make_shared<voxel::Document>(s->model.doc->Clone());
        ASSERT_TRUE(next->Apply(std::vector<voxel::Op>{{.Kind = "erase", .At = {firstCell().X, firstCell().Y, firstCell().Z}}}));
        s->model.doc = next;
        s->invalidateModel();
        ASSERT_TRUE(s->model.dirty());
    }
    voxel::Pos firstCell() const { return s->model.doc->SortedPositions().front(); }

    // Starts the server, queues a brief on the open asset and stages the edit batch `ops`
    // as its proposal, as an assistant's tools do; the brief as it then stands.
    kubra::studio::Brief propose(const std::string& ops) {
        EXPECT_TRUE(agent().Start());
        EXPECT_TRUE(agent().Queue(s->workspace.active.ID, "make it blue"));
        return answer(ops);
    }
    // Stages the edit batch `ops` as the proposal for the brief that is queued now.
    kubra::studio::Brief answer(const std::string& ops) {
        const auto token = agent().Connection().second;
        const kubra::studio::Brief queued = agent().Current();
        auto trial = agent().simulate(token, queued.ID, queued.Base, ops);
        EXPECT_TRUE(trial) << (trial ? "" : trial.error().message());
        if (!trial) return queued;
        auto model = std::make_shared<const voxel::Document>(std::move(trial->Model));
        EXPECT_TRUE(agent().propose(token, trial->Brief, model, trial->Changed));
        return agent().Current();
    }
};

}  // namespace kubra::editor::testing
