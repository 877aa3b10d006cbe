// The viewport's pictures, rendered headless and pinned against stored PNGs.
#include "studio/starter_models.h"
#include "viewport_fixture.h"

namespace kubra::editor::testing {
namespace {

struct Pictures : ::testing::Test {
    void SetUp() override {
        kubra::testing::requireGraphics();
        ASSERT_TRUE(compiledViewport().shader);
    }
};

struct Model { const char* name; voxel::Document (*make)(); };
const Model kModels[] = {{"sample", voxel::Sample}, {"cat", studio::harborCat}};

base::Image renderOf(orbitViewport& v) {
    v.render();
    return v.surface.ReadPixels();
}

// Each model in the looks first to last on a 320 × 200 viewport, against its stored picture
// "<model>-look<N><suffix>".
void expectLooks(int first, int last, const std::string& suffix) {
    for (const auto& m : kModels) {
        for (int look = first; look <= last; ++look) {
            orbitViewport v = freshViewport();
            v.resize({320, 200});
            v.setLook(look);
            v.upload(m.make());
            expectPicture(renderOf(v), std::string(m.name) + "-look" + std::to_string(look) + suffix);
        }
    }
}

TEST_F(Pictures, LooksZeroToSixOnTheCleanStage) { expectLooks(0, 6, ""); }

// The styled looks at their AA4 finish, each with its own shading, shadow walk, ink and
// backdrop.
TEST_F(Pictures, LooksSevenToFifteenAtAA4) { expectLooks(7, 15, "-aa4"); }

// Natural backgrounds: gradients for looks 0–2, painted skies for 4 and 5, paper from the
// compositor for 3 and 6.
TEST_F(Pictures, LooksZeroToSixOnTheirNaturalBackgrounds) {
    for (int look = 0; look <= 6; ++look) {
        orbitViewport v = freshViewport();
        v.natural = true;
        v.resize({320, 200});
        v.setLook(look);
        v.upload(studio::harborCat());
        expectPicture(renderOf(v), "cat-natural-look" + std::to_string(look));
    }
}

TEST_F(Pictures, EachOutlineStyle) {
    const char* names[] = {"", "solid", "brush", "voxel", "tone"};
    for (const auto& m : kModels) {
        for (int style = 1; style <= 4; ++style) {
            orbitViewport v = freshViewport();
            v.resize({320, 200});
            v.setOutline(style);
            v.setInkWidth(4);
            v.upload(m.make());
            expectPicture(renderOf(v), std::string(m.name) + "-outline-" + names[style]);
        }
    }
}

TEST_F(Pictures, DeskAndOrthographicFraming) {
    orbitViewport v = freshViewport();
    v.desk = true;
    v.manualProjection = true;
    v.ortho = true;
    v.resize({320, 200});
    v.upload(voxel::Sample());
    expectPicture(renderOf(v), "sample-desk-ortho");
}

}  // namespace
}  // namespace kubra::editor::testing
