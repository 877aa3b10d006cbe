// Motion set files come from other scenes and other people: reading one must never crash,
// and what reads back must write back to the same bytes.
#include <cstdio>
#include <cstdlib>

#include "animation/library.h"

using namespace kubra::animation;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::array<int64_t, 3> model = {4, 4, 6};
    auto lib = Unpack(std::string_view(reinterpret_cast<const char*>(data), size), model);
    if (!lib) return 0;
    auto packed = Pack(*lib, model);
    if (!packed) {
        std::fprintf(stderr, "a motion set that reads does not write: %s\n", packed.error().message().c_str());
        std::abort();
    }
    auto again = Unpack(*packed, model);
    if (!again || *Pack(*again, model) != *packed) {
        std::fprintf(stderr, "a written motion set does not read back to the same bytes\n");
        std::abort();
    }
    for (const auto& c : lib->ClipList()) (void)ClipDigest(c);
    (void)lib->BankForSave(1, nullptr);
    return 0;
}
