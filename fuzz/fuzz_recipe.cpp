// Recipes come from whoever writes the batch: decoding and checking one must never crash,
// and a recipe that passes must encode to a text that decodes to the same items again (the
// fingerprint hashes that text).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "editor/produce/recipe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kubra;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    auto spec = editor::decodeRecipe(input);
    if (!spec) return 0;
    auto text = base::json::Encode(*spec);
    if (!text) return 0;  // numbers that cannot be written are refused by the writer
    auto again = editor::decodeRecipe(*text);
    if (!again) std::abort();
    auto second = base::json::Encode(*again);
    if (!second || *second != *text) std::abort();
    return 0;
}
