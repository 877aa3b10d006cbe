// Runs the assistant server over a fresh workspace for a client test: queues a brief on the
// starter cat, starts the agent, prints "ENDPOINT TOKEN" on one line and serves until its
// standard input ends.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "studio/agent.h"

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
