/*
 * Turns recipe text into checked items, then an item into its input bytes and fingerprint, and its
 * source into a scene. decodeRecipe checks what the recipe text alone can show, while inputs
 * checks pose file counts before it reads anything from the folder. The bytes it gathers are keyed
 * by path as the recipe spells it, so later lookups must use the same spelling.
 */
#include "editor/produce/recipe.h"

#include <algorithm>
#include <set>

#include "base/digest.h"
#include "base/text.h"
#include "voxel/model_file.h"

namespace kubra::editor {

using base::Error;
using base::Result;

bool validKey(std::string_view key) {
    if (key.empty() || key.size() > 48) return false;
    auto lowerOrDigit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    if (!lowerOrDigit(key[0])) return false;
    return std::all_of(key.begin() + 1, key.end(), [&](char c) { return lowerOrDigit(c) || c == '_' || c == '-'; });
}

namespace {

bool blockable(std::string_view code) {
    return std::find(kBlockCodes.begin(), kBlockCodes.end(), code) != kBlockCodes.end();
}

// The 32 raw bytes of a SHA-256, from its hexadecimal text.
std::string rawDigest(std::string_view bytes) {
    const std::string hex = base::Sha256Hex(bytes);
    std::string raw(32, '\0');
    auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    // The pair "4f" gives 4 << 4 | 15 = 79. The nibble conversion handles lowercase letters only.
    for (size_t i = 0; i < 32; ++i) raw[i] = char(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
    return raw;
}

}  // namespace

Result<productionSpec> decodeRecipe(std::string_view bytes) {
    const Error shape("kubra-recipe/v1 には 1〜128 件の素材を指定してください");
    productionSpec spec;
    base::json::Decoder d(bytes, {});
    TRY(d.readValue(spec));
    // Text left over after the first JSON value is refused too, not ignored.
    if (!d.atEnd() || spec.Schema != kRecipeSchema || spec.Items.empty() || spec.Items.size() > kMaxRecipeItems)
        return shape;
    std::set<std::string> keys;
    for (const auto& item : spec.Items) {
        const bool budgetOK = !item.Budget || (item.Budget->MaxCells >= 0 && item.Budget->MaxTicks >= 0);
        // The insert comes after validKey and fails on a key already seen, so a duplicate is
        // refused at its second item.
        if (!validKey(item.Key) || !keys.insert(item.Key).second || item.Source.empty() ||
            item.Layers.size() > kMaxRecipeLayers || item.Clips.size() > animation::kMaxClips ||
            item.Sequences.size() > animation::kMaxSequences || !budgetOK)
            return base::errorf("素材キー {} または入力・予算が不正です", base::Quote(item.Key));
        // The budget test compares codes by exact text, so a misspelled one would never match an
        // issue and would block nothing.
        if (item.Budget)
            for (const auto& code : item.Budget->Block)
                if (!blockable(code)) return base::errorf("素材 {} の停止条件 {} は不明です", item.Key, base::Quote(code));
    }
    return spec;
}

std::string lowercaseExtension(std::string_view path) {
    const size_t slash = path.rfind('/');
    // Dots in folder names do not count: "set.v2/Hero.KUBRA" gives ".kubra", and "set.v2/Hero"
    // gives an empty text.
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = last.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string ext(last.substr(dot));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

Result<itemInputs> inputs(const productionItem& item, const productionFolder& root, const sourceMakers& makers) {
    std::string hashed = "kubra-production/v5\n";
    hashed += TRY(base::json::Encode(item));
    hashed += '\n';

    // The source must stay at index 0, because the read loop accepts the built-in example name
    // only there.
    std::vector<std::string> paths = {item.Source, item.Plan};
    int64_t poseFiles = 0;
    for (const auto& layer : item.Layers) {
        paths.push_back(layer.Model);
        paths.push_back(layer.Bank);
        for (const auto& [clip, files] : layer.PoseModels) {
            if (clip <= 0 || files.empty() || int64_t(files.size()) > kMaxPoseList)
                return base::errorf("動作 {} の差し替えポーズ数が不正です", clip);
            poseFiles += int64_t(files.size());
            paths.insert(paths.end(), files.begin(), files.end());
        }
    }
    // The count carries on into the added clips, so both share one limit: 40 files used by layers
    // leave 24 for clips.
    if (poseFiles > kMaxRecipePoseFiles) return base::errorf("差し替えポーズは合計 {} 個までです", kMaxRecipePoseFiles);
    for (const auto& clip : item.Clips) {
        poseFiles += int64_t(clip.Files.size());
        if (poseFiles > kMaxRecipePoseFiles) return base::errorf("追加ポーズは合計 {} 個までです", kMaxRecipePoseFiles);
        // The first key needs no file of its own: 5 keys take exactly 4 files, and a clip without
        // keys takes none.
        const size_t wanted = clip.Keys.empty() ? 0 : clip.Keys.size() - 1;
        if (int64_t(clip.Files.size()) > kMaxPoseList || clip.Keys.size() > 32 || clip.Files.size() != wanted)
            return base::errorf("動作 {} の追加モデル数が不正です", clip.ID);
        paths.insert(paths.end(), clip.Files.begin(), clip.Files.end());
    }

    itemInputs out;
    size_t total = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        // An unset plan, model or bank is an empty path. A path named twice is read, counted and
        // hashed once.
        if (path.empty() || out.files.contains(path)) continue;
        std::string bytes;
        if (i == 0 && path == kExampleSource) {
            if (!makers.example) return Error("the built-in example scene is not available");
            bytes = TRY(makers.example());
        } else {
            bytes = TRY(readProductionFile(root, path, kMaxInputBytes));
        }
        total += bytes.size();
        // Two files at the 100663296 byte limit sum to exactly 201326592 and still pass; one more
        // byte is refused.
        if (total > kMaxItemInputBytes) return Error("入力素材の合計が 192 MiB を超えました");
        // Each digest is exactly 32 bytes, so none needs a separator. Their order follows paths,
        // which lists pose files by ascending clip number within a layer.
        hashed += rawDigest(bytes);
        out.files.emplace(path, std::move(bytes));
    }
    out.fingerprint = base::Sha256Hex(hashed);
    return out;
}

Result<sceneArchive> productionScene(const std::string& name, const std::string& bytes, const sourceMakers& makers) {
    const std::string ext = lowercaseExtension(name);
    if (ext == ".json" || ext == ".kubra") {
        voxel::Document model = TRY(voxel::Decode(bytes));
        if (!makers.model) return Error("model sources are not available");
        return makers.model(name, std::move(model));
    }
    // The example name has no extension, so it is matched whole; its bytes are already a scene
    // archive.
    if (ext == ".kubscene" || name == kExampleSource) return readScene(bytes);
    return Error("元素材は .kubscene、.json、.kubra、@rediz のいずれかです");
}

}  // namespace kubra::editor
