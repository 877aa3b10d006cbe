#pragma once
// Shared set-up of the viewport's GPU tests: one compiled viewport per program, models to
// show, and the comparison of a picture with the stored one.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "base/png.h"
#include "editor/viewport/orbit_viewport.h"
#include "engine/game.h"
#include "../engine/headless.h"

namespace kubra::editor::testing {

// The shaders compiled once; each test takes a fresh viewport that shares them.
inline const orbitViewport& compiledViewport() {
    static const orbitViewport v = [] {
        auto r = newOrbit();
        if (!r) {
            ADD_FAILURE() << r.error().message();
            return orbitViewport{};
        }
        return std::move(*r);
    }();
    return v;
}

// A viewport with the defaults of newOrbit over the shared shaders.
inline orbitViewport freshViewport() {
    const orbitViewport& c = compiledViewport();
    orbitViewport v;
    v.shader = c.shader;
    v.backgroundShader = c.backgroundShader;
    v.outline = c.outline;
    v.paperShader = c.paperShader;
    v.inkWidthShader = c.inkWidthShader;
    return v;
}

inline std::string goldenPath(const std::string& name) {
    return std::string(KUBRA_TEST_DATA) + "/viewport/" + name + ".png";
}

// Compares a picture with tests/data/viewport/<name>.png: at most 0.5 % of the pixels may
// differ by more than 6 in any channel. KUBRA_UPDATE_PICTURES=1 stores the picture instead;
// every picture is also written to /tmp/viewport-<name>.png for looking at.
inline void expectPicture(const base::Image& got, const std::string& name) {
    auto png = base::EncodePNG(got);
    ASSERT_TRUE(png) << png.error().message();
    std::ofstream("/tmp/viewport-" + name + ".png", std::ios::binary) << *png;
    const char* update = std::getenv("KUBRA_UPDATE_PICTURES");
    if (update && *update == '1') {
        std::ofstream(goldenPath(name), std::ios::binary) << *png;
        return;
    }
    std::ifstream in(goldenPath(name), std::ios::binary);
    ASSERT_TRUE(in) << "no stored picture " << goldenPath(name);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto want = base::DecodePNG(bytes);
    ASSERT_TRUE(want) << want.error().message();
    ASSERT_EQ(want->Width, got.Width) << name;
    ASSERT_EQ(want->Height, got.Height) << name;
    size_t off = 0;
    for (size_t i = 0; i < got.Pix.size(); i += 4) {
        for (size_t k = 0; k < 4; ++k) {
            if (std::abs(int(got.Pix[i + k]) - int(want->Pix[i + k])) > 6) {
                ++off;
                break;
            }
        }
    }
    const size_t pixels = got.Pix.size() / 4;
    EXPECT_LE(off * 200, pixels) << name << ": " << off << " of " << pixels << " pixels differ";
}

}  // namespace kubra::editor::testing
