/*
 * Runs the two posting commands on top of the client and the studio. Both parse their flags,
 * refuse stray arguments, do their work and write a single line to the given stream, returning an
 * error if the write or flush fails. The preview command publishes and ends, while the site
 * command blocks for the studio's lifetime.
 */
#include "posting/commands.h"

#include <cstdlib>
#include <thread>

#include "base/flags.h"
#include "base/json.h"
#include "posting/client.h"
#include "posting/studio.h"
#include "voxel/model_file.h"

namespace kubra::posting {

base::Result<void> postPreview(const std::vector<std::string>& args, std::FILE* out) {
    base::FlagSet flags("submit-preview");
    std::string* file = flags.String("file", "", "Kubra model JSON");
    std::string* manifest = flags.String("posting", "", "Approved posting manifest");
    if (auto r = flags.Parse(args); !r) return r.error();
    if (file->empty() || manifest->empty() || !flags.Args().empty())
        return base::Error("submit-preview --file MODEL --posting MANIFEST");
    auto client = Load(*manifest);
    if (!client) return client.error();
    auto receipt = client->Submit(Context{}, *file);
    if (!receipt) return receipt.error();
    auto line = base::json::Encode(*receipt);
    if (!line) return line.error();
    *line += '\n';
    // The flush is part of the test because buffered output may fail only when it is written out.
    if (std::fwrite(line->data(), 1, line->size(), out) != line->size() || std::fflush(out) != 0)
        return base::Error("submit-preview: cannot write the receipt");
    return {};
}

base::Result<void> runSiteStudio(const std::vector<std::string>& args, std::FILE* out) {
    base::FlagSet flags("site");
    std::string* file = flags.String("file", "", "Kubra model JSON");
    if (auto r = flags.Parse(args); !r) return r.error();
    if (!flags.Args().empty()) return base::Error("site [--file MODEL]");
    std::optional<voxel::Document> doc;
    if (!file->empty()) {
        auto loaded = voxel::Load(*file);
        if (!loaded) return loaded.error();
        doc = std::move(*loaded);
    }
    // The pointer is borrowed for the call; StartStudio clones the model.
    auto studio = StartStudio(doc ? &*doc : nullptr, accountOrigin(), *file);
    if (!studio) return studio.error();
    const std::string line = studio->URL + "\n";
    // The address must be flushed before the long sleep, or a reader on a pipe could wait for it
    // until the end.
    if (std::fwrite(line.data(), 1, line.size(), out) != line.size() || std::fflush(out) != 0) {
        studio->Stop();
        return base::Error("site: cannot write the address");
    }
    // The studio closes itself at the same moment.
    std::this_thread::sleep_for(kStudioLifetime);
    studio->Stop();
    return {};
}

std::string accountOrigin() {
    // A variable set to nothing still counts as set: the origin is then empty, and validOrigin
    // refuses it.
    if (const char* v = std::getenv("KUBRA_ACCOUNT_ORIGIN")) return v;
    return KUBRA_ACCOUNT_ORIGIN_DEFAULT;
}

}  // namespace kubra::posting
