/*
 * Submits a sample voxel document through the posting client to a fake service inside the test
 * process, then checks the receipt or error and the requests the fake recorded. The fixture
 * supplies a client that would succeed as it stands, and a test changes one part of the client or
 * of the service. A submission checks the document, opens a session, asks for a permit and uploads
 * the bytes for one medium after another, and files them all in a last request.
 */
#include <gtest/gtest.h>

#include "base/json.h"
#include "fmt/format.h"
#include "fake_service.h"
#include "posting/client.h"
#include "voxel/document.h"

namespace kubra::posting {
namespace {

using testing::FakeService;

class PostingClient : public ::testing::Test {
protected:
    // A client of the fake service for the sample model.
    Client client(std::vector<Asset> assets) {
        Client c;
        c.origin = fake.Origin;
        c.session = "account-session";
        c.http.caFile = fake.CAFile;
        c.post.Work = "dragon-01";
        // Must be the revision of the same document that is later submitted; a different value is
        // refused before a request is sent.
        c.post.Base = doc.Revision();
        c.post.Title = "Dragon";
        c.post.Body = "A small dragon.";
        c.post.Name = "Mika";
        c.post.Network = "X";
        c.post.Handle = "mika";
        c.post.Alt = "The dragon";
        c.post.Usage = "everything";
        c.post.Terms = std::string(kTerms);
        c.post.Consent = true;
        c.post.Assets = std::move(assets);
        return c;
    }
    // Dereferences the parse result unchecked, so it is for the JSON requests only; an upload's
    // body is raw media bytes.
    static base::json::Value body(const net::Request& r) { return *base::json::Parse(r.Body); }

    FakeService fake;
    voxel::Document doc = voxel::Sample();
};

// A publishing service on this machine may speak plain http at 127.0.0.1: a manifest loaded
// with such an origin files its work there.
TEST(PostingClientLoopback, AManifestForAPlainHttpServiceOnThisMachineIsFiled) {
    // With true the fake serves plain http and leaves CAFile empty. The test does without the
    // fixture, whose member would start an HTTPS service too.
    FakeService plain(true);
    ASSERT_TRUE(plain.Origin.starts_with("http://127.0.0.1:"));
    const voxel::Document doc = voxel::Sample();
    const std::string manifest = fmt::format(
        R"({{"work":"dragon-01","base_revision":"{}","title":"Dragon","body":"A small dragon.","name":"Mika",)"
        R"("network":"X","handle":"mika","alt":"The dragon","usage":"all voxels","assets":[{{"view":"front","alt":"正面"}}],)"
        R"("terms":"publishing-draft-2","consent":true}})",
        doc.Revision());
    auto c = loadManifest(manifest, plain.Origin.c_str(), "account-session");
    ASSERT_TRUE(c) << c.error().message();
    auto r = c->SubmitDocument({}, doc);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->Status, "hold");
    EXPECT_EQ(plain.paths(), (std::vector<std::string>{"/v1/session", "/v1/permit", "/v1/upload", "/v1/submit"}));
}

TEST_F(PostingClient, PublishesEachMediumThroughItsPermit) {
    Client c = client({{"front", "正面"}, {"turn", "一周"}});
    c.post.Site = Site{"<p>{{title}}</p>", "", "#233934"};
    auto r = c.SubmitDocument({}, doc);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->Revision, fake.Revision);
    EXPECT_EQ(r->Src, "/assets/ugc/" + fake.Revision + "-m1.png");
    EXPECT_EQ(r->Status, "hold");

    const auto reqs = fake.requests();
    ASSERT_EQ(fake.paths(), (std::vector<std::string>{"/v1/session", "/v1/permit", "/v1/upload", "/v1/permit",
                                                      "/v1/upload", "/v1/submit"}));
    EXPECT_EQ(reqs[0].Header("Authorization"), "Bearer account-session");
    EXPECT_EQ(reqs[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(reqs[0].Body, R"({"terms":"publishing-draft-2","accept":true})");
    // The account session opens the posting session only; the requests after it carry the token
    // the service gave in return.
    for (size_t i : {1, 2, 3, 4, 5}) EXPECT_EQ(reqs[i].Header("Authorization"), "Bearer " + fake.Token);

    // Each permit names the bytes that are then uploaded.
    const auto front = *Render({}, doc, "front");
    auto p1 = body(reqs[1]);
    EXPECT_EQ(p1.find("work")->text(), "dragon-01");
    // Empty because the service has not named a revision yet. The second permit request, below,
    // sends back the revision that came with the first, which ties both media to one submission.
    EXPECT_EQ(p1.find("revision")->text(), "");
    EXPECT_EQ(p1.find("type")->text(), "image/png");
    EXPECT_EQ(p1.find("size")->asInt(), int64_t(front.Data.size()));
    EXPECT_EQ(p1.find("digest")->text(), base::Sha256Hex(front.Data));
    EXPECT_EQ(reqs[2].Body, front.Data);
    EXPECT_EQ(reqs[2].Header("Content-Type"), "image/png");
    EXPECT_EQ(reqs[2].Header("X-Upload-Permit"), "permit-1");
    auto p2 = body(reqs[3]);
    EXPECT_EQ(p2.find("revision")->text(), fake.Revision);
    EXPECT_EQ(p2.find("type")->text(), "video/mp4");
    EXPECT_EQ(reqs[4].Header("Content-Type"), "video/mp4");
    EXPECT_EQ(p2.find("digest")->text(), base::Sha256Hex(reqs[4].Body));

    EXPECT_EQ(reqs[5].Body,
              R"({"revision":")" + fake.Revision + R"(","usage":"everything","post":{"id":"dragon-01","title":"Dragon",)"
              R"("body":"A small dragon.","name":"Mika","network":"X","handle":"mika","consent":true,"media":[)"
              R"({"src":"/assets/ugc/)" + fake.Revision + R"(-m1.png","alt":"正面"},{"src":"/assets/ugc/)" +
                  fake.Revision + R"(-m2.mp4","alt":"一周"}],"site":{"html":"\u003cp\u003e{{title}}\u003c/p\u003e",)"
              R"("css":"","color":"#233934"},"store":""}})");
}

TEST_F(PostingClient, WithoutAssetsPublishesTheFrontWithTheTopLevelText) {
    auto r = client({}).SubmitDocument({}, doc);
    ASSERT_TRUE(r) << r.error().message();
    const auto reqs = fake.requests();
    ASSERT_EQ(reqs.size(), 4u);
    EXPECT_EQ(reqs[2].Body, Render({}, doc, "front")->Data);
    auto media = body(reqs[3]).find("post")->find("media")->items();
    ASSERT_EQ(media.size(), 1u);
    EXPECT_EQ(media[0].find("alt")->text(), "The dragon");
    // An unset site is sent as a null member; the result of find() is dereferenced, so the key has
    // to be there.
    EXPECT_TRUE(body(reqs[3]).find("post")->find("site")->isNull());
}

TEST_F(PostingClient, DocumentChecksComeBeforeAnyRequest) {
    struct Case {
        const char* name;
        std::function<void(Client&)> change;
        const char* message;
    };
    // Each case breaks one rule of an otherwise valid client. The messages tell apart missing
    // consent or another model revision, a wrong choice of media, and unusable media or texts.
    const Case cases[] = {
        {"no consent", [](Client& c) { c.post.Consent = false; }, "未同意またはモデルの版が異なります"},
        {"other terms", [](Client& c) { c.post.Terms = "publishing-draft-1"; }, "未同意またはモデルの版が異なります"},
        {"model edited since the draft", [](Client& c) { c.post.Base = std::string(64, 'b'); },
         "未同意またはモデルの版が異なります"},
        {"five media",
         [](Client& c) {
             c.post.Assets = {{"front", "a"}, {"right", "b"}, {"back", "c"}, {"left", "d"}, {"turn", "e"}};
         },
         "先頭を静止画にして4点以内で選択してください"},
        {"video first", [](Client& c) { c.post.Assets = {{"turn", "a"}}; },
         "先頭を静止画にして4点以内で選択してください"},
        {"front twice", [](Client& c) { c.post.Assets = {{"front", "a"}, {"front", "b"}}; },
         "素材と説明を確認してください"},
        {"blank text", [](Client& c) { c.post.Assets = {{"front", "a"}, {"back", " \t"}}; },
         "素材と説明を確認してください"},
    };
    for (const auto& k : cases) {
        Client c = client({});
        k.change(c);
        auto r = c.SubmitDocument({}, doc);
        ASSERT_FALSE(r) << k.name;
        EXPECT_EQ(r.error().message(), k.message) << k.name;
    }
    // Checked once after the loop: the cases share one fake, so a request from any of them would
    // still be on record.
    EXPECT_TRUE(fake.requests().empty()) << "a refused submission reached the service";
}

// The view name passes the document checks and is refused only when rendering starts. By then the
// session is open, but no permit has been requested.
TEST_F(PostingClient, UnknownViewFailsAtRenderingAfterTheSession) {
    auto r = client({{"top", "上"}}).SubmitDocument({}, doc);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "unknown view \"top\"");
    EXPECT_EQ(fake.paths(), std::vector<std::string>{"/v1/session"});
}

TEST_F(PostingClient, ServiceAnswersThatEndTheSubmission) {
    struct Case {
        const char* name;
        const char* path;
        FakeService::Fault fault;
        const char* message;
        size_t requests;  // how far it went
    };
    // The count includes the request that got the fault. The token with a dot is 42 + 1 = 43
    // characters, as long as the fake's good one, so it is the dot that fails it. Likewise the
    // permit with a foreign src has a well-formed revision of 32 digits. The redirect's count
    // stays at 2 because its Location is not requested.
    const Case cases[] = {
        {"created instead of ok", "/v1/session", {201, "{}"}, "posting session: HTTP 201", 1},
        {"a redirect is not followed", "/v1/permit", {302, "", {{"Location", "/v1/permit2"}}}, "posting permit: HTTP 302", 2},
        {"server error", "/v1/upload", {500, "oops"}, "posting upload: HTTP 500", 3},
        {"short session token", "/v1/session", {200, R"({"token":"abc"})"}, "invalid posting session", 1},
        {"session token with a dot", "/v1/session", {200, R"({"token":")" + std::string(42, 'a') + R"(."})"},
         "invalid posting session", 1},
        {"not JSON", "/v1/session", {200, "<html>"}, "posting session: invalid response", 1},
        {"permit of a short revision", "/v1/permit", {200, R"({"token":"p","revision":"abc","src":"/assets/ugc/abc-x.png"})"},
         "invalid posting permit", 2},
        {"permit src elsewhere", "/v1/permit",
         {200, R"({"token":"p","revision":"0123456789abcdef0123456789abcdef","src":"/evil/x.png"})"},
         "invalid posting permit", 2},
        {"upload of another src", "/v1/upload", {200, R"({"src":"/assets/ugc/other.png"})"}, "unexpected upload receipt",
         3},
        {"receipt of another revision", "/v1/submit",
         {200, R"({"revision":"ffffffffffffffffffffffffffffffff","src":"x","status":"hold"})"},
         "unexpected submission receipt", 4},
    };
    for (const auto& k : cases) {
        // A service of its own for each case keeps faults and counts apart. It writes its own CA
        // file, so the client's origin and CA path are changed together.
        FakeService f;
        f.fail(k.path, k.fault);
        Client c = client({});
        c.origin = f.Origin;
        c.http.caFile = f.CAFile;
        auto r = c.SubmitDocument({}, doc);
        ASSERT_FALSE(r) << k.name;
        EXPECT_EQ(r.error().message(), k.message) << k.name;
        EXPECT_EQ(f.requests().size(), k.requests) << k.name;
    }
}

// The receipt status must be one the client knows: "hold" and "pending" pass here, "published"
// does not.
TEST_F(PostingClient, ReceiptsAndPermitsMustAgree) {
    fake.ReceiptStatus = "published";
    auto r = client({}).SubmitDocument({}, doc);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "unexpected submission receipt");

    FakeService changing;
    changing.SecondRevision = "ffffffffffffffffffffffffffffffff";
    // Two assets are needed, since SecondRevision takes effect from the second permit on.
    Client c = client({{"front", "a"}, {"back", "b"}});
    c.origin = changing.Origin;
    c.http.caFile = changing.CAFile;
    auto second = c.SubmitDocument({}, doc);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message(), "invalid posting permit");
    EXPECT_EQ(changing.paths().back(), "/v1/permit");

    FakeService pending;
    pending.ReceiptStatus = "pending";
    Client p = client({});
    p.origin = pending.Origin;
    p.http.caFile = pending.CAFile;
    auto ok = p.SubmitDocument({}, doc);
    ASSERT_TRUE(ok) << ok.error().message();
    EXPECT_EQ(ok->Status, "pending");
}

TEST_F(PostingClient, UntrustedServerOrNoServerIsAConnectionFailure) {
    Client c = client({});
    c.http.caFile.clear();  // the system's roots do not know the test's authority
    auto r = c.SubmitDocument({}, doc);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "posting session: connection failed");
    // The TLS handshake fails first, so the handler never sees a request.
    EXPECT_TRUE(fake.requests().empty());

    Client gone = client({});
    // Port 1 is expected to have no listener; a refused connection is reported just like a failed
    // handshake.
    gone.origin = "https://127.0.0.1:1";
    auto g = gone.SubmitDocument({}, doc);
    ASSERT_FALSE(g);
    EXPECT_EQ(g.error().message(), "posting session: connection failed");
}

}  // namespace
}  // namespace kubra::posting
