/*
 * Drives a running studio over HTTP on the local machine and compares statuses, header fields and
 * bodies, while FakeService plays the account and publishing services. The fixture saves a sample
 * model, start() launches the studio and splits its URL into base and prefix, and call() builds
 * requests from these two. Tests of signed-in actions run configure(), start() and signIn() in
 * that order before they post. The fake records what reaches it, so the tests can also check the
 * order of calls, the credentials sent and that a refused request went no further.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "base/digest.h"
#include "base/png.h"
#include "fake_service.h"
#include "support/http_client.h"
#include "support/raw_http.h"
#include "posting/studio.h"
#include "posting/submission.h"
#include "voxel/document.h"

namespace kubra::posting {
namespace {

namespace fs = std::filesystem;
using testing::FakeService;

// Compared as one string, so a change in the order or spacing of the directives fails the tests
// just as a changed source does.
constexpr std::string_view kPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; script-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "media-src 'self'; connect-src 'self'; frame-src 'self' about:; frame-ancestors 'none'; form-action 'none'; "
    "base-uri 'none'";

// Common form for replies from the test client and from a raw connection. Both routes store field
// names in lower case, so lookups must use lower case too.
struct Answer {
    int status = -1;  // -1: no answer
    std::string type, body;
    std::map<std::string, std::string> headers;
};

// The lambda takes unsigned char because std::tolower is undefined for negative values other than
// EOF, and a plain char may be negative for bytes above 127.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// An answer read by hand from a raw connection, for the methods the test client lacks.
Answer parseRaw(const std::string& text) {
    Answer a;
    // Nothing received leaves status at -1, the value call() also returns when the client gets no
    // reply.
    if (text.empty()) return a;
    // In "HTTP/1.1 404 Not Found" the first space is at index 8, so the three characters from
    // index 9 give 404.
    a.status = std::stoi(text.substr(text.find(' ') + 1, 3));
    const size_t end = text.find("\r\n\r\n");
    size_t at = text.find("\r\n") + 2;
    // end points at the line break that closes the last field, so that field still starts before
    // end and is read. After it, at becomes end + 2 and the loop stops.
    while (at < end) {
        const size_t eol = text.find("\r\n", at);
        const std::string line = text.substr(at, eol - at);
        // Splits at the first colon, so a value with colons of its own, such as a host with a
        // port, stays whole.
        if (const size_t colon = line.find(':'); colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            a.headers[lower(line.substr(0, colon))] = value;
        }
        at = eol + 2;
    }
    // Skips the four bytes of the two line breaks and takes the rest as it stands, without undoing
    // any transfer encoding.
    a.body = text.substr(end + 4);
    a.type = a.headers["content-type"];
    return a;
}

// Holds one studio at a time: start() overwrites started, base and prefix, so a test that needs a
// second studio calls started.Stop() first, and TearDown stops the last one.
class SiteStudio : public ::testing::Test {
protected:
    // Against services on https, or on plain http at 127.0.0.1 (`plain`).
    explicit SiteStudio(bool plain = false) : fake(plain) {}
    // Environment variables outlive a test within the same process, so the cache folder is set
    // anew and the two studio variables are cleared. Otherwise a value from the shell or from an
    // earlier test could configure a studio that is meant to be unconfigured.
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) /
              ("site-studio-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir / "cache");
        ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
        ::unsetenv("KUBRA_SITE_GENERATION_LAB");
        ::unsetenv("KUBRA_POSTING_ORIGIN");
        // The model has to be on disk, not just in memory, because inboxPath gives no path for a
        // file that does not exist.
        model = (dir / "model.kubra").string();
        ASSERT_TRUE(doc.Save(model));
    }
    void TearDown() override {
        // Stop is unset in tests that never start a studio. In ClosesWhenItsTimeIsUp it is called
        // on a studio that has already closed by itself.
        if (started.Stop) started.Stop();
    }
    void start(bool withModel = true, std::chrono::milliseconds lifetime = kStudioLifetime) {
        StudioOptions o;
        o.Lifetime = lifetime;
        o.CAFile = fake.CAFile;
        // The studio starts with or without configure(); lacking it, actions are answered with
        // 503. Without a model both the document pointer and the path are left empty.
        auto s = StartStudio(withModel ? &doc : nullptr, fake.Origin, withModel ? model : "", o);
        ASSERT_TRUE(s) << s.error().message();
        started = *s;
        // Cuts the URL before "/local/": base ends with the port and has no slash, while prefix
        // ends with one, so a name such as "model" can be appended directly.
        const size_t p = started.URL.find("/local/");
        base = started.URL.substr(0, p);
        prefix = started.URL.substr(p);
    }
    // Call this before start(); tests that change the variable stop the studio and start a new one
    // to see the effect.
    void configure() { ::setenv("KUBRA_POSTING_ORIGIN", fake.Origin.c_str(), 1); }

    // Sends one request to prefix + name, through the client for GET and POST and by hand for
    // other methods. With defaults on, a POST gets the Origin and Content-Type fields the studio
    // demands. Tests of refusals turn defaults off and pass fields of their own.
    Answer call(const std::string& method, const std::string& name, const std::string& body = "",
                std::vector<std::string> headers = {}, bool defaults = true) {
        if (defaults && method == "POST") {
            headers.push_back("Origin: " + base);
            headers.push_back("Content-Type: application/json");
        }
        // Looks for the last colon, since the first one belongs to the scheme.
        const int port = std::stoi(base.substr(base.rfind(':') + 1));
        const std::string path = prefix + name;
        if (method != "GET" && method != "POST") {
            kubra::testing::RawClient raw(port);
            std::string req = method + " " + path + " HTTP/1.1\r\nHost: " + base.substr(7) + "\r\n";
            for (auto& h : headers) req += h + "\r\n";
            // parseRaw takes everything after the header as the body, so the connection is asked
            // to close after this one answer.
            req += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            raw.send(req);
            return parseRaw(raw.response());
        }
        kubra::testing::http::Headers fields;
        for (auto& h : headers) {
            const size_t colon = h.find(':');
            // Skips the colon and one space, so strings passed in must have the form "Name:
            // value": "Range: bytes=-5" yields the value "bytes=-5".
            fields.emplace(h.substr(0, colon), h.substr(colon + 2));
        }
        kubra::testing::http::Client client("127.0.0.1", port);
        auto reply = method == "GET" ? client.Get(path, fields) : client.Post(path, fields, body, "");
        Answer a;
        if (!reply) return a;
        a.status = int(reply->status);
        for (auto& [k, v] : reply->headers) a.headers[lower(k)] = v;
        a.body = reply->body;
        a.type = a.headers["content-type"];
        return a;
    }
    Answer get(const std::string& name, std::vector<std::string> headers = {}) { return call("GET", name, "", headers); }
    Answer post(const std::string& name, const std::string& body) { return call("POST", name, body); }

    // Path of the draft for this model file at this revision. Related files add a suffix to it,
    // such as .profile for the profile draft and .profile.edits for its saved edits.
    std::string inbox() { return *inboxPath(model, doc.Revision()); }
    // The order matters: the page sends only the code to verify, and the studio adds the challenge
    // it kept from the first answer. A sign-in puts exactly two requests in the fake's record, so
    // later requests start at index 2.
    void signIn() {
        ASSERT_EQ(post("challenge", R"({"email":"mika@example.com"})").status, 200);
        ASSERT_EQ(post("verify", R"({"code":"ABCD1234"})").status, 200);
    }
    // Creates the parent folders first, because a test may write a draft before anything else has
    // made the drafts folder.
    static void writeFile(const std::string& path, const std::string& bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    fs::path dir;
    std::string model;
    voxel::Document doc = voxel::Sample();
    FakeService fake;
    StartedStudio started;
    std::string base, prefix;
};

TEST_F(SiteStudio, AddressAndPrefix) {
    start();
    EXPECT_TRUE(base.starts_with("http://127.0.0.1:"));
    // "/local/" has 7 characters, so with 48 hex digits and the closing slash the prefix is 56
    // long and the digits start at index 7.
    ASSERT_EQ(prefix.size(), std::string("/local/").size() + 48 + 1);
    EXPECT_TRUE(isLowerHex(prefix.substr(7, 48), 48));
    EXPECT_TRUE(prefix.ends_with("/"));
}

TEST_F(SiteStudio, EveryAnswerCarriesThePolicyHeaders) {
    start();
    // Mixes a page, a JSON answer, an answer without a body, an unknown name, a refused method and
    // a wrong host, because the headers must be present on refusals as well as on successes.
    const Answer answers[] = {
        get(""), get("model"), get("inbox"), get("nothing-here"), call("PUT", "model", "{}"),
        call("GET", "model", "", {"Host: localhost:" + base.substr(base.rfind(':') + 1)}),
    };
    for (const auto& a : answers) {
        // at() throws when a field is missing, so an absent header fails the test instead of being
        // compared as an empty string.
        EXPECT_EQ(a.headers.at("cache-control"), "no-store") << a.status;
        EXPECT_EQ(a.headers.at("referrer-policy"), "no-referrer") << a.status;
        EXPECT_EQ(a.headers.at("x-content-type-options"), "nosniff") << a.status;
        EXPECT_EQ(a.headers.at("content-security-policy"), kPolicy) << a.status;
    }
    EXPECT_EQ(answers[0].status, 200);
    EXPECT_EQ(answers[0].type, "text/html; charset=utf-8");
    EXPECT_EQ(answers[3].status, 404);
    EXPECT_EQ(answers[3].body, "404 page not found\n");
    EXPECT_EQ(answers[3].type, "text/plain; charset=utf-8");
}

TEST_F(SiteStudio, HostAndPrefixMustMatchExactly) {
    start();
    const std::string port = base.substr(base.rfind(':') + 1);
    EXPECT_EQ(call("GET", "model", "", {"Host: localhost:" + port}).status, 404);
    // The right address without its port is refused too: the whole Host value has to match.
    EXPECT_EQ(call("GET", "model", "", {"Host: 127.0.0.1"}).status, 404);
    // The prefix is swapped only to steer call() and then put back. The closing 200 shows that the
    // 404s came from the path and not from a studio that had stopped.
    const std::string keep = prefix;
    prefix = "/local/" + std::string(48, '0') + "/";
    EXPECT_EQ(get("model").status, 404);
    prefix = "/";
    EXPECT_EQ(get("model").status, 404);
    prefix = keep;
    EXPECT_EQ(get("model").status, 200);
}

TEST_F(SiteStudio, OnlySameOriginJsonPostsAreTaken) {
    start();
    struct Case {
        const char* name;
        std::string method;
        std::vector<std::string> headers;
    };
    const Case cases[] = {
        {"no origin", "POST", {"Content-Type: application/json"}},
        {"another origin", "POST", {"Origin: http://evil.example", "Content-Type: application/json"}},
        {"charset parameter", "POST", {"Origin: " + base, "Content-Type: application/json; charset=utf-8"}},
        {"form post", "POST", {"Origin: " + base, "Content-Type: text/plain"}},
        {"PUT", "PUT", {"Origin: " + base, "Content-Type: application/json"}},
        {"DELETE", "DELETE", {"Origin: " + base, "Content-Type: application/json"}},
    };
    for (const auto& c : cases) {
        // Defaults are off, or call() would add the very fields a case leaves out. The studio is
        // not configured here, so a post that got through would be answered 503; the 403 shows
        // that these checks come earlier.
        auto a = call(c.method, "manage", "{}", c.headers, false);
        EXPECT_EQ(a.status, 403) << c.name;
        EXPECT_EQ(a.body, "") << c.name;
    }
}

TEST_F(SiteStudio, RefusesFromTheHeaderWithoutWaitingForTheBody) {
    start();
    const std::string host = base.substr(7);
    const std::string port = base.substr(base.rfind(':') + 1);
    const std::string json = "Origin: " + base + "\r\nContent-Type: application/json\r\n";
    // announced is the Content-Length sent with no body after it. Only the case about the action
    // cap depends on that number; the others send 1000 and are refused for their path, fields or
    // method.
    struct Case {
        const char* name;
        std::string method, path, fields;
        size_t announced;
        int status;
        std::string body;
    };
    // A wrong host or prefix gives 404, as if nothing were there. A wrong origin, content type or
    // method gives 403 with an empty body, and an oversized or ambiguous request gives 400 with a
    // short text.
    const Case cases[] = {
        {"host name instead of the address", "POST", prefix + "edits", "Host: localhost:" + port + "\r\n" + json,
         1000, 404, "404 page not found\n"},
        {"outside the prefix", "POST", "/local/" + std::string(48, '0') + "/edits", "Host: " + host + "\r\n" + json,
         1000, 404, "404 page not found\n"},
        {"no origin", "POST", prefix + "edits", "Host: " + host + "\r\nContent-Type: application/json\r\n", 1000,
         403, ""},
        {"another origin", "POST", prefix + "manage",
         "Host: " + host + "\r\nOrigin: http://evil.example\r\nContent-Type: application/json\r\n", 1000, 403, ""},
        {"charset parameter", "POST", prefix + "edits",
         "Host: " + host + "\r\nOrigin: " + base + "\r\nContent-Type: application/json; charset=utf-8\r\n", 1000,
         403, ""},
        {"method other than POST", "PUT", prefix + "edits", "Host: " + host + "\r\n" + json, 1000, 403, ""},
        {"action body past its cap", "POST", prefix + "manage", "Host: " + host + "\r\n" + json, kMaxActionBytes + 1,
         400, "request body too large\n"},
        {"two Host fields, the first one right", "POST", prefix + "edits",
         "Host: " + host + "\r\nHost: localhost:" + port + "\r\n" + json, 1000, 400, "bad request\n"},
    };
    for (const auto& c : cases) {
        kubra::testing::RawClient raw(std::stoi(port));
        ASSERT_TRUE(raw.send(c.method + " " + c.path + " HTTP/1.1\r\n" + c.fields +
                             "Content-Length: " + std::to_string(c.announced) + "\r\n\r\n"))
            << c.name;
        // The body never comes; the front would wait 15 seconds for it.
        Answer a = parseRaw(raw.response(std::chrono::seconds(3)));
        EXPECT_EQ(a.status, c.status) << c.name;
        EXPECT_EQ(a.body, c.body) << c.name;
        EXPECT_EQ(a.headers["content-security-policy"], kPolicy) << c.name;
        // The announced body was never read, so the connection cannot carry another request and
        // has to end after the refusal.
        EXPECT_TRUE(raw.closedQuietly(std::chrono::seconds(3))) << c.name;
    }
    EXPECT_EQ(get("edits").status, 204) << "a refused request wrote edits";
}

TEST_F(SiteStudio, ModelDescribesTheStudio) {
    start();
    auto a = get("model");
    EXPECT_EQ(a.type, "application/json");
    // Compared as text, so the order of the members counts as well. base holds the document's
    // revision, and is empty in a studio started without a model.
    EXPECT_EQ(a.body, R"({"base":")" + doc.Revision() + R"(","configured":false,"generationLab":false,"prefix":")" +
                          prefix + R"(","terms":"publishing-draft-2"})");
}

TEST_F(SiteStudio, ConfiguredOnlyWithBothOriginsAndLabOnlyOnExactlyOne) {
    configure();
    ::setenv("KUBRA_SITE_GENERATION_LAB", "true", 1);
    start(false);
    EXPECT_EQ(get("model").body, R"({"base":"","configured":true,"generationLab":false,"prefix":")" + prefix +
                                     R"(","terms":"publishing-draft-2"})");
    // A fresh studio is started for the second set of values. Now the lab is on while a plain http
    // origin at a host name leaves configured false, which shows that the two flags do not depend
    // on each other.
    started.Stop();
    ::setenv("KUBRA_SITE_GENERATION_LAB", "1", 1);
    ::setenv("KUBRA_POSTING_ORIGIN", "http://posting.example", 1);
    start(false);
    EXPECT_EQ(get("model").body, R"({"base":"","configured":false,"generationLab":true,"prefix":")" + prefix +
                                     R"(","terms":"publishing-draft-2"})");
}

TEST_F(SiteStudio, InboxDrafts) {
    start();
    // Having no draft yet is a normal state, answered with 204 and not with an error.
    EXPECT_EQ(get("inbox").status, 204);
    EXPECT_EQ(get("inbox?profile").status, 204);
    const std::string draft = R"({"work":"dragon","title":"竜"})";
    writeFile(inbox(), draft);
    writeFile(inbox() + ".profile", R"({"creator":{"name":"Mika"}})");
    auto a = get("inbox");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.type, "application/json");
    EXPECT_EQ(a.body, draft);
    EXPECT_EQ(get("inbox?profile").body, R"({"creator":{"name":"Mika"}})");

    // The first text is valid JSON of 600002 bytes, 600000 spaces and then {}, so only its size
    // can get it refused. The second is short but not JSON. Both get the same answer, which does
    // not tell the page the cause.
    for (const std::string& bad : {std::string(600000, ' ') + "{}", std::string("{not json")}) {
        writeFile(inbox(), bad);
        auto b = get("inbox");
        EXPECT_EQ(b.status, 500);
        EXPECT_EQ(b.body, "draft unavailable\n");
        EXPECT_TRUE(fs::exists(inbox())) << "a refused draft must stay on disk";
    }
}

TEST_F(SiteStudio, APipeInPlaceOfADraftDoesNotStallTheStudio) {
    start();
    fs::create_directories(fs::path(inbox()).parent_path());
    // Opening a pipe for reading normally blocks until a writer opens it, and no writer ever comes
    // here. The request for the model afterwards checks that the studio is still able to answer.
    ASSERT_EQ(::mkfifo(inbox().c_str(), 0600), 0);
    auto a = get("inbox");
    EXPECT_EQ(a.status, 500);
    EXPECT_EQ(a.body, "draft unavailable\n");
    EXPECT_EQ(get("model").status, 200) << "the studio stopped answering";
}

TEST_F(SiteStudio, WithoutAModelThereAreNoMediaAndNoDrafts) {
    start(false);
    for (const char* m : {"front.png", "right.png", "back.png", "left.png", "turn.mp4"}) EXPECT_EQ(get(m).status, 404) << m;
    // Reading gives the same 204 as a model that has no draft, while an attempt to save edits is
    // refused.
    EXPECT_EQ(get("inbox").status, 204);
    EXPECT_EQ(post("edits", R"({"draft":{},"edited":[]})").status, 400);
}

TEST_F(SiteStudio, MediaAreRenderedOnceAndServedInRanges) {
    start();
    auto front = get("front.png");
    ASSERT_EQ(front.status, 200);
    EXPECT_EQ(front.type, "image/png");
    EXPECT_EQ(front.body, Render({}, doc, "front")->Data);
    EXPECT_EQ(get("front.png").body, front.body);
    EXPECT_EQ(get("top.png").status, 404);
    EXPECT_EQ(get("front.jpg").status, 404);

    // Both ends of a byte range are included, so 10-19 is ten bytes and equals substr(10, 10).
    auto part = get("front.png", {"Range: bytes=10-19"});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.headers["content-range"], "bytes 10-19/" + std::to_string(front.body.size()));
    EXPECT_EQ(part.body, front.body.substr(10, 10));
    // A range without a start counts from the end, so this asks for the last five bytes.
    auto tail = get("front.png", {"Range: bytes=-5"});
    EXPECT_EQ(tail.status, 206);
    EXPECT_EQ(tail.body, front.body.substr(front.body.size() - 5));
    auto beyond = get("front.png", {"Range: bytes=" + std::to_string(front.body.size()) + "-"});
    EXPECT_EQ(beyond.status, 416);
    EXPECT_EQ(beyond.headers["content-range"], "bytes */" + std::to_string(front.body.size()));
    // Showcase videos take ranges too.
    auto video = get("dragon-4.mp4", {"Range: bytes=0-3"});
    EXPECT_EQ(video.status, 206);
    EXPECT_EQ(video.type, "video/mp4");
}

TEST_F(SiteStudio, ShowcaseFiles) {
    // Started without a model, so these files have to be available independently of any document.
    start(false);
    const std::pair<const char*, const char*> files[] = {
        {"site.mjs", "text/javascript"},   {"showcase.mjs", "text/javascript"}, {"ai.json", "application/json"},
        {"agents.json", "application/json"}, {"media-agents.json", "application/json"},
        {"glm54.json", "application/json"}, {"dragon.json", "application/json"}, {"ember.json", "application/json"},
        {"tidal.json", "application/json"}, {"cover.webp", "image/webp"},     {"embercross.webp", "image/webp"},
        {"tidal-post.png", "image/png"},    {"dragon-2.png", "image/png"},    {"tidal-3.png", "image/png"},
        {"ember-4.mp4", "video/mp4"},
    };
    for (auto [name, type] : files) {
        auto a = get(name);
        EXPECT_EQ(a.status, 200) << name;
        EXPECT_EQ(a.type, type) << name;
        EXPECT_FALSE(a.body.empty()) << name;
    }
}

TEST_F(SiteStudio, EditsAreCheckedAndKeptOwnerOnly) {
    start();
    const std::string rev = doc.Revision();
    // Both arguments are pasted in as raw JSON, so a case can vary the draft and the list of names
    // separately.
    auto edits = [&](const std::string& draft, const std::string& edited) {
        return R"({"draft":)" + draft + R"(,"edited":)" + edited + "}";
    };
    const std::string good = R"({"work":"dragon","base_revision":")" + rev +
                             R"(","title":"竜","terms":"publishing-draft-2","consent":true})";
    std::string many = "[";
    // Makes 33 entries, with no comma before the first. All are "title", a name accepted further
    // down, so no entry here is outside the list.
    for (int i = 0; i < 33; ++i) many += std::string(i ? "," : "") + "\"title\"";
    many += "]";
    struct Case {
        const char* name;
        std::string body;
    };
    // In the case of the older revision, 64 letters "a" have the shape of a digest but do not
    // match the open document.
    const Case refused[] = {
        {"33 names", edits(good, many)},
        {"a name outside the list", edits(good, R"(["title","password"])")},
        {"an older revision", edits(R"({"base_revision":")" + std::string(64, 'a') + R"("})", R"(["title"])")},
        {"unknown member", R"({"draft":{},"edited":[],"more":1})"},
        {"not JSON", "{"},
    };
    for (const auto& c : refused) EXPECT_EQ(post("edits", c.body).status, 400) << c.name;
    // Asked after all the refusals, so 204 shows that none of them left edits on disk.
    EXPECT_EQ(get("edits").status, 204);

    ASSERT_EQ(post("edits", edits(good, R"(["title","sitehtml"])")).status, 204);
    auto back = get("edits");
    EXPECT_EQ(back.status, 200);
    // terms and consent were sent but do not come back, so consent has to be given anew and is not
    // restored from saved edits. Text fields missing from the draft return as empty strings.
    EXPECT_EQ(back.body, R"({"draft":{"work":"dragon","base_revision":")" + rev +
                             R"(","title":"竜","body":"","name":"","network":"","handle":"","alt":"","usage":""},)"
                             R"("edited":["title","sitehtml"]})");
    ASSERT_EQ(post("edits?profile", edits(R"({"base_revision":")" + rev + R"(","name":"Mika","bio":"hi"})",
                                          R"(["creatorname","bio"])")).status, 204);
    // Profile edits get a file of their own beside the post's edits, so the two can be saved
    // independently.
    EXPECT_TRUE(fs::exists(inbox() + ".profile.edits"));
    EXPECT_NE(get("edits?profile").body, back.body);

    struct stat st {};
    ASSERT_EQ(::stat(fs::path(inbox()).parent_path().c_str(), &st), 0);
    // The mask removes the file type bits from st_mode. What remains must be exactly 0700, which
    // gives group and others no access to the drafts.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A finished save must leave no file whose name starts with ".draft-" in the folder.
    for (auto& e : fs::directory_iterator(fs::path(inbox()).parent_path()))
        EXPECT_FALSE(e.path().filename().string().starts_with(".draft-")) << e.path();
}

// Pins the order of the checks: malformed JSON gives 400 even when unconfigured, missing
// configuration gives 503 before any sign-in is asked for, and a missing sign-in gives 401 before
// the action's name is looked at. That is why "nothing" is answered 401 at first and 404 after
// signIn().
TEST_F(SiteStudio, ActionsInOrder) {
    start();
    EXPECT_EQ(post("manage", "{").status, 400);
    auto unconfigured = post("manage", "{}");
    EXPECT_EQ(unconfigured.status, 503);
    EXPECT_EQ(unconfigured.body, "掲載サービスが設定されていません\n");
    started.Stop();

    configure();
    start();
    auto a = post("manage", "{}");
    EXPECT_EQ(a.status, 401);
    EXPECT_EQ(a.body, "メール認証が必要です\n");
    EXPECT_EQ(post("nothing", "{}").status, 401);
    // Refusals are decided inside the studio, so the service must not have seen any request yet.
    EXPECT_TRUE(fake.requests().empty());

    signIn();
    auto paths = fake.paths();
    EXPECT_EQ(paths, (std::vector<std::string>{"/api/challenge", "/api/verify"}));
    auto reqs = fake.requests();
    EXPECT_EQ(reqs[0].Header("Origin"), fake.Origin);
    EXPECT_EQ(reqs[0].Body, R"({"email":"mika@example.com"})");
    EXPECT_EQ(reqs[1].Body, R"({"challenge":"ch-1","code":"ABCD1234"})");

    EXPECT_EQ(post("draft", "{}").status, 404) << "the generation lab is off";
    EXPECT_EQ(post("nothing", "{}").status, 404);
    auto managed = post("manage", "{}");
    EXPECT_EQ(managed.status, 200);
    EXPECT_EQ(managed.body, R"({"profile":null,"works":[]})");
    // The test sends no credential of its own; the studio adds the session it received from
    // verify.
    EXPECT_EQ(fake.requests().back().Header("Authorization"), "Bearer sess-1");
}

TEST_F(SiteStudio, LogoutSignsOutWhateverTheServiceSays) {
    configure();
    start();
    signIn();
    // With the service failing, the logout request still carries the session, but the studio has
    // to forget it all the same. The manage call at the end therefore gets 401 although logout
    // itself reported an error.
    fake.fail("/api/logout", {500, "down"});
    auto out = post("logout", "{}");
    // The service's status 500 and its text "down" are not passed on; the page gets the studio's
    // own status and message.
    EXPECT_EQ(out.status, 400);
    EXPECT_EQ(out.body, "認証できません。入力内容と有効期限をご確認ください\n");
    EXPECT_EQ(fake.requests().back().Header("Authorization"), "Bearer sess-1");
    EXPECT_EQ(post("manage", "{}").status, 401);
}

TEST_F(SiteStudio, FailedVerificationKeepsTheStudioSignedOut) {
    configure();
    start();
    ASSERT_EQ(post("challenge", R"({"email":"mika@example.com"})").status, 200);
    fake.fail("/api/verify", {403, "bad code"});
    auto v = post("verify", R"({"code":"WRONG"})");
    EXPECT_EQ(v.status, 400);
    EXPECT_EQ(v.body, "認証できません。入力内容と有効期限をご確認ください\n");
    // A challenge that succeeded is not a sign-in; only a successful verify opens the other
    // actions.
    EXPECT_EQ(post("manage", "{}").status, 401);
}

TEST_F(SiteStudio, CoversOfPublishedWorks) {
    configure();
    // Each work tests one rule. "dragon" lists a video before its picture, and the picture must be
    // chosen. "big" is one byte over the cap, "odd" has good bytes but a parameter in its content
    // type, and "draft" has a valid picture but is still pending.
    fake.Manage = R"({"profile":{"state":"published"},"works":[)"
                  R"({"id":"dragon","state":"published","title":"竜","post":{"media":[{"src":"/assets/ugc/x.mp4"},{"src":"/assets/ugc/dragon-1.png"}]}},)"
                  R"({"id":"big","state":"published","title":"大","post":{"media":[{"src":"/assets/ugc/big.png"}]}},)"
                  R"({"id":"odd","state":"published","title":"型","post":{"media":[{"src":"/assets/ugc/odd.png"}]}},)"
                  R"({"id":"draft","state":"pending","title":"未","post":{"media":[{"src":"/assets/ugc/p.png"}]}}]})";
    const std::string png = *base::EncodePNG(base::Image(2, 2));
    fake.Files["/assets/ugc/dragon-1.png"] = {200, png, {{"Content-Type", "image/png"}}};
    fake.Files["/assets/ugc/big.png"] = {200, std::string(kMaxCoverBytes + 1, 'x'), {{"Content-Type", "image/png"}}};
    fake.Files["/assets/ugc/odd.png"] = {200, png, {{"Content-Type", "image/png; charset=binary"}}};
    fake.Files["/assets/ugc/p.png"] = {200, png, {{"Content-Type", "image/png"}}};
    start();
    EXPECT_EQ(get("cover/dragon.png").status, 404) << "covers need a sign-in and a manage call";
    signIn();
    ASSERT_EQ(post("manage", "{}").status, 200);
    // The name in the request is the work's id, while the file fetched from the service comes from
    // the src in its media list, here dragon-1.png.
    auto c = get("cover/dragon.png");
    EXPECT_EQ(c.status, 200);
    EXPECT_EQ(c.type, "image/png");
    EXPECT_EQ(c.body, png);
    EXPECT_EQ(fake.requests().back().Header("Authorization"), "") << "covers are fetched without credentials";
    EXPECT_EQ(get("cover/big.png").status, 404) << "a cover cut at the cap is not a cover";
    EXPECT_EQ(get("cover/odd.png").status, 404);
    EXPECT_EQ(get("cover/draft.png").status, 404);
}

TEST_F(SiteStudio, SubmitsTheStudiosOwnCopyOfTheModel) {
    configure();
    start();
    signIn();
    // Built before the cells are cleared, so base_revision names the model as it was when the
    // studio started.
    const std::string body = R"({"post":{"work":"dragon","base_revision":")" + doc.Revision() +
                             R"(","title":"竜","body":"b","name":"n","network":"X","handle":"h","alt":"正面",)"
                             R"("usage":"u","terms":"publishing-draft-2","consent":true,"assets":[{"view":"front","alt":"正面"}]}})";
    // The window may change its model after the start; the studio keeps its copy.
    doc.Cells.clear();
    auto a = post("submit", body);
    ASSERT_EQ(a.status, 200) << a.body;
    // The src is formed from the revision the service returned, not from the document's revision
    // that was sent.
    EXPECT_EQ(a.body, R"({"revision":")" + fake.Revision + R"(","src":"/assets/ugc/)" + fake.Revision +
                          R"(-m1.png","status":"hold"})");
    // Indexes 0 and 1 are the two sign-in requests, so index 2 is the first request that submit
    // makes.
    EXPECT_EQ(fake.requests()[2].Header("Authorization"), "Bearer sess-1");
}

// The account and publishing services may run on this machine over plain http.
class SiteStudioOnThisMachine : public SiteStudio {
protected:
    SiteStudioOnThisMachine() : SiteStudio(true) {}
};

TEST_F(SiteStudioOnThisMachine, SignsInAndSubmitsOverPlainHttpAt127001) {
    // Guards the setup itself: with the fake on https, the rest could pass without ever trying
    // plain http.
    ASSERT_TRUE(fake.Origin.starts_with("http://127.0.0.1:"));
    configure();
    start();
    // Plain http counts as configured at this address, whereas the earlier test with a host name
    // over plain http expects false.
    EXPECT_NE(get("model").body.find(R"("configured":true)"), std::string::npos);
    signIn();
    const std::string body = R"({"post":{"work":"dragon","base_revision":")" + doc.Revision() +
                             R"(","title":"竜","body":"b","name":"n","network":"X","handle":"h","alt":"正面",)"
                             R"("usage":"u","terms":"publishing-draft-2","consent":true,"assets":[{"view":"front","alt":"正面"}]}})";
    auto a = post("submit", body);
    ASSERT_EQ(a.status, 200) << a.body;
    // A submission opens a session, gets a permit, uploads and only then submits. The post has one
    // asset, and one upload is expected.
    EXPECT_EQ(fake.paths(), (std::vector<std::string>{"/api/challenge", "/api/verify", "/v1/session", "/v1/permit",
                                                      "/v1/upload", "/v1/submit"}));
}

TEST_F(SiteStudio, OversizedActionBodiesAreRefused) {
    configure();
    start();
    // The address alone is kMaxActionBytes long, so the JSON around it takes the body past the
    // cap.
    auto a = post("challenge", R"({"email":")" + std::string(kMaxActionBytes, 'a') + R"("})");
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.headers["content-security-policy"], kPolicy);
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(SiteStudio, OversizedEditsAreRefusedBeforeTheirBody) {
    start();
    const std::string rev = doc.Revision();
    // The body text alone fills kMaxDraftBytes, which puts the whole request above that size. The
    // revision is the current one, so it gives no ground for refusal.
    auto a = post("edits", R"({"draft":{"base_revision":")" + rev + R"(","body":")" + std::string(kMaxDraftBytes, 'a') +
                               R"("},"edited":["body"]})");
    EXPECT_EQ(a.status, 400);
    EXPECT_EQ(a.headers["content-security-policy"], kPolicy);
    EXPECT_EQ(get("edits").status, 204);
}

TEST_F(SiteStudio, InboxPathNamesTheModelFileAndRevision) {
    // A link to the model names the same draft as the model itself.
    const std::string link = (dir / "link.kubra").string();
    fs::create_symlink(model, link);
    // Uses the canonical path because links are resolved before the key is made, including one
    // that may lie in the path of the temporary folder.
    const std::string real = fs::canonical(model).string();
    std::string key = real;
    // A path cannot contain a zero byte, so it separates path and revision clearly: without it "a"
    // with "bc" and "ab" with "c" would give the same key. It is added as a char, since the string
    // literal "\0" would append nothing.
    key += '\0';
    key += doc.Revision();
    const std::string want = (dir / "cache").string() + "/KubraEditor/drafts/" + base::Sha256Hex(key) + ".json";
    EXPECT_EQ(*inboxPath(model, doc.Revision()), want);
    EXPECT_EQ(*inboxPath(link, doc.Revision()), want);
    // Another revision leads to another file, so a draft written for one state of the model is not
    // offered for a different one.
    EXPECT_NE(*inboxPath(model, std::string(64, 'a')), want);

    ::unsetenv("XDG_CACHE_HOME");
    ::setenv("HOME", dir.c_str(), 1);
    // Without XDG_CACHE_HOME the folder falls back to .cache under HOME, while the file name stays
    // the same.
    EXPECT_EQ(*inboxPath(model, doc.Revision()), dir.string() + "/.cache/KubraEditor/drafts/" + base::Sha256Hex(key) + ".json");
    // A file that does not exist cannot be resolved to a real path, so the result is empty and no
    // name is made up.
    EXPECT_FALSE(inboxPath((dir / "absent.kubra").string(), doc.Revision()));
}

TEST_F(SiteStudio, ClosesWhenItsTimeIsUp) {
    start(true, std::chrono::milliseconds(0));
    // The timer fires at once; wait (bounded) until the listener is gone.
    Answer a;
    // steady_clock is not moved by changes to the system time, so the ten second limit holds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The request has to come before the check: a.status starts at -1, so a loop that tested first
    // would end without ever asking the studio.
    do {
        a = get("model");
    } while (a.status != -1 && std::chrono::steady_clock::now() < until);
    EXPECT_EQ(a.status, -1) << "the studio still answers after its time";
}

}  // namespace
}  // namespace kubra::posting
