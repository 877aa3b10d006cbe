#pragma once
// The production recipe ("kubra-recipe/v1"): a batch of up to 128 scenes to make, each
// from a source scene or model with an optional motion plan, look, style, layer changes,
// added clips and sequences, and a budget. Member order matters: an item's fingerprint
// hashes the item as written here.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "animation/library.h"
#include "base/json.h"
#include "base/result.h"
#include "editor/produce/production_file.h"
#include "editor/scene/scene_archive.h"

namespace kubra::editor {

inline constexpr std::string_view kRecipeSchema = "kubra-recipe/v1";
inline constexpr size_t kMaxRecipeItems = 128;
inline constexpr size_t kMaxRecipeLayers = 4;
inline constexpr size_t kMaxItemInputBytes = 201'326'592;
inline constexpr int64_t kMaxRecipePoseFiles = 64;
inline constexpr int64_t kMaxPoseList = 31;
// The built-in example scene, as a source.
inline constexpr std::string_view kExampleSource = "@rediz";

// The audit finding codes a budget may block.
inline constexpr std::array<std::string_view, 13> kBlockCodes = {
    "empty",       "floor",        "split",        "static",          "clamped",   "sliding", "surface",
    "cell_limit",  "foot_shift",   "cue_missing",  "disconnected",    "skipped_pose", "contact_missing"};

struct productionStyle {
    std::string Light;
    std::string Finish;
    std::string Outline;
    std::optional<int64_t> ToonMix;
    std::optional<int64_t> ToonShadow;
    std::optional<double> Pitch;
    std::optional<double> Yaw;
    std::optional<bool> Ortho;

    static constexpr auto jsonFields() {
        using base::json::field;
        using base::json::OmitEmpty;
        using S = productionStyle;
        return std::tuple{field("light", &S::Light, OmitEmpty),           field("finish", &S::Finish, OmitEmpty),
                          field("outline", &S::Outline, OmitEmpty),       field("toon_mix", &S::ToonMix, OmitEmpty),
                          field("toon_shadow", &S::ToonShadow, OmitEmpty), field("pitch", &S::Pitch, OmitEmpty),
                          field("yaw", &S::Yaw, OmitEmpty),               field("ortho", &S::Ortho, OmitEmpty)};
    }
};

// A change to one layer, found by its role (or a new layer with that role).
struct layerRecipe {
    bool Add = false;
    bool Stage = false;
    bool TrimInterior = false;
    std::optional<double> Zoom;
    std::optional<std::vector<int64_t>> Offset;
    std::optional<int64_t> Ink;
    std::string Forward;
    std::string BakedShadow;
    std::string Name;
    int64_t Role = 0;
    std::string Model;
    std::map<int64_t, std::vector<std::string>> PoseModels;
    std::string Bank;
    std::vector<std::string> Presets;
    std::map<int64_t, std::string> Colors;
    std::optional<animation::Profile> Profile;
    bool FitMotion = false;

    static constexpr auto jsonFields() {
        using base::json::field;
        using base::json::OmitEmpty;
        using L = layerRecipe;
        return std::tuple{field("add", &L::Add, OmitEmpty),
                          field("stage", &L::Stage, OmitEmpty),
                          field("trim_interior", &L::TrimInterior, OmitEmpty),
                          field("zoom", &L::Zoom, OmitEmpty),
                          field("offset", &L::Offset, OmitEmpty),
                          field("ink", &L::Ink, OmitEmpty),
                          field("forward", &L::Forward, OmitEmpty),
                          field("baked_shadow", &L::BakedShadow, OmitEmpty),
                          field("name", &L::Name, OmitEmpty),
                          field("role", &L::Role),
                          field("model", &L::Model, OmitEmpty),
                          field("pose_models", &L::PoseModels, OmitEmpty),
                          field("bank", &L::Bank, OmitEmpty),
                          field("presets", &L::Presets, OmitEmpty),
                          field("colors", &L::Colors, OmitEmpty),
                          field("profile", &L::Profile, OmitEmpty),
                          field("fit_motion", &L::FitMotion, OmitEmpty)};
    }
};

// A clip to add, with the files of its pose models after the first.
struct productionClip : animation::Clip {
    std::vector<std::string> Files;

    static constexpr auto jsonFields() {
        return std::tuple_cat(animation::Clip::jsonFields(),
                              std::tuple{base::json::field("models", &productionClip::Files, base::json::OmitEmpty)});
    }
};

struct productionBudget {
    int64_t MaxCells = 0;
    int64_t MaxTicks = 0;
    std::vector<std::string> Block;

    static constexpr auto jsonFields() {
        using base::json::field;
        using base::json::OmitEmpty;
        using B = productionBudget;
        return std::tuple{field("max_cells", &B::MaxCells, OmitEmpty), field("max_ticks", &B::MaxTicks, OmitEmpty),
                          field("block", &B::Block, OmitEmpty)};
    }
};

struct productionItem {
    std::string Key;
    std::string Source;
    std::string Plan;
    std::string Look;
    std::optional<productionStyle> Style;
    std::vector<layerRecipe> Layers;
    std::vector<productionClip> Clips;
    std::vector<animation::Sequence> Sequences;
    std::optional<productionBudget> Budget;

    static constexpr auto jsonFields() {
        using base::json::field;
        using base::json::OmitEmpty;
        using I = productionItem;
        return std::tuple{field("key", &I::Key),
                          field("source", &I::Source),
                          field("plan", &I::Plan, OmitEmpty),
                          field("look", &I::Look, OmitEmpty),
                          field("style", &I::Style, OmitEmpty),
                          field("layers", &I::Layers, OmitEmpty),
                          field("clips", &I::Clips, OmitEmpty),
                          field("sequences", &I::Sequences, OmitEmpty),
                          field("budget", &I::Budget, OmitEmpty)};
    }
};

struct productionSpec {
    std::string Schema;
    std::vector<productionItem> Items;

    static constexpr auto jsonFields() {
        using base::json::field;
        return std::tuple{field("schema", &productionSpec::Schema), field("items", &productionSpec::Items)};
    }
};

// Decodes a recipe strictly and checks it whole; the first failing item ends the check.
base::Result<productionSpec> decodeRecipe(std::string_view bytes);

// The item's input files by path, each read once.
using inputFiles = std::map<std::string, std::string>;

// How sources that are not scene archives become scenes; the batch command fills these
// with the editor's own, tests may stand in their own.
struct sourceMakers {
    // The archive bytes of the built-in example scene.
    std::function<base::Result<std::string>()> example;
    // The scene the editor archives from a model opened under that name.
    std::function<base::Result<sceneArchive>(const std::string& name, voxel::Document model)> model;
};

struct itemInputs {
    inputFiles files;
    std::string fingerprint;
};

// An item key: 1 to 48 of a-z, 0-9, "_" and "-", beginning with a letter or digit.
bool validKey(std::string_view key);

// Reads every input file of the item and computes its fingerprint.
base::Result<itemInputs> inputs(const productionItem& item, const productionFolder& root, const sourceMakers& makers);

// The item's source as a scene.
base::Result<sceneArchive> productionScene(const std::string& name, const std::string& bytes, const sourceMakers& makers);

// The lowercased extension of the path's last element, from its last "."; empty without one.
std::string lowercaseExtension(std::string_view path);

}  // namespace kubra::editor
