// Kubra Editor: a voxel studio for small-game art.
#include <string>
#include <vector>

#include "editor/shell/launch.h"

int main(int argc, char** argv) { return kubra::editor::runEditor(std::vector<std::string>(argv + 1, argv + argc)); }
