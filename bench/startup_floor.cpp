// The floor of a batch start-up: a process linked like the editor that only makes the
// headless GPU context, clears a 1440 × 900 picture, reads it back and writes it as a PNG.
// bench_startup times it beside the editor's whole --smoke-png run.
#include <cstdio>
#include <fstream>

#include "base/png.h"
#include "engine/game.h"
#include "engine/image.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    if (auto r = kubra::engine::InitGraphics(); !r) {
        std::fprintf(stderr, "%s\n", r.error().message().c_str());
        return 1;
    }
    kubra::engine::Image screen = kubra::engine::Image::New(1440, 900);
    screen.Fill({0x14, 0x15, 0x16, 255});
    const auto png = kubra::base::EncodePNG(screen.ReadPixels());
    if (!png) return 1;
    std::ofstream out(argv[1], std::ios::binary);
    out.write(png->data(), std::streamsize(png->size()));
    return out ? 0 : 1;
}
