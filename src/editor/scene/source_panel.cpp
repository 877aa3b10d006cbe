/*
 * Lays out one modal panel from `s.sources`: a row for each entry of `changes`, a paged list of
 * saved uses for the selected entry, and a footer with either a notice or a tally. Rows and
 * buttons act through handlers that change that same panel state, so the next frame shows the
 * result. The rows have to run before the footer, because they count the updates and conflicts
 * that decide the footer text and whether the primary button is enabled.
 */
#include "editor/scene/source_panel.h"

#include <algorithm>

#include "editor/scene/scene_sources.h"
#include "editor/shell/close_flow.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/ui/icons.h"
#include "editor/ui/palette.h"
#include "editor/ui/strip_item.h"
#include "fmt/format.h"

namespace kubra::editor {

namespace {

// Four rows of 34 px from y0 + 313 end at y0 + 449, just above the footer line at y0 + 454; a
// larger page would need a new layout.
constexpr int kUsesPerPage = 4;

// "stage-20250314-093012.345.kubscene" → "2025/03/14   09:30:12.345".
std::string useStamp(const std::string& file) {
    // The last piece ends at index 22 + 3 = 25, so a shorter name is shown as it is; substr throws
    // when its start lies past the end.
    if (file.size() < 25) return file;
    const std::string d = file.substr(6, 8), t = file.substr(15, 6), ms = file.substr(22, 3);
    return fmt::format("{}/{}/{}   {}:{}:{}.{}", d.substr(0, 4), d.substr(4, 2), d.substr(6, 2), t.substr(0, 2),
                       t.substr(2, 2), t.substr(4, 2), ms);
}

}  // namespace

void sourceMenu(studio& s, uiFrame& f) {
    const int W = s.layout.w, H = s.layout.h;
    sourcePanel& p = s.sources;
    fill(f, MakeRect(0, 60, W, H - 27), base::RGBA{0, 0, 0, 141});
    const int x0 = (W - 656) / 2, y0 = (H - 564) / 2;
    menuFrame(f, {x0, y0}, {x0 + 656, y0 + 564});
    text(f, x0 + 21, y0 + 16, 440, 28, "素材の更新と使用先", 18, uiText);
    button(f, MakeRect(x0 + 490, y0 + 16, x0 + 584, y0 + 47), "再確認", controlStandard, true, [&s] {
        if (auto r = openSources(s); !r) s.sources.notice = r.error().message();
    });
    iconButton(f, MakeRect(x0 + 603, y0 + 16, x0 + 635, y0 + 47), "X", "閉じる", uiTextSoft, true, [&s] { popup(s, ""); });
    text(f, x0 + 21, y0 + 60, 614, 24, "このセット    /    レイヤーを選ぶと、同じ制作素材を使う保存版を表示します", 13,
         uiTextMuted);

    int updates = 0, conflicts = 0;
    for (size_t i = 0; i < p.changes.size(); ++i) {
        const sourceChange& c = p.changes[i];
        const Rect r = MakeRect(x0 + 21, y0 + 94 + 41 * int(i), x0 + 635, y0 + 94 + 41 * int(i) + 38);
        if (stripItem(f, r, i == p.selected, [&s, i] { sourceSelection(s.sources, s.workspace, i); }))
            f.hint = c.title + "    ·    " + c.detail;
        // A conflict wins the colour, but the two counts are independent: an entry with both flags
        // is drawn red and adds to both totals.
        const base::RGBA tone = c.conflict ? uiRed : c.update ? uiAmber : uiTextMuted;
        updates += c.update ? 1 : 0;
        conflicts += c.conflict ? 1 : 0;
        dot(f, r.Min.X + 12, r.Min.Y + 19, tone, 3.1);
        name(f, r.Min.X + 26, r.Min.Y, 177, 38, c.title, uiText);
        text(f, r.Min.X + 212, r.Min.Y, 396, 38, c.detail, 13, tone);
    }

    fill(f, MakeRect(x0 + 21, y0 + 267, x0 + 635, y0 + 268), uiLine);
    text(f, x0 + 21, y0 + 277, 400, 31, fmt::format("保存時の使用先    {} 件", p.uses.size()), 14, uiText);
    // Rounds up, with at least one page: 0 uses give 1 page, 4 give 1 and 5 give 2. The clamp then
    // pulls the page back into range when the list has become shorter, which keeps the start index
    // below valid.
    const int64_t pages = std::max<int64_t>(1, (int64_t(p.uses.size()) + kUsesPerPage - 1) / kUsesPerPage);
    p.page = std::clamp<int64_t>(p.page, 0, pages - 1);
    button(f, MakeRect(x0 + 519, y0 + 277, x0 + 551, y0 + 308), "<", controlStandard, p.page > 0, [&p] { --p.page; });
    text(f, x0 + 555, y0 + 277, 44, 31, fmt::format("{} / {}", p.page + 1, pages), 12, uiTextSoft);
    button(f, MakeRect(x0 + 603, y0 + 277, x0 + 635, y0 + 308), ">", controlStandard, p.page + 1 < pages,
           [&p] { ++p.page; });
    const size_t first = size_t(p.page * kUsesPerPage);
    for (size_t l = 0; l < size_t(kUsesPerPage) && first + l < p.uses.size(); ++l) {
        const auto& use = p.uses[first + l];
        const int top = y0 + 313 + 34 * int(l);
        icon(f, "Layers", x0 + 29, top + 8, 17, uiTextSoft);
        text(f, x0 + 56, top, 470, 33, useStamp(use.File) + "       " + use.File, 13, uiText);
        // The handler holds its own copy of the record, so it does not depend on p.uses staying
        // unchanged.
        const kubra::studio::SetLinks record = use;
        button(f, MakeRect(x0 + 555, top + 2, x0 + 635, top + 31), "開く", controlStandard, true,
               [&s, record] { openUse(s, record); });
    }
    if (p.uses.empty()) {
        // The bound is tested before indexing, since the selection can lie outside an empty list;
        // that case counts as not linked.
        const bool linked = p.selected < p.changes.size() && !p.changes[p.selected].asset.empty();
        text(f, x0 + 21, y0 + 335, 614, 24,
             linked ? "シーン一式を保存すると、ここで使用先を確認できます" : "このコピーは制作素材と紐づいていません", 13,
             uiTextMuted);
    }

    fill(f, MakeRect(x0 + 21, y0 + 454, x0 + 635, y0 + 455), uiLine);
    // A notice takes the place of the tally, as both use the same line.
    if (!p.notice.empty()) {
        text(f, x0 + 21, y0 + 462, 614, 30, p.notice, 13, uiRed);
    } else {
        std::string summary = fmt::format("更新 {} 件    ·    元のシーンは残ります", updates);
        if (conflicts > 0) summary += fmt::format("    ·    競合 {} 件は保留", conflicts);
        text(f, x0 + 21, y0 + 462, 614, 30, summary, 13, uiTextSoft);
    }
    button(f, MakeRect(x0 + 322, y0 + 508, x0 + 434, y0 + 544), "閉じる", controlQuiet, true, [&s] { popup(s, ""); });
    button(f, MakeRect(x0 + 445, y0 + 508, x0 + 635, y0 + 544), "更新版を新規保存", controlPrimary, updates > 0,
           [&s] { (void)applySourceUpdates(s); });
}

}  // namespace kubra::editor
