/*
 * Turns an approved manifest and a model into a published work page. Loading checks the manifest
 * and the two environment values and yields a Client; submitting then runs a fixed chain of POSTs
 * in which one answer feeds the next. The session step's token is the bearer of the later steps, a
 * permit's token and path cover one upload, and the first permit's revision ties the other media
 * and the post together. Requests pass through postStep, which names the failing step, and
 * exchange, which applies the caller's stop request and deadline. A failure ends the chain at
 * once, with no retry and no undoing of uploads already made.
 */
#include "posting/client.h"

#include <cstdlib>

#include "base/digest.h"
#include "base/files.h"
#include "base/text.h"
#include "voxel/model_file.h"

namespace kubra::posting {

namespace {

using base::Error;
using base::json::field;

// These three texts are returned before the first request is sent, so a submission refused with
// one of them has left nothing on the service.
constexpr std::string_view kNotApproved = "未同意またはモデルの版が異なります";
constexpr std::string_view kMediaChoice = "先頭を静止画にして4点以内で選択してください";
constexpr std::string_view kMediaText = "素材と説明を確認してください";

// The ASCII ranges are spelled out so that the answer does not depend on the locale. Work ids and
// session tokens share this alphabet.
bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool blank(std::string_view s) { return base::TrimSpace(s).empty(); }

struct SessionAsk {
    std::string terms;
    bool accept = false;
    static constexpr auto jsonFields() {
        return std::tuple{field("terms", &SessionAsk::terms), field("accept", &SessionAsk::accept)};
    }
};
struct TokenAnswer {
    std::string token;
    static constexpr auto jsonFields() { return std::tuple{field("token", &TokenAnswer::token)}; }
};
// The revision is empty for the first medium and repeats the first permit's revision for the later
// ones. Size and digest describe the exact bytes that the upload step then sends.
struct PermitAsk {
    std::string work, revision, type;
    int64_t size = 0;
    std::string digest;
    static constexpr auto jsonFields() {
        return std::tuple{field("work", &PermitAsk::work), field("revision", &PermitAsk::revision),
                          field("type", &PermitAsk::type), field("size", &PermitAsk::size),
                          field("digest", &PermitAsk::digest)};
    }
};
struct PermitAnswer {
    std::string token, revision, src;
    static constexpr auto jsonFields() {
        return std::tuple{field("token", &PermitAnswer::token), field("revision", &PermitAnswer::revision),
                          field("src", &PermitAnswer::src)};
    }
};
struct UploadAnswer {
    std::string src;
    static constexpr auto jsonFields() { return std::tuple{field("src", &UploadAnswer::src)}; }
};
struct MediaItem {
    std::string src, alt;
    static constexpr auto jsonFields() { return std::tuple{field("src", &MediaItem::src), field("alt", &MediaItem::alt)}; }
};
// SubmitDocument fills this by position, not by name. Most neighbours are strings, so moving or
// inserting a member here without changing that initializer would compile and send values under
// the wrong keys.
struct PostBody {
    std::string id, title, body, name, network, handle;
    bool consent = false;
    std::vector<MediaItem> media;
    std::optional<Site> site;
    std::string store;
    static constexpr auto jsonFields() {
        return std::tuple{field("id", &PostBody::id),           field("title", &PostBody::title),
                          field("body", &PostBody::body),       field("name", &PostBody::name),
                          field("network", &PostBody::network), field("handle", &PostBody::handle),
                          field("consent", &PostBody::consent), field("media", &PostBody::media),
                          field("site", &PostBody::site),       field("store", &PostBody::store)};
    }
};
struct SubmitAsk {
    std::string revision, usage;
    PostBody post;
    static constexpr auto jsonFields() {
        return std::tuple{field("revision", &SubmitAsk::revision), field("usage", &SubmitAsk::usage),
                          field("post", &SubmitAsk::post)};
    }
};

}  // namespace

// The length must match exactly and upper-case digits fail. Model revisions are checked with 64
// characters and the service's permit revisions with 32.
bool isLowerHex(std::string_view s, size_t length) {
    if (s.size() != length) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool validWork(std::string_view s) {
    if (s.empty() || s.size() > 80) return false;
    for (char c : s)
        if (!isWordChar(c)) return false;
    return true;
}

// Accepts a scheme, a host and an optional port with nothing after them, so callers can append a
// path by plain concatenation. Even a trailing slash fails, because it is neither a host character
// nor a port digit.
bool validOrigin(std::string_view origin) {
    std::string_view rest;
    bool https = false;
    if (origin.starts_with("https://")) https = true, rest = origin.substr(8);
    else if (origin.starts_with("http://")) rest = origin.substr(7);
    else return false;
    // Host, then an optional port; no user information, path, query or fragment.
    std::string_view host = rest, port;
    // A bracketed host holds colons of its own, so it is cut at the closing bracket before a port
    // is looked for. The host keeps its brackets, and an empty pair is refused.
    if (host.starts_with("[")) {
        const size_t close = host.find(']');
        if (close == std::string_view::npos || close == 1) return false;
        for (char c : host.substr(1, close - 1))
            if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
        rest = host.substr(close + 1);
        host = host.substr(0, close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return false;
            port = rest.substr(1);
            if (port.empty()) return false;
        }
    } else {
        if (const size_t colon = host.find(':'); colon != std::string_view::npos) {
            port = host.substr(colon + 1);
            host = host.substr(0, colon);
            if (port.empty()) return false;
        }
        if (host.empty()) return false;
        for (char c : host)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return false;
    }
    // Length and digits are checked before the conversion, so std::stoi sees at most five digits
    // and can neither throw nor overflow: 65535 passes, 65536 and 99999 fail.
    if (port.size() > 5) return false;
    for (char c : port)
        if (c < '0' || c > '9') return false;
    if (!port.empty() && std::stoi(std::string(port)) > 65535) return false;
    // Plain http passes for this one literal host; a name such as localhost is refused unless it
    // comes with https.
    return https || host == "127.0.0.1";
}

// The manifest is judged before the environment, so a bad manifest is reported first even when the
// origin or session is missing too. Both pointers may be null, as std::getenv gives for an unset
// variable.
base::Result<Client> loadManifest(std::string_view bytes, const char* origin, const char* session) {
    if (bytes.size() > kMaxManifestBytes) return Error("invalid posting manifest");
    Submission s;
    const bool decoded = bool(base::json::DecodeOne(bytes, s));
    // The decode result is tested first, so the fields are not judged after a failed decode. Base
    // is checked for its form here; whether it matches the model is decided in SubmitDocument,
    // where the model is known.
    if (!decoded || s.Terms != kTerms || !s.Consent || !isLowerHex(s.Base, 64) || !validWork(s.Work))
        return Error("invalid posting manifest, revision or consent");
    // Text of nothing but white space counts as missing. Assets, Site and Store are not in this
    // list, so a manifest may leave them out.
    for (const std::string* f : {&s.Title, &s.Name, &s.Body, &s.Network, &s.Handle, &s.Alt, &s.Usage})
        if (blank(*f)) return Error("missing posting field");
    if (!origin || !validOrigin(origin)) return Error("invalid KUBRA_POSTING_ORIGIN");
    if (!session || !*session) return Error("missing KUBRA_POSTING_SESSION");
    Client c;
    c.origin = origin;
    c.session = session;
    c.post = std::move(s);
    c.http.timeout = kRequestTimeLimit;
    // The origin rule lets a service on this machine speak plain http at 127.0.0.1.
    c.http.loopbackHttp = true;
    return c;
}

base::Result<Client> Load(const std::string& path) {
    // The limit is one byte above the cap so that the size test in loadManifest can tell a file of
    // exactly 131072 bytes, which passes, from a longer one.
    auto bytes = base::ReadFileLimited(path, kMaxManifestBytes + 1);
    if (!bytes) return Error("invalid posting manifest");
    return loadManifest(*bytes, std::getenv("KUBRA_POSTING_ORIGIN"), std::getenv("KUBRA_POSTING_SESSION"));
}

base::Result<std::string> postStep(const Context& ctx, const base::https::Options& http, std::string_view origin,
                                   std::string_view step, std::string_view bearer, std::string_view permit,
                                   const Body& body) {
    base::https::Request req;
    req.method = "POST";
    req.url = std::string(origin) + "/v1/" + std::string(step);
    std::string type = "application/json";
    // An MP4 file carries the box name "ftyp" at offset 4, and raw bytes without it are labelled
    // PNG, which matches the two types Render produces. The size test comes first because compare
    // throws when the string is shorter than its start offset.
    if (body.raw) type = body.bytes.size() >= 9 && body.bytes.compare(4, 4, "ftyp") == 0 ? "video/mp4" : "image/png";
    req.headers = {{"Content-Type", type}, {"Authorization", "Bearer " + std::string(bearer)}};
    // The upload step is the one that passes a permit; the others pass an empty string and send no
    // such header.
    if (!permit.empty()) req.headers.emplace_back("X-Upload-Permit", std::string(permit));
    req.body = body.bytes;
    auto resp = exchange(ctx, req, http, kMaxAnswerBytes);
    if (!resp) {
        // An answer past the cap cannot be read whole; anything else never arrived.
        if (resp.error().is(base::ErrorKind::TooLarge)) return base::errorf("posting {}: invalid response", step);
        return base::errorf("posting {}: connection failed", step);
    }
    // Both 200 and 202 count as success. For any other status the body is dropped and the error
    // carries just the step and the number.
    if (resp->head.status != 200 && resp->head.status != 202)
        return base::errorf("posting {}: HTTP {}", step, resp->head.status);
    return std::move(resp->body);
}

base::Result<base::https::Response> exchange(const Context& ctx, const base::https::Request& req,
                                             const base::https::Options& http, uint64_t maxBody) {
    // Works on a copy, so the narrowed timeout and body cap of one request do not leak into the
    // options the caller reuses for the next.
    base::https::Options opts = http;
    opts.maxBody = maxBody;
    if (ctx.Deadline != Context::Clock::time_point::max()) {
        // The time left can shorten the request's own limit but not lengthen it: with 5 s left,
        // 110 s becomes 5 s. Rounding up keeps a remainder of 0.4 ms from becoming zero, and a
        // deadline already past gives a negative value that is raised to 1 ms.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(ctx.Deadline - Context::Clock::now());
        opts.timeout = std::max(std::chrono::milliseconds(1), std::min(opts.timeout, left));
    }
    // A stop request ends the transfer at its next piece.
    auto alive = [&ctx]() -> base::Result<void> {
        if (ctx.Stop.stop_requested()) return base::Error("canceled");
        return {};
    };
    // Asked once before connecting, so a context that is already stopped sends nothing.
    if (auto r = alive(); !r) return r.error();
    base::https::Response out;
    auto head = base::https::Stream(
        req, opts, [&](const base::https::Head&) { return alive(); },
        [&](std::string_view piece) -> base::Result<void> {
            out.body.append(piece);
            return alive();
        });
    if (!head) return head.error();
    out.head = std::move(*head);
    return out;
}

base::Result<Result> Client::SubmitDocument(const Context& ctx, const voxel::Document& doc) const {
    // Checked here as well as in loadManifest because a Client can be filled in directly, as the
    // studio does. Comparing Base with the revision ties the consent to this exact model: after an
    // edit that changes the revision, the old approval no longer fits.
    if (!post.Consent || post.Terms != kTerms || post.Base != doc.Revision()) return Error(std::string(kNotApproved));
    std::vector<Asset> assets = post.Assets;
    // A submission that names no media still gets one, the front still with the submission's own
    // alternative text. This also guarantees that assets[0] exists in the next test.
    if (assets.empty()) assets.push_back({"front", post.Alt});
    if (assets.size() > 4 || assets[0].View == "turn") return Error(std::string(kMediaChoice));
    for (size_t i = 0; i < assets.size(); ++i) {
        if (blank(assets[i].Alt)) return Error(std::string(kMediaText));
        // Each asset is compared with those before it, so front, back, front fails at the third
        // entry. With at most four assets a set would gain nothing.
        for (size_t j = 0; j < i; ++j)
            if (assets[j].View == assets[i].View) return Error(std::string(kMediaText));
    }

    auto ask = Body::json(SessionAsk{post.Terms, post.Consent});
    if (!ask) return ask.error();
    TokenAnswer session;
    // The account session is the bearer of this step alone; from here on the token in the answer
    // takes its place. The local variable hides the member, hence this->session.
    if (auto r = send(ctx, http, origin, "session", this->session, "", *ask, session); !r) return r.error();
    // The token goes into the Authorization header of the later requests, so its form is checked
    // first; the alphabet leaves out spaces and line breaks.
    if (session.token.size() != 43 || !std::all_of(session.token.begin(), session.token.end(), isWordChar))
        return Error("invalid posting session");

    std::string revision;
    std::vector<MediaItem> media;
    // A medium is rendered, permitted and uploaded before the next one is rendered, so the bytes
    // of one medium at a time are held.
    for (const auto& a : assets) {
        auto m = Render(ctx, doc, a.View);
        if (!m) return m.error();
        // Size and digest have to be taken before the upload step, which moves the data out of m.
        auto permitAsk = Body::json(PermitAsk{post.Work, revision, m->Type, int64_t(m->Data.size()),
                                              base::Sha256Hex(m->Data)});
        if (!permitAsk) return permitAsk.error();
        PermitAnswer permit;
        if (auto r = send(ctx, http, origin, "permit", session.token, "", *permitAsk, permit); !r) return r.error();
        // The first permit sets the revision and later ones must repeat it. The path must carry it
        // too: for a revision R, src has to begin with /assets/ugc/R- or the permit is refused
        // before its bytes are sent.
        if (permit.token.empty() || !isLowerHex(permit.revision, 32) || (!revision.empty() && permit.revision != revision) ||
            !permit.src.starts_with("/assets/ugc/" + permit.revision + "-"))
            return Error("invalid posting permit");
        revision = permit.revision;
        UploadAnswer upload;
        if (auto r = send(ctx, http, origin, "upload", session.token, permit.token, Body::media(std::move(m->Data)),
                          upload);
            !r)
            return r.error();
        if (upload.src != permit.src) return Error("unexpected upload receipt");
        // Entries keep the order of the assets, so media[0] is the leading still that the receipt
        // is compared with below.
        media.push_back({permit.src, a.Alt});
    }

    SubmitAsk submit{revision, post.Usage,
                     PostBody{post.Work, post.Title, post.Body, post.Name, post.Network, post.Handle, post.Consent,
                              media, post.Site, post.Store}};
    auto submitBody = Body::json(submit);
    if (!submitBody) return submitBody.error();
    Result receipt;
    if (auto r = send(ctx, http, origin, "submit", session.token, "", *submitBody, receipt); !r) return r.error();
    // A receipt counts only when it names this revision and the leading still and reports one of
    // the two waiting states. Any other status is an error, although the service did answer.
    if (receipt.Revision != revision || receipt.Src != media[0].src ||
        (receipt.Status != "hold" && receipt.Status != "pending"))
        return Error("unexpected submission receipt");
    return receipt;
}

// The model is read first, so an unreadable file fails before the service is contacted.
base::Result<Result> Client::Submit(const Context& ctx, const std::string& modelPath) const {
    auto doc = voxel::Load(modelPath);
    if (!doc) return doc.error();
    return SubmitDocument(ctx, *doc);
}

}  // namespace kubra::posting
