/*
 * Reads the flags of the produce command and takes one of two routes: checking a single existing
 * file, or running a whole batch. The extension decides whether a checked file is treated as a
 * game ZIP or as a scene or model. Results go to the given stream as indented JSON, while usage
 * text and progress go to standard error, so the JSON can be piped on its own. Contradictory flags
 * are refused before a file is opened.
 */
#include "editor/produce/produce_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "base/files.h"
#include "base/flags.h"
#include "base/log.h"
#include "editor/motion/plan_source.h"
#include "editor/produce/produce_batch.h"
#include "editor/produce/production_sources.h"
#include "editor/produce/recipe.h"
#include "editor/produce/scene_audit.h"
#include "gamepack/export_file.h"
#include "gamepack/sheet.h"
#include "voxel/surface_sheet.h"

namespace kubra::editor {

using base::Error;
using base::Result;

namespace {

// A game ZIP to check is read whole; this is far beyond what the game export writes.
constexpr size_t kMaxGameZipBytes = size_t(256) << 20;

// The flush comes before the stream is tested, so that a write failing only when the buffer is
// emptied is still reported.
template <typename T>
Result<void> printValue(std::ostream& out, const T& value) {
    std::string text = TRY(base::json::EncodeIndent(value, "  "));
    text += '\n';
    out << text;
    out.flush();
    if (!out) return Error("write the result: the output refused it");
    return {};
}

Result<void> checkGameZip(const std::string& path, int64_t track, int64_t tick, const std::string& png,
                          std::ostream& out) {
    // One byte more than the limit is asked for: a file of exactly 256 MiB passes, and a longer
    // one gives itself away by its size.
    std::string bytes = TRY(base::ReadFileLimited(path, kMaxGameZipBytes + 1));
    if (bytes.size() > kMaxGameZipBytes) return Error("game ZIP too large", base::ErrorKind::TooLarge);
    gamepack::Inspection seen = TRY(gamepack::Inspect(std::move(bytes), track, tick));
    // The picture is written first, so a PNG that cannot be written ends the check without a
    // report.
    if (seen.Image && !png.empty()) TRY(gamepack::writeNewExport(png, gamepack::savePNG(*seen.Image)));
    return printValue(out, seen.Report);
}

Result<void> checkScene(const std::string& path, int64_t role, int64_t page, const std::string& png,
                        std::ostream& out) {
    const sceneArchive scene = TRY(planSource(path));
    if (role == 0) return printValue(out, TRY(audit(scene)));
    const auto& layers = scene.manifest.Layers;
    for (size_t i = 0; i < layers.size() && i < scene.layers.size(); ++i) {
        // A layer whose role is 0 answers to its one-based position: the third layer without a
        // role is found with 3. The first match in layer order wins, so it also comes before a
        // later layer whose role really is 3.
        if (layers[i].Role != role && !(layers[i].Role == 0 && int64_t(i) + 1 == role)) continue;
        voxel::SurfaceSheet sheet = TRY(voxel::SurfacePage(scene.layers[i], page));
        if (!png.empty()) TRY(gamepack::writeNewExport(png, gamepack::savePNG(sheet.Image)));
        return printValue(out, sheet);
    }
    return base::errorf("検品するモデル {} がありません", role);
}

// Progress on standard error: in place on a terminal, as log lines otherwise.
struct progressLine {
    size_t total = 0;
    bool terminal = ::isatty(2) == 1;
    bool open = false;
    void show(size_t done, size_t failed) {
        const std::string text = fmt::format("制作 {} / {} 件    ·    未完了 {} 件", done, total, failed);
        if (!terminal) return base::LogLine(text);
        // The carriage return goes back to the start of the line and the escape sequence erases
        // what a longer earlier text left behind.
        std::fprintf(stderr, "\r%s\x1b[K", text.c_str());
        std::fflush(stderr);
        open = true;
    }
    // Ends the line drawn in place, so that later output starts on a fresh one. Does nothing if no
    // line was drawn.
    void end() {
        if (open) std::fputc('\n', stderr);
        open = false;
    }
};

Result<void> runBatch(const std::string& specPath, const std::string& outPath, const std::string& previousPath,
                      const produceSettings& settings, std::ostream& out) {
    // The recipe's own folder becomes the root for its inputs, and the recipe is read from it by
    // base name.
    auto input = TRY(productionFolder::Open(base::DirOf(specPath)));
    const std::string text = TRY(readProductionFile(*input, base::BaseOf(specPath), kMaxRecipeBytes));
    const productionSpec spec = TRY(decodeRecipe(text));
    std::shared_ptr<productionFolder> previous;
    // Opened before the output folder is begun, so a wrong path fails without building anything.
    if (!previousPath.empty()) previous = TRY(productionFolder::Open(previousPath));

    const sourceMakers makers = editorSources();
    buildPlace place;
    // The place holds plain pointers; input, previous and makers are owned by this function and
    // have to live until produceFolder returns.
    place.input = input.get();
    place.previous = previous.get();
    place.makers = &makers;
    progressLine line;
    line.total = spec.Items.size();
    batchOptions options;
    options.workers = settings.workers;
    options.progress = [&line](size_t done, size_t failed) { line.show(done, failed); };
    // Not unwrapped at once, because the progress line has to be closed on failure too.
    auto outcome = produceFolder(spec, place, outPath, options);
    line.end();
    if (!outcome) return outcome.error();
    // Printed before failed items turn into an error. With 2 of 5 items failed, the caller gets
    // all 5 rows, then an error naming 2, and the output folder stays.
    TRY(printValue(out, outcome->rows));
    if (outcome->failed > 0)
        return base::errorf("{} 件が未完了です。成功した素材は --previous で再利用できます", outcome->failed);
    return {};
}

}  // namespace

Result<void> produceCommand(const std::vector<std::string>& args, std::ostream& out, const produceSettings& settings) {
    base::FlagSet fs("kubra-editor produce");
    fs.SetOutput([](std::string_view t) { std::fwrite(t.data(), 1, t.size(), stderr); });
    std::string* spec = fs.String("spec", "", "batch recipe JSON, paths relative to this file");
    std::string* outDir = fs.String("out", "", "new output directory");
    std::string* previous = fs.String("previous", "", "reuse verified results from an earlier output directory");
    std::string* auditPath = fs.String("audit", "", "check one .kubscene, model or game ZIP");
    int64_t* track = fs.Int("track", 0, "game ZIP track ID for the review PNG");
    std::string* png = fs.String("png", "", "write a new review sheet or an exact transparent frame");
    int64_t* tick = fs.Int("tick", -1, "select a single game frame (zero-based)");
    int64_t* surfaceRole = fs.Int("surface-role", 0, "inspect surface candidates for a model or scene role");
    int64_t* page = fs.Int("page", 1, "surface review page (one-based)");
    TRY(fs.Parse(args));
    if (!fs.Args().empty()) return Error("produce --help を確認してください");

    const bool zip = lowercaseExtension(*auditPath) == ".zip";
    // The default role and page mean that no surface check is wanted. Then a track, picture or
    // frame needs a ZIP, a track of at least 1 and a picture path: a lone --tick 0 is refused,
    // while leaving the tick at -1 selects no single frame. A page other than 1 without a role
    // falls into the second branch and is refused there.
    if (*surfaceRole == 0 && *page == 1) {
        if (*track != 0 || !png->empty() || *tick != -1)
            if (!zip || *track < 1 || png->empty() || *tick < -1)
                return Error("画像には --audit game.zip --track ID --png 出力先 [--tick コマ] を指定してください");
    } else if (auditPath->empty() || zip || *surfaceRole < 1 || *page < 1 || *track != 0 || *tick != -1) {
        return Error("表面の検品には --audit モデルかシーン --surface-role ID [--page 1] [--png 出力先] を指定してください");
    }

    if (!auditPath->empty()) {
        if (!spec->empty() || !outDir->empty() || !previous->empty()) return Error("--audit は単独で指定してください");
        if (zip) return checkGameZip(*auditPath, *track, *tick, *png, out);
        return checkScene(*auditPath, *surfaceRole, *page, *png, out);
    }
    // Picture and surface flags cannot get this far, since the tests above accept them only
    // together with --audit.
    if (spec->empty() || outDir->empty()) return Error("--spec と未使用の --out ディレクトリを指定してください");
    return runBatch(*spec, *outDir, *previous, settings, out);
}

}  // namespace kubra::editor
