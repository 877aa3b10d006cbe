// Kubra Editor: a voxel studio for small-game art.
#include <string>
#include <vector>

#include "editor/shell/launch.h"
#include "update/install.h"

int main(int argc, char** argv) {
    kubra::update::NoteStartup(argc, argv);
    return kubra::editor::runEditor(std::vector<std::string>(argv + 1, argv + argc),
                                    {.version = KUBRA_VERSION, .updateOrigin = KUBRA_UPDATE_ORIGIN});
}
