// Runs a site studio for the browser test: writes the sample model into the folder given,
// starts the studio on it (with a loopback fake of the outside services when asked, or on
// no model at all for the profile-only studio), prints
// one JSON line {"url", "inbox", "revision"} and serves until its standard input closes.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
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

}  // namespace

int main(int argc, char** argv) {
    using namespace kubra;
    if (argc < 2) {
        std::fprintf(stderr, "usage: site_page_host FOLDER [--service | --profile-only]\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const bool service = argc > 2 && std::string(argv[2]) == "--service";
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
    auto studio = profileOnly ? posting::StartStudio(nullptr, account, "", options)
                              : posting::StartStudio(&doc, account, model, options);
    if (!studio) {
        std::fprintf(stderr, "%s\n", studio.error().message().c_str());
        return 1;
    }
    auto inbox = posting::inboxPath(model, doc.Revision());
    Ready ready{studio->URL, inbox ? *inbox : "", doc.Revision(), {}};
    std::cout << *base::json::Encode(ready) << std::endl;
    // Each line on standard input asks for the paths the fake service saw so far.
    for (std::string line; std::getline(std::cin, line);) {
        Ready seen;
        if (fake)
            for (auto& p : fake->paths()) seen.requests.push_back(p);
        std::cout << *base::json::Encode(seen) << std::endl;
    }
    studio->Stop();
    return 0;
}
