/*
 * Lays out, draws and wires the bar across the top of the studio and the toolbar row beneath it.
 * Rectangles are computed from the window width first; then the controls are drawn and given
 * actions that run against the studio, and a hovered control can leave its hint in the frame.
 * Highlights, enabled states and labels are read from the studio's state on each call, with
 * bench.mode choosing the tab and deciding which toolbar controls appear. The place names come
 * from the active workspace entry or the open scene.
 */
#include "editor/game/set_motion.h"  // before the studio, whose name hides the studio namespace
#include "editor/shell/header.h"

#include <numbers>

#include "base/draw.h"
#include "base/utf8.h"
#include "editor/desk/shelf.h"
#include "editor/game/set.h"
#include "editor/motion/pages.h"
#include "editor/shell/iso_preview.h"
#include "editor/shell/menus.h"
#include "editor/shell/paint.h"
#include "editor/shell/stage.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/ui/icons.h"
#include "editor/ui/palette.h"
#include "editor/viewport/framing.h"
#include "editor/viewport/looks.h"

namespace kubra::editor {

namespace {

constexpr int kWideTabs[6] = {88, 102, 116, 84, 84, 58};
constexpr int kNarrowTabs[6] = {66, 78, 90, 76, 76, 50};

// An empty result means there is no place to name: no active ID, an unknown scope, or a project
// whose name is empty. Callers supply the fallback text.
std::string scopeText(const studio& s) {
    const auto& a = s.workspace.active;
    if (a.ID.empty()) return {};
    if (a.Scope == "pack") return "パック  /  読み取り専用";
    if (a.Scope == "library") return "ライブラリ";
    if (a.Scope == "project") return a.Project;
    return {};
}

bool sceneOpen(const studio& s) { return !s.model.sceneName.empty(); }

// The brand cube, drawn once with the polygon fill and kept as an image.
const engine::Image& brandCube() {
    static engine::Image cube;
    if (!cube) {
        base::Image pixels(64, 64);
        using P = base::PointF;
        // The corners are already in header coordinates, x 21 to 49 and y 14 to 47, which lets
        // brand draw the image without an offset. The faces stand about two pixels apart so that
        // thin gaps separate them.
        const std::array<P, 4> top{P{21, 22}, P{35, 14}, P{49, 22}, P{35, 30}};
        const std::array<P, 4> left{P{21, 24}, P{34, 32}, P{34, 47}, P{21, 39}};
        const std::array<P, 4> right{P{36, 32}, P{49, 24}, P{49, 39}, P{36, 47}};
        quad(pixels, {0xff, 0xcb, 0x84, 255}, top);
        quad(pixels, {0xf2, 0xa5, 0x47, 255}, left);
        quad(pixels, {0xb7, 0x69, 0x2e, 255}, right);
        cube = engine::Image::FromPixels(pixels);
    }
    return cube;
}

}  // namespace

studioHeader header(const studioLayout& l) {
    const int w = l.w;
    const bool wide = w >= 1340;
    const int* widths = wide ? kWideTabs : kNarrowTabs;
    studioHeader h;
    h.brand = MakeRect(12, 8, 151, 52);
    h.agent = wide ? MakeRect(w - 376, 13, w - 275, 47) : MakeRect(w - 311, 13, w - 275, 47);
    h.undo = MakeRect(w - 271, 13, w - 235, 47);
    h.exportMenu = MakeRect(w - 225, 13, w - 117, 47);
    h.save = MakeRect(w - 106, 13, w - 20, 47);
    // 36 is the space between the tabs: five gaps of 4 plus the extra 16 before the fourth tab.
    int strip = 36;
    for (int i = 0; i < 6; ++i) strip += widths[i];
    // The strip sits 10 pixels right of centre unless that would bring it closer than 12 pixels to
    // the agent button. At width 1340 the strip is 532 + 36 = 568, so the candidates are 964 - 568
    // - 12 = 384 and 386 + 10 = 396; 384 wins and the last tab ends at 952.
    const int x0 = std::min(h.agent.Min.X - strip - 12, (w - strip) / 2 + 10);
    Rect* tabs[6] = {&h.model, &h.diorama, &h.motion, &h.game, &h.edit, &h.review};
    int x = x0;
    for (int i = 0; i < 6; ++i) {
        if (i == 3) x += 16;
        *tabs[i] = MakeRect(x, 12, x + widths[i], 48);
        x += widths[i] + 4;
    }
    // The switcher takes the room between the brand and the tabs, up to x 392. The outer max keeps
    // its right edge from passing left of 166, so on a narrow window its width drops to zero
    // rather than below.
    h.projects = MakeRect(166, 13, std::max(166, std::min(x0 - 12, 392)), 47);
    return h;
}

std::pair<Rect, Rect> lookControls(const studioLayout& l) {
    const int w = l.w;
    return {MakeRect(w - 282, 72, w - 138, 104), MakeRect(w - 130, 72, w - 20, 104)};
}

void brand(uiFrame& f) {
    if (!f.dst) return;
    engine::DrawImageOptions op;
    f.dst->DrawImage(brandCube(), op);
    text(f, 60, 10, 76, 40, "Kubra", 23, uiText);
}

void navTab(uiFrame& f, const Rect& r, std::string_view iconName, std::string_view label, std::string_view hint,
            bool selected, bool enabled, std::function<void()> action, bool wide) {
    // Painted before the button so that the selection lies beneath it.
    if (selected) {
        round(f, r, 6, uiControl);
        fill(f, MakeRect(r.Min.X + 14, r.Max.Y - 2, r.Max.X - 14, r.Max.Y), uiAmber);
    }
    const bool hot = button(f, r, "", controlQuiet, enabled, std::move(action));
    if (hot) f.hint = std::string(hint);
    base::RGBA color = selected || hot ? uiText : uiTextSoft;
    if (!enabled) color = uiTextMuted;
    // Centring assumes 13 pixels per character, equal to the font size, which suits full-width
    // Japanese glyphs. The icon adds 25: 18 for itself and 7 of gap. For a three-character label
    // in an 88-pixel tab, m is 88 - 39 = 49, so the icon starts 12 pixels in and the text 37
    // pixels in.
    const int chars = int(base::RuneOffsets(label).size()) - 1;
    const int m = r.Dx() - 13 * chars;
    int x = r.Min.X + m / 2;
    if (!iconName.empty() && wide) {
        const int ix = r.Min.X + (m - 25) / 2;
        icon(f, iconName, ix, r.Min.Y + 9, 18, color);
        x = ix + 25;
    }
    text(f, x, r.Min.Y, r.Max.X - x, r.Dy(), label, 13, color);
}

void chrome(studio& s, uiFrame& f) {
    const studioHeader h = header(s.layout);
    const int w = s.layout.w;
    const bool wide = w >= 1340;
    // The motion and review modes arrive with their own screens; until then their tabs stay
    // disabled.
    if (button(f, h.brand, "", controlQuiet, true, [&s] { popup(s, s.bench.popup == "tools" ? "" : "tools"); }))
        f.hint = "制作ツールと履歴";
    brand(f);
    // The update button takes the chevron's place inside the brand's rectangle.
    if (const std::string& latest = s.updatePanel.latest; !latest.empty()) {
        iconButton(f, MakeRect(117, 13, 151, 47), "Download", "新版 " + latest + " を確認", uiAmber, true, [&s] {
            if (s.bench.popup == kUpdatePopup) s.bench.popup.clear();
            else popup(s, std::string(kUpdatePopup));
        });
    } else {
        icon(f, "ChevronDown", 126, 23, 14, uiTextSoft);
    }
    fill(f, MakeRect(156, 18, 157, 42), uiLine);

    const std::string project = activeProjectLabel(s);
    if (button(f, h.projects, "", controlQuiet, true, [&s] { openProjects(s); }))
        f.hint = "プロジェクトを切り替え  ·  " + project;
    icon(f, "Folder", h.projects.Min.X + 8, 21, 18, uiTextSoft);
    if (f.dst) name(f, h.projects.Min.X + 34, 13, h.projects.Dx() - 62, 34, project, uiText);
    icon(f, "ChevronDown", h.projects.Max.X - 23, 23, 14, uiTextSoft);

    // Mode 0 is the model desk, 1 section editing, 2 set editing, 3 motion and 4 review. The first
    // two tabs share mode 0 and are told apart by desk.expanded. The model and section tabs stay
    // enabled without an orbit viewport; the other four need one.
    const int mode = s.bench.mode;
    navTab(f, h.model, "Box", "モデル", "素材とシェーダーを確認    ·    ⌘ / Ctrl 1", mode == 0 && !s.desk.expanded, true,
           [&s] { openPreview(s, false); }, wide);
    navTab(f, h.diorama, "Layers", "ジオラマ", "セット全体で再生    ·    ⌘ / Ctrl D", mode == 0 && s.desk.expanded,
           bool(s.orbit), [&s] { openPreview(s, true); }, wide);
    navTab(f, h.motion, "Clock3", "モーション", "モデルの動作、効果、演出を編集    ·    ⌘ / Ctrl 4", mode == 3, bool(s.orbit),
           [&s] { enterMotion(s); }, wide);
    fill(f, MakeRect(h.motion.Max.X + 10, 20, h.motion.Max.X + 11, 40), uiLine);
    navTab(f, h.game, "", "セット編集", "レイヤーの配置と照明を調整    ·    ⌘ / Ctrl 3", mode == 2, bool(s.orbit),
           [&s] {
               // Called only when the game is absent or hidden, so entering the mode does not
               // toggle one that is already shown.
               if (!s.game || !s.game->shown) toggleGame(s);
               setMode(s, 2);
           },
           wide);
    navTab(f, h.edit, "", "断面編集", "Main のセルを編集    ·    ⌘ / Ctrl 2", mode == 1, true,
           [&s] { setMode(s, 1); }, wide);
    navTab(f, h.review, "", "検品", "Main を複数の角度から検品    ·    ⌘ / Ctrl 5", mode == 4, bool(s.orbit),
           [&s] { setMode(s, 4); }, wide);

    if (button(f, h.agent, "", controlQuiet, true, [&s] {
            if (s.bench.popup == "brief") popup(s, "");
            else openDeskBrief(s);
        }))
        f.hint = "エージェントに依頼";
    icon(f, "MessageSquare", h.agent.Min.X + 9, 21, 18, uiTextSoft);
    // The narrow layout's agent button is 36 pixels wide and holds the icon alone; the wide one is
    // 101 and has room for the label.
    if (h.agent.Dx() > 40) text(f, h.agent.Min.X + 34, 13, 64, 34, "依頼する", 13, uiTextSoft);
    // Without an agent a default Brief stands in, so the status check needs no null case.
    const kubra::studio::Brief brief = s.workspace.agent ? s.workspace.agent->Current() : kubra::studio::Brief{};
    if (brief.Status == "queued" || brief.Status == "proposed") dot(f, h.agent.Min.X + 26, 22, uiAmber, 4);

    // One button serves two histories. The motion branch uses s.game directly and so relies on
    // motionPageShown being false for a null game.
    if (motionPageShown(s.bench.mode, s.game.get())) {
        iconButton(f, h.undo, "Undo2", "モーションを元に戻す  ·  ⌘ / Ctrl Z", uiTextSoft, !s.game->motion.past.empty(),
                   [&s] {
                       popup(s, "");
                       motionView(s).motionUndo(false);
                   });
    } else {
        // Disabled while another model has the focus, even if Main has steps to undo.
        iconButton(f, h.undo, "Undo2", "Main を元に戻す  ·  ⌘ / Ctrl Z", uiTextSoft,
                   !s.model.undo.empty() && !otherModelFocused(s), [&s] {
            popup(s, "");
            undoEdit(s);
        });
    }
    button(f, h.exportMenu, "書き出し", controlStandard, true, [&s] {
        if (s.bench.popup == "export") s.bench.popup.clear();
        else popup(s, "export");
    });
    if (button(f, h.save, "", controlPrimary, true, [&s] { popup(s, s.bench.popup == "save" ? "" : "save"); }))
        f.hint = "モデルまたはシーン一式を保存";
    const base::RGBA saveInk = uiInk;
    text(f, h.save.Min.X + 17, 13, 38, 34, "保存", 14, saveInk);
    icon(f, "ChevronDown", h.save.Max.X - 31, 22, 16, saveInk);
    fill(f, MakeRect(0, 59, w, 60), uiLine);
}

void contextTitle(uiFrame& f, int right, std::string_view caption, std::string_view title) {
    // With less than 190 pixels of room the caption is dropped and the title is drawn smaller:
    // right = 200 leaves 180 and takes this path.
    if (right - 20 < 190) {
        text(f, 20, 64, right - 30, 46, title, 19, uiText);
        return;
    }
    text(f, 21, 61, right - 28, 21, caption, 11, uiTextSoft);
    text(f, 20, 78, right - 28, 34, title, 22, uiText);
}

void lookPicker(studio& s, uiFrame& f, Point min, Point max) {
    const orbitViewport* v = viewportInUse(s);
    if (!v) return;
    const Rect r = normRect(min.X, min.Y, max.X, max.Y);
    if (button(f, r, "", controlStandard, true, [&s] { popup(s, "looks"); }))
        f.hint = "シェーダーを切り替え  ·  L";
    // Clamped because the value indexes kLookNames on the next line.
    const int look = std::clamp(int(v->look), 0, 15);
    text(f, r.Min.X + 13, r.Min.Y, r.Dx() - 42, r.Dy(), kLookNames[size_t(look)], 13, uiText);
    icon(f, "ChevronDown", r.Max.X - 24, r.Min.Y + 9, 14, uiTextSoft);
}

void editToolbar(studio& s, uiFrame& f) {
    const auto [look, finish] = lookControls(s.layout);
    // r is the right edge of the space still free. Each group of buttons moves it left, and what
    // remains goes to the title or the motion tabs. At width 1340 in mode 0, with an orbit
    // viewport whose game is unset, it goes from 1320 to 1050, then 734, then 662 after the rotate
    // button.
    int r = finish.Max.X;
    const int mode = s.bench.mode;
    if (s.orbit) {
        button(f, finish, "仕上げ", controlStandard, true, [&s] { popup(s, "finish"); });
        lookPicker(s, f, look.Min, look.Max);
        const int L = look.Min.X;
        r = L - 8;
        // The actions below keep this reference, so they must not run once the viewport behind
        // s.orbit has been replaced.
        orbitViewport& v = *s.orbit;
        if (!v.game && mode != 4) {
            const auto y0 = 72, y1 = 104;
            button(f, MakeRect(L - 102, y0, L - 8, y1), v.natural ? "スタジオ背景" : "背景切替", controlQuiet, true,
                   [&v] {
                       v.natural = !v.natural;
                       v.dirty = true;
                   });
            button(f, MakeRect(L - 186, y0, L - 106, y1), v.orthographic() ? "平行投影" : "透視投影", controlQuiet,
                   true, [&v] {
                       // Starts from orthographic(), the same value the label reads, rather than
                       // from the stored ortho field, and records that the projection was chosen
                       // by hand.
                       v.ortho = !v.orthographic();
                       v.manualProjection = true;
                       v.dirty = true;
                   });
            button(f, MakeRect(L - 256, y0, L - 190, y1), "全体", controlQuiet, true, [&s, &v] {
                frameHome(v, *s.model.doc);
            });
            button(f, MakeRect(L - 320, y0, L - 260, y1), "正面", controlQuiet, true, [&v] {
                v.yaw = -std::numbers::pi / 2;
                v.pitch = 0;
                v.dirty = true;
            });
            r = L - 324;
        }
    }
    if (mode == 3 && s.game && s.game->motion.selection.page == pageMotions) {
        motionDesk& desk = s.game->motion;
        button(f, MakeRect(r - 100, 72, r, 104), desk.inSet ? "単体で見る" : "セットで見る", controlQuiet, true,
               [&desk] { desk.inSet = !desk.inSet; });
        r -= 104;
    }
    if (mode != 4) {
        button(f, MakeRect(r - 68, 72, r, 104), "回転  R", controlQuiet, true, [&s] { rotatePreview(s); });
        r -= 72;
    }
    // The motion tabs take the rest of the row, so no title is drawn in this mode.
    if (mode == 3) {
        motionTabs(s, f, r);
        return;
    }
    contextTitle(f, r, mainScope(s), title(s.workspace, s.model));
}

void openPreview(studio& s, bool diorama) {
    // When mode 0 is already active there is no switch to make, and only the open popup is closed.
    // The diorama state is applied last, after the mode.
    if (s.bench.mode != 0) setMode(s, 0);
    else popup(s, "");
    showDiorama(s, diorama);
}

std::string activeProjectLabel(const studio& s) {
    if (sceneOpen(s)) {
        // A set opened from a production result or a built-in example goes by that work's
        // title; any other scene is a copy of its file.
        const setOrigin& o = s.desk.origin;
        if (!o.title.empty() && (o.production || o.demo || o.motion)) return o.title;
        return s.model.sceneName + "・コピー";
    }
    const std::string scope = scopeText(s);
    return scope.empty() ? "ローカルファイル" : scope;
}

// Unlike activeProjectLabel, this puts the workspace scope before the scene: with a scene open and
// a library entry active it returns ライブラリ, not the scene's name.
std::string scopeName(const studio& s) {
    const std::string scope = scopeText(s);
    if (!scope.empty()) return scope;
    return sceneOpen(s) ? "シーンのコピー" : "ローカルファイル";
}

std::string mainScope(const studio& s) {
    if (s.bench.mode == 3) return "Main  /  モーション対象";
    return "Main  /  " + scopeName(s);
}

}  // namespace kubra::editor
