// Writes the demo set's archive, which the editor embeds.
#include <cstdio>
#include <fstream>

#include "editor/shell/demo_scene.h"

// Encodes the demo source and writes it to the one path given, replacing what is there. The flush
// before the final test brings late write errors to light; they return 1, a wrong argument count
// 2.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_scene OUT.kubscene\n");
        return 2;
    }
    auto bytes = kubra::editor::demoSource().encode();
    if (!bytes) {
        std::fprintf(stderr, "demo scene: %s\n", bytes.error().message().c_str());
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(bytes->data(), std::streamsize(bytes->size()));
    if (!out.flush()) {
        std::fprintf(stderr, "demo scene: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
