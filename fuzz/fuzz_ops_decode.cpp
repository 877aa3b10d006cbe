// Edit batches come from assistants: decoding must never crash, and a batch that fails to
// apply leaves the sample exactly as it was.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "voxel/model_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto ops = kubra::voxel::DecodeOps(bytes);
    if (!ops) return 0;
    static const kubra::voxel::Document sample = kubra::voxel::Sample();
    static const std::string before = sample.Revision();
    kubra::voxel::Document doc = sample.Clone();
    auto changed = doc.Apply(*ops);
    if (!changed && doc.Revision() != before) std::abort();
    if (doc.Cells.size() > kubra::voxel::kMaxCells) std::abort();
    return 0;
}
