/*
 * Serves the studio page on a loopback port and stands between that page and the account and
 * publishing services. StartStudio picks a random path prefix, starts the server and then places
 * the Studio in a slot the handlers share, because the page's address is known only after the port
 * is. A request passes Admit first and is then served under one mutex, which guards the session,
 * the sign-in challenge, the cover table and the rendered media. Sign-in runs from challenge to
 * verify, and the steps that reach the publishing service need the session it yields. Running ends
 * everything once, at the end of the lifetime or when the caller asks.
 */
#include "posting/studio.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "base/digest.h"
#include "base/files.h"
#include "base/json.h"
#include "posting/client.h"

namespace kubra::posting {

namespace {

using base::json::field;
using base::json::Value;

// The page may load and connect to the studio alone, apart from data: images and inline style and
// script. Pictures from the publishing service therefore have to come through cover(), and calls
// to the services through action().
constexpr std::string_view kPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; script-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "media-src 'self'; connect-src 'self'; frame-src 'self' about:; frame-ancestors 'none'; form-action 'none'; "
    "base-uri 'none'";
constexpr std::string_view kNotFound = "404 page not found";
constexpr std::string_view kDraftUnavailable = "draft unavailable";
constexpr std::string_view kNotConfigured = "掲載サービスが設定されていません";
constexpr std::string_view kNeedLogin = "メール認証が必要です";
constexpr std::string_view kBadAccountOrigin = "認証先が不正です";
constexpr std::string_view kAccountUnreachable = "認証サービスに接続できません";
constexpr std::string_view kAccountRefused = "認証できません。入力内容と有効期限をご確認ください";

// The field names the page may report as edited. saveEdits refuses a draft that lists any other
// name, so a new editable field has to be added here as well. The spelling is all lower case and
// compared exactly.
constexpr std::string_view kEditedNames[] = {
    "bio",      "name",     "work",      "body",       "store",       "title",       "usage",
    "assets",   "handle",   "network",   "sitecss",    "sitehtml",    "sitecolor",   "profilecss",
    "creatorname", "profilehtml", "profilecolor", "creatorhandle", "creatornetwork"};

// Put on refusals as well as on pages, so each way out of the studio carries the same headers. The
// random prefix is part of the page's address, and no-referrer keeps it from being passed on by
// links.
void secure(net::Response& r) {
    r.Set("Cache-Control", "no-store");
    r.Set("Referrer-Policy", "no-referrer");
    r.Set("X-Content-Type-Options", "nosniff");
    r.Set("Content-Security-Policy", std::string(kPolicy));
}

net::Response text(int status, std::string_view message) {
    net::Response r;
    r.Status = status;
    r.Set("Content-Type", "text/plain; charset=utf-8");
    r.Body = std::string(message) + "\n";
    return r;
}

net::Response bytes(std::string_view type, std::string body) {
    net::Response r;
    r.Set("Content-Type", std::string(type));
    r.Body = std::move(body);
    return r;
}

net::Response noContent() { return net::Response{204, {}, {}}; }

// A single byte range of a body of total bytes; false when the header asks for none or
// for more than one (the whole body is served then).
struct Range {
    bool wanted = false;
    bool satisfiable = false;
    size_t first = 0, last = 0;
};

// Three outcomes: not wanted, so the whole body is served; wanted but not satisfiable, so 416; or
// a closed range inside the body. Malformed headers fall into the first group. For a body of 1000
// bytes, "bytes=-200" gives 800 to 999 and "bytes=900-5000" gives 900 to 999.
Range parseRange(std::string_view header, size_t total) {
    Range r;
    if (!header.starts_with("bytes=")) return r;
    std::string_view wanted = header.substr(6);
    if (wanted.find(',') != std::string_view::npos) return r;
    const size_t dash = wanted.find('-');
    if (dash == std::string_view::npos) return r;
    auto number = [](std::string_view s, size_t& out) {
        // At most 18 digits, which a 64-bit size_t holds without overflow; a longer number makes
        // the header count as malformed.
        if (s.empty() || s.size() > 18) return false;
        out = 0;
        for (char c : s) {
            if (c < '0' || c > '9') return false;
            out = out * 10 + size_t(c - '0');
        }
        return true;
    };
    const std::string_view a = wanted.substr(0, dash), b = wanted.substr(dash + 1);
    size_t first = 0, last = 0;
    if (a.empty()) {
        size_t suffix = 0;
        if (!number(b, suffix)) return r;
        r.wanted = true;
        // The last zero bytes, or a tail of an empty body, cannot be served as a range, so wanted
        // stays set without satisfiable.
        if (suffix == 0 || total == 0) return r;
        first = suffix >= total ? 0 : total - suffix;
        last = total - 1;
    } else {
        if (!number(a, first)) return r;
        // With an empty body, total - 1 would wrap around, so last is set to 0 here; the test of
        // first against total then reports the range as unsatisfiable.
        if (b.empty()) last = total ? total - 1 : 0;
        else if (!number(b, last) || last < first) return r;
        r.wanted = true;
        if (first >= total) return r;
        last = std::min(last, total - 1);
    }
    r.satisfiable = true;
    r.first = first;
    r.last = last;
    return r;
}

net::Response ranged(const net::Request& req, std::string_view type, std::string_view data) {
    const Range range = parseRange(req.Header("Range"), data.size());
    net::Response r;
    r.Set("Accept-Ranges", "bytes");
    if (!range.wanted) {
        r.Set("Content-Type", std::string(type));
        r.Body = std::string(data);
        return r;
    }
    if (!range.satisfiable) {
        r.Status = 416;
        r.Set("Content-Range", "bytes */" + std::to_string(data.size()));
        return r;
    }
    r.Status = 206;
    r.Set("Content-Type", std::string(type));
    r.Set("Content-Range",
          "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" + std::to_string(data.size()));
    // Both ends are inclusive, hence the added one: 800 to 999 is 200 bytes.
    r.Body = std::string(data.substr(range.first, range.last - range.first + 1));
    return r;
}

// Looks for the key with or without a value, so "?profile" and "?a=1&profile=0" both match, while
// "?profiles" does not. Keys are compared as they stand, without percent decoding.
bool hasQueryKey(std::string_view target, std::string_view key) {
    const size_t q = target.find('?');
    if (q == std::string_view::npos) return false;
    std::string_view query = target.substr(q + 1);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        std::string_view part = query.substr(0, amp);
        if (part.substr(0, part.find('=')) == key) return true;
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return false;
}

// Off unless the variable is exactly "1". It is read at each call, both for the page's model
// information and for the draft step.
bool generationLab() {
    const char* v = std::getenv("KUBRA_SITE_GENERATION_LAB");
    return v && std::string_view(v) == "1";
}

// The page's edits as the studio keeps them.
struct Edits {
    Submission draft;
    std::vector<std::string> edited;
    static constexpr auto jsonFields() {
        return std::tuple{field("draft", &Edits::draft), field("edited", &Edits::edited)};
    }
};

// The body of every other POST; keys match without regard to case.
struct Action {
    std::string email, code, brief, action, base;
    bool consent = false;
    // These are kept as plain JSON values: the studio passes them on to the service without
    // knowing their shape.
    Value data, source;
    int64_t count = 0;
    Submission post;
    static constexpr auto jsonFields() {
        return std::tuple{field("email", &Action::email),   field("code", &Action::code),
                          field("brief", &Action::brief),   field("action", &Action::action),
                          field("base", &Action::base),     field("consent", &Action::consent),
                          field("data", &Action::data),     field("source", &Action::source),
                          field("count", &Action::count),   field("post", &Action::post)};
    }
};

struct ModelInfo {
    std::string base;
    bool configured = false;
    bool generationLab = false;
    std::string prefix;
    std::string terms;
    static constexpr auto jsonFields() {
        return std::tuple{field("base", &ModelInfo::base), field("configured", &ModelInfo::configured),
                          field("generationLab", &ModelInfo::generationLab), field("prefix", &ModelInfo::prefix),
                          field("terms", &ModelInfo::terms)};
    }
};

struct DraftAsk {
    std::string brief;
    int64_t count = 0;
    Value source;
    std::string action;
    static constexpr auto jsonFields() {
        return std::tuple{field("brief", &DraftAsk::brief), field("count", &DraftAsk::count),
                          field("source", &DraftAsk::source), field("action", &DraftAsk::action)};
    }
};

struct ProfileAsk {
    std::string action, base;
    Value data;
    std::string terms;
    bool consent = false;
    static constexpr auto jsonFields() {
        return std::tuple{field("action", &ProfileAsk::action), field("base", &ProfileAsk::base),
                          field("data", &ProfileAsk::data), field("terms", &ProfileAsk::terms),
                          field("consent", &ProfileAsk::consent)};
    }
};

struct ManagedWork {
    std::string id;
    bool updating = false;
    std::string title, state;
    Value post;
    static constexpr auto jsonFields() {
        return std::tuple{field("id", &ManagedWork::id), field("updating", &ManagedWork::updating),
                          field("title", &ManagedWork::title), field("state", &ManagedWork::state),
                          field("post", &ManagedWork::post)};
    }
};

// The service's answer is decoded into this and encoded again for the page, so members not named
// here or in ManagedWork do not reach the page.
struct Managed {
    Value profile;
    std::vector<ManagedWork> works;
    static constexpr auto jsonFields() {
        return std::tuple{field("profile", &Managed::profile), field("works", &Managed::works)};
    }
};

struct Ok {
    bool ok = true;
    static constexpr auto jsonFields() { return std::tuple{field("ok", &Ok::ok)}; }
};

// Accepts one plain file name directly under the folder. Slashes, dots, question marks and percent
// signs in the name are refused, so appending the path to the service's origin cannot lead out of
// that folder. The prefix ends in a slash and the suffix starts with a dot, so the two cannot
// overlap and the length below does not wrap.
bool coverSource(std::string_view src) {
    constexpr std::string_view head = "/assets/ugc/";
    if (!src.starts_with(head) || !src.ends_with(".png")) return false;
    const std::string_view name = src.substr(head.size(), src.size() - head.size() - 4);
    if (name.empty()) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

template <typename T>
net::Response jsonAnswer(const T& v) {
    auto encoded = base::json::Encode(v);
    if (!encoded) return text(500, encoded.error().message());
    return bytes("application/json", std::move(*encoded));
}

// Makes one folder level owner-only when it is new.
base::Result<void> makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return {};
    return base::sysError("mkdir", path, errno);
}

}  // namespace

// The file name is a digest of the real path and the revision, so a relative name or a symbolic
// link leads to the same draft, while a changed model gets a new one. The model file must exist,
// since realpath fails otherwise.
base::Result<std::string> inboxPath(const std::string& modelPath, const std::string& revision) {
    char* resolved = ::realpath(modelPath.c_str(), nullptr);
    if (!resolved) return base::sysError("realpath", modelPath, errno);
    std::string real(resolved);
    // realpath allocated this buffer with malloc, so it is given back with free once it has been
    // copied.
    std::free(resolved);
    std::string cache;
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x) {
        cache = x;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        cache = std::string(home) + "/.cache";
    } else {
        return base::Error("neither $XDG_CACHE_HOME nor $HOME is defined");
    }
    std::string key = real;
    // A path cannot contain a zero byte, so this separator keeps two different pairs of path and
    // revision from joining into the same key.
    key += '\0';
    key += revision;
    return cache + "/KubraEditor/drafts/" + base::Sha256Hex(key) + ".json";
}

base::Result<void> writeDraft(const std::string& path, std::string_view bytes) {
    // The drafts folder and the one above it belong to the user alone.
    const std::string drafts = base::DirOf(path);
    const std::string editor = base::DirOf(drafts);
    const std::string cache = base::DirOf(editor);
    std::error_code ec;
    // The cache folder is shared with other programs and is created with the usual permissions;
    // the two levels below it go through makeFolder.
    std::filesystem::create_directories(cache, ec);
    if (ec) return base::Error("mkdir " + cache + ": " + ec.message());
    if (auto r = makeFolder(editor); !r) return r;
    if (auto r = makeFolder(drafts); !r) return r;
    return base::ReplaceFileVia(path, bytes, ".draft-*");
}

Studio::Studio(std::optional<voxel::Document> doc, std::string accountOrigin, std::string modelPath,
               const StudioOptions& options, std::string base, std::string prefix)
    : doc_(std::move(doc)), base_(std::move(base)), accountOrigin_(std::move(accountOrigin)), prefix_(std::move(prefix)) {
    // When the variable is unset the origin stays empty, configured() is false, and the page can
    // still show and keep drafts while the service steps answer 503.
    if (const char* o = std::getenv("KUBRA_POSTING_ORIGIN")) origin_ = o;
    http_.timeout = kRequestTimeLimit;
    http_.caFile = options.CAFile;
    // Both origins follow the rule that lets a service on this machine use http at 127.0.0.1.
    http_.loopbackHttp = true;
    if (doc_ && !modelPath.empty()) {
        // Without an inbox the studio still works; drafts are off.
        if (auto p = inboxPath(modelPath, doc_->Revision())) inbox_ = *p;
    }
}

bool Studio::configured() const { return validOrigin(accountOrigin_) && validOrigin(origin_); }

// Ties exchanges and renderings to the studio's stop source, so work in progress ends when a stop
// is requested.
Context Studio::context() const {
    Context c;
    c.Stop = stop_.get_token();
    return c;
}

std::optional<net::Response> Studio::Admit(const net::Request& head) const {
    std::optional<net::Response> r;
    const std::string host = "http://" + std::string(head.Header("Host"));
    // The Host header must name the address and port the studio gave out, so a request under any
    // other host name gets the same 404 as an unknown page.
    if (host != base_ || !head.Path.starts_with(prefix_)) {
        r = text(404, kNotFound);
    } else if (head.Method != "GET" && (head.Method != "POST" || head.Header("Origin") != base_ ||
                                        head.Header("Content-Type") != "application/json")) {
        r = net::Response{403, {}, {}};
    } else if (const std::string_view length = head.Header("Content-Length"); !length.empty()) {
        const size_t cap = head.Path == prefix_ + "edits" ? kMaxDraftBytes : kMaxActionBytes;
        size_t n = 0;
        // Once the number passes the cap, or a character is not a digit, n becomes cap + 1 and
        // stays there, so a header of any length cannot overflow it. A request without the header
        // goes on, and its body is measured in saveEdits or action.
        for (char c : length) n = c >= '0' && c <= '9' && n <= cap ? n * 10 + size_t(c - '0') : cap + 1;
        if (n > cap) r = text(400, "request body too large");
    }
    if (r) secure(*r);
    return r;
}

net::Response Studio::ServeHTTP(const net::Request& req) {
    // The server already asks Admit when the header arrives; asking again here means this method
    // does not depend on that hook.
    if (auto refused = Admit(req)) return std::move(*refused);
    net::Response r;
    {
        // Held for the whole request, rendering and calls to the services included. Requests are
        // thus served one at a time, and the methods below use the studio's state without locks of
        // their own.
        std::lock_guard lock(mu_);
        // Admit has checked that the path starts with the prefix, so substr cannot throw.
        const std::string_view name = std::string_view(req.Path).substr(prefix_.size());
        r = serve(req, name, hasQueryKey(req.Target, "profile"));
    }
    secure(r);
    return r;
}

net::Response Studio::serve(const net::Request& req, std::string_view name, bool profile) {
    if (req.Method == "GET") return get(req, name, profile);
    if (name == "edits") return saveEdits(req, profile);
    return action(req, name);
}

// Fixed names are matched before page files, so a page file called "model" or "front.png" would
// not be reached.
net::Response Studio::get(const net::Request& req, std::string_view name, bool profile) {
    if (name == "model") {
        return jsonAnswer(ModelInfo{doc_ ? doc_->Revision() : std::string(), configured(), generationLab(), prefix_,
                                    std::string(kTerms)});
    }
    if (name == "inbox" || name == "edits") return draft(name, profile);
    for (auto view : kViews) {
        const std::string file = std::string(view) + (view == "turn" ? ".mp4" : ".png");
        if (name == file) return medium(req, file);
    }
    if (name.starts_with("cover/")) return cover(name);
    if (auto f = pageFile(name)) {
        // Pictures and videos go through ranged because players ask for parts of a file when
        // seeking; other page files are sent whole.
        if (f->Type == "image/png" || f->Type == "video/mp4") return ranged(req, f->Type, f->Data);
        return bytes(f->Type, std::string(f->Data));
    }
    return text(404, kNotFound);
}

// Four files can belong to one model: the inbox, its ".profile" twin, and the ".edits" of each.
// 204 means there is no draft, while 500 means one exists but is unreadable, too large or not
// JSON, so the page can tell the two apart.
net::Response Studio::draft(std::string_view name, bool profile) {
    if (inbox_.empty()) return noContent();
    std::string path = inbox_ + (profile ? ".profile" : "");
    if (name == "edits") path += ".edits";
    // Outside tools write these files: a pipe or device planted there must not stall the
    // studio, so only a regular file is read, without blocking, through the cap.
    auto content = base::ReadRegularFileLimited(path, kMaxDraftBytes + 1);
    if (!content) {
        if (content.error().is(base::ErrorKind::NotExist)) return noContent();
        return text(500, kDraftUnavailable);
    }
    if (content->size() > kMaxDraftBytes || !base::json::Parse(*content)) return text(500, kDraftUnavailable);
    return bytes("application/json", std::move(*content));
}

net::Response Studio::medium(const net::Request& req, std::string_view file) {
    if (!doc_) return text(404, kNotFound);
    auto cached = media_.find(file);
    // A view is rendered on its first request and then kept, so a player's many range requests
    // cause one encoder run. A failed rendering is not stored and is tried again next time.
    if (cached == media_.end()) {
        auto m = Render(context(), *doc_, file.substr(0, file.find('.')));
        if (!m) return text(500, "render failed");
        cached = media_.emplace(std::string(file), std::move(*m)).first;
    }
    return ranged(req, cached->second.Type, cached->second.Data);
}

net::Response Studio::cover(std::string_view name) {
    // The name must be a key that the last manage answer put in the table, so the page cannot have
    // the studio fetch an address of its own choosing.
    auto it = covers_.find(name);
    if (it == covers_.end() || session_.empty()) return text(404, kNotFound);
    base::https::Request get;
    get.url = origin_ + it->second;
    // A cover past the cap fails here: a picture cut short is no cover at all.
    auto resp = exchange(context(), get, http_, kMaxCoverBytes);
    if (!resp || resp->head.status != 200) return text(404, kNotFound);
    std::string_view type;
    for (auto& [k, v] : resp->head.headers)
        if (k == "content-type") type = v;
    // The type must match exactly; a value with parameters after it is refused too.
    if (type != "image/png") return text(404, kNotFound);
    return bytes("image/png", std::move(resp->body));
}

net::Response Studio::saveEdits(const net::Request& req, bool profile) {
    // The constructor sets inbox_ only when there is a model, so this test also covers the use of
    // doc_ below.
    if (inbox_.empty() || req.Body.size() > kMaxDraftBytes) return text(400, "invalid draft");
    Edits e;
    // A page still open on an older model sends that model's revision and is refused, so its edits
    // do not land in the new model's draft.
    if (!base::json::DecodeOne(req.Body, e) || e.draft.Base != doc_->Revision() || e.edited.size() > 32)
        return text(400, "invalid draft");
    for (const auto& n : e.edited)
        if (std::find(std::begin(kEditedNames), std::end(kEditedNames), n) == std::end(kEditedNames))
            return text(400, "invalid draft");
    // Consent belongs to one submission, so it is not stored: a draft that is loaded again comes
    // back without it.
    e.draft.Terms.clear();
    e.draft.Consent = false;
    auto encoded = base::json::Encode(e);
    // Measured again because the encoded text can be longer than what was received, and draft()
    // would refuse to read back a file above the cap.
    if (!encoded || encoded->size() > kMaxDraftBytes) return text(500, "draft too large");
    if (!writeDraft(inbox_ + (profile ? ".profile" : "") + ".edits", *encoded)) return text(500, kDraftUnavailable);
    return noContent();
}

// One POST to the account service, apart from the publishing steps. result may be null when the
// caller does not need the answer; otherwise it holds a JSON object on success, so callers can
// look up members at once.
base::Result<void> Studio::account(std::string_view step,
                                   const std::vector<std::pair<std::string, std::string>>& fields, Value* result) {
    if (!validOrigin(accountOrigin_)) return base::Error(std::string(kBadAccountOrigin));
    base::json::Writer w;
    w.beginObject();
    for (auto& [k, v] : fields) {
        w.key(k);
        w.string(v);
    }
    w.endObject();
    auto body = w.finish();
    if (!body) return base::Error(std::string(kBadAccountOrigin));
    base::https::Request req;
    req.method = "POST";
    req.url = accountOrigin_ + "/api/" + std::string(step);
    req.headers = {{"Origin", accountOrigin_}, {"Content-Type", "application/json"}};
    // The other account steps run before a session exists, so this is the one that carries it.
    if (step == "logout") req.headers.emplace_back("Authorization", "Bearer " + session_);
    req.body = std::move(*body);
    auto resp = exchange(context(), req, http_, kMaxAccountAnswerBytes);
    if (!resp) {
        // An answer that is too large still means the service was reached, so it is reported as a
        // refusal and not as a lost connection.
        if (resp.error().is(base::ErrorKind::TooLarge)) return base::Error(std::string(kAccountRefused));
        return base::Error(std::string(kAccountUnreachable));
    }
    if (resp->head.status != 200) return base::Error(std::string(kAccountRefused));
    if (result) {
        base::json::Decoder d(resp->body, base::json::DecodeOptions{.allowUnknownMembers = true});
        if (!d.readValue(*result) || result->kind() != Value::Kind::Object)
            return base::Error(std::string(kAccountRefused));
    }
    return {};
}

// Checks run in a fixed order: size and JSON, configuration, the three sign-in steps, then the
// session. An unknown step therefore gets 401 while signed out and 404 once signed in.
net::Response Studio::action(const net::Request& req, std::string_view step) {
    Action a;
    if (req.Body.size() > kMaxActionBytes ||
        !base::json::DecodeOne(req.Body, a, base::json::DecodeOptions{.allowUnknownMembers = true}))
        return text(400, "invalid request");
    if (!configured()) return text(503, kNotConfigured);

    auto failed = [](const base::Error& e) { return text(400, e.message()); };
    if (step == "challenge") {
        // Asking for a new code drops the old session first, so a failed attempt leaves the user
        // signed out and not signed in under the earlier account.
        session_.clear();
        challenge_.clear();
        Value answer;
        if (auto r = account("challenge", {{"email", a.email}}, &answer); !r) return failed(r.error());
        const Value* c = answer.find("challenge");
        if (!c || c->kind() != Value::Kind::String || c->text().empty())
            return failed(base::Error(std::string(kAccountRefused)));
        challenge_ = c->text();
        return jsonAnswer(Ok{});
    }
    if (step == "verify") {
        Value answer;
        // When this fails the challenge is kept, so a mistyped code can be entered again; it is
        // cleared once a session has been received.
        if (auto r = account("verify", {{"challenge", challenge_}, {"code", a.code}}, &answer); !r)
            return failed(r.error());
        const Value* s = answer.find("session");
        if (!s || s->kind() != Value::Kind::String || s->text().empty())
            return failed(base::Error(std::string(kAccountRefused)));
        session_ = s->text();
        challenge_.clear();
        return jsonAnswer(Ok{});
    }
    if (step == "logout") {
        // The call must come before the clearing below, because account() takes the bearer from
        // session_.
        auto r = account("logout", {}, nullptr);
        // Signed out here whatever the service said.
        session_.clear();
        challenge_.clear();
        if (!r) return failed(r.error());
        return jsonAnswer(Ok{});
    }
    if (session_.empty()) return text(401, kNeedLogin);

    const Context ctx = context();
    if (step == "draft") {
        if (!generationLab()) return text(404, kNotFound);
        // A copy, so the longer time limit holds for this step and the other requests keep theirs.
        base::https::Options longer = http_;
        longer.timeout = kDraftRequestTimeLimit;
        auto body = Body::json(DraftAsk{a.brief, a.count, a.source, a.action});
        if (!body) return failed(body.error());
        Value answer;
        if (auto r = send(ctx, longer, origin_, "draft", session_, "", *body, answer); !r) return failed(r.error());
        return jsonAnswer(answer);
    }
    if (step == "manage") {
        Managed answer;
        if (auto r = send(ctx, http_, origin_, "manage", session_, "", Body{false, "{}"}, answer); !r)
            return failed(r.error());
        // The table is rebuilt from this answer, so covers of works that are gone or no longer
        // published stop being served. A failed request returns earlier and leaves the old table
        // in place.
        covers_.clear();
        for (const auto& w : answer.works) {
            if (w.state != "published" || w.post.kind() != Value::Kind::Object) continue;
            const Value* media = w.post.find("media");
            if (!media || media->kind() != Value::Kind::Array) continue;
            for (const auto& m : media->items()) {
                const Value* src = m.find("src");
                if (src && src->kind() == Value::Kind::String && coverSource(src->text())) {
                    // The first acceptable PNG of a work wins. A work with the id "a1" is stored
                    // under "cover/a1.png", the same text that get() hands to cover(), with the
                    // folder part kept.
                    covers_["cover/" + w.id + ".png"] = src->text();
                    break;
                }
            }
        }
        return jsonAnswer(answer);
    }
    if (step == "submit") {
        if (!doc_) return text(400, "no model");
        Client c;
        c.origin = origin_;
        c.session = session_;
        c.post = a.post;
        c.http = http_;
        auto receipt = c.SubmitDocument(ctx, *doc_);
        if (!receipt) return failed(receipt.error());
        return jsonAnswer(*receipt);
    }
    if (step == "profile") {
        // The terms come from this program and not from the page, so consent is sent with the
        // version the program knows.
        auto body = Body::json(ProfileAsk{a.action, a.base, a.data, std::string(kTerms), a.consent});
        if (!body) return failed(body.error());
        Value answer;
        if (auto r = send(ctx, http_, origin_, "profile", session_, "", *body, answer); !r) return failed(r.error());
        return jsonAnswer(answer);
    }
    return text(404, kNotFound);
}

namespace {

// What the server's handler reaches: the studio once it exists. Handlers hold only this,
// so the server is never destroyed from inside one of its own handlers.
struct Slot {
    std::mutex mu;
    std::shared_ptr<Studio> studio;

    // Hands out a shared copy, so the lock is held for a moment and not for the length of a
    // request, and the studio stays alive while a handler uses it.
    std::shared_ptr<Studio> current() {
        std::lock_guard l(mu);
        return studio;
    }
};

// The answer to a request that comes in before the studio behind the listener exists.
net::Response starting() {
    net::Response r = text(503, "starting");
    secure(r);
    return r;
}

// The studio's server and the timer that closes it.
struct Running {
    std::shared_ptr<Slot> slot = std::make_shared<Slot>();
    std::unique_ptr<net::Server> server;
    std::mutex mu;
    std::condition_variable cv;
    bool stopped = false;

    // May be called by both the timer and the caller: the first call does the work, later ones
    // return at once. The lock is released before the long part so that the timer can wake and see
    // the flag.
    void stop() {
        {
            std::lock_guard l(mu);
            if (stopped) return;
            stopped = true;
        }
        cv.notify_all();
        // Cancelling comes before the server's stop because that waits for its workers, and one of
        // them may be in the middle of a rendering or a request to a service.
        if (const auto studio = slot->current()) studio->cancel();
        // Ending the server here, rather than whenever the last holder lets go, joins its
        // workers now: nothing of the studio keeps running after its stop.
        server->Stop();
        server.reset();
    }
};

}  // namespace

base::Result<StartedStudio> StartStudio(const voxel::Document* doc, const std::string& accountOrigin,
                                        const std::string& modelPath, const StudioOptions& options) {
    // 24 random bytes give 48 hex digits. Admit demands this prefix on each request, so the
    // printed address works as the key to the studio.
    auto random = base::RandomBytes(24);
    if (!random) return random.error();
    const std::string prefix = "/local/" + base::HexLower(*random) + "/";

    auto run = std::make_shared<Running>();
    std::optional<voxel::Document> copy;
    // The studio works on its own copy, so the caller may change or drop its model as soon as this
    // returns.
    if (doc) copy = doc->Clone();

    net::Options o;
    o.Address = "127.0.0.1";
    // Port 0 lets the system choose a free port, so the base address can be built only after Start
    // has returned it.
    o.Port = 0;
    o.HeaderDeadline = std::chrono::seconds(5);
    o.RequestDeadline = std::chrono::seconds(15);
    o.IdleTimeout = std::chrono::seconds(60);
    // The server has one cap for all bodies, that of the drafts; actions are held to their own cap
    // in Admit and again in action().
    o.MaxBodyBytes = kMaxDraftBytes;
    // A request the studio refuses is refused from its header, so a client that announces a
    // body and never sends it is not waited for.
    o.Admit = [slot = run->slot](const net::Request& head) -> std::optional<net::Response> {
        const auto studio = slot->current();
        if (!studio) return starting();
        return studio->Admit(head);
    };
    o.Refuse = [](int status, const net::Request&) {
        // A body the server itself finds too large gets the same status and text as one Admit
        // refuses from its header.
        net::Response r = status == 413 ? text(400, "request body too large") : text(status, "bad request");
        secure(r);
        return r;
    };
    run->server = std::make_unique<net::Server>(o, [slot = run->slot](const net::Request& req) {
        const auto studio = slot->current();
        if (!studio) return starting();
        return studio->ServeHTTP(req);
    });
    auto port = run->server->Start();
    if (!port) return port.error();
    const std::string base = "http://127.0.0.1:" + std::to_string(*port);
    {
        // Requests that arrived since Start were answered with 503 by starting(); once this is set
        // they reach the studio.
        std::lock_guard l(run->slot->mu);
        run->slot->studio = std::make_shared<Studio>(std::move(copy), accountOrigin, modelPath, options, base, prefix);
    }

    // The timer owns the studio until it fires or the stop function ends it early, so a
    // caller that keeps no handle (the window) leaves it running for its whole life.
    std::thread([run, lifetime = options.Lifetime] {
        std::unique_lock l(run->mu);
        // True means stop() has already been called, and the thread just lets go of its share.
        // False means the lifetime has passed.
        if (run->cv.wait_for(l, lifetime, [&] { return run->stopped; })) return;
        // stop() locks the same mutex, which is not recursive, so calling it with the lock held
        // would block for ever.
        l.unlock();
        run->stop();
    }).detach();
    return StartedStudio{base + prefix, [run] { run->stop(); }};
}

}  // namespace kubra::posting
