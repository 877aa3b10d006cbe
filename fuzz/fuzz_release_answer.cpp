// The update service's answers come from the network: decoding one must never crash, and
// whatever decodes is either a version or refused by the check.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/client.h"
#include "update/version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    auto r = kubra::update::decodeRelease(body);
    if (r && kubra::update::isVersion(r->version) && kubra::update::newer(r->version, r->version)) std::abort();
    return 0;
}
