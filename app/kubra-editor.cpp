// Kubra Editor: a voxel studio for small-game art.
#include <cstdio>
#include <cstring>

namespace {

void usage(std::FILE* out) {
    std::fprintf(out,
                 "Kubra Editor %s / Voxel Studio\n"
                 "usage: kubra-editor [model.kubra]\n",
                 KUBRA_VERSION);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "-help") == 0 ||
                     std::strcmp(argv[1], "--help") == 0)) {
        usage(stdout);
        return 0;
    }
    usage(stdout);
    return 0;
}
