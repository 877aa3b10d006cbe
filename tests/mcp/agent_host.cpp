// Runs the assistant server over a fresh workspace for a client test: queues a brief on the
// starter cat, starts the agent, prints "ENDPOINT TOKEN" on one line and serves until its
// standard input ends. Game previews are drawn by a small software stand-in for the window.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include <map>

#include "base/png.h"
#include "studio/agent.h"

namespace {

// The model's front cells (least Y per X, Z column) as 8-pixel blocks, shifted by the view's
// direction, on a transparent 480×270 picture.
kubra::base::Result<std::string> frontView(std::chrono::steady_clock::time_point, const kubra::voxel::Document& doc,
                                           const kubra::studio::GameView& view) {
    kubra::base::Image img(480, 270);
    std::map<std::pair<int64_t, int64_t>, std::pair<int64_t, int64_t>> front;
    for (const auto& [p, c] : doc.Cells) {
        auto [it, fresh] = front.try_emplace({p.X, p.Z}, p.Y, c);
        if (!fresh && p.Y < it->second.first) it->second = {p.Y, c};
    }
    for (const auto& [xz, yc] : front) {
        const auto rgb = doc.Palette[size_t(yc.second)];
        const int x0 = 176 + int(view.Direction) * 2 + 8 * int(xz.first), y0 = 71 + 8 * (15 - int(xz.second));
        img.fillRect(x0, y0, x0 + 8, y0 + 8, {rgb.R, rgb.G, rgb.B, 255});
    }
    return kubra::base::EncodePNG(img);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kubra::studio;
    if (argc != 2) {
        std::fprintf(stderr, "usage: agent_host WORKSPACE_DIR\n");
        return 2;
    }
    std::filesystem::remove_all(argv[1]);
    std::filesystem::create_directories(argv[1]);
    auto ws = Workspace::Open(argv[1]);
    if (!ws) {
        std::fprintf(stderr, "agent_host: %s\n", ws.error().message().c_str());
        return 1;
    }
    std::string cat;
    for (const Asset& a : (*ws)->List())
        if (a.Name == "Harbor Cat") cat = a.ID;
    Agent agent(*ws);
    agent.RenderGame = frontView;
    if (auto ok = agent.Queue(cat, "Give the cat a pink nose."); !ok) {
        std::fprintf(stderr, "agent_host: %s\n", ok.error().message().c_str());
        return 1;
    }
    if (auto ok = agent.Start(); !ok) {
        std::fprintf(stderr, "agent_host: %s\n", ok.error().message().c_str());
        return 1;
    }
    const auto [url, token] = agent.Connection();
    std::cout << url << ' ' << token << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
    }
    const Brief b = agent.Current();
    std::cerr << "agent_host: brief " << b.Status << ", workspace revision " << (*ws)->Load(cat)->Revision() << "\n";
    return agent.Stop() ? 0 : 1;
}
