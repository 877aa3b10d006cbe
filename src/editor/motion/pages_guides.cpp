// Stage guides over the player while a model motion is edited alone: the socket to show and
// the distance walked per cycle; and the socket switchers of an effect on the effects page.
#include "editor/game/set_motion.h"  // before the studio, whose name hides the studio namespace
#include "editor/motion/pages.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "editor/shell/studio.h"
#include "editor/stage/stage_studio.h"
#include "editor/ui/icons.h"
#include "editor/ui/palette.h"

namespace kubra::editor {

using animation::Clip;
using animation::Library;

namespace {

constexpr base::RGBA kGuidePanel{0x14, 0x15, 0x16, 236};
constexpr std::string_view kStandardSockets[] = {"hand", "mouth", "back", "head", "body", "foot", "top"};

// The clip travels across the stage (its role left aside).
bool travels(const Clip& c) {
    const std::string kind = c.GameKind();
    return kind == "walk" || kind == "run" || c.Travel.has_value();
}

const gameLayer* layerOf(const gameView& g, int64_t role) {
    for (const gameLayer& l : g.layers)
        if (l.role == role && l.view != g.stage) return &l;
    return nullptr;
}

}  // namespace

std::string nextEffectSocket(const Library& lib, const Clip& clip, bool start, int64_t role,
                             const std::string& current) {
    std::vector<std::string> list = {"", "hand", "mouth", "head", "body", "back", "top", "foot"};
    std::vector<std::string> extra;
    if (const animation::Profile* p = lib.ProfileOf(role))
        for (const auto& [name, _] : p->Sockets) {
            if (name == "origin" || std::find(list.begin(), list.end(), name) != list.end()) continue;
            bool everywhere = true;
            for (const animation::Sequence& q : lib.SequenceList())
                if (q.Events)
                    for (const animation::Event& e : *q.Events)
                        if (e.Clip == clip.ID && !lib.HasSocket(start ? e.Source : e.Target, name)) everywhere = false;
            if (everywhere) extra.push_back(name);
        }
    std::sort(extra.begin(), extra.end());
    list.insert(list.end(), extra.begin(), extra.end());
    const auto at = std::find(list.begin(), list.end(), current);
    if (at == list.end() || at + 1 == list.end()) return "";
    return *(at + 1);
}

namespace {

void socketSwitch(studio& s, uiFrame& f, const Rect& r, const Clip& clip, bool start) {
    const motionDesk& desk = s.game->motion;
    const Library& lib = desk.library();
    const int64_t role = start ? desk.selection.source : desk.selection.target;
    const std::string& value = start ? clip.Emit : clip.Receive;
    const std::string word = start ? "起点" : "着点";
    std::string shown = value.empty() ? "自動" : value;
    if (!value.empty() && !animation::IsAnchor(value) && !lib.HasSocket(role, value)) shown = "未指定";
    const int64_t id = clip.ID;
    const bool hot = button(f, r, word + "   " + shown, controlStandard, true, [&s, id, start, role, value] {
        motionStudio m = motionView(s);
        const Clip* c = m.desk.library().Clip(id);
        if (!c) return;
        const std::string to = nextEffectSocket(m.desk.library(), *c, start, role, value);
        m.changeClip([start, to](Clip& edited) { (start ? edited.Emit : edited.Receive) = to; });
    });
    if (hot) f.hint = word + "の接続点を切り替え  ·  この効果を使う演出にも反映";
}

}  // namespace

std::vector<std::string> guideSockets(const Library& lib, const Clip& clip) {
    std::vector<std::string> list(std::begin(kStandardSockets), std::end(kStandardSockets));
    std::vector<std::string> extra;
    auto take = [&](const animation::Sockets& sockets) {
        for (const auto& [name, _] : sockets)
            if (name != "origin" && std::find(list.begin(), list.end(), name) == list.end() &&
                std::find(extra.begin(), extra.end(), name) == extra.end())
                extra.push_back(name);
    };
    if (const animation::Profile* p = lib.ProfileOf(clip.Role)) take(p->Sockets);
    for (const auto& [_, sockets] : clip.PoseSockets) take(sockets);
    std::sort(extra.begin(), extra.end());
    list.insert(list.end(), extra.begin(), extra.end());
    return list;
}

std::string guideSocket(const motionDesk& desk, const Clip& clip) {
    const std::vector<std::string> list = guideSockets(desk.library(), clip);
    if (std::find(list.begin(), list.end(), desk.guideSocket) != list.end()) return desk.guideSocket;
    const animation::Profile* p = desk.library().ProfileOf(clip.Role);
    if (p && p->Sockets.contains("mouth") && !p->Sockets.contains("hand")) return "mouth";
    return "hand";
}

void motionGuides(studio& s, uiFrame& f, const Rect& r) {
    motionDesk& desk = s.game->motion;
    const Clip* clip = desk.selectedClip();
    if (!clip) return;
    const int x0 = r.Min.X, y0 = r.Min.Y, x1 = r.Max.X, y1 = r.Max.Y;
    // The socket shown, chosen with the arrows.
    const std::vector<std::string> list = guideSockets(desk.library(), *clip);
    const std::string current = guideSocket(desk, *clip);
    const int64_t at = std::find(list.begin(), list.end(), current) - list.begin();
    const int64_t n = int64_t(list.size());
    round(f, MakeRect(x1 - 192, y0 + 14, x1 - 14, y0 + 96), 7, kGuidePanel);
    iconButton(f, MakeRect(x1 - 186, y0 + 19, x1 - 158, y0 + 47), "ChevronLeft", "前の接続点", uiText, true,
               [&s, list, at, n] { s.game->motion.guideSocket = list[size_t((at - 1 + n) % n)]; });
    iconButton(f, MakeRect(x1 - 48, y0 + 19, x1 - 20, y0 + 47), "ChevronRight", "次の接続点", uiText, true,
               [&s, list, at, n] { s.game->motion.guideSocket = list[size_t((at + 1) % n)]; });
    text(f, x1 - 149, y0 + 19, 97, 28, current, 14, uiText);
    // The distance walked per cycle, for the role's current model.
    if (!travels(*clip) || !s.stageRender) return;
    const gameLayer* layer = layerOf(*s.game, clip->Role);
    if (!layer) return;
    const voxel::Document* model = layer->doc ? layer->doc.get() : s.doc.get();
    auto player = s.stageRender->renderer.players.find(clip->Role);
    if (player == s.stageRender->renderer.players.end() || player->second.base != model) return;
    const double distance = clip->Distance(player->second.height);
    round(f, MakeRect(x0 + 14, y1 - 88, x0 + 194, y1 - 14), 7, kGuidePanel);
    text(f, x0 + 26, y1 - 83, 90, 26, "1 周の移動", 12, uiTextSoft);
    button(f, MakeRect(x0 + 118, y1 - 84, x0 + 186, y1 - 57), "自動", controlQuiet, clip->Travel.has_value(),
           [&s] { motionView(s).changeClip([](Clip& c) { c.Travel.reset(); }); });
    auto stepTravel = [&s, distance](int d) {
        const double to = std::clamp(std::round(2 * distance + d) / 2, -1024.0, 1024.0);
        motionView(s).changeClip([to](Clip& c) { c.Travel = to; });
    };
    button(f, MakeRect(x0 + 22, y1 - 53, x0 + 52, y1 - 23), "−", controlStandard, distance > -1024,
           [stepTravel] { stepTravel(-1); });
    button(f, MakeRect(x0 + 156, y1 - 53, x0 + 186, y1 - 23), "＋", controlStandard, distance < 1024,
           [stepTravel] { stepTravel(1); });
    text(f, x0 + 61, y1 - 53, 92, 30, fmt::format("{:.1f} セル", distance), 13, uiText);
}

void effectSockets(studio& s, uiFrame& f, int x, int y, int w, const Clip& clip) {
    const std::string& k = clip.Kind;
    if (k == "bolt" || k == "breath") {
        socketSwitch(s, f, MakeRect(x, y, x + w / 2 - 3, y + 30), clip, true);
        socketSwitch(s, f, MakeRect(x + w / 2 + 3, y, x + 2 * (w / 2), y + 30), clip, false);
    } else if (k == "burst") {
        socketSwitch(s, f, MakeRect(x, y, x + w, y + 30), clip, false);
    } else if (k == "light" || k == "ward") {
        socketSwitch(s, f, MakeRect(x, y, x + w, y + 30), clip, true);
    }
}

}  // namespace kubra::editor
