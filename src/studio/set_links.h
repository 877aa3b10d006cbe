#pragma once
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "animation/library.h"
#include "base/json.h"

namespace kubra::studio {

// One layer of a saved set that came from a workspace asset.
struct SourceLink {
    int64_t Layer = 0;                       // 0..3, distinct within the record
    std::string Asset;                       // the project asset's identifier
    std::string Model;                       // revision of the model as placed in the set
    std::optional<animation::BankLink> Bank;  // the layer's motion-set link
    static constexpr auto jsonFields() {
        using base::json::field;
        using base::json::OmitEmpty;
        return std::tuple{field("layer", &SourceLink::Layer), field("asset", &SourceLink::Asset),
                          field("model", &SourceLink::Model), field("bank", &SourceLink::Bank, OmitEmpty)};
    }
    friend bool operator==(const SourceLink&, const SourceLink&) = default;
};

// Where the layers of one saved scene archive came from.
struct SetLinks {
    std::string File;    // the archive's file name (a stage name)
    std::string SHA256;  // of the archive's bytes
    std::vector<SourceLink> Layers;
    static constexpr auto jsonFields() {
        using base::json::field;
        return std::tuple{field("file", &SetLinks::File), field("sha256", &SetLinks::SHA256),
                          field("layers", &SetLinks::Layers)};
    }
    // Every rule of the record, its layers and their banks.
    bool valid() const;
    friend bool operator==(const SetLinks&, const SetLinks&) = default;
};

inline constexpr size_t kMaxSetLinkBytes = 256 * 1024;
inline constexpr size_t kMaxBankItems = 96;

}  // namespace kubra::studio
