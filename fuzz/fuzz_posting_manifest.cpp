// A manifest is a file someone hands to submit-preview: reading it must never crash, and a
// manifest that loads must satisfy every rule the client relies on.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/text.h"
#include "posting/client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kubra;
    auto c = posting::loadManifest(std::string_view(reinterpret_cast<const char*>(data), size), "https://p.example", "s");
    if (!c) return 0;
    const auto& p = c->post;
    if (p.Terms != posting::kTerms || !p.Consent || !posting::isLowerHex(p.Base, 64) || !posting::validWork(p.Work))
        std::abort();
    for (const std::string* f : {&p.Title, &p.Name, &p.Body, &p.Network, &p.Handle, &p.Alt, &p.Usage})
        if (base::TrimSpace(*f).empty()) std::abort();
    return 0;
}
