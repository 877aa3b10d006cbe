#pragma once
// The records of a publishing submission: the manifest a user approved, the drafts the site
// studio edits, and the service's receipt.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json.h"

namespace kubra::posting {

// The version tag of the publishing terms this build asks the user to accept.
inline constexpr std::string_view kTerms = "publishing-draft-2";

// A page design: the header and footer colour, the body markup with placeholders, its CSS.
struct Site {
    std::string HTML;
    std::string CSS;
    std::string Color;
    static constexpr auto jsonFields() {
        using base::json::field;
        return std::tuple{field("html", &Site::HTML), field("css", &Site::CSS), field("color", &Site::Color)};
    }
    friend bool operator==(const Site&, const Site&) = default;
};

// One medium of a page: a view name ("front", "right", "back", "left", "turn") and its text.
struct Asset {
    std::string View;
    std::string Alt;
    static constexpr auto jsonFields() {
        using base::json::field;
        return std::tuple{field("view", &Asset::View), field("alt", &Asset::Alt)};
    }
    friend bool operator==(const Asset&, const Asset&) = default;
};

struct Submission {
    std::optional<posting::Site> Site;
    std::optional<posting::Site> Profile;  // drafts only
    std::string Bio;              // drafts only
    std::string Store;
    std::vector<Asset> Assets;
    std::string Work;
    std::string Base;
    std::string Title;
    std::string Body;
    std::string Name;
    std::string Network;
    std::string Handle;
    std::string Alt;
    std::string Usage;
    std::string Terms;
    bool Consent = false;
    static constexpr auto jsonFields() {
        using base::json::field;
        using base::json::OmitEmpty;
        return std::tuple{field("site", &Submission::Site, OmitEmpty),
                          field("profile", &Submission::Profile, OmitEmpty),
                          field("bio", &Submission::Bio, OmitEmpty),
                          field("store", &Submission::Store, OmitEmpty),
                          field("assets", &Submission::Assets, OmitEmpty),
                          field("work", &Submission::Work),
                          field("base_revision", &Submission::Base),
                          field("title", &Submission::Title),
                          field("body", &Submission::Body),
                          field("name", &Submission::Name),
                          field("network", &Submission::Network),
                          field("handle", &Submission::Handle),
                          field("alt", &Submission::Alt),
                          field("usage", &Submission::Usage),
                          field("terms", &Submission::Terms, OmitEmpty),
                          field("consent", &Submission::Consent, OmitEmpty)};
    }
    friend bool operator==(const Submission&, const Submission&) = default;
};

// The service's receipt of a submission, and what submit-preview prints.
struct Result {
    std::string Revision;
    std::string Src;
    std::string Status;
    static constexpr auto jsonFields() {
        using base::json::field;
        return std::tuple{field("revision", &Result::Revision), field("src", &Result::Src),
                          field("status", &Result::Status)};
    }
    friend bool operator==(const Result&, const Result&) = default;
};

// Text checks shared by the client and the studio.
bool isLowerHex(std::string_view s, size_t length);
// 1 to 80 letters, digits, "-" and "_".
bool validWork(std::string_view s);
// A bare https origin, or a plain http one on host 127.0.0.1 (any port).
bool validOrigin(std::string_view origin);

}  // namespace kubra::posting
