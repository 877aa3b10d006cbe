// Writes the example scene's archive, which the editor embeds.
#include <cstdio>
#include <fstream>

#include "editor/stage/example_models.h"

// Exits with 2 on wrong usage and 1 on a failed encode or write.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_example_scene OUT.kubscene\n");
        return 2;
    }
    // Encoding comes before the file is opened, so a failure here leaves an existing output
    // untouched.
    auto bytes = kubra::editor::exampleSource().encode();
    if (!bytes) {
        std::fprintf(stderr, "example scene: %s\n", bytes.error().message().c_str());
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(bytes->data(), std::streamsize(bytes->size()));
    // A failed open or write leaves the stream failed, so this one check covers both.
    if (!out.flush()) {
        std::fprintf(stderr, "example scene: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
