/*
 * Turns a scene into the bytes of a ZIP archive and back. Encoding builds the whole archive in
 * memory, so the functions that write to a stream or a file start only once every check has
 * passed. Reading goes from the archive's size to the manifest, the models, the library and
 * finally the resume point, because each step relies on what the earlier ones established. Both
 * directions number the model entries alike, layers first and then poses.
 */
#include "editor/scene/scene_archive.h"

#include <array>

#include "base/files.h"
#include "base/zip.h"
#include "voxel/model_file.h"

namespace kubra::editor {

namespace {

// Saving a scene must not stall the window; model texts still shrink severalfold at the
// fastest deflate level, while the default level costs ten times as long.
constexpr int kSceneDeflateLevel = 1;

Error tooLarge() { return Error("scene too large", base::ErrorKind::TooLarge); }

// The sizes that the library's pose models must have: each actor's role maps to the size of
// its layer's model; the stage plays no motions.
animation::Roles roleTable(const sceneManifest& m, const std::vector<voxel::Document>& layers) {
    // Relies on distinct roles, which validate ensures for v2; with duplicates a later layer's
    // size would replace an earlier one.
    animation::Roles roles;
    for (size_t i = 0; i < m.Layers.size() && i < layers.size(); ++i)
        if (!m.Layers[i].Stage) roles[m.Layers[i].Role] = layers[i].Size;
    return roles;
}

}  // namespace

std::string modelEntryName(size_t i) { return fmt::format("model-{:02d}.json", i); }

Result<std::string> sceneArchive::encode(const sceneLimits& limits) const {
    TRY(manifest.validate());
    // Frame 0 is the main layer's own model, so 4 frames need 3 poses.
    if (layers.size() != manifest.Layers.size() || manifest.Motion.Frames.size() != poses.size() + 1)
        return Error("scene model count mismatch");
    // Main is a valid index here: validate bounds it by the manifest's layers, and the counts were
    // just found equal.
    const auto& mainSize = layers[size_t(manifest.Main)].Size;
    for (const auto& p : poses)
        if (p.Size != mainSize) return Error("pose size mismatch");
    // A v2 scene must have a library and a v1 scene must not.
    if ((manifest.Schema == kSceneV2) != manifest.Animation.has_value())
        return Error("scene version does not match animation");

    // The reader caps what the entries inflate to; count it here so that a scene that
    // could never be reopened is not written.
    base::zip::Writer zip(kSceneDeflateLevel);
    auto add = [&](std::string name, std::string bytes) -> Result<void> {
        TRY(zip.Add(name, std::move(bytes)));
        if (zip.Bytes() > limits.inflated) return tooLarge();
        return {};
    };
    std::string head = TRY(base::json::Encode(manifest));
    head += '\n';
    // Must be added before any model, since readScene refuses an archive that does not begin with
    // it.
    TRY(add(std::string(kManifestEntry), std::move(head)));
    // Runs on across both lists: with 2 layers, the first pose becomes model-02.json.
    size_t index = 0;
    for (const auto* models : {&layers, &poses})
        for (const auto& doc : *models) {
            std::string bytes = TRY(doc.Encode());
            if (bytes.size() > voxel::kMaxModelBytes) return tooLarge();
            TRY(add(modelEntryName(index++), std::move(bytes)));
        }
    if (manifest.Animation) {
        TRY(manifest.Animation->WriteEntries(zip, roleTable(manifest, layers)));
        // The library writes its entries without going through add, so the total is checked again.
        if (zip.Bytes() > limits.inflated) return tooLarge();
    }
    TRY(checkResume());
    std::string out = TRY(zip.Finish());
    // The final size is known only once the archive is finished.
    if (out.size() > limits.archive) return tooLarge();
    return out;
}

Result<void> sceneArchive::write(std::ostream& out) const {
    const std::string bytes = TRY(encode());
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) return Error("write scene: the stream refused the bytes");
    return {};
}

Result<void> writeNewScene(const std::string& path, const sceneArchive& archive) {
    const std::string bytes = TRY(archive.encode());
    return base::CreateExclusive(path, bytes);
}

Result<std::string> readSceneFile(const std::string& path) { return base::ReadFileLimited(path, kMaxSceneBytes + 1); }
Result<std::string> readSceneFile(base::RegularFile& file) { return file.Read(kMaxSceneBytes + 1); }

Result<sceneArchive> readScene(std::istream& in) {
    std::string bytes;
    std::array<char, 1 << 16> buf;
    // Stops soon after passing the limit, at most one buffer beyond it, and leaves the refusal to
    // the size check in the other overload.
    while (in && bytes.size() <= kMaxSceneBytes) {
        in.read(buf.data(), std::streamsize(buf.size()));
        bytes.append(buf.data(), size_t(in.gcount()));
    }
    // A short last read sets the fail and end flags in normal use, so only the bad flag counts as
    // an error.
    if (in.bad()) return Error("read scene: the stream failed");
    return readScene(std::move(bytes));
}

Result<sceneArchive> readScene(std::string bytes, const sceneLimits& limits) {
    if (bytes.size() > limits.archive) return tooLarge();
    auto zip = TRY(base::zip::Reader::Open(std::move(bytes), {.total = limits.inflated, .entries = kMaxSceneEntries}));
    if (zip.Count() == 0 || zip.Names().front() != kManifestEntry) {
        // This read is made for its error alone, as the entry is known to be absent.
        if (!zip.Has(kManifestEntry)) return zip.Read(kManifestEntry, 0).error();
        return Error("scene.json is not the first entry");
    }

    sceneArchive a;
    sceneManifest& m = a.manifest;
    {
        auto head = zip.Read(kManifestEntry, kMaxSettingsBytes);
        if (!head) return head.error().is(base::ErrorKind::TooLarge) ? Error("settings too large") : head.error();
        TRY(decodeSettings(*head, m));
    }
    // Needed before the counts are used: it guarantees at least one frame, so frames - 1 cannot
    // wrap, and a Main that indexes a layer.
    TRY(m.validate());
    const bool v2 = m.Schema == kSceneV2;
    const size_t layerCount = m.Layers.size(), frames = m.Motion.Frames.size();
    // The manifest, the layers and frames - 1 poses add up to layers + frames: 2 layers and 5
    // frames make 7 entries. In v2 the library adds more, so that count is handed to ReadEntries
    // instead.
    if (!v2 && zip.Count() != layerCount + frames) return Error("unexpected scene contents");

    a.layers.reserve(layerCount);
    a.poses.reserve(frames - 1);
    for (size_t i = 0; i + 1 < layerCount + frames; ++i) {
        const std::string bytes = TRY(zip.Read(modelEntryName(i), voxel::kMaxModelBytes));
        voxel::Document doc = TRY(voxel::Decode(bytes));
        if (i < layerCount) {
            a.layers.push_back(std::move(doc));
        } else {
            // Layers come first, so the main model is already loaded when the first pose arrives.
            if (doc.Size != a.layers[size_t(m.Main)].Size) return Error("pose size mismatch");
            a.poses.push_back(std::move(doc));
        }
    }
    if (v2) m.Animation = TRY(animation::ReadEntries(zip, roleTable(m, a.layers), layerCount + frames));
    TRY(a.checkResume());
    return a;
}

}  // namespace kubra::editor
