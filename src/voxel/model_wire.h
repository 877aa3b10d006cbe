#pragma once
// The JSON records of the model file and the operation batch.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace kubra::voxel {

struct wireCell {
    std::array<int64_t, 3> At{};
    int64_t Color = 0;
    static constexpr auto jsonFields() {
        using base::json::field;
        return std::tuple{field("at", &wireCell::At), field("color", &wireCell::Color)};
    }
};

struct wireDoc {
    std::string Schema;
    std::array<int64_t, 3> Size{};
    std::vector<std::array<uint8_t, 3>> Palette;
    std::optional<std::vector<std::string>> Materials;  // only in kubra/v2
    std::vector<wireCell> Voxels;
    static constexpr auto jsonFields() {
        using base::json::field;
        using base::json::OmitEmpty;
        return std::tuple{field("schema", &wireDoc::Schema), field("size", &wireDoc::Size),
                          field("palette", &wireDoc::Palette), field("materials", &wireDoc::Materials, OmitEmpty),
                          field("voxels", &wireDoc::Voxels)};
    }
};

struct wireOp {
    std::string Material;
    std::string Kind;
    std::vector<int64_t> At;
    std::vector<int64_t> To;
    std::optional<int64_t> Color;
    static constexpr auto jsonFields() {
        using base::json::field;
        using base::json::OmitEmpty;
        return std::tuple{field("material", &wireOp::Material, OmitEmpty), field("kind", &wireOp::Kind),
                          field("at", &wireOp::At), field("to", &wireOp::To, OmitEmpty),
                          field("color", &wireOp::Color, OmitEmpty)};
    }
};

// The strict read shared by both readers: size cap, one value, unknown members refused.
template <typename T>
base::Result<void> decodeStrict(std::string_view bytes, T& out);

// Lays out compact model JSON with one voxel per line, as the file holds it.
std::string layoutVoxelLines(std::string compact);

}  // namespace kubra::voxel
