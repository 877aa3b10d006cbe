// Runs a site studio for the browser test: writes the sample model into the folder given,
// starts the studio on it (with a loopback fake of the outside services when asked, or on
// no model at all for the profile-only studio), prints
// one JSON line {"url", "inbox", "revision"} and serves until its standard input closes.
// "--lab" adds the generation lab, whose service answers with candidate designs and a report.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "base/json.h"
#include "posting/fake_service.h"
#include "posting/studio.h"
#include "voxel/document.h"

namespace {

struct Ready {
    std::string url, inbox, revision;
    std::vector<std::string> requests;
    static constexpr auto jsonFields() {
        using kubra::base::json::field;
        return std::tuple{field("url", &Ready::url), field("inbox", &Ready::inbox), field("revision", &Ready::revision),
                          field("requests", &Ready::requests)};
    }
};

// A design of the lab's answers: its heading colour tells which one is shown.
std::string labSite(const std::string& accent) {
    return R"({"color":"#203040","html":"<main><h1>{{title}}</h1><p>{{body}}</p>{{media1}}</main>","css":"h1{color:)" +
           accent + R"(}"})";
}

// The generation lab's service: a work page with three candidates (B adopted), a profile,
// or a finished page for "complete" and "edit".
std::string labAnswer(const std::string& body) {
    auto v = kubra::base::json::Parse(body);
    const auto* action = v ? v->find("action") : nullptr;
    const auto* count = v ? v->find("count") : nullptr;
    if (action && !action->text().empty())
        return R"({"site":)" + labSite("#" + std::string(action->text() == "edit" ? "ee0000" : "00cc66")) + "}";
    if (count && count->asInt() == std::optional<int64_t>(0))
        return R"({"profile":{"color":"#171919","html":"<main><h1>{{name}}</h1><p>{{body}}</p>{{works}}</main>","css":""},)"
               R"("bio":"生成した自己紹介"})";
    return R"({"work":"lab-01","title":"生成した竜","body":"生成した紹介文","site":)" + labSite("#bbbbbb") +
           R"(,"candidates":{"A":)" + labSite("#aaaaaa") + R"(,"B":)" + labSite("#bbbbbb") + R"(,"C":)" +
           labSite("#cccccc") +
           R"(},"report":{"outcome":"needs_review","copyRounds":2,"repairs":["見出しの折り返し"],)"
           R"("comparison":{"reason":"Bが読みやすい","desktop":88,"phone":84},)"
           R"("rounds":[{"scores":{"desktop":70,"phone":65},"notes":"初回"},{"scores":{"desktop":88,"phone":84},"notes":"修正後"}]}})";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kubra;
    if (argc < 2) {
        std::fprintf(stderr, "usage: site_page_host FOLDER [--service | --lab | --profile-only]\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const bool lab = argc > 2 && std::string(argv[2]) == "--lab";
    const bool service = lab || (argc > 2 && std::string(argv[2]) == "--service");
    const bool profileOnly = argc > 2 && std::string(argv[2]) == "--profile-only";
    std::filesystem::create_directories(dir);
    const std::string model = (dir / "model.kubra").string();
    const voxel::Document doc = voxel::Sample();
    if (auto r = doc.Save(model); !r) {
        std::fprintf(stderr, "%s\n", r.error().message().c_str());
        return 1;
    }
    std::unique_ptr<posting::testing::FakeService> fake;
    posting::StudioOptions options;
    std::string account = "https://account.invalid";
    ::unsetenv("KUBRA_POSTING_ORIGIN");
    if (service) {
        fake = std::make_unique<posting::testing::FakeService>();
        ::setenv("KUBRA_POSTING_ORIGIN", fake->Origin.c_str(), 1);
        options.CAFile = fake->CAFile;
        account = fake->Origin;
    }
    if (lab) {
        ::setenv("KUBRA_SITE_GENERATION_LAB", "1", 1);
        fake->Draft = labAnswer;
    }
    auto studio = profileOnly ? posting::StartStudio(nullptr, account, "", options)
                              : posting::StartStudio(&doc, account, model, options);
    if (!studio) {
        std::fprintf(stderr, "%s\n", studio.error().message().c_str());
        return 1;
    }
    auto inbox = posting::inboxPath(model, doc.Revision());
    Ready ready{studio->URL, inbox ? *inbox : "", doc.Revision(), {}};
    std::cout << *base::json::Encode(ready) << std::endl;
    // Each line on standard input asks for the paths the fake service saw so far; "slow"
    // first makes the lab's answers take 1.5 s.
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "slow" && fake) fake->DraftDelay = 1500;
        Ready seen;
        if (fake)
            for (auto& p : fake->paths()) seen.requests.push_back(p);
        std::cout << *base::json::Encode(seen) << std::endl;
    }
    studio->Stop();
    return 0;
}
