// The motion pages' frame: layout, the drawing order of a page, the header's page tabs, the
// transport row and the small widgets the inspectors share.
#include "editor/game/set_motion.h"  // before the studio, whose name hides the studio namespace
#include "editor/motion/pages.h"

#include <fmt/format.h>

#include <algorithm>

#include "editor/desk/flipbook.h"
#include "editor/desk/shelf.h"
#include "editor/game/set.h"
#include "editor/motion/motion_pages.h"
#include "editor/shell/header.h"
#include "editor/shell/stage.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/stage/stage_studio.h"
#include "editor/ui/icons.h"
#include "editor/ui/palette.h"

namespace kubra::editor {

using animation::Library;

// Integer arithmetic on the window size fixes the inspector column first, then the timeline
// height, and the stage takes what is left. For 1280x720 on a clip page, side 286 is raised to
// 304, R is 956, B is 692, h is 151 and T is 541, so the stage spans (20,116) to (944,529).
motionRects motionLayout(int W, int H, int64_t page, size_t lanes) {
    motionRects l;
    const int side = std::clamp(W / 5 + 30, 304, 334);
    const int lane = std::clamp(H / 38, 21, 30);
    const int R = W - side - 20;
    const int B = std::max(H - 28, 116);
    // Only the sequence page grows with its lanes, and it reserves room for at least four: 2 lanes
    // of 21 pixels still give 4 * 21 + 82 = 166. The track below then gets 166 - 59 = 107 pixels,
    // which is the four lanes plus 23.
    const int h = page == pageSequences ? int(std::max<size_t>(lanes, 4)) * lane + 82 : 151;
    const int T = B - h;
    l.inspectorRect = normRect(W - side - 20, 116, W - 20, H - 28);
    l.stageRect = normRect(20, 116, std::max(R - 12, 20), T - 12);
    const Rect inner = inset(l.stageRect, 9);
    const int innerW = inner.Max.X - inner.Min.X, innerH = inner.Max.Y - inner.Min.Y;
    // The picture is the largest 480:270 area that fits the inset stage, limited by whichever of
    // height and width runs out first. An inner area of 902x395 gives 395 * 480 / 270 = 702 wide
    // and 394 high. The outer max keeps the width from going negative in a tiny window.
    const int pw = std::max(std::min(innerH * 480 / 270, innerW), 0);
    const int ph = pw * 270 / 480;
    const int left = 20 + (l.stageRect.Max.X - 20 - pw) / 2;
    const int top = l.stageRect.Min.Y + (l.stageRect.Max.Y - l.stageRect.Min.Y - ph) / 2;
    l.playerRect = MakeRect(left, top, left + pw, top + ph);
    l.timelineRect = normRect(20, T, R - 12, B);
    const int tl = l.timelineRect.Min.X, tr = l.timelineRect.Max.X;
    // The sequence page starts its track 125 pixels in instead of 18. The right edge below is held
    // to at least the same 125, so in a narrow window the sequence track shrinks to zero width
    // instead of turning inside out.
    const int trackLeft = tl + (page == pageSequences ? 125 : 18);
    l.trackRect = normRect(trackLeft, T + 49, std::max(tr - 18, tl + 125), B - 10);
    l.laneHeight = lane;
    return l;
}

motionRects motionLayout(studio& s) {
    const int64_t page = s.game ? s.game->motion.selection.page : pageNone;
    // A missing game yields pageNone, so the page can equal pageSequences only when s.game exists;
    // that keeps the dereference here valid. Other pages pass 0 because their timeline height
    // ignores the lanes.
    const size_t lanes =
        page == pageSequences ? motionLanes(s.game->motion, castOf(s.game.get(), s.model, s.workspace)).size() : 0;
    return motionLayout(s.layout.w, s.layout.h, page, lanes);
}

// Mode 3 alone is not enough: the pose tab in motionTabs selects pageNone, and that counts as no
// motion page.
bool motionPageShown(int mode, const gameView* game) {
    return mode == 3 && game && game->motion.selection.page != pageNone;
}

void enterMotion(studio& s) {
    // Taken before setMode runs, because afterwards the mode is 3 and the test for coming from the
    // model view could no longer hold.
    const bool fromModel = s.bench.mode == 0 && !s.desk.expanded;
    orbitViewport* focused = s.desk.focus;
    if (!s.orbit) return;
    ensurePreviewSet(s);
    if (s.game && !s.game->shown) toggleGame(s);
    const std::string before = s.bench.status;
    setMode(s, 3);
    // The rest dereferences s.game and changes the motion selection, so it runs only when a set
    // exists and mode 3 was actually reached.
    if (!s.game || s.bench.mode != 3) return;
    // What loading the banks reported outlives the page chosen below, which clears the status.
    const std::string loaded = s.bench.status != before ? s.bench.status : "";
    motionDesk& desk = s.game->motion;
    // With no page chosen and no poses in the flipbook, the motions tab is opened. If there are
    // poses, pageNone stays selected and the pose page is what appears.
    if (desk.selection.page == pageNone && s.flipbook.poses.empty()) motionView(s).motionTab(pageMotions);
    // Coming from the model view, the selected role follows the viewport that had the focus. The
    // layer owning that view is looked up, the set's own stage view is passed over, and selectRole
    // runs only if the role differs.
    if (fromModel && desk.selection.page == pageMotions && focused)
        for (const gameLayer& layer : s.game->layers) {
            if (layer.view.get() != focused || layer.view == s.game->stage) continue;
            if (layer.role != desk.selection.role) motionView(s).selectRole(layer.role);
        }
    if (!loaded.empty()) s.bench.status = loaded;
}

namespace {

void hintWhen(uiFrame& f, bool hot, std::string_view hint) {
    if (hot) f.hint = std::string(hint);
}

// While the frame is blocked the pointer counts as outside every rectangle, so callers set no
// hover hint.
bool pointerIn(const uiFrame& f, const Rect& r) { return !f.blocked && r.Contains(f.pos); }

// The set drawn into the player: the motion stage when the desk has a library, else the set.
void drawPlayer(studio& s, engine::Image& dst, const Rect& r) {
    if (s.game->motion.book) {
        // The motion stage is created on the first draw that needs it and kept in the studio for
        // later ones.
        if (!s.stageRender) s.stageRender = std::make_shared<motionStage>();
        s.stageRender->chosen = true;
        // A false result falls through to drawSet, so the player still gets a picture when the
        // motion stage cannot supply one.
        if (drawMotionSet(s, dst, r)) return;
    }
    drawSet(s, dst, r);
}

}  // namespace

void motionPanel(studio& s, uiFrame& f) {
    if (!s.game) return;
    const motionRects l = motionLayout(s);
    motionDesk& desk = s.game->motion;
    fill(f, l.stageRect, uiShade);
    frame(f, l.stageRect, uiLine);
    // Later painting covers earlier painting, so the order is background, picture, guides, then an
    // edge one pixel outside the player that leaves the picture uncovered. With no target image
    // only the picture is skipped; the controls still run.
    if (f.dst) drawPlayer(s, *f.dst, l.playerRect);
    const bool guides = desk.guides && s.bench.mode == 3 && desk.selection.page == pageMotions && !desk.inSet;
    if (guides && desk.selectedClip()) motionGuides(s, f, l.playerRect);
    frame(f, inset(l.playerRect, -1), uiEdge);
    const Rect& t = l.timelineRect;
    const Rect& i = l.inspectorRect;
    round(f, t, 8, uiPanel);
    round(f, i, 8, uiPanel);
    motionTransport(s, f, t);
    if (desk.selection.page == pageSequences) {
        scoreTimeline(s, f, l);
        sequencePanel(s, f, i);
    } else {
        clipTimeline(s, f, l);
        clipPanel(s, f, i);
    }
}

void motionTabs(studio& s, uiFrame& f, int A) {
    if (!s.game) return;
    motionDesk& desk = s.game->motion;
    const Library& lib = desk.library();
    int64_t withRole = 0;
    for (const animation::Clip& c : lib.ClipList())
        if (c.Role != 0) ++withRole;
    // The tab row starts at 324 unless A leaves too little room. With role clips, 464 is reserved
    // for tabs and button: A = 700 gives c = 236 and the button ends at 692. Without them only the
    // tabs are guaranteed space, so A = 700 gives c = 324.
    const int c = withRole == 0 ? std::min(A - 372, 324) : std::min(A - 464, 324);
    const int64_t page = desk.selection.page;
    switch (page) {
    case pageMotions:
        contextTitle(f, c - 12,
                     "モデルの動作  /  " + castOf(s.game.get(), s.model, s.workspace).roleName(desk.selection.role),
                     desk.title());
        break;
    case pageEffects: contextTitle(f, c - 12, "共通の効果", desk.title()); break;
    case pageSequences: contextTitle(f, c - 12, "演出タイムライン", desk.title()); break;
    default: contextTitle(f, c - 12, "Main  /  モーション対象", title(s.workspace, s.model)); break;
    }
    struct tab {
        std::string_view label;
        int64_t page;
        std::string_view hint;
    };
    static constexpr tab tabs[4] = {{"動作", pageMotions, "モデルごとに動作を作成"},
                                    {"効果", pageEffects, "エフェクト・カメラ・カットイン"},
                                    {"演出", pageSequences, "複数の動作と効果を時間軸に配置"},
                                    {"ポーズ", pageNone, "Main のポーズと合図を編集"}};
    for (int j = 0; j < 4; ++j) {
        const Rect r = MakeRect(c + 88 * j, 72, c + 88 * j + 84, 104);
        const int64_t to = tabs[j].page;
        const bool current = to == page;
        // The target page and the current flag are captured by value because the action can run
        // after this loop step has ended. Clicking the tab that is already open does nothing.
        button(f, r, tabs[j].label, current ? controlSelected : controlUnselected, true, [&s, to, current] {
            if (!current) motionView(s).motionTab(to);
        });
        if (pointerIn(f, r)) f.hint = std::string(tabs[j].hint);
    }
    // This can hold only when no clip has a role, since otherwise c was chosen to leave the 464
    // pixels. The example button then needs A >= 788 if c is 324.
    if (A < c + 464) return;
    const Rect extra = MakeRect(c + 366, 72, c + 456, 104);
    if (withRole == 0) button(f, extra, "演出作例", controlQuiet, true, [&s] { openMotionExample(s); });
    else button(f, extra, "動作一覧", controlStandard, true, [&s] { popup(s, "motion-gallery"); });
}

void motionTransport(studio& s, uiFrame& f, const Rect& r) {
    motionDesk& desk = s.game->motion;
    const int x0 = r.Min.X, y0 = r.Min.Y, x1 = r.Max.X;
    const int top = y0 + 10, bottom = y0 + 41;
    // Ticks run from 0 to n - 1 at 60 per second. With n = 0 the play button is off, and so are
    // both step buttons at tick 0, because 0 < -1 fails.
    const int64_t n = desk.length(), tick = desk.selection.tick;
    const bool playing = s.flipbook.playing;
    button(f, MakeRect(x0 + 12, top, x0 + 94, bottom), "", controlPrimary, n > 0, [&s] { togglePlayback(s); });
    icon(f, playing ? "Pause" : "Play", x0 + 24, y0 + 17, 17, uiInk);
    text(f, x0 + 50, top, 41, 31, playing ? "停止" : "再生", 14, uiInk);
    iconButton(f, MakeRect(x0 + 102, top, x0 + 133, bottom), "ChevronLeft", "1 コマ戻る  ·  ←", uiText, tick > 0,
               [&s, tick] { motionView(s).motionSeek(tick - 1); });
    iconButton(f, MakeRect(x0 + 136, top, x0 + 167, bottom), "ChevronRight", "1 コマ進む  ·  →", uiText,
               tick < n - 1, [&s, tick] { motionView(s).motionSeek(tick + 1); });
    // Tick 90 of 150 reads "1.50  /  2.50 秒", and the counter beside it reads "090 f".
    text(f, x0 + 177, top, 173, 31, fmt::format("{:.2f}  /  {:.2f} 秒", double(tick) / 60, double(n) / 60), 14, uiText);
    text(f, x0 + 335, top, 104, 31, fmt::format("{:03d} f", tick), 13, uiTextSoft);
    const bool redo = button(f, MakeRect(x1 - 240, top, x1 - 156, bottom), "やり直す", controlQuiet,
                             !desk.future.empty(), [&s] { motionView(s).motionUndo(true); });
    hintWhen(f, redo, "取り消した編集をやり直す  ·  ⌘ / Ctrl Shift Z");
    const Rect add = MakeRect(x1 - 144, top, x1 - 14, bottom);
    if (desk.selection.page == pageSequences) {
        button(f, add, "＋  素材を配置", controlStandard, !desk.library().ClipList().empty(),
               [&s] { popup(s, "motion-place"); });
    } else {
        const animation::Clip* c = desk.selectedClip();
        // The action keeps the clip's ID, not the pointer, so it does not depend on the clip still
        // being at this address when clicked. Without a clip the ID is 0, but the button is
        // disabled then.
        const int64_t id = c ? c->ID : 0;
        button(f, add, "演出に追加", controlStandard, c != nullptr, [&s, id] { motionView(s).addEvent(id); });
    }
    // The rewind button is dropped on a narrow row. At the minimum width of 804 it starts at x0 +
    // 464, just right of the frame counter, which ends at x0 + 439.
    if (x1 - x0 >= 804)
        button(f, MakeRect(x1 - 340, top, x1 - 244, bottom), "先頭へ", controlQuiet, n > 0,
               [&s] { motionView(s).motionSeek(0); });
}

bool increment(studio& s, uiFrame& f, int x, int y, int w, std::string_view label, std::string_view value,
               bool minus, bool plus, std::function<void(int)> step) {
    // These two labels double as keys: a row carrying exactly one of them also lets its value be
    // clicked to type a time. Renaming a label at a call site silently removes that, and enterTime
    // receives the same word for the popup title.
    if ((label == "開始" || label == "長さ") && s.game) {
        const motionDesk& desk = s.game->motion;
        int64_t current = 0;
        if (desk.selection.page == pageSequences) {
            if (const animation::Event* e = desk.selectedEvent())
                current = label == "開始" ? e->Start : eventEnd(desk.library(), *e) - e->Start;
        } else if (const animation::Clip* c = desk.selectedClip()) {
            current = c->Ticks;
        }
        const Point p = f.pos;
        // The clickable area lies strictly between the two buttons, from 3 pixels after the minus
        // to 3 pixels before the plus, so one click cannot both step and open the entry. Its
        // highlight is painted before the value text, which stays readable on top.
        if (!f.blocked && p.X >= x + 102 && p.X < x + w - 34 && p.Y >= y && p.Y < y + 30) {
            const std::string name(label);
            f.over = true;
            f.action = [&s, name, current] { enterTime(s, name, current); };
            round(f, MakeRect(x + 102, y, x + w - 34, y + 30), 4, uiControlHover);
            f.hint = "クリックで秒数またはコマ数を入力    ·    Shift と ＋ / − で 6 コマずつ変更";
        }
    }
    text(f, x, y, 66, 30, label, 13, uiTextSoft);
    button(f, MakeRect(x + 68, y, x + 99, y + 30), "−", controlStandard, minus, [step] { step(-1); });
    text(f, x + 112, y, w - 147, 30, value, 13, uiText);
    // The result is that of the plus button only; the minus button's result is dropped.
    return button(f, MakeRect(x + w - 31, y, x + w, y + 30), "＋", controlStandard, plus, [step] { step(1); });
}

void selectBox(studio& s, uiFrame& f, const Rect& r, std::string_view iconName, std::string_view label,
               const std::string& popupName, bool enabled) {
    // The list page goes back to 0 before the popup opens, so a page left over from another list
    // is not carried in. The popup name is copied into the action, which may outlive the caller's
    // string.
    button(f, r, "", controlStandard, enabled, [&s, popupName] {
        if (s.game) s.game->motion.pickerPage = 0;
        popup(s, popupName);
    });
    const base::RGBA color = enabled ? uiText : uiTextMuted;
    const int mid = (r.Min.Y + r.Max.Y) / 2;
    icon(f, iconName, r.Min.X + 10, mid - 17 / 2, 17, color);
    text(f, r.Min.X + 36, r.Min.Y, r.Max.X - r.Min.X - 68, r.Max.Y - r.Min.Y, label, 14, color);
    icon(f, "ChevronDown", r.Max.X - 24, mid - 7, 14, uiTextSoft);
}

void manageMotion(studio& s, uiFrame& f, int x, int y, int w) {
    motionDesk& desk = s.game->motion;
    const int bw = (w - 12) / 3;
    button(f, MakeRect(x, y, x + bw, y + 30), "名前変更", controlStandard, true, [&s] {
        motionDesk& d = s.game->motion;
        d.errorText.clear();
        popup(s, "motion-name");
        const std::string t = d.title();
        // The range 0 to size selects the whole name, so typing replaces it at once.
        s.workspace.input.SetTextAndSelection(t, 0, int(t.size()));
        s.workspace.input.Focus();
    });
    button(f, MakeRect(x + bw + 6, y, x + 2 * bw + 6, y + 30), "複製", controlStandard, true,
           [&s] { motionView(s).duplicateMotion(); });
    // A clip that events still use cannot be deleted, and the hint below says why. Sequences skip
    // this test because deleting one removes only its placements.
    bool canDelete = true;
    if (desk.selection.page != pageSequences)
        if (const animation::Clip* c = desk.selectedClip()) canDelete = desk.library().Uses(c->ID) == 0;
    const Rect del = MakeRect(x + 2 * bw + 12, y, x + 3 * bw + 12, y + 30);
    button(f, del, "削除", controlDanger, canDelete, [&s] { popup(s, "motion-delete"); });
    if (!canDelete && pointerIn(f, del)) f.hint = "演出で使用中です。先に該当する配置を外してください";
}

void chooseLoop(studio& s, uiFrame& f, const Rect& r) {
    motionDesk& desk = s.game->motion;
    // A preview override wins over the stored setting when one is present.
    const bool repeating = desk.previewLoop ? *desk.previewLoop : desk.repeating();
    const base::RGBA color = repeating ? uiAmber : uiTextSoft;
    const bool editing = s.bench.mode == 3 && desk.selection.page != pageNone;
    const bool hot = button(f, r, "", controlStandard, true, [&s, editing, repeating] {
        motionDesk& d = s.game->motion;
        // Outside the motion pages the click sets only the preview override, to the opposite of
        // what was displayed, and leaves the library alone. On a motion page it edits the stored
        // flag of the sequence or clip.
        if (!editing) {
            d.previewLoop = !repeating;
            return;
        }
        if (d.selection.page == pageSequences) {
            const int64_t id = d.selection.sequence;
            // The sequence is looked up again by ID inside the library handed to the edit, so no
            // pointer taken earlier is written through. A missing ID changes nothing.
            motionView(s).changeMotion([id](animation::Library& lib, motionSelection&) {
                if (animation::Sequence* q = lib.Sequence(id)) q->Loop = !q->Loop;
            });
        } else {
            motionView(s).changeClip([](animation::Clip& c) { c.Loop = !c.Loop; });
        }
    });
    hintWhen(f, hot,
             editing ? "繰り返しを切り替え  ·  演出内の動作は指定区間で繰り返します"
                     : "プレビューだけで繰り返しを切り替え    ·    保存する設定はモーションで変更できます");
    icon(f, "Repeat", r.Min.X + 10, r.Min.Y + 7, 17, color);
    if (r.Max.X - r.Min.X > 40)
        text(f, r.Min.X + 35, r.Min.Y, r.Max.X - r.Min.X - 37, r.Max.Y - r.Min.Y, repeating ? "ループ" : "1 回", 13,
             color);
}

void cycleRole(studio& s, uiFrame& f, int x, int y, int w, std::string_view label, int64_t role,
               std::function<void(int64_t)> set) {
    const motionCast cast = castOf(s.game.get(), s.model, s.workspace);
    std::vector<int64_t> roles;
    for (const motionActor& a : cast.actors) roles.push_back(a.role);
    // One placeholder role keeps n at 1 or more, so the modulo below has no zero divisor; with n =
    // 1 both buttons are off.
    if (roles.empty()) roles.push_back(0);
    const auto at = std::find(roles.begin(), roles.end(), role);
    const int64_t i = at == roles.end() ? -1 : int64_t(at - roles.begin());
    const int64_t n = int64_t(roles.size());
    // Adding n before the second modulo makes stepping back wrap: with n = 3 and i = 0, minus
    // gives -1, then 2, the last role. A role missing from the cast has i = -1, so plus lands on
    // the first one.
    increment(s, f, x, y, w, label, cast.roleName(role), n > 1, n > 1,
              [roles, i, n, set](int d) { set(roles[size_t(((i + d) % n + n) % n)]); });
}

// Pages count from 0 and are displayed from 1. The arrows are disabled at both ends, so turn is
// not asked for a page outside 0 to pages - 1 as long as the caller passes a page already in
// range.
void pager(uiFrame& f, int x0, int x1, int y, int64_t page, int64_t pages, std::function<void(int64_t)> turn) {
    (void)x0;
    if (pages < 2) return;
    iconButton(f, MakeRect(x1 - 108, y, x1 - 79, y + 29), "ChevronLeft", "前のページ", uiText, page > 0,
               [turn, page] { turn(page - 1); });
    text(f, x1 - 77, y, 49, 29, fmt::format("{} / {}", page + 1, pages), 12, uiTextSoft);
    iconButton(f, MakeRect(x1 - 29, y, x1, y + 29), "ChevronRight", "次のページ", uiText, page + 1 < pages,
               [turn, page] { turn(page + 1); });
}

}  // namespace kubra::editor
