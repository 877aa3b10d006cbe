// Posted protocol messages come from any local process that has the token: answering must
// never crash, always give valid JSON (or nothing for 202), and never change the workspace.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>

#include "base/json.h"
#include "studio/agent.h"
#include "studio/mcp.h"

namespace {

struct fixture {
    std::shared_ptr<kubra::studio::Workspace> ws;
    std::unique_ptr<kubra::studio::Agent> agent;
    std::unique_ptr<kubra::studio::McpServer> mcp;
    std::string cat, revision;
};

fixture& shared() {
    static fixture f = [] {
        fixture f;
        const auto root = std::filesystem::temp_directory_path() / ("kubra-fuzz-mcp-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        f.ws = *kubra::studio::Workspace::Open(root.string());
        for (const auto& a : f.ws->List())
            if (a.Scope == "project") f.cat = a.ID;
        f.revision = f.ws->Load(f.cat)->Revision();
        f.agent = std::make_unique<kubra::studio::Agent>(f.ws);
        if (!f.agent->Queue(f.cat, "fuzz")) std::abort();
        // Tools check the token against the running server's, so they run as a stopped
        // server's would unless the agent is started; start it to reach the tools' own checks.
        if (!f.agent->Start()) std::abort();
        f.mcp = f.agent->mcpServer(f.agent->Connection().second);
        return f;
    }();
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fixture& f = shared();
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto reply = f.mcp->Handle(body);
    if (reply.Status == 202) {
        if (!reply.Body.empty()) std::abort();
    } else if (!kubra::base::json::Parse(reply.Body)) {
        std::abort();
    }
    // A proposal may be staged, but nothing reaches the workspace.
    if (f.agent->Current().Status == "proposed") {
        f.agent->Discard();
        if (!f.agent->Queue(f.cat, "fuzz")) std::abort();
    }
    if (f.ws->Load(f.cat)->Revision() != f.revision) std::abort();
    return 0;
}
