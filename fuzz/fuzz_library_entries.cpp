// The manifest of a library's entries, as a scene archive holds it: reading must never crash,
// and a library that passes validation must sample, resolve and write without faults.
#include <cstdio>
#include <cstdlib>

#include "animation/library.h"
#include "base/zip.h"

using namespace kubra;
using namespace kubra::animation;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Roles roles = {{1, {8, 8, 16}}, {2, {6, 6, 6}}};
    // The input is the manifest, then optionally pose files, each after a "\n#pose\n" line.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view kSeparator = "\n#pose\n";
    std::vector<std::string_view> parts;
    for (size_t at = 0;;) {
        const size_t next = input.find(kSeparator, at);
        parts.push_back(input.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
        if (next == std::string_view::npos) break;
        at = next + kSeparator.size();
    }
    const std::string manifest(parts[0]);
    base::zip::Writer w;
    if (!w.Add("animation.json", manifest)) return 0;
    // Give pose lists the models they ask for (from the input, else empty ones of the role's
    // size), so that reading gets past the entry count.
    Library peek;
    if (base::json::DecodeOne(manifest, peek, {.allowUnknownMembers = true}) && peek.ClipList().size() <= kMaxClips) {
        static const std::string big = *voxel::New(8, 8, 16)->Encode();
        static const std::string small = *voxel::New(6, 6, 6)->Encode();
        size_t poses = 0;
        for (const auto& c : peek.ClipList())
            for (size_t n = 1; n < c.Keys.size() && poses < 64; ++n, ++poses) {
                const std::string model =
                    poses + 1 < parts.size() ? std::string(parts[poses + 1]) : c.Role == 2 ? small : big;
                (void)w.Add(PoseEntryName(c.ID, int64_t(n)), model);
            }
    }
    auto zip = base::zip::Reader::Open(*w.Finish());
    if (!zip) std::abort();
    auto lib = ReadEntries(*zip, roles, 0);
    if (!lib) return 0;

    Library resolved = lib->Clone();
    if (!resolved.Resolve(roles)) {
        std::fprintf(stderr, "a valid library fails to resolve\n");
        std::abort();
    }
    for (const auto& seq : lib->SequenceList()) {
        const int64_t end = lib->Duration(seq);
        for (int64_t t = 0; t <= end; t += 7) {
            for (const auto& s : lib->At(seq, t)) {
                (void)s.PoseStep();
                (void)s.PoseIndex();
                (void)s.Phase();
                (void)s.BreathArrival();
            }
            (void)lib->TravelAt(seq, 1, t, 1.5);
        }
        if (seq.Events) (void)lib->Markers(*seq.Events);
    }
    for (int64_t role : {0, 1, 2}) (void)lib->Facing(role);

    base::zip::Writer out;
    if (!lib->WriteEntries(out, roles)) {
        std::fprintf(stderr, "a library that reads does not write\n");
        std::abort();
    }
    auto back = base::zip::Reader::Open(*out.Finish());
    if (!back || !ReadEntries(*back, roles, 0)) std::abort();
    return 0;
}
