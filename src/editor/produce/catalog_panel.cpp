/*
 * Runs the popup that browses production results and opens a copy of the selected scene. Each
 * frame updateProduction takes drops first, then keys, and collects finished background work only
 * when neither was used. The catalog in the studio is the shared state: selecting a row changes
 * it, pollCatalog fills in its preview or alert, and productionMenu draws whatever it holds at
 * that moment. Opening has two steps, a load started by openProducedScene and an offer made by
 * pollCatalog once the scene has arrived.
 */
#include "editor/produce/catalog_panel.h"

#include <sys/stat.h>

#include <algorithm>

#include "editor/produce/production_catalog.h"
#include "editor/scene/scene_studio.h"
#include "editor/shell/close_flow.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/ui/icons.h"
#include "editor/ui/palette.h"
#include "editor/ui/strip_item.h"
#include "engine/input.h"
#include "fmt/format.h"

namespace kubra::editor {

namespace {

// Six rows of 69 pixels start at 65; the last one covers 410 to 472 and so ends level with the
// dividing line.
constexpr int kRowsPerPage = 6;
constexpr base::RGBA kGood{143, 217, 186, 255}, kCaution{242, 177, 94, 255}, kProblem{231, 149, 137, 255};

// Any status other than ready or review counts as a problem, including unknown text. statusLabel
// makes the same split, so the two must change together.
base::RGBA statusColor(const std::string& status) {
    if (status == kReady) return kGood;
    if (status == kReview) return kCaution;
    return kProblem;
}

const char* statusLabel(const std::string& status) {
    if (status == kReady) return "警告なし";
    if (status == kReview) return "要確認";
    return "未完了";
}

// Decides whether the button is enabled. openProducedScene tests the same conditions again because
// the Enter key reaches it without the button, so a new condition belongs in both.
bool canOpen(studio& s) {
    const productionCatalog& c = *s.catalog;
    return !c.pending && c.alert.empty() && c.record && c.record->Report && c.record->Status != kFailed &&
           !s.model.dirty() && s.orbit;
}

}  // namespace

void openCatalog(studio& s) {
    if (s.catalog->rows.empty()) return;
    s.catalog->selectRow(s.catalog->selected);
    popup(s, "production");
}

bool dropCatalog(studio& s, const std::vector<std::string>& files) {
    struct stat st {};
    // Returning false leaves the drop to dropScene, so several files or a plain file can still be
    // handled there.
    if (files.size() != 1 || ::stat(files[0].c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (!files[0].starts_with("/")) return false;
    auto c = readCatalog(files[0]);
    if (!c) {
        // The drop was a folder, so it counts as handled even though it could not be read. The
        // current catalog stays in place.
        s.bench.status = "制作結果を開けません    " + c.error().message();
        return true;
    }
    // The old catalog is released before it is overwritten. Assigning into the same object keeps
    // references to it valid, such as those held by the popup's button actions.
    s.catalog->release();
    *s.catalog = std::move(*c);
    openCatalog(s);
    return true;
}

void openProducedScene(productionCatalog& c, mainModel& model, const orbitViewport* orbit, std::string& status) {
    // These cases return silently, since the popup already shows the load in progress, the alert
    // or the failed status. The cases below can be put right by the user, so they get a message.
    if (c.pending || !c.alert.empty() || !c.record || !c.record->Report || c.record->Status == kFailed) return;
    if (model.dirty() || !orbit) {
        status = "立体を保存し、3D 表示で開いてください";
        return;
    }
    c.loadScene();
}

void pollCatalog(studio& s) {
    productionCatalog& c = *s.catalog;
    if (c.picture) {
        if (auto got = c.picture->try_recv()) {
            // Dropping the receiver marks the picture as delivered; while it is set, the popup
            // says that the preview is being prepared.
            c.picture.reset();
            c.preview = std::move(*got);
            // The texture was made from the previous pixels. Without this reset productionMenu
            // would go on drawing the old picture.
            c.previewTexture.reset();
            // An earlier alert is kept, as it may be the more important one. Setting an alert here
            // also blocks opening, because canOpen requires it to be empty.
            if (!c.preview && c.alert.empty()) c.alert = "代表モデルを読み込めません。シーンファイルを確認してください";
        }
    }
    if (!c.pending) return;
    auto got = c.pending->try_recv();
    if (!got) return;
    // Cleared before the result is examined, so a failed load does not leave the popup waiting.
    // The result itself lives on in got.
    c.pending.reset();
    if (!got->scene) {
        c.alert = got->error;
        return;
    }
    // Falls back from the title to the key, and to an empty name when the catalog has no record.
    const std::string title = c.record && !c.record->Title.empty() ? c.record->Title
                              : c.record                          ? c.record->Key
                                                                  : std::string();
    offerScene(s, std::move(*got->scene), title, "", false, false, true);
}

bool navigate(productionCatalog& c, mainModel& model, const orbitViewport* orbit, std::string& status) {
    if (engine::IsKeyJustPressed(engine::Key::ArrowUp)) {
        // On the first row the key does nothing but is still taken, so it does not reach other
        // handlers.
        if (c.selected > 0) c.selectRow(c.selected - 1);
        return true;
    }
    if (engine::IsKeyJustPressed(engine::Key::ArrowDown)) {
        c.selectRow(c.selected + 1);
        return true;
    }
    if (engine::IsKeyJustPressed(engine::Key::Enter)) {
        openProducedScene(c, model, orbit, status);
        return true;
    }
    return false;
}

bool updateProduction(studio& s) {
    const auto& dropped = engine::DroppedFiles();
    if (!dropped.empty()) {
        if (dropCatalog(s, dropped)) return true;
        if (dropScene(s, dropped)) return true;
    }
    // A frame that handles a drop or a key returns before polling; a finished load is then picked
    // up on a later frame.
    if (navigate(*s.catalog, s.model, s.orbit.get(), s.bench.status)) return true;
    pollCatalog(s);
    return false;
}

void productionMenu(studio& s, uiFrame& f) {
    const int W = s.layout.w, H = s.layout.h;
    productionCatalog& c = *s.catalog;
    fill(f, MakeRect(0, 60, W, H - 27), base::RGBA{16, 17, 18, 146});
    // Centres a panel of 876 by 558: a 1280 by 720 layout puts its corner at 202, 81. All
    // positions below are offsets from that corner.
    const int x0 = (W - 876) / 2, y0 = (H - 558) / 2;
    menuFrame(f, {x0, y0}, {x0 + 876, y0 + 558});
    text(f, x0 + 22, y0 + 18, 112, 32, "制作結果", 19, uiText);
    text(f, x0 + 129, y0 + 18, 200, 32, fmt::format("{} 件", c.rows.size()), 14, uiTextSoft);
    iconButton(f, MakeRect(x0 + 824, y0 + 18, x0 + 856, y0 + 50), "X", "閉じる", uiTextSoft, true, [&s] { popup(s, ""); });
    // Rounds up, so 13 rows need (13 + 5) / 6 = 3 pages. An empty catalog still shows one page.
    const int64_t pages = std::max<int64_t>(1, (int64_t(c.rows.size()) + kRowsPerPage - 1) / kRowsPerPage);
    // The page follows from the selected row and is not stored. The page buttons therefore select
    // the first row of their target page: from row 8, on page 1, the next button goes to row 12.
    const int64_t page = int64_t(c.selected) / kRowsPerPage;
    button(f, MakeRect(x0 + 238, y0 + 18, x0 + 270, y0 + 50), "<", controlStandard, page > 0,
           [&c, page] { c.selectRow(size_t((page - 1) * kRowsPerPage)); });
    text(f, x0 + 274, y0 + 18, 32, 32, fmt::format("{}/{}", page + 1, pages), 12, uiTextSoft);
    button(f, MakeRect(x0 + 310, y0 + 18, x0 + 342, y0 + 50), ">", controlStandard, page + 1 < pages,
           [&c, page] { c.selectRow(size_t((page + 1) * kRowsPerPage)); });
    fill(f, MakeRect(x0 + 357, y0 + 65, x0 + 358, y0 + 472), uiLine);
    const size_t first = size_t(page * kRowsPerPage);
    for (size_t i = first; i < std::min(first + kRowsPerPage, c.rows.size()); ++i) {
        const productionResult& r = c.rows[i];
        const int T = y0 + 65 + 69 * int(i - first);
        if (stripItem(f, MakeRect(x0 + 22, T, x0 + 342, T + 62), i == c.selected, [&c, i] { c.selectRow(i); }))
            f.hint = r.Key + "    ·    " + r.Scene;
        const base::RGBA tone = statusColor(r.Status);
        dot(f, x0 + 36, T + 20, tone, 3.2);
        const std::string shown = r.Title.empty() ? r.Key : r.Title;
        name(f, x0 + 49, T + 5, 205, 29, shown, uiText);
        // A row without a title already shows its key on the first line, so the second line shows
        // the scene instead of repeating it.
        std::string sub = shown == r.Key ? r.Scene : r.Key;
        if (r.Reused) sub += "    ·    前回と同じ";
        text(f, x0 + 49, T + 32, 272, 24, sub, 12, uiTextSoft);
        text(f, x0 + 264, T + 5, 74, 29, statusLabel(r.Status), 13, tone);
    }
    text(f, x0 + 374, y0 + 18, 440, 32, "代表カット", 14, uiTextSoft);
    const Rect cover = MakeRect(x0 + 374, y0 + 65, x0 + 854, y0 + 335);
    fill(f, cover, base::RGBA{27, 38, 54, 255});
    if (f.dst) outlineRect(*f.dst, inset(cover, -1), uiLine);
    if (c.preview) {
        if (f.dst) {
            // Made when first drawn and kept in the catalog for later frames. The catalog stores
            // it without its type, so the cast below must name the type created here.
            if (!c.previewTexture) c.previewTexture = std::make_shared<engine::Image>(engine::Image::FromPixels(*c.preview));
            const auto& picture = *std::static_pointer_cast<engine::Image>(c.previewTexture);
            engine::DrawImageOptions o;
            // The area is 480 by 270, and a picture 480 wide is drawn at its own size.
            if (c.preview->Width == 480) {
                o.Geo.Translate(cover.Min.X, cover.Min.Y);
            } else {
                // A drawn model preview: scaled into the square in the middle of the area.
                o.Geo.Scale(270.0 / c.preview->Width, 270.0 / c.preview->Height);
                // The square is 270 wide, so it is centred by 374 + (480 - 270) / 2 = 479.
                o.Geo.Translate(x0 + 479, y0 + 65);
                o.Sampling = engine::Filter::Linear;
            }
            f.dst->DrawImage(picture, o);
        }
        if (c.preview->Width != 480) text(f, x0 + 384, y0 + 73, 86, 22, "簡易表示", 12, uiTextSoft);
    } else if (c.picture) {
        text(f, x0 + 534, y0 + 182, 260, 32, "代表カットを準備中…", 14, uiTextSoft);
    } else {
        text(f, x0 + 542, y0 + 182, 250, 32, "プレビューなし", 14, uiTextSoft);
    }
    if (c.record && c.record->Report) {
        const animation::Audit& a = *c.record->Report;
        text(f, x0 + 374, y0 + 348, 480, 26,
             fmt::format("モデル {} 体   /   動作 {} 本   /   合計 {} f   /   {} セル", a.Models.size(), a.Motions.size(),
                         a.Ticks, totalCells(a)),
             14, uiText);
        // Only the first issue is spelled out; the count tells how many there are.
        if (a.Issues.empty())
            text(f, x0 + 374, y0 + 378, 480, 25, "自動検査で警告はありません", 12, kGood);
        else
            text(f, x0 + 374, y0 + 378, 480, 25, fmt::format("要確認 {} 項目    ·    {}", a.Issues.size(), a.Issues[0].Detail),
                 12, kCaution);
        if (const auto& d = c.record->Comparison)
            text(f, x0 + 374, y0 + 408, 480, 23,
                 fmt::format("前回との差    {:+d} セル    {:+d} f    解消 {} 件    新規 {} 件", d->CellsDelta, d->TicksDelta,
                             d->Resolved.size(), d->New.size()),
                 12, uiTextSoft);
        int64_t surface = 0;
        for (const auto& m : a.Models) surface += m.HintCount;
        // Left out when there is an alert, because the alert is drawn four pixels lower and the
        // two lines would overlap.
        if (surface > 0 && c.alert.empty())
            text(f, x0 + 374, y0 + 436, 480, 22,
                 fmt::format("表面候補 {} か所    ·    模様を含むため、自動補正はしません", surface), 12, uiTextSoft);
    }
    if (!c.alert.empty()) {
        text(f, x0 + 374, y0 + 440, 480, 24, c.alert, 13, kProblem);
        // Set after the rows are drawn, so the alert replaces a hint that a row gave in this
        // frame.
        f.hint = c.alert;
    }
    fill(f, MakeRect(x0 + 22, y0 + 490, x0 + 854, y0 + 491), uiLine);
    text(f, x0 + 22, y0 + 504, 599, 36,
         s.model.dirty() ? "編集中の立体を先に保存してください"
                   : "↑ ↓ で選択    ·    Enter でコピーを開く    ·    フォルダをドロップして切り替え",
         13, uiTextSoft);
    button(f, MakeRect(x0 + 664, y0 + 504, x0 + 854, y0 + 540), c.pending ? "読み込み中…" : "コピーを開く", controlPrimary,
           canOpen(s), [&s] { openProducedScene(*s.catalog, s.model, s.orbit.get(), s.bench.status); });
}

}  // namespace kubra::editor
