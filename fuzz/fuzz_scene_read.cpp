// Scene archives come from users, production folders and assistants: reading must never
// crash, and whatever reads must write again and read back to the same archive.
//
// An input that starts like a ZIP file is read as it is. Any other input is a list of
// entries ("name\n" then the content, entries separated by "\n==\n") that is stored in a
// ZIP first, so that mutations reach the manifest and the models instead of breaking the
// archive's checksums.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/zip.h"
#include "editor/scene/scene_archive.h"

namespace {

std::string archiveOf(std::string_view input) {
    kubra::base::zip::Writer zip;
    constexpr std::string_view sep = "\n==\n";
    while (!input.empty()) {
        const size_t end = input.find(sep);
        std::string_view part = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + sep.size());
        const size_t nl = part.find('\n');
        const std::string_view name = part.substr(0, nl);
        const std::string_view body = nl == std::string_view::npos ? std::string_view() : part.substr(nl + 1);
        (void)zip.Add(name, std::string(body), kubra::base::zip::Method::Store);
    }
    auto bytes = zip.Finish();
    return bytes ? *bytes : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    auto scene = kubra::editor::readScene(input.starts_with("PK") ? std::string(input) : archiveOf(input));
    if (!scene) return 0;
    auto bytes = scene->encode();
    if (!bytes) std::abort();
    auto again = kubra::editor::readScene(*bytes);
    if (!again) std::abort();
    auto second = again->encode();
    if (!second || *second != *bytes) std::abort();
    return 0;
}
