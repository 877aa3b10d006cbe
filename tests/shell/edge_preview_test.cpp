// The painted-edge preview the stage shows while painted edges are on.
#include "editor/shell/edge_preview.h"

#include <gtest/gtest.h>

#include "editor/shell/paint.h"
#include "editor/shell/studio.h"
#include "voxel/edges.h"

namespace kubra::editor {
namespace {

// A block with a column on it: the column's foot has inner corners on the front.
std::shared_ptr<voxel::Document> step() {
    auto doc = std::make_shared<voxel::Document>(*voxel::New(6, 6, 6));
    for (int64_t z = 0; z < 6; ++z)
        for (int64_t y = 0; y < 6; ++y)
            for (int64_t x = 0; x < 6; ++x)
                if (z < 3 || (x >= 2 && x < 4)) doc->Cells.set({x, y, z}, 6);
    return doc;
}

std::unique_ptr<studio> studioOver(std::shared_ptr<voxel::Document> doc) {
    auto s = std::move(*newStudio(""));
    s->model.doc = std::move(doc);
    s->invalidateModel();
    return s;
}

TEST(PreviewModel, IsMainUntilPaintedEdgesAreOn) {
    auto s = studioOver(step());
    setEdgeSettings(s->edges, false, true, 100);
    EXPECT_EQ(previewModel(s->edges, s->model), s->model.doc);
    setEdgeSettings(s->edges, true, false, 100);
    const auto variant = previewModel(s->edges, s->model);
    ASSERT_NE(variant, s->model.doc);
    EXPECT_EQ(variant->Revision(), voxel::PaintedEdges(*s->model.doc, 100, false).Revision());
    EXPECT_EQ(previewModel(s->edges, s->model), variant) << "made once for one model and one set of settings";
    setEdgeSettings(s->edges, true, true, 100);
    EXPECT_EQ(previewModel(s->edges, s->model)->Revision(), voxel::PaintedEdges(*s->model.doc, 100, true).Revision());
}

TEST(PreviewModel, TintIsKeptWithinZeroToHundred) {
    auto s = studioOver(step());
    const std::pair<int64_t, int> cases[] = {{250, 100}, {-5, 0}, {40, 40}, {100, 100}};
    for (auto [given, kept] : cases) {
        setEdgeSettings(s->edges, true, false, given);
        EXPECT_EQ(s->edges.settings.tint, kept) << given;
        EXPECT_EQ(previewModel(s->edges, s->model)->Revision(),
                  voxel::PaintedEdges(*s->model.doc, kept, false).Revision())
            << given;
    }
}

// Painting changes Main in place, so the variant made before the stroke must not be reused.
TEST(PreviewModel, APaintStrokeMakesTheVariantAgain) {
    auto s = studioOver(step());
    setEdgeSettings(s->edges, true, false, 100);
    const auto before = previewModel(s->edges, s->model)->Revision();
    const std::vector<voxel::Op> ops = {{.Kind = "set", .At = {0, 0, 3}, .Color = 2}};
    ASSERT_TRUE(s->model.doc->Apply(ops));
    s->invalidatePainted(ops);
    const auto after = previewModel(s->edges, s->model);
    EXPECT_NE(after->Revision(), before);
    EXPECT_EQ(after->Cells.get({0, 0, 3}), 2);
}

// After an undo Main is another object; the variant follows it.
TEST(PreviewModel, FollowsMainToAnotherObject) {
    auto s = studioOver(step());
    setEdgeSettings(s->edges, true, false, 100);
    (void)previewModel(s->edges, s->model);
    s->editing.swatch = 1;
    changeMaterial(*s, 5);
    EXPECT_EQ(previewModel(s->edges, s->model)->Materials[1], voxel::Material::Glow);
    undoEdit(*s);
    EXPECT_EQ(previewModel(s->edges, s->model)->Materials[1], voxel::Material::Matte);
}

}  // namespace
}  // namespace kubra::editor
