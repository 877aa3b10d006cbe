/*
 * Makes identifiers of 32 lowercase hexadecimal digits from 16 random bytes, and checks whether a
 * text has exactly that form.
 */
#include "studio/asset_id.h"

#include "base/digest.h"

namespace kubra::studio {

base::Result<std::string> AssetID() {
    const std::string bytes = TRY(base::RandomBytes(16));
    return base::HexLower(bytes);
}

bool validID(std::string_view id) {
    if (id.size() != 32) return false;
    for (const char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace kubra::studio
