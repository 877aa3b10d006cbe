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
#include "support/pictures.h"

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
inline orbitViewport freshViewport() { return sharingShaders(compiledViewport()); }

// Compares a picture with tests/data/viewport/<name>.png (see support/pictures.h).
inline void expectPicture(const base::Image& got, const std::string& name) {
    kubra::testing::expectStoredPicture(got, "viewport", name);
}

}  // namespace kubra::editor::testing
