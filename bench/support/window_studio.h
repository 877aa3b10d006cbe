#pragma once
// The studio a drawing benchmark starts from: a batch window of 1440 × 900 on the GPU
// viewport, started on the model view; the program ends when either cannot be made.
#include <memory>

#include "base/log.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"

namespace kubra::bench {

inline std::unique_ptr<editor::studio> batchWindow() {
    auto s = std::move(*editor::newStudio(""));
    s->outputs.batch = true;
    auto orbit = editor::newOrbit();
    if (!orbit) base::Fatalf("viewport: {}", orbit.error().message());
    s->orbit = std::make_unique<editor::orbitViewport>(std::move(*orbit));
    if (auto r = editor::startWorkbench(*s, "", "1440x900"); !r) base::Fatalf("{}", r.error().message());
    return s;
}

}  // namespace kubra::bench
