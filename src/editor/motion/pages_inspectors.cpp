// The inspector at the right of the motion pages: the clip list and the selected clip's
// settings (pages 1 and 2), the selected sequence and its selected event (page 3).
#include "editor/game/set_motion.h"  // before the studio, whose name hides the studio namespace
#include "editor/motion/pages.h"

#include <fmt/format.h>

#include <algorithm>

#include "editor/game/exports.h"
#include "editor/motion/motion_pages.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/stage/stage_studio.h"
#include "editor/ui/icons.h"
#include "editor/ui/palette.h"
#include "editor/ui/strip_item.h"
#include "editor/workspace/workspace_ui.h"
#include "engine/input.h"

namespace kubra::editor {

using animation::Clip;
using animation::Event;
using animation::Library;

namespace {

struct hue {
    std::string_view name;
    base::RGBA color;
};
// The index is the clip's Hue taken modulo 4, so changing the order here recolours existing clips.
// The length is repeated as a literal 4 where the hue is shown and stepped.
constexpr hue kHues[4] = {{"氷青", {0x66, 0xdc, 0xff, 255}},
                          {"琥珀", {0xff, 0x91, 0x44, 255}},
                          {"藤紫", {0xb5, 0x9a, 0xff, 255}},
                          {"翡翠", {0x73, 0xf6, 0xb9, 255}}};

// Any value other than the three tested reads as ＋X, the default direction.
std::string_view facingText(std::string_view facing) {
    if (facing == "-x") return "−X";
    if (facing == "+y") return "＋Y";
    if (facing == "-y") return "−Y";
    return "＋X";
}

// Cycles +x, -x, +y, -y and back to +x. An unrecognised value also goes to +x, so one click brings
// it into the cycle.
std::string_view nextFacing(std::string_view facing) {
    if (facing == "+x") return "-x";
    if (facing == "-x") return "+y";
    if (facing == "+y") return "-y";
    return "+x";
}

// Depends on the kind's channel and the role alone, so clips that share both have the same colour.
base::RGBA clipColor(const Clip& c) { return laneColor(animation::PresetOf(c.Kind).Channel, c.Role); }

// Returns an owned string because callers join it with other text. It is also used for a pose
// clip's Action, which holds a kind name.
std::string kindLabel(std::string_view kind) { return std::string(animation::PresetOf(kind).Label); }

// In ticks, at 60 to the second: one frame, or a tenth of a second with Shift. The step callbacks
// call it, so the key is read when the step happens and not when the button is laid out.
int64_t shiftStep() { return engine::ShiftHeld() ? 6 : 1; }

// The selected clip's settings on pages 1 and 2.
void clipDetails(studio& s, uiFrame& f, const Rect& r, const Clip& clip, int D) {
    motionDesk& desk = s.game->motion;
    const Library& lib = desk.library();
    const int x0 = r.Min.X, x1 = r.Max.X, y1 = r.Max.Y;
    // These edges and the inner width U, 14 pixels in from both sides, are shared by the rows
    // below. D is the top of this section, which clipPanel measures up from the bottom edge.
    const int L = x0 + 14, Rt = x1 - 14, Wd = x1 - x0, U = Wd - 28;
    const bool effects = desk.selection.page == pageEffects;
    fill(f, MakeRect(L, D, Rt, D + 1), uiLine);
    text(f, L, D + 9, Wd - 130, 31, clip.Name, 15, uiText);
    const int64_t uses = lib.Uses(clip.ID);
    button(f, MakeRect(x1 - 118, D + 9, Rt, D + 40), fmt::format("使用先  {}", uses), controlQuiet, uses > 0, [&s] {
        // The picker page is shared by several popups, so it goes back to the first page before
        // this one opens.
        s.game->motion.pickerPage = 0;
        popup(s, "motion-uses");
    });
    manageMotion(s, f, L, D + 45, U);
    // A clip keeps at least one tick per key, and one tick when it has none: 5 keys allow no fewer
    // than 5 ticks.
    const int64_t least = std::max<int64_t>(int64_t(clip.Keys.size()), 1);
    increment(s, f, L, D + 84, U, "長さ", fmt::format("{:.2f} 秒", double(clip.Ticks) / 60), clip.Ticks > least,
              clip.Ticks < animation::kMaxTicks, [&s, least, ticks = clip.Ticks](int d) {
                  // Clamped on both sides because a Shift step can jump past a limit while the
                  // button is still enabled: 8 ticks less 6 gives 2, which becomes 5 for a clip
                  // with 5 keys.
                  const int64_t to = std::max(least, std::min(ticks + d * shiftStep(), animation::kMaxTicks));
                  motionView(s).changeClip([to](Clip& c) { c.Retime(to); });
              });
    // Pose clips are built from keys, so this row adds one, up to 32. Other kinds have a strength
    // here instead.
    if (clip.Kind == "poses") {
        button(f, MakeRect(L, D + 120, Rt, D + 150), fmt::format("＋  ポーズ追加   ·   {} / 32", clip.Keys.size()),
               controlStandard, clip.Keys.size() < 32, [&s] { openModal(s, "workspace"); });
    } else {
        increment(s, f, L, D + 120, U, "強さ", fmt::format("{} %", clip.Power), clip.Power > 10, clip.Power < 200,
                  [&s, power = clip.Power](int d) {
                      // Moves by 10 within 10 to 200. A value off the grid is held at the limits:
                      // 15 less 10 gives 5, which becomes 10, and 195 plus 10 becomes 200.
                      int64_t to = std::min<int64_t>(power + 10 * d, 200);
                      if (to < 11) to = 10;
                      motionView(s).changeClip([to](Clip& c) { c.Power = to; });
                  });
    }
    // Q is the top of the next free row. The effects page puts two role rows of 36 pixels in
    // between, hence D + 228 there.
    int Q = D + 156;
    if (effects) {
        // Source and target belong to the desk's selection, so choosing them changes who performs
        // the preview and leaves the clip itself unedited.
        cycleRole(s, f, L, Q, U, "発生元", desk.selection.source, [&s](int64_t role) { s.game->motion.selection.source = role; });
        // A kind without a target fills the same row with a label, so the rows below stay at the
        // same height for all effects.
        if (animation::UsesTarget(clip.Kind))
            cycleRole(s, f, L, Q + 36, U, "対象", desk.selection.target,
                      [&s](int64_t role) { s.game->motion.selection.target = role; });
        else
            text(f, L, Q + 36, U, 28, kindLabel(clip.Kind) + "    ·    単体プレビュー", 12, uiTextSoft);
        Q = D + 228;
    }
    chooseLoop(s, f, MakeRect(x0 + 14, Q, x0 + 113, Q + 31));
    // Takes the row that the motions page uses for the kind or purpose and the guide button.
    if (effects) effectSockets(s, f, L, Q + 40, U, clip);
    const Rect right = MakeRect(x0 + 121, Q, Rt, Q + 31);
    const bool still = clip.Kind == "zoom" || clip.Kind == "shake";
    // A flicker shows its colour on either page. On the effects page the other kinds do too,
    // except zoom and shake, which show just their label. Everything else on the motions page gets
    // the facing switch in this place.
    if (clip.Kind == "flicker" || (effects && !still)) {
        // The double remainder also maps a negative hue into the table: -1 gives -1 + 4 = 3, the
        // last entry.
        const hue& h = kHues[size_t(((clip.Hue % 4) + 4) % 4)];
        button(f, right, h.name, controlStandard, true,
               [&s] { motionView(s).changeClip([](Clip& c) { c.Hue = (c.Hue + 1) % 4; }); });
        dot(f, x0 + 139, Q + 15, h.color, 5);
    } else if (effects) {
        text(f, x0 + 135, Q, Wd - 149, 31, kindLabel(clip.Kind), 13, uiTextSoft);
    } else {
        const std::string facing = clip.Facing();
        button(f, right, "向き   " + std::string(facingText(facing)), controlStandard, true, [&s, facing] {
            const std::string to(nextFacing(facing));
            motionView(s).changeClip([to](Clip& c) { c.SetFacing(to); });
        });
    }
    if (!effects) {
        if (clip.Kind != "poses") {
            text(f, L, Q + 40, Wd - 164, 30, fmt::format("{}    ·    {} コマ", kindLabel(clip.Kind), clip.Ticks), 12,
                 uiTextSoft);
        } else {
            // An empty Action means the pose clip has no shared purpose and is shown as the
            // model's own.
            const std::string use = clip.Action.empty() ? "固有" : kindLabel(clip.Action);
            button(f, MakeRect(L, Q + 40, x1 - 152, Q + 70), "用途   " + use, controlStandard, true, [&s] {
                // Clears the message of an earlier attempt, so the popup does not open with an old
                // error.
                s.game->motion.errorText.clear();
                popup(s, "motion-purpose");
            });
        }
        // Guides are drawn for a clip shown alone, so while the set is in view the button offers
        // to show them even if the flag is on.
        const bool shown = desk.guides && !desk.inSet;
        const bool hot = button(f, MakeRect(x1 - 146, Q + 40, Rt, Q + 70), shown ? "ガイドを隠す" : "判定と接続点",
                                shown ? controlSelected : controlStandard, true, [&s] {
                                    motionDesk& d = s.game->motion;
                                    // Uses the old inSet, so it must run before the line that
                                    // clears it. Guides on in the set stay on and the view
                                    // switches to the clip alone; guides on with the clip alone
                                    // turn off; guides off turn on. All three end outside the set.
                                    d.guides = d.guides ? d.inSet : true;
                                    d.inSet = false;
                                });
        if (hot) f.hint = "単体で接地・被弾・攻撃と接続点を確認  ·  画像には出力されません";
    }
    button(f, MakeRect(L, y1 - 50, Rt, y1 - 14), "動作集と保存先", controlStandard, true,
           [&s] { popup(s, "motion-bank"); });
}

// What the clip pages offer while the page has no clip selected.
void emptyClipPage(studio& s, uiFrame& f, const Rect& r, int Y) {
    // Y is the first free row under the list, so these buttons follow it down. Those placed from
    // y1 stay at the bottom edge.
    motionDesk& desk = s.game->motion;
    const int x0 = r.Min.X, x1 = r.Max.X, y1 = r.Max.Y;
    const int L = x0 + 14, Rt = x1 - 14, Wd = x1 - x0, U = Wd - 28;
    const bool effects = desk.selection.page == pageEffects;
    text(f, L, Y + 14, U, 30, "まだ登録されていません", 14, uiText);
    if (effects)
        button(f, MakeRect(L, Y + 55, Rt, Y + 91), "効果 6 種をまとめて作成", controlStandard, true,
               [&s] { motionView(s).completePresets(effectKinds()); });
    else
        button(f, MakeRect(L, Y + 55, Rt, Y + 91), "基本 6 種をまとめて作成", controlStandard, true,
               [&s] { motionView(s).completePresets(essentialKinds()); });
    const int64_t role = desk.selection.role;
    if (!effects) {
        button(f, MakeRect(L, Y + 101, Rt, Y + 136), "炎の揺らぎを作成", controlStandard, true,
               [&s] { motionView(s).createClips({"flicker"}); });
        button(f, MakeRect(L, Y + 146, Rt, Y + 181), "ポーズを素材から追加", controlQuiet, true,
               [&s] { openModal(s, "workspace"); });
        // Offered only when the role has a profile of its own to drop.
        if (desk.library().ProfileOf(role))
            button(f, MakeRect(L, Y + 191, Rt, Y + 226), "接続点・判定を自動に戻す", controlQuiet, true, [&s, role] {
                // Erases the role's whole profile, the hand-set sockets and areas together. The
                // role is captured by value, so the edit hits the role shown when the button was
                // laid out.
                motionView(s).changeMotion([role](Library& lib, motionSelection&) { lib.Profiles.erase(role); });
            });
    }
    text(f, L, y1 - 117, U, 30, ".kubmotion をドロップして読み込み", 13, uiTextSoft);
    // The rest concerns one model's registered actions and poses, which shared effects do not
    // have.
    if (effects) return;
    const gameLayer* layer = nullptr;
    // There is no break, so if several layers carry the role, the last one decides.
    for (const gameLayer& g : s.game->layers)
        if (g.role == role) layer = &g;
    // An empty actionRev means the layer has no registered actions to clear, so the button is left
    // out. It opens a popup and changes nothing by itself.
    if (layer && !layer->actionRev.empty())
        button(f, MakeRect(L, y1 - 164, Rt, y1 - 131), "登録済みの動作を空にする", controlDanger, true,
               [&s] { popup(s, "motion-register"); });
    const motionCast cast = castOf(s.game.get(), s.model, s.workspace);
    // The first actor of the cast counts as the main one; an empty cast has none, and the test for
    // that must come before front().
    const bool main = !cast.actors.empty() && cast.actors.front().role == role;
    if (main) {
        // Two buttons with a gap of 7 that end flush with the other rows. With Wd = 300, half is
        // 136: the left spans 14 to 146 and the right 153 to 286, which is Wd - 14.
        const int half = (Wd - 28) / 2;
        button(f, MakeRect(L, y1 - 45, x0 + half + 10, y1 - 11), "演出作例", controlStandard, true,
               [&s] { openMotionExample(s); });
        button(f, MakeRect(x0 + half + 17, y1 - 45, x0 + 2 * half + 14, y1 - 11), "Main にポーズ追加", controlStandard,
               true, [&s] {
                   // Leaves the motion pages before the workspace opens, so the modal comes up
                   // over the plain editor.
                   motionView(s).motionTab(pageNone);
                   openModal(s, "workspace");
               });
    } else {
        button(f, MakeRect(L, y1 - 58, Rt, y1 - 20), "演出作例を開く", controlStandard, true,
               [&s] { openMotionExample(s); });
    }
}

// Opens the selected event's clip on its own page at the moment the sequence shows.
void openAlone(studio& s) {
    // Runs in four steps: copy the event and clip, let the desk remember the sequence, point the
    // selection at the clip, then seek to the matching tick. An event whose clip is gone does
    // nothing.
    motionStudio m = motionView(s);
    motionDesk& desk = m.desk;
    const Event* e = desk.selectedEvent();
    if (!e) return;
    const Clip* c = desk.library().Clip(e->Clip);
    if (!c) return;
    // Copies, because the code below changes the desk's selection and still needs both afterwards.
    const Event ev = *e;
    const Clip clip = *c;
    // Must come before any change to the selection, while that still describes the sequence. The
    // tick is read for the same reason before it is reset.
    desk.rememberSequence();
    const int64_t k = desk.selection.tick;
    desk.selection.tick = 0;
    // Role 0 marks an effect shared by all models, which has its own selected id and page.
    if (clip.Role != 0) {
        desk.selection.role = clip.Role;
        desk.selection.clip = clip.ID;
        desk.selection.page = pageMotions;
    } else {
        desk.selection.effect = clip.ID;
        desk.selection.page = pageEffects;
        // Carries over the event's actors, so the effect is previewed between the same models as
        // in the sequence.
        desk.selection.source = ev.Source;
        desk.selection.target = ev.Target;
    }
    const int64_t span = ev.End(clip) - ev.Start;
    // A playhead before the event counts as its first tick.
    int64_t b = std::max<int64_t>(k - ev.Start, 0);
    // A looping clip repeats at its own length: with 20 ticks, start 10 and playhead 55, 45 % 20 =
    // 5. Any other clip is stretched over the event: with 30 ticks over a span of 60, start 10 and
    // playhead 40, 30 * 30 / 60 = 15. The lower bound of 1 prevents a division by zero.
    if (clip.Loop) b %= std::max<int64_t>(clip.Ticks, 1);
    else b = b * clip.Ticks / std::max<int64_t>(span, 1);
    // A playhead at or past the event's end lands on the clip's last tick.
    m.motionSeek(std::min(b, clip.Ticks - 1));
}

}  // namespace

// Fits a paged list between the heading and a details section of fixed height at the bottom. The
// page shown is derived from the selected clip and not stored, so paging works by selecting a
// clip.
void clipPanel(studio& s, uiFrame& f, const Rect& r) {
    motionDesk& desk = s.game->motion;
    const Library& lib = desk.library();
    const int x0 = r.Min.X, y0 = r.Min.Y, x1 = r.Max.X, y1 = r.Max.Y;
    const int L = x0 + 14, Rt = x1 - 14, Wd = x1 - x0, U = Wd - 28;
    const bool effects = desk.selection.page == pageEffects;
    text(f, L, y0 + 12, Wd - 138, 32, effects ? "効果ライブラリ" : "モデルの動作", 16, uiText);
    button(f, MakeRect(x1 - 107, y0 + 12, Rt, y0 + 44), "＋  作成", controlPrimary, true, [&s] {
        s.game->motion.errorText.clear();
        popup(s, "motion-new");
    });
    if (effects)
        text(f, L, y0 + 54, U, 31, "すべてのモデルで使用できます", 13, uiTextSoft);
    else
        selectBox(s, f, MakeRect(L, y0 + 54, Rt, y0 + 87), "Box",
                  castOf(s.game.get(), s.model, s.workspace).roleName(desk.selection.role), "motion-role", true);
    // Effects are stored with role 0, so one filter serves both pages.
    const int64_t role = effects ? 0 : desk.selection.role;
    std::vector<const Clip*> list;
    for (const Clip& c : lib.ClipList())
        if (c.Role == role) list.push_back(&c);
    const Clip* selected = desk.selectedClip();
    // The effects page needs more rows, so its section starts 45 pixels higher.
    const int D = effects ? y1 - 359 : y1 - 314;
    // Rows of 35 pixels that fit above the details, and never fewer than one, as P is a divisor
    // below. With y0 = 0 and y1 = 800 on the motions page, D = 486 and 353 / 35 gives 10 rows,
    // ending at 130 + 350 = 480.
    const int64_t P = std::max(1, (D - y0 - 133) / 35);
    const int64_t count = int64_t(list.size());
    // Rounds up: 23 clips at 10 a page give 32 / 10 = 3 pages. An empty list still has one.
    const int64_t pages = std::max<int64_t>(1, (count + P - 1) / P);
    int64_t page = 0;
    // Finds the page that holds the selected clip: index 12 with 10 rows is page 1. When the
    // selection is not in the list, the first page is shown.
    for (int64_t i = 0; i < count; ++i)
        if (list[size_t(i)] == selected) page = i / P;
    text(f, L, y0 + 97, Wd - 140, 29, fmt::format("一覧    {} 本", count), 13, uiTextSoft);
    pager(f, L, Rt, y0 + 97, page, pages, [&s, list, P](int64_t to) {
        // Turning the page selects its first clip, which is what makes that page appear at the
        // next layout. A page past the end is ignored.
        const size_t first = size_t(to * P);
        if (first >= list.size()) return;
        motionStudio m = motionView(s);
        m.desk.previewClip(*list[first]);
        m.motionSeek(0);
    });
    int y = y0 + 130;
    for (int64_t i = page * P; i < std::min(count, (page + 1) * P); ++i, y += 35) {
        const Clip& c = *list[size_t(i)];
        const bool isSelected = &c == selected;
        const int64_t id = c.ID;
        // The row captures the id and resolves it on the click, so a clip removed in the meantime
        // is not previewed. Playback goes to tick 0 because the old position belongs to the clip
        // shown before.
        const bool hot = stripItem(f, MakeRect(L, y, Rt, y + 33), isSelected, [&s, id] {
            motionStudio m = motionView(s);
            if (const Clip* pick = m.desk.library().Clip(id)) m.desk.previewClip(*pick);
            m.motionSeek(0);
            s.bench.status.clear();
        });
        if (hot && !f.blocked)
            f.hint = fmt::format("{}  ·  {}  ·  演出で {} 件使用", c.Name, kindLabel(c.Kind), lib.Uses(c.ID));
        const base::RGBA color = clipColor(c);
        icon(f, c.Loop ? "Repeat" : "Play", x0 + 24, y + 9, 15, color);
        if (isSelected) round(f, MakeRect(x0 + 14, y + 6, x0 + 17, y + 27), 1, color);
        text(f, x0 + 48, y, Wd - 137, 33, c.Name, 13, uiText);
        text(f, x1 - 82, y, 65, 33, fmt::format("{:.2f} 秒", double(c.Ticks) / 60), 12, uiTextSoft);
    }
    // The selection may belong to another role than the one listed, and its settings must not
    // appear under this list. After the loop y is just below the last row, where the empty page
    // starts.
    if (selected && selected->Role == role) clipDetails(s, f, r, *selected, D);
    else emptyClipPage(s, f, r, y);
}

// Goes through three states: no sequence, a sequence without a usable event, and an event with its
// controls. The first returns early, so the save button at the end appears only when a sequence is
// selected.
void sequencePanel(studio& s, uiFrame& f, const Rect& r) {
    motionDesk& desk = s.game->motion;
    const Library& lib = desk.library();
    const int x0 = r.Min.X, y0 = r.Min.Y, x1 = r.Max.X, y1 = r.Max.Y;
    const int L = x0 + 14, Rt = x1 - 14, Wd = x1 - x0, U = Wd - 28;
    text(f, L, y0 + 12, Wd - 134, 32, "演出", 16, uiText);
    button(f, MakeRect(x1 - 107, y0 + 12, Rt, y0 + 44), "＋  新規", controlStandard, true,
           [&s] { motionView(s).newSequence(); });
    const animation::Sequence* seq = desk.selectedSequence();
    if (!seq) {
        text(f, L, y0 + 63, U, 32, "動作と効果を組み合わせます", 14, uiTextSoft);
        button(f, MakeRect(L, y0 + 111, Rt, y0 + 149), "演出を作成", controlPrimary, true,
               [&s] { motionView(s).newSequence(); });
        button(f, MakeRect(L, y0 + 159, Rt, y0 + 197), "演出作例を開く", controlStandard, true,
               [&s] { openMotionExample(s); });
        return;
    }
    selectBox(s, f, MakeRect(L, y0 + 55, Rt, y0 + 89), "Layers", seq->Name, "motion-sequences", true);
    manageMotion(s, f, L, y0 + 98, U);
    chooseLoop(s, f, MakeRect(x0 + 14, y0 + 137, x0 + 113, y0 + 168));
    // Events can be unset, which counts as none.
    const size_t events = seq->Events ? seq->Events->size() : 0;
    text(f, x0 + 130, y0 + 137, Wd - 144, 31,
         fmt::format("{} 件    ·    {:.2f} 秒", events, double(desk.length()) / 60), 13, uiTextSoft);
    fill(f, MakeRect(L, y0 + 182, Rt, y0 + 183), uiLine);
    const Event* e = desk.selectedEvent();
    const Clip* clip = e ? lib.Clip(e->Clip) : nullptr;
    // An event whose clip is not in the library is treated like no selection, because the controls
    // below need the clip for its length, name and lane.
    if (!e || !clip) {
        text(f, L, y0 + 195, U, 32, "タイムライン", 15, uiText);
        // With an empty library there is nothing to place, so the buttons lead to the pages where
        // clips are made.
        if (!lib.ClipList().empty()) {
            text(f, L, y0 + 233, U, 27, "目盛りで時刻を選び、素材を配置します", 13, uiTextSoft);
            text(f, L, y0 + 263, U, 27, "バーを選ぶと開始位置や長さを調整できます", 13, uiTextSoft);
            button(f, MakeRect(L, y0 + 307, Rt, y0 + 342), "＋  素材を配置", controlPrimary, true,
                   [&s] { popup(s, "motion-place"); });
        } else {
            text(f, L, y0 + 234, U, 29, "まずモデルの動作や効果を作成します", 13, uiTextSoft);
            button(f, MakeRect(L, y0 + 274, Rt, y0 + 308), "動作を作る", controlStandard, true,
                   [&s] { motionView(s).motionTab(pageMotions); });
            button(f, MakeRect(L, y0 + 318, Rt, y0 + 352), "効果を作る", controlStandard, true,
                   [&s] { motionView(s).motionTab(pageEffects); });
        }
    } else {
        const motionCast cast = castOf(s.game.get(), s.model, s.workspace);
        dot(f, x0 + 19, y0 + 210, clipColor(*clip), 4);
        text(f, x0 + 32, y0 + 195, Wd - 144, 31, clip->Name, 16, uiText);
        button(f, MakeRect(x1 - 110, y0 + 195, Rt, y0 + 226), "単体で開く", controlStandard, true,
               [&s] { openAlone(s); });
        text(f, L, y0 + 231, U, 24,
             (clip->Role != 0 ? cast.roleName(clip->Role) : std::string("共通効果")) + "    /    " + kindLabel(clip->Kind),
             13, uiTextSoft);
        // The length shown is the one in effect, end less start, and not the stored Length, which
        // is 0 while the event runs at the clip's own length. Stepping from it makes the first
        // step a small change instead of a jump to 1.
        const int64_t start = e->Start, end = e->End(*clip), length = end - start;
        increment(s, f, L, y0 + 266, U, "開始", fmt::format("{:.2f} 秒", double(start) / 60), start > 0,
                  end < animation::kMaxTicks, [&s, start](int d) {
                      // Held at 0: from tick 4 a Shift step back gives -2, which becomes 0. Length
                      // is left alone.
                      const int64_t to = std::max<int64_t>(0, start + d * shiftStep());
                      motionView(s).changeEvent([to](Event& ev) { ev.Start = to; });
                  });
        increment(s, f, L, y0 + 302, U, "長さ", fmt::format("{:.2f} 秒", double(length) / 60), length > 1,
                  end < animation::kMaxTicks, [&s, length](int d) {
                      // Stops at 1 because a stored 0 has a different meaning: the button below
                      // writes 0 to return to the clip's own length.
                      const int64_t to = std::max<int64_t>(1, length + d * shiftStep());
                      motionView(s).changeEvent([to](Event& ev) { ev.Length = to; });
                  });
        text(f, L, y0 + 339, Wd - 135, 29, fmt::format("{} 〜 {} f", start, end), 13, uiTextSoft);
        button(f, MakeRect(x1 - 114, y0 + 339, Rt, y0 + 368), "原尺に戻す", controlQuiet, e->Length != 0,
               [&s] { motionView(s).changeEvent([](Event& ev) { ev.Length = 0; }); });
        // N positions the shared buttons at the bottom. A model's motion has two rows above them;
        // an effect has a third, so N moves down by 36.
        int N = y0 + 377;
        if (clip->Role != 0) {
            // Moving or staying in place is a choice only for clips that can travel. Others get a
            // line in the same row telling how the clip fills the event, by repeating or by a
            // single stretched run.
            if (clip->CanTravel()) {
                const bool hot = button(f, MakeRect(L, y0 + 377, Rt, y0 + 407),
                                        e->Move ? "移動   /   歩幅で進む" : "移動   /   その場",
                                        e->Move ? controlPrimary : controlStandard, true,
                                        [&s] { motionView(s).changeEvent([](Event& ev) { ev.Move = !ev.Move; }); });
                if (hot) f.hint = "開始時の位置からモデルの向きと歩幅に沿って進み、次の動作に位置を引き継ぎます";
            } else {
                text(f, L, y0 + 377, U, 30, clip->Loop ? "動作の周期を保って繰り返し" : "区間の長さに合わせて 1 回再生", 13,
                     uiTextSoft);
            }
            button(f, MakeRect(L, y0 + 413, Rt, y0 + 443), "同じモデルの動作に差し替え", controlStandard, true, [&s] {
                s.game->motion.pickerPage = 0;
                popup(s, "motion-replace");
            });
        } else {
            const bool targeted = animation::UsesTarget(clip->Kind);
            cycleRole(s, f, L, y0 + 377, U, "発生元", e->Source, [&s, targeted](int64_t role) {
                motionView(s).changeEvent([role, targeted](Event& ev) {
                    ev.Source = role;
                    // Without a target of its own the effect keeps Target equal to Source, so no
                    // earlier target stays behind in the event.
                    if (!targeted) ev.Target = role;
                });
            });
            if (targeted)
                cycleRole(s, f, L, y0 + 413, U, "対象", e->Target, [&s](int64_t role) {
                    motionView(s).changeEvent([role](Event& ev) { ev.Target = role; });
                });
            const animation::Lane lane = clip->Lane();
            // Replacing keeps the effect on its track, so the button is enabled only if another
            // clip shares the lane.
            bool other = false;
            for (const Clip& c : lib.ClipList())
                if (c.ID != clip->ID && c.Lane() == lane) other = true;
            button(f, MakeRect(L, y0 + 449, Rt, y0 + 479), "同じトラックの効果に差し替え", controlStandard, other, [&s] {
                s.game->motion.pickerPage = 0;
                popup(s, "motion-replace");
            });
            N = y0 + 413;
        }
        // Three equal buttons with gaps of 6: with Wd = 310, t is 90 and they span 14 to 104, 110
        // to 200 and 206 to 296, level with the right margin.
        const int t = (Wd - 40) / 3;
        button(f, MakeRect(x0 + 14, N + 78, x0 + 14 + t, N + 109), e->Muted ? "有効化" : "無効化", controlStandard, true,
               [&s] { motionView(s).changeEvent([](Event& ev) { ev.Muted = !ev.Muted; }); });
        button(f, MakeRect(x0 + t + 20, N + 78, x0 + 2 * t + 20, N + 109), "複製", controlStandard, true,
               [&s] { motionView(s).repeatEvent(); });
        button(f, MakeRect(x0 + 2 * t + 26, N + 78, x0 + 3 * t + 26, N + 109), "外す", controlDanger, true,
               [&s] { motionView(s).removeEvent(); });
        // Aligning needs a second event to align with, so a lone event does not get the button.
        if (events > 1) {
            const syncText sync = motionView(s).syncTitle(*e);
            const bool follow = bool(e->Follow), until = bool(e->Until);
            const bool hot = button(f, MakeRect(L, N + 115, Rt, N + 145), sync.title, controlStandard, true,
                                    [&s, follow, until] {
                                        motionDesk& d = s.game->motion;
                                        d.pickerPage = 0;
                                        // The popup opens on the end only when the end is the sole
                                        // link; if the start follows something too, the start
                                        // comes first.
                                        d.syncEnd = until && !follow;
                                        d.syncOnce = false;
                                        popup(s, "motion-align");
                                    });
            if (hot) f.hint = sync.hint;
        }
    }
    button(f, MakeRect(L, y1 - 52, Rt, y1 - 15), "シーン一式を保存", controlStandard, true, [&s] { saveScene(s); });
}

}  // namespace kubra::editor
