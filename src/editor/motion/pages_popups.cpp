// The motion popups: the panel frame, the forms (names, times, confirmations, new clips,
// roles, banks, pose-list use) and the paged lists of choices (uses, sequences, events, cue
// alignment, placement, replacement), and the keys of the name and time fields.
#include "editor/game/set_motion.h"  // before the studio, whose name hides the studio namespace
#include "editor/motion/pages.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "editor/game/exports.h"
#include "editor/motion/motion_pages.h"
#include "editor/shell/close_flow.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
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

constexpr base::RGBA kDim{0x10, 0x11, 0x12, 141};

// The fallback 224 is the height of the two-button forms, and motionPopup compares against that
// very number to place the error line. Change it in both places, and give no other kind of popup
// this height.
int panelHeight(const studio& s, std::string_view name) {
    if (name == "motion-new") return s.game->motion.selection.page == pageEffects ? 395 : 436;
    if (name == "motion-role") return 335;
    if (name == "motion-bank") return 340;
    if (name == "motion-purpose") return 328;
    if (name == "motion-place") return 586;
    if (name == "motion-uses" || name == "motion-sequences" || name == "motion-events" || name == "motion-align" ||
        name == "motion-replace")
        return 502;
    return 224;
}

std::string panelTitle(const studio& s, std::string_view name) {
    const motionDesk& desk = s.game->motion;
    if (name == "motion-new") return desk.selection.page == pageEffects ? "効果を作成" : "動作を作成";
    if (name == "motion-role") return "モデルを選択";
    // Uses the word enterTime stored, so editing "開始" is titled "開始を指定".
    if (name == "motion-time") return desk.targetTime + "を指定";
    if (name == "motion-name") return "名前を変更";
    if (name == "motion-delete") return "削除の確認";
    if (name == "motion-register") return "制作素材に登録";
    if (name == "motion-bank") return "動作集と保存先";
    if (name == "motion-purpose") return "ポーズ列のゲーム用途";
    if (name == "motion-uses") return "使用先を開く";
    if (name == "motion-sequences") return "演出を開く";
    if (name == "motion-events") return "配置一覧    /    開始時刻順";
    if (name == "motion-align") return "時刻を合わせる";
    if (name == "motion-replace") return "同じトラックの素材に差し替え";
    if (name == "motion-place") return "素材を配置";
    return "";
}

// There are 60 ticks to a second: 75 ticks read "1.25 秒".
std::string seconds(int64_t ticks) { return fmt::format("{:.2f} 秒", double(ticks) / 60); }

// The roles of the set's actors: Main's first, then the others in layer order.
std::vector<int64_t> actorRoles(const motionCast& cast) {
    std::vector<int64_t> roles;
    for (const motionActor& a : cast.actors) roles.push_back(a.role);
    return roles;
}

// One row of a list: icon, title and detail on a selectable face.
void choiceRow(uiFrame& f, const Rect& r, const motionChoice& c) {
    stripItem(f, r, c.active, c.fn);
    const int mid = (r.Min.Y + r.Max.Y) / 2;
    icon(f, c.icon, r.Min.X + 12, mid - 8, 16, uiTextSoft);
    // The title stops 8 pixels short of the detail column: in a row 460 wide it covers 38 to 348
    // and the detail covers 356 to 452.
    text(f, r.Min.X + 38, r.Min.Y, r.Max.X - r.Min.X - 150, r.Max.Y - r.Min.Y, c.title, 14, uiText);
    text(f, r.Max.X - 104, r.Min.Y, 96, r.Max.Y - r.Min.Y, c.detail, 12, uiTextSoft);
}

// The clip rows of the place and replace lists.
std::vector<motionChoice> clipChoices(studio& s, bool place) {
    const motionDesk& desk = s.game->motion;
    const Library& lib = desk.library();
    const motionCast cast = castOf(s.game.get(), s.model, s.workspace);
    const motionStudio view = motionView(s);
    std::vector<int64_t> roles = actorRoles(cast);
    // Role 0 stands for the shared effects and goes last, so rows are grouped by actor with the
    // effects at the end. A clip whose role has no actor in the set is not listed.
    roles.push_back(0);
    const Clip* current = place ? nullptr : desk.selectedClip();
    // Replacing needs a selected clip to compare with; without one the list is empty, and the loop
    // below may rely on current.
    if (!place && !current) return {};
    std::vector<motionChoice> rows;
    for (int64_t role : roles) {
        // The filter applies to placing only: 0 lets every role through, -1 only role 0, and
        // another value only the role equal to it.
        if (place && desk.filter != 0 && !(desk.filter == role || (desk.filter == -1 && role == 0))) continue;
        for (const Clip& c : lib.ClipList()) {
            if (c.Role != role) continue;
            // A replacement must share both role and lane with the current clip, so the event
            // stays on its track.
            if (!place && (c.Role != current->Role || c.Lane() != current->Lane())) continue;
            const std::string head =
                role != 0 ? cast.roleName(role) : view.laneName(animation::PresetOf(c.Kind).Channel, 0);
            // The ID is copied because the row's action runs later and must not hold a reference
            // into the library.
            const int64_t id = c.ID;
            std::function<void()> fn;
            if (place) {
                fn = [&s, id] { motionView(s).addEvent(id); };
            } else {
                fn = [&s, id] {
                    motionStudio m = motionView(s);
                    // Only the event's clip ID is rewritten here, and the popup closes only if the
                    // change was accepted.
                    if (m.changeEvent([id](Event& e) { e.Clip = id; })) popup(s, "");
                };
            }
            rows.push_back({role != 0 ? "Box" : "Settings2", head + "    /    " + c.Name, seconds(c.Ticks),
                            current && current->ID == c.ID, std::move(fn)});
        }
    }
    return rows;
}

}  // namespace

void motionFilterRow(studio& s, uiFrame& f, int x, int y, int width, bool effects) {
    motionDesk& desk = s.game->motion;
    const motionCast cast = castOf(s.game.get(), s.model, s.workspace);
    // The first number of each pair is what ends up in desk.filter, and clipChoices reads the same
    // codes: 0 for everything, -1 for effects, otherwise a role.
    std::vector<std::pair<int64_t, std::string>> items = {{0, "すべて"}};
    for (int64_t role : actorRoles(cast)) items.push_back({role, cast.roleName(role)});
    if (effects) items.push_back({-1, "効果"});
    const int n = int(items.size());
    for (int i = 0; i < n; ++i) {
        // Multiplying before dividing keeps the rounding from adding up. For width 460 and three
        // items the buttons cover 0 to 150, 153 to 303 and 306 to 457.
        const Rect r = MakeRect(x + width * i / n, y, x + width * (i + 1) / n - 3, y + 32);
        const int64_t item = items[size_t(i)].first;
        button(f, r, items[size_t(i)].second, desk.filter == item ? controlSelected : controlUnselected, true, [&s, item] {
            motionDesk& d = s.game->motion;
            // A new filter changes which rows exist, so the old page number no longer means
            // anything and the list restarts at page 0. The gallery is cleared as well, since this
            // row also serves lists outside this popup.
            d.pickerPage = 0;
            d.filter = item;
            d.errorText.clear();
            clearGallery(s.gallery.get());
        });
        if (!f.blocked && r.Contains(f.pos)) f.hint = items[size_t(i)].second;
    }
}

namespace {

void motionPresets(studio& s, uiFrame& f, int x, int y, int width) {
    const motionDesk& desk = s.game->motion;
    const bool effects = desk.selection.page == pageEffects;
    const int half = width / 2;
    text(f, x, y, width, 27,
         effects ? "演出に配置してから、発生元と対象を指定できます"
                 : "「" + castOf(s.game.get(), s.model, s.workspace).roleName(desk.selection.role) +
                       "」の動作   ·   元の立体をもとに動かします",
         13, uiTextSoft);
    int n = 0;
    for (const animation::Preset& p : animation::Presets()) {
        // Skips a preset when it is an action on the effects page, or not an action on the motions
        // page.
        if ((p.Channel == "action") == effects) continue;
        // The counter n advances only for presets that are drawn, so skipped ones leave no gaps.
        // With width 460, n = 3 goes to the right column at x + 233, second row at y + 79.
        const int bx = x + (half + 3) * (n % 2), by = y + 37 + 42 * (n / 2);
        const bool poses = p.Kind == "poses";
        const animation::Kind kind(p.Kind);
        // The pose-list preset takes its material from the flipbook, so it is disabled while the
        // flipbook has no poses.
        button(f, MakeRect(bx, by, bx + half - 4, by + 35), poses ? "Main のポーズ列を登録" : std::string(p.Label),
               controlStandard, !poses || !s.flipbook.poses.empty(), [&s, kind] { motionView(s).createClips({kind}); });
        ++n;
    }
    if (effects) {
        button(f, MakeRect(x, y + 213, x + width, y + 250), "基本効果 6 種の不足分を作成", controlPrimary, true,
               [&s] { motionView(s).completePresets(effectKinds()); });
        // Pose lists and the basic motion set belong to the motions page, so the effects page ends
        // here; its panel is also shorter, 395 against 436.
        return;
    }
    // This button sits in the preset grid's tenth cell: row 4 is 37 + 42 * 4 = 205, right column.
    // A tenth action preset would be drawn over it, so adding one means moving this button and
    // those below.
    button(f, MakeRect(x + half + 3, y + 205, x + 2 * half - 1, y + 240), "素材からポーズ列を作成", controlStandard, true,
           [&s] {
               // The flag is set before the workspace opens, so it is already in place when the
               // material is chosen there.
               s.game->motion.newPoseList = true;
               openModal(s, "workspace");
           });
    button(f, MakeRect(x, y + 255, x + width, y + 292), "基本 6 種の不足分を作成", controlPrimary, true,
           [&s] { motionView(s).completePresets(essentialKinds()); });
}

void rolePopup(studio& s, uiFrame& f, int L, int R, int B, int y, int c) {
    const motionCast cast = castOf(s.game.get(), s.model, s.workspace);
    const std::vector<int64_t> roles = actorRoles(cast);
    for (size_t k = 0; k < roles.size(); ++k) {
        const int64_t role = roles[k];
        const int top = B + 44 * int(k);
        // Calling row 0 "Main" relies on actorRoles returning Main's role first.
        const motionChoice row{"Box", cast.roleName(role), k == 0 ? "Main" : "小物・演者",
                               role == s.game->motion.selection.role, [&s, role] {
                                   motionView(s).selectRole(role);
                                   popup(s, "");
                               }};
        choiceRow(f, MakeRect(L, top, R, top + 42), row);
    }
    button(f, MakeRect(L, y + c - 57, R, y + c - 21), "セット編集で素材を追加", controlStandard, true,
           [&s] { setMode(s, 2); });
}

void bankPopup(studio& s, uiFrame& f, int L, int R, int B, int y) {
    motionDesk& desk = s.game->motion;
    const gameLayer* layer = nullptr;
    // The loop runs to the end, so if several layers share the role the last one counts.
    // motion-register picks its layer the same way, and the two should stay alike.
    for (const gameLayer& g : s.game->layers)
        if (g.role == desk.selection.role) layer = &g;
    // Registering needs a layer that comes from a stored asset and whose actions have been loaded,
    // because it replaces the registered set with the current list. It is offered only on the
    // motions page; the text below explains a disabled button.
    const bool registrable = layer && !layer->asset.empty() && layer->actionsLoaded &&
                             desk.selection.page == pageMotions;
    button(f, MakeRect(L, B, R, y + 104), "モデルに動作を登録", controlStandard, registrable, [&s] {
        s.game->motion.errorText.clear();
        popup(s, "motion-register");
    });
    text(f, L, y + 105, 460, 26,
         registrable ? "「" + castOf(s.game.get(), s.model, s.workspace).roleName(desk.selection.role) +
                           "」で次回から自動読み込み"
                     : "制作素材をプロジェクトから開くと使えます",
         12, uiTextSoft);
    button(f, MakeRect(L, y + 145, R, y + 178), "動作集を書き出す    .kubmotion", controlStandard, true, [&s] {
        auto path = exportPath("actions", ".kubmotion");
        // If no export path can be obtained, the reason goes to the status line and nothing is
        // written.
        if (!path) {
            s.bench.status = path.error().message();
            return;
        }
        exportResult(s.bench.status, *path, motionView(s).exportBank(*path));
    });
    text(f, L, y + 179, 460, 26,
         desk.selection.page == pageEffects ? "すべての共通効果を別のセットで再利用"
                                            : "このモデルの動作と共通効果を別のセットで再利用",
         12, uiTextSoft);
    button(f, MakeRect(L, y + 219, R, y + 252), "シーン一式を保存    .kubscene", controlStandard, true,
           [&s] { saveScene(s); });
    text(f, L, y + 253, 460, 26, "全モデル、動作、効果、演出、カメラ設定をまとめて保存", 12, uiTextSoft);
    text(f, L, y + 292, 460, 29, ".kubmotion は「動作」にドロップして追加できます", 13, uiAmber);
}

void purposePopup(studio& s, uiFrame& f, int L, int B, int x, int y, bool error) {
    const motionDesk& desk = s.game->motion;
    const Clip* clip = desk.selectedClip();
    text(f, L, B, 460, 26, "ゲーム用 ZIP でこの動作に割り当てます。各姿勢と合図は維持します", 13, uiTextSoft);
    static const std::string_view kinds[9] = {"", "idle", "walk", "run", "attack", "guard", "knockback", "flap", "flicker"};
    for (int i = 0; i < 9; ++i) {
        // Nine choices fill a 3 by 3 grid. Number 5 lands in column 2, row 1, at x + 330 and y +
        // 158.
        const int bx = x + 20 + 155 * (i % 3), by = y + 110 + 48 * (i / 3);
        const std::string kind(kinds[i]);
        // The entry without a kind means no assigned purpose, so it takes a fixed label and
        // PresetOf is asked only about real kinds.
        const std::string label = kind.empty() ? "固有動作" : std::string(animation::PresetOf(kind).Label);
        const bool chosen = clip && clip->Action == kind;
        button(f, MakeRect(bx, by, bx + 149, by + 40), label, chosen ? controlSelected : controlUnselected, clip != nullptr,
               [&s, kind, chosen] {
                   // Picking the purpose already set just closes the popup, so no edit is made and
                   // a loop setting changed by hand survives.
                   if (chosen) {
                       popup(s, "");
                       return;
                   }
                   motionStudio m = motionView(s);
                   // The selection is read again at click time; the clip pointer from drawing is
                   // not kept in the action.
                   const Clip* c = m.desk.selectedClip();
                   if (!c) return;
                   const int64_t id = c->ID;
                   const bool ok = m.changeMotion([id, kind](Library& lib, motionSelection&) {
                       Clip* target = lib.Clip(id);
                       if (!target) return;
                       target->Action = kind;
                       // A real purpose also brings its preset's loop setting. Removing the
                       // purpose leaves the clip's loop as it was.
                       if (!kind.empty()) target->Loop = animation::PresetOf(kind).Loop;
                   });
                   if (ok) popup(s, "");
               });
    }
    if (!error) text(f, L, y + 259, 460, 27, "用途に合わせて繰り返しを設定します。後から変更できます", 13, uiTextSoft);
}

// The rows, extras and pager of a list popup.
void motionChoices(studio& s, uiFrame& f, int x0, int y0, int x1, int y1, const std::string& name) {
    motionDesk& desk = s.game->motion;
    const Library& lib = desk.library();
    const int W = x1 - x0;
    std::vector<motionChoice> rows;
    int top = y0;
    // The cue choices act through the view that listed them, so the view lives as long as
    // its rows' actions.
    std::shared_ptr<motionStudio> aligning;
    if (name == "motion-uses") {
        if (const Clip* c = desk.selectedClip())
            for (const animation::Sequence& q : lib.SequenceList()) {
                if (!q.Events) continue;
                // There is one row per placement, not per sequence: a clip placed twice in a
                // sequence gives two rows, each carrying its own event index so switchSequence can
                // go to that placement.
                for (size_t k = 0; k < q.Events->size(); ++k) {
                    const Event& e = (*q.Events)[k];
                    if (e.Clip != c->ID) continue;
                    const int64_t id = q.ID, index = int64_t(k);
                    rows.push_back({"Clock3", q.Name, seconds(e.Start), false,
                                    [&s, id, index] { switchSequence(s, id, index); }});
                }
            }
    } else if (name == "motion-sequences") {
        for (const animation::Sequence& q : lib.SequenceList()) {
            int64_t length = 0;
            if (q.Events)
                for (const Event& e : *q.Events) length = std::max(length, eventEnd(lib, e));
            const int64_t id = q.ID;
            // The event index -1 asks switchSequence to restore the remembered position instead of
            // a particular event.
            rows.push_back({"Layers", q.Name, seconds(length), id == desk.selection.sequence,
                            [&s, id] { switchSequence(s, id, -1); }});
        }
    } else if (name == "motion-events") {
        if (const animation::Sequence* q = desk.selectedSequence(); q && q->Events) {
            // Indexes are sorted, not the events, since the selection and switchSequence refer to
            // positions in the stored list. Starts of 30, 10 and 10 give the order 1, 2, 0; the
            // stable sort keeps equal starts in stored order.
            std::vector<size_t> order(q->Events->size());
            for (size_t k = 0; k < order.size(); ++k) order[k] = k;
            std::stable_sort(order.begin(), order.end(),
                             [&](size_t a, size_t b) { return (*q->Events)[a].Start < (*q->Events)[b].Start; });
            const motionStudio view = motionView(s);
            for (size_t k : order) {
                const Event& e = (*q->Events)[k];
                const Clip* c = lib.Clip(e.Clip);
                // An event whose clip is no longer in the library has no name or lane to show and
                // is left out.
                if (!c) continue;
                std::string t = view.laneName(animation::PresetOf(c->Kind).Channel, c->Role) + "   /   " + c->Name;
                if (e.Muted) t = "休止  " + t;
                const int64_t id = q->ID, index = int64_t(k);
                rows.push_back({"Clock3", t, seconds(e.Start), index == desk.selection.event,
                                [&s, id, index] { switchSequence(s, id, index); }});
            }
        }
    } else if (name == "motion-align") {
        aligning = std::make_shared<motionStudio>(motionView(s));
        for (motionChoice& c : aligning->syncChoices()) {
            auto fn = std::move(c.fn);
            // Capturing the shared view in the action is what keeps it alive after this function
            // returns. The inner test lets a choice without an action be clicked harmlessly.
            c.fn = [aligning, fn] {
                if (fn) fn();
            };
            rows.push_back(std::move(c));
        }
        if (rows.empty()) text(f, x0, y0, W, 36, "この位置に設定できる合図がありません", 13, uiTextSoft);
        if (const Event* e = desk.selectedEvent()) {
            button(f, MakeRect(x0, y1 - 40, x0 + 90, y1 - 8), "追従", desk.syncOnce ? controlUnselected : controlSelected,
                   true, [&s] {
                       s.game->motion.syncOnce = false;
                       s.game->motion.errorText.clear();
                   });
            button(f, MakeRect(x0 + 94, y1 - 40, x0 + 202, y1 - 8), "今回だけ",
                   desk.syncOnce ? controlSelected : controlUnselected, true, [&s] {
                       s.game->motion.syncOnce = true;
                       s.game->motion.errorText.clear();
                   });
            // An event has separate links for its two ends: Until for the end and Follow for the
            // start. The unlink button is enabled by the one being edited.
            const bool linked = desk.syncEnd ? bool(e->Until) : bool(e->Follow);
            button(f, MakeRect(x0 + 213, y1 - 40, x0 + 318, y1 - 8), "追従を解除", controlStandard, linked,
                   [&s] { motionView(s).unlinkMotion(); });
        }
    } else if (name == "motion-place") {
        text(f, x0, y0, W, 30, "開始  " + seconds(desk.selection.tick) + "    ·    同じトラックで重なる場合は空き位置へ", 13,
             uiTextSoft);
        motionFilterRow(s, f, x0, y0 + 34, W, true);
        // The rows move down below the heading and the filter row, which ends at y0 + 66.
        top = y0 + 76;
        rows = clipChoices(s, true);
    } else if (name == "motion-replace") {
        rows = clipChoices(s, false);
    } else {
        // An unknown popup name draws no list and no pager.
        return;
    }
    // Rounds up to pages of eight: 17 rows give (17 + 7) / 8 = 3 pages. An empty list still counts
    // as one page, so the clamp below has a valid range.
    const int64_t pages = std::max<int64_t>(1, (int64_t(rows.size()) + 7) / 8);
    // The stored page can be too high after the list has shrunk, so it is clamped for this drawing
    // only and the desk's own value is left unchanged.
    const int64_t page = std::clamp<int64_t>(desk.pickerPage, 0, pages - 1);
    for (int64_t i = 0; i < 8 && page * 8 + i < int64_t(rows.size()); ++i) {
        const int y = top + 41 * int(i);
        choiceRow(f, MakeRect(x0, y, x1, y + 39), rows[size_t(page * 8 + i)]);
    }
    // The pager shares its line with the bottom buttons. It needs the last 108 of 460 pixels, from
    // x0 + 352, while the widest group of buttons ends at x0 + 318.
    pager(f, x0, x1, y1 - 40, page, pages, [&s](int64_t to) { s.game->motion.pickerPage = to; });
    if (name != "motion-place") return;
    if (rows.empty())
        text(f, x0 + 10, y0 + 76 + 30, W - 20, 36, "該当する素材がありません。下のボタンから作成できます", 14, uiTextSoft);
    button(f, MakeRect(x0, y1 - 40, x0 + 125, y1 - 8), "動作を作成", controlStandard, true, [&s] {
        const int64_t filter = s.game->motion.filter;
        // A filter of 0 or -1 names no actor, so only the motions tab is opened. Any other filter
        // is itself a role and becomes the selected one, so the new motion belongs to the actor
        // being browsed.
        if (filter == 0 || filter == -1) motionView(s).motionTab(pageMotions);
        else motionView(s).selectRole(filter);
        popup(s, "motion-new");
    });
    button(f, MakeRect(x0 + 132, y1 - 40, x0 + 257, y1 - 8), "効果を作成", controlStandard, true, [&s] {
        // The tab must change first: motion-new takes its title, height and presets from the
        // selected page.
        motionView(s).motionTab(pageEffects);
        popup(s, "motion-new");
    });
}

}  // namespace

// Opens a sequence at an event or where it was last left. A valid index moves the tick to that
// event's start. Otherwise a remembered position supplies both values: with event -1 and a stored
// event 2 at tick 90, the result is event 2, tick 90. With neither, the tick stays 0.
void switchSequence(studio& s, int64_t id, int64_t event) {
    motionStudio m = motionView(s);
    m.motionTab(pageSequences);
    motionSelection& sel = m.desk.selection;
    sel.sequence = id;
    sel.event = event;
    sel.tick = 0;
    const animation::Sequence* q = m.desk.library().Sequence(id);
    if (q && q->Events && event >= 0 && event < int64_t(q->Events->size())) {
        sel.tick = (*q->Events)[size_t(event)].Start;
    } else if (auto it = m.desk.positions.find(id); it != m.desk.positions.end()) {
        sel.event = it->second.event;
        sel.tick = it->second.tick;
    }
    // Runs after the fields above were written directly, so the selection is normalized against
    // the cast before the popup closes.
    m.desk.normalize(m.cast);
    popup(s, "");
}

void motionPopup(studio& s, uiFrame& f, const std::string& name) {
    if (!s.game) return;
    // The gallery draws its own panel, so it leaves before any of the common frame is laid out.
    if (name == "motion-gallery") {
        motionGalleryPanel(s, f);
        return;
    }
    motionDesk& desk = s.game->motion;
    const int w = s.layout.w, h = s.layout.h;
    const int c = panelHeight(s, name);
    fill(f, MakeRect(0, 60, w, h - 27), kDim);
    // The panel is 500 wide and centred: in a 1280x720 window a height of 502 puts it at
    // (390,109). Contents keep 20 pixels from each side, which is where the width of 460 used
    // throughout comes from.
    const int x = (w - 500) / 2, y = (h - c) / 2;
    menuFrame(f, {x, y}, {x + 500, y + c});
    text(f, x + 20, y + 13, 408, 36, panelTitle(s, name), 18, uiText);
    if (name == "motion-align") {
        // Start and end have different lists of cues, so switching goes back to the first page and
        // drops an error that concerned the other side.
        auto side = [&s](bool end) {
            motionDesk& d = s.game->motion;
            d.syncEnd = end;
            d.pickerPage = 0;
            d.errorText.clear();
        };
        button(f, MakeRect(x + 223, y + 13, x + 319, y + 45), "開始", desk.syncEnd ? controlUnselected : controlSelected,
               true, [side] { side(false); });
        button(f, MakeRect(x + 323, y + 13, x + 419, y + 45), "終了", desk.syncEnd ? controlSelected : controlUnselected,
               true, [side] { side(true); });
    }
    iconButton(f, MakeRect(x + 448, y + 13, x + 480, y + 45), "X", "閉じる  ·  Esc", uiTextSoft, true,
               [&s] { popup(s, ""); });
    fill(f, MakeRect(x + 20, y + 58, x + 480, y + 59), uiLine);
    const int L = x + 20, R = x + 480, B = y + 71;
    const bool error = !desk.errorText.empty();
    // Both buttons are placed from the panel's bottom edge, so they follow the height from
    // panelHeight. Cancelling only closes the popup and leaves the motion data untouched.
    auto confirm = [&](std::string_view label, uint8_t kind, std::function<void()> act) {
        button(f, MakeRect(x + 222, y + c - 53, x + 332, y + c - 19), "キャンセル", controlStandard, true,
               [&s] { popup(s, ""); });
        button(f, MakeRect(x + 342, y + c - 53, x + 480, y + c - 19), label, kind, true, std::move(act));
    };
    if (name == "motion-new") {
        motionPresets(s, f, L, B, 460);
    } else if (name == "motion-role") {
        rolePopup(s, f, L, R, B, y, c);
    } else if (name == "motion-time" || name == "motion-name") {
        const bool time = name == "motion-time";
        input(f, MakeRect(L, B, R, B + 40), s.workspace.input, time ? "秒数またはコマ数" : "名前を入力", true);
        // The hint gives way to the error, because both use the same area: the hint starts at y +
        // 115 and the error of a 224 form at y + 125.
        if (!error)
            text(f, L, y + 115, 460, 27,
                 time ? "例   1.25 秒なら 1.25、15 コマなら 15f  ·  60 fps" : "1〜32 文字  ·  演出での表示名も更新します", 13,
                 uiTextSoft);
        confirm(time ? "適用" : "変更する", controlPrimary, [&s] { confirmMotionText(s); });
    } else if (name == "motion-delete") {
        text(f, L, B, 460, 33, "「" + desk.title() + "」を削除しますか？", 15, uiText);
        text(f, L, y + 110, 460, 28,
             desk.selection.page == pageSequences ? "この演出の配置だけを削除します。動作と効果は残ります"
                                                  : "元の立体と登録済みの動作集はそのまま残ります",
             13, uiTextSoft);
        confirm("削除", controlDanger, [&s] { motionView(s).deleteMotion(); });
    } else if (name == "motion-register") {
        // Effects have no actor, so on their page the count and the layer lookup use role 0.
        const int64_t role = desk.selection.page == pageEffects ? 0 : desk.selection.role;
        int64_t n = 0;
        for (const Clip& clip : desk.library().ClipList())
            if (clip.Role == role) ++n;
        text(f, L, B, 460, 32,
             fmt::format("{} に {} 本の動作を登録します", castOf(s.game.get(), s.model, s.workspace).roleName(role), n),
             15, uiText);
        const gameLayer* layer = nullptr;
        for (const gameLayer& g : s.game->layers)
            if (g.role == role) layer = &g;
        if (!error)
            text(f, L, y + 110, 460, 27,
                 layer && !layer->actionRev.empty() ? "この制作素材に登録済みの動作集を、現在の一覧で置き換えます"
                                                    : "次にこの素材でモーションを開くと、自動で読み込みます",
                 13, uiTextSoft);
        confirm("登録する", controlPrimary, [&s] {
            // Closes only on success, so the form stays open for another try when saving fails.
            if (motionView(s).saveActionBank()) popup(s, "");
        });
    } else if (name == "motion-bank") {
        bankPopup(s, f, L, R, B, y);
    } else if (name == "motion-purpose") {
        purposePopup(s, f, L, B, x, y, error);
    } else {
        // The bottom passed on is 45 pixels above the panel's edge, which leaves room for the
        // error line at y + c - 38 under the lists.
        motionChoices(s, f, L, B, R, y + c - 45, name);
    }
    // Drawn last so nothing covers it. In the 224 forms the buttons start at y + 171, so the error
    // goes above them at y + 125; other popups have it at the bottom edge.
    if (error) text(f, x + 20, c == 224 ? y + c - 99 : y + c - 38, 460, 27, desk.errorText, 13, uiRed);
}

void enterTime(studio& s, std::string_view label, int64_t ticks) {
    if (!s.game) return;
    // Stored first because panelTitle reads it as soon as the popup is drawn.
    s.game->motion.targetTime = std::string(label);
    popup(s, "motion-time");
    // The field is filled in frames, which are exact. In seconds with two decimals, 10 ticks would
    // read 0.17, which is 10.2 ticks.
    const std::string t = fmt::format("{}f", ticks);
    // The text is fully selected, so typing replaces the old value. Text and focus are set after
    // the popup call, since leaving another text form blurs this shared field.
    s.workspace.input.SetTextAndSelection(t, 0, int(t.size()));
    s.workspace.input.Focus();
}

// Both forms share one input field, so the open popup decides what its text means. This serves the
// confirm button as well as the Enter key.
void confirmMotionText(studio& s) {
    if (!s.game) return;
    motionStudio m = motionView(s);
    if (s.bench.popup == "motion-name") {
        m.renameMotion(s.workspace.input.Text());
        return;
    }
    // Focus is given up only when the time was accepted; rejected text stays in the field, ready
    // to be corrected.
    if (s.bench.popup == "motion-time" && m.confirmTime(s.workspace.input.Text())) s.workspace.input.Blur();
}

// Returns true only when a key was used up here. Unless one of the two text forms is open and its
// field has the focus, all keys are left to others.
bool motionPopupKeys(studio& s) {
    const std::string& name = s.bench.popup;
    if (!s.game || (name != "motion-name" && name != "motion-time") || !s.workspace.input.IsFocused()) return false;
    if (engine::IsKeyJustPressed(engine::Key::Escape)) {
        s.workspace.input.Blur();
        popup(s, "");
        return true;
    }
    // While an input method is composing, Enter confirms the conversion and must not submit the
    // form, which matters for Japanese names.
    if (engine::IsKeyJustPressed(engine::Key::Enter) && !s.workspace.input.IsComposing()) {
        confirmMotionText(s);
        return true;
    }
    return false;
}

void motionPopupChanged(const std::string& old, workspaceUI& w, gameView* game, motionGallery* gallery,
                        const std::string& name) {
    // Moving from one text form to the other blurs too, because the names differ. This comes
    // before the game check, so the field is released even when no game exists.
    if ((old == "motion-name" || old == "motion-time") && name != old) w.input.Blur();
    if (!game) return;
    motionDesk& desk = game->motion;
    // An error belongs to the popup that raised it, so each change starts without one.
    desk.errorText.clear();
    if (old == "motion-gallery" && name != old) clearGallery(gallery);
    // Both lists share the page and filter fields, so opening either starts at the first page with
    // every role shown. The names are not compared here, so opening the same list again resets
    // them as well.
    if (name == "motion-place" || name == "motion-gallery") {
        desk.pickerPage = 0;
        desk.filter = 0;
    }
}

}  // namespace kubra::editor
