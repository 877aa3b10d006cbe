// Model files come from users, archives and assistants: decoding must never crash, and
// whatever decodes must re-encode to text that decodes to the same revision.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "voxel/model_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto doc = kubra::voxel::Decode(bytes);
    if (!doc) return 0;
    auto text = doc->Encode();
    if (!text) std::abort();
    auto again = kubra::voxel::Decode(*text);
    if (!again || again->Revision() != doc->Revision() || *again->Encode() != *text) std::abort();
    return 0;
}
