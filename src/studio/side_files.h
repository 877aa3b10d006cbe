#pragma once
#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "base/json.h"

namespace kubra::studio {

// The view preferences of "views.json"; every member optional.
struct ViewPreferences {
    std::string LastProject;                    // project of the project asset opened last
    std::map<std::string, std::string> Recent;  // project → its asset opened last
    std::map<std::string, std::string> Looks;   // asset → look last chosen
    std::map<std::string, std::string> Sets;    // project → scene archive file last used
    static constexpr auto jsonFields() {
        using base::json::field;
        using base::json::OmitEmpty;
        return std::tuple{field("last_project", &ViewPreferences::LastProject, OmitEmpty),
                          field("recent", &ViewPreferences::Recent, OmitEmpty),
                          field("looks", &ViewPreferences::Looks, OmitEmpty),
                          field("sets", &ViewPreferences::Sets, OmitEmpty)};
    }
    friend bool operator==(const ViewPreferences&, const ViewPreferences&) = default;
};

inline constexpr size_t kMaxViewBytes = 512 * 1024;
inline constexpr size_t kMaxLookBytes = 48;

// Scene archive names written by the stage: "stage-YYYYMMDD-HHMMSS.mmm.kubscene", a real
// date and time.
bool ValidSetName(std::string_view name);

}  // namespace kubra::studio
