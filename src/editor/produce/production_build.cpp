/*
 * Turns one recipe item into a result record, either by taking over an earlier output or by
 * building the scene anew. The fingerprint of the inputs decides which: an earlier record with the
 * same fingerprint and a usable status has its files copied, anything else goes through assembly,
 * audit, fitting, budgets and encoding. A failing step returns the record as filled in so far, so
 * the order in which fields are set decides what a failed record can show.
 */
#include "editor/produce/production_build.h"

#include "base/digest.h"
#include "base/png.h"
#include "editor/produce/assemble.h"
#include "editor/produce/fitting.h"
#include "editor/produce/production_catalog.h"
#include "editor/produce/scene_audit.h"
#include "gamepack/export_file.h"

namespace kubra::editor {

using base::Error;
using base::Result;

namespace {

// Keeps fields such as the fingerprint, audit and padding, but clears the scene name and hash so
// that a failed record points to no scene.
productionResult failed(productionResult r, const Error& e) {
    r.Status = std::string(kFailed);
    r.Error = e.message();
    r.Scene.clear();
    r.Sha256.clear();
    return r;
}

}  // namespace

Result<void> writeProduced(const buildPlace& place, const std::string& name, const std::string& bytes) {
    const std::string& shown = place.shown.empty() ? place.out : place.shown;
    return gamepack::writeNewExport(place.out + "/" + name, [&](gamepack::exportFile& f) { return f.Write(bytes); },
                                    shown + "/" + name);
}

productionResult build(const productionItem& item, const buildPlace& place) {
    productionResult r;
    r.Key = item.Key;
    auto in = inputs(item, *place.input, *place.makers);
    if (!in) return failed(r, in.error());
    r.Fingerprint = in->fingerprint;
    const std::string sceneName = item.Key + ".kubscene";

    std::optional<animation::Audit> earlierAudit;
    if (place.previous) {
        auto text = readProductionFile(*place.previous, item.Key + ".record.json", kMaxRecordBytes);
        // A missing earlier record just means the item is new. Any other read error fails the item
        // instead of quietly rebuilding it.
        if (!text && !text.error().is(base::ErrorKind::NotExist)) return failed(r, text.error());
        if (text) {
            productionResult earlier;
            base::json::Decoder d(*text, {.allowUnknownMembers = true});
            if (auto ok = d.readValue(earlier); !ok) return failed(r, ok.error());
            if (!d.atEnd()) return failed(r, Error("expected one JSON value"));
            // The key catches a record stored under another item's name, the checksum one whose
            // contents were changed.
            if (earlier.Key != item.Key || earlier.RecordSha256 != earlier.checksum())
                return failed(r, Error("前回の検品記録が一致しません。再利用せず作り直してください"));
            // Kept even when the earlier result is not reused, because the new build is compared
            // with it further down.
            earlierAudit = earlier.Report;
            const bool usable = earlier.Status == kReady || earlier.Status == kReview;
            if (earlier.Fingerprint == r.Fingerprint && earlier.Scene == sceneName && earlier.Report && usable) {
                auto bytes = readProductionFile(*place.previous, sceneName, kMaxEarlierSceneBytes);
                if (!bytes) return failed(r, bytes.error());
                // A scene that no longer matches its recorded hash fails the item, so a manual
                // edit is neither passed on as produced nor silently lost.
                if (base::Sha256Hex(*bytes) != earlier.Sha256)
                    return failed(r, Error("前回の出力に手編集があります。新しい入力として指定してください"));
                if (auto w = writeProduced(place, sceneName, *bytes); !w) return failed(r, w.error());
                // The cover is optional: none that can be read is fine, but failing to write one
                // that was read is an error.
                if (auto cover = readProductionCover(*place.previous, item.Key))
                    if (auto w = writeProduced(place, item.Key + ".preview.png", cover->bytes); !w)
                        return failed(r, base::wrap(w.error(), "代表カットを引き継げませんでした"));
                productionResult taken = std::move(earlier);
                taken.Reused = true;
                // Nothing was added this time, and the audit is compared with itself. The old
                // checksum no longer fits the changed fields, so it is cleared for the caller to
                // compute again.
                taken.Added = 0;
                taken.Comparison = compareProduction(taken.Report, taken.Report);
                taken.RecordSha256.clear();
                return taken;
            }
        }
    }

    auto made = assemble(item, in->files, *place.makers);
    if (!made) return failed(r, made.error());
    r.Added = made->added;
    sceneArchive& scene = made->scene;
    const sceneManifest& m = scene.manifest;
    if (m.Main >= 0 && size_t(m.Main) < m.Layers.size()) r.Title = m.Layers[size_t(m.Main)].Name;
    // The first sequence's name takes precedence over the name of the main layer.
    if (m.Animation && !m.Animation->SequenceList().empty()) r.Title = m.Animation->SequenceList().front().Name;

    auto report = audit(scene);
    if (!report) return failed(r, report.error());
    r.Report = std::move(*report);
    fitResult fit = fitProduction(scene, item.Layers, *r.Report);
    // Padding and comparison are stored before the fitting error is looked at, so a failed record
    // still shows them. The comparison uses the audit as fitting left it.
    if (fit.padding) r.Padding = *fit.padding;
    r.Comparison = compareProduction(earlierAudit, r.Report);
    if (fit.error) return failed(r, *fit.error);
    if (item.Budget)
        if (auto ok = check(*item.Budget, *r.Report); !ok) return failed(r, ok.error());
    // The default budget is checked as well, so an item's own budget cannot lift it.
    if (auto ok = check(productionBudget{}, *r.Report); !ok) return failed(r, ok.error());

    auto bytes = scene.encode();
    if (!bytes) return failed(r, bytes.error());
    if (auto w = writeProduced(place, sceneName, *bytes); !w) return failed(r, w.error());
    // Set only after the file is written, so a record with a scene name has a file behind it.
    r.Scene = sceneName;
    r.Sha256 = base::Sha256Hex(*bytes);
    r.Status = std::string(r.Report->Issues.empty() ? kReady : kReview);
    return r;
}

}  // namespace kubra::editor
