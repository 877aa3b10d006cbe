// Release archives come from the network: unpacking one must never crash and never make
// anything outside its folder. Each input is unpacked into a fresh folder inside a private
// scratch folder, which must afterwards hold only that folder and the archive.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "update/client.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path scratch = fs::temp_directory_path() / ("fuzz-release-" + std::to_string(::getpid()));
    // The scratch folder goes when the fuzzer ends.
    static const struct remover {
        ~remover() { fs::remove_all(scratch); }
    } cleanup;
    fs::remove_all(scratch);
    fs::create_directories(scratch / "into");
    {
        std::ofstream(scratch / "release.zip", std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    (void)kubra::update::unpack((scratch / "release.zip").string(), (scratch / "into").string(),
                                {.entries = 64, .unpacked = 1 << 20});
    size_t beside = 0;
    for (const auto& e : fs::directory_iterator(scratch)) {
        (void)e;
        ++beside;
    }
    if (beside != 2) std::abort();
    for (const auto& e : fs::recursive_directory_iterator(scratch / "into")) {
        if (e.is_symlink()) std::abort();
        if (!fs::relative(e.path(), scratch / "into").string().starts_with("Kubra Editor.app")) std::abort();
    }
    return 0;
}
