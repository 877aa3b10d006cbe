#pragma once
// The site studio: a small HTTP server on the loopback interface through which the user,
// in a web browser, composes the page of the current model and of their creator profile,
// keeps drafts, signs in to the publishing service and submits. The browser talks only to
// the studio; the studio relays the account and service calls and keeps the session.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/https.h"
#include "base/json.h"
#include "net/server.h"
#include "posting/media.h"
#include "voxel/document.h"

namespace kubra::posting {

inline constexpr std::chrono::minutes kStudioLifetime{30};
inline constexpr size_t kMaxDraftBytes = 524288;
inline constexpr size_t kMaxActionBytes = 131072;
inline constexpr size_t kMaxCoverBytes = 10000000;
inline constexpr size_t kMaxAccountAnswerBytes = 4096;
inline constexpr std::chrono::seconds kDraftRequestTimeLimit{900};

struct StudioOptions {
    std::chrono::milliseconds Lifetime = kStudioLifetime;
    // Trusted in place of the system's roots for the outside services (tests' own authority).
    std::string CAFile;
};

class Studio {
public:
    Studio(std::optional<voxel::Document> doc, std::string accountOrigin, std::string modelPath,
           const StudioOptions& options, std::string base, std::string prefix);

    net::Response ServeHTTP(const net::Request& req);
    // The refusals a request's header decides alone, before any of its body is read: not for
    // this studio (404), a write that is not the page's own (403), a body announced past its
    // route's cap (400). None for a request the studio takes.
    std::optional<net::Response> Admit(const net::Request& head) const;

    const std::string& base() const { return base_; }
    const std::string& prefix() const { return prefix_; }
    // Ends the outside calls and renderings still running.
    void cancel() { stop_.request_stop(); }

    // One account-service call; result gets the answer when one is wanted.
    base::Result<void> account(std::string_view step, const std::vector<std::pair<std::string, std::string>>& fields,
                               base::json::Value* result);

private:
    net::Response serve(const net::Request& req, std::string_view name, bool profile);
    net::Response get(const net::Request& req, std::string_view name, bool profile);
    net::Response draft(std::string_view name, bool profile);
    net::Response medium(const net::Request& req, std::string_view file);
    net::Response cover(std::string_view name);
    net::Response saveEdits(const net::Request& req, bool profile);
    net::Response action(const net::Request& req, std::string_view step);
    bool configured() const;
    Context context() const;

    std::string inbox_;
    std::optional<voxel::Document> doc_;
    std::string base_;
    std::string accountOrigin_;
    std::string origin_;
    std::string prefix_;
    std::string session_;
    std::string challenge_;
    base::https::Options http_;
    std::mutex mu_;
    std::map<std::string, Media, std::less<>> media_;
    std::map<std::string, std::string, std::less<>> covers_;
    std::stop_source stop_;
};

struct StartedStudio {
    std::string URL;
    std::function<void()> Stop;  // stops the close timer and closes the server
};

// Starts a studio for the document (or for the profile only without one). Drafts are on
// when a document and a model path are given.
base::Result<StartedStudio> StartStudio(const voxel::Document* doc, const std::string& accountOrigin,
                                        const std::string& modelPath, const StudioOptions& options = {});

// The draft file of a model in the drafts inbox under the user's cache folder.
base::Result<std::string> inboxPath(const std::string& modelPath, const std::string& revision);
// Writes a draft through a ".draft-" file and a rename; the folders are made owner-only.
base::Result<void> writeDraft(const std::string& path, std::string_view bytes);

// The files of the studio page built into the program, by name under the prefix.
struct PageFile {
    std::string_view Type;
    std::string_view Data;
};
std::optional<PageFile> pageFile(std::string_view name);

}  // namespace kubra::posting
