/*
 * Turns the open set into an archive and back, and guards the switch from one set to another.
 * sceneManifestOf and archiveScene read the editor state; restoreScene rebuilds it in a fixed
 * order and ends by storing a reference manifest. sceneChanged compares the current state with
 * that reference, and offerScene uses the answer to either show a scene at once through showScene
 * or park it in s.pending until confirmSwitch. Files arrive through dropScene or openSceneCopyAs,
 * and readLocalScene adds the source links if the workspace has a matching record.
 */
#include "editor/viewport/looks.h"  // before the studio, whose name hides the studio namespace
#include "editor/game/set_motion.h"  // likewise
#include "editor/scene/scene_studio.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "base/digest.h"
#include "base/json.h"
#include "base/text.h"
#include "fmt/format.h"
#include "editor/game/exports.h"
#include "editor/game/set.h"
#include "editor/shell/edge_preview.h"
#include "editor/shell/stage.h"
#include "editor/shell/close_flow.h"
#include "editor/workspace/open_asset.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/ui/palette.h"
#include "studio/side_files.h"
#include "editor/viewport/framing.h"

namespace kubra::editor {

namespace {

// The still a motion scene opens on: in the built-in example, its bolt of light in flight.
constexpr int64_t kExampleStillEvent = 11, kExampleStillTick = 123;

// The manifest with its library, as the change checks compare it.
std::string manifestKey(const sceneManifest& m) {
    // Clip model revisions are appended one by one, so a clip whose model changed gives another
    // key. A null model adds just its space, which keeps the later ones in their positions.
    // Something that fails to encode counts as an empty string.
    std::string key = base::json::Encode(m).value_or(std::string());
    if (m.Animation) {
        key += '\n';
        key += base::json::Encode(*m.Animation).value_or(std::string());
        for (const auto& c : m.Animation->ClipList())
            for (const auto& model : c.Models) key += ' ' + (model ? model->Revision() : std::string());
    }
    return key;
}

// A look or outline name of the file, found without regard to case; the first entry when
// none matches.
template <size_t N>
int nameOr0(const std::array<std::string_view, N>& names, std::string_view name) {
    return findName(names, name).value_or(0);
}

}  // namespace

clipTiming clipTimingOf(const poseList& list) {
    clipTiming t;
    t.Fps = list.poseFPS;
    // There is one frame more than stored poses, up to kMaxFrames: three poses give four frames. A
    // hold below 1 is written as 1.
    const size_t frames = std::min(list.poses.size() + 1, kMaxFrames);
    for (size_t i = 0; i < frames; ++i) t.Frames.push_back({std::max<int64_t>(list.timeline[i].Hold, 1), list.timeline[i].Cue});
    return t;
}

base::Result<void> useTiming(poseList& list, const clipTiming& timing) {
    // Validation comes first, so a rejected timing leaves the list untouched. The frame count is
    // checked against the poses already in the list, which is why poses must be loaded before
    // their timing.
    TRY(timing.validate(int64_t(list.poses.size()) + 1));
    // Clearing the whole timeline keeps old holds and cues from surviving behind a shorter new
    // one.
    list.timeline = {};
    std::copy(timing.Frames.begin(), timing.Frames.end(), list.timeline.begin());
    list.poseFPS = timing.Fps;
    list.poseTick = 0;
    return {};
}

base::Result<void> readTiming(poseList& list, std::string_view bytes) {
    clipTiming t;
    TRY(decodeSettings(bytes, t));
    return useTiming(list, t);
}

// Needs an open set with a main view. The result serves both as the saved manifest and as the
// state that sceneSettingsChanged compares, so a setting added here also counts as a change to the
// scene.
sceneManifest sceneManifestOf(const studio& s) {
    const gameView& g = *s.game;
    const orbitViewport& v = *g.main;
    sceneManifest m;
    m.Schema = std::string(kSceneV1);
    m.Yaw = v.yaw;
    m.Pitch = v.pitch;
    m.Ortho = v.ortho;
    // Look and outline are stored by name, which restoreScene maps back to an index. Both indices
    // are forced into range before the lookup.
    m.Look = std::string(kLookNames[std::min<size_t>(v.look, kLookNames.size() - 1)]);
    m.Outline = std::string(kubra::studio::String(static_cast<kubra::studio::Outline>(std::clamp(v.line, 0, 4))));
    m.Light = v.light;
    m.Finish = v.finish;
    m.ToonMix = v.toonMix;
    m.ToonShadow = v.toonCut;
    m.EdgeTint = s.edges.settings.tint;
    m.Painted = s.edges.settings.painted;
    m.Bevel = s.edges.settings.bevel;
    m.Glow = g.glow;
    m.Selected = int64_t(g.selected);
    m.Checker = g.checker;
    m.NoShadow = g.noShadow;
    m.Pose = s.flipbook.poseIndex;
    m.Motion = clipTimingOf(s.flipbook);
    // The motion book alone decides the schema. Without it the scene is v1 and carries neither
    // library nor resume point.
    const bool v2 = g.motion.book != nullptr;
    if (v2) {
        m.Schema = std::string(kSceneV2);
        m.Animation = *g.motion.book;
        m.Resume = g.motion.resumePoint();
    }
    for (size_t i = 0; i < g.layers.size(); ++i) {
        const gameLayer& l = g.layers[i];
        const bool isMain = l.view == g.main;
        layerTransform t;
        // A v1 layer is written with role 0, which restoreScene reads as position plus one.
        t.Role = v2 ? l.role : 0;
        t.Stage = l.view == g.stage;
        // Main takes its name from the model and workspace, not from its layer entry.
        t.Name = isMain ? title(s.workspace, s.model) : l.name;
        t.Offset = {l.view->offset.X, l.view->offset.Y};
        t.Zoom = l.view->zoom;
        t.Ink = l.view->inkWidth;
        if (isMain) m.Main = int64_t(i);
        m.Layers.push_back(std::move(t));
    }
    return m;
}

sceneArchive archiveScene(const studio& s) {
    sceneArchive a;
    a.manifest = sceneManifestOf(s);
    // Main's document lives in s.model; restoreScene gives its layer entry no doc. The sources are
    // left empty here for the caller to fill, as refreshCandidate does.
    for (const auto& l : s.game->layers) a.layers.push_back(l.view == s.game->main ? *s.model.doc : *l.doc);
    for (const auto& p : s.flipbook.poses) a.poses.push_back(*p);
    return a;
}

// Takes the archive by value and moves the documents out one at a time, while the manifest stays
// readable through m. Callers must have settled unsaved work already, since nothing here asks.
void restoreScene(studio& s, sceneArchive a) {
    const sceneManifest& m = a.manifest;
    // 1. Leave whatever was going on, and the set that was open.
    s.editing.stopGesture();
    s.bench.popup.clear();
    // With no active asset, sceneSources cannot mistake the new model's base for the revision
    // recorded in Main's link.
    s.workspace.active = {};
    s.workspace.message.clear();
    if (s.game) s.game->release();
    s.game.reset();

    // 2. Main is the scene's main layer, as a copy without a file.
    const size_t mainIndex = size_t(m.Main);
    s.model.doc = std::make_shared<voxel::Document>(std::move(a.layers[mainIndex]));
    // The saved copy is a clone, so that editing the open document does not change what it is
    // compared with.
    s.model.saved = std::make_shared<voxel::Document>(s.model.doc->Clone());
    s.model.base = s.model.doc->Revision();
    s.model.path.clear();
    s.model.sceneName = m.Layers[mainIndex].Name;
    s.model.undo.clear();
    s.model.undoLabels.clear();
    s.editing.z = initialSlice(*s.model.doc);
    s.editing.paletteFirst = 0;
    s.editing.swatch = 0;
    s.editing.frontPaint = false;

    // 3., 4. Edges, poses and timing.
    setEdgeSettings(s.edges, m.Painted, m.Bevel, m.EdgeTint);
    // The poses go in before the timing because useTiming checks the frame count against them.
    s.flipbook.poses.clear();
    for (auto& p : a.poses) s.flipbook.poses.push_back(std::make_shared<voxel::Document>(std::move(p)));
    s.flipbook.poseIndex = m.Pose;
    s.flipbook.playing = false;
    (void)useTiming(s.flipbook, m.Motion);

    // 5. A fresh model viewport.
    s.invalidateModel();
    if (s.orbit) frameHome(*s.orbit, *s.model.doc);

    // 6. The set, fresh, with the scene's look and camera.
    ensureGame(s);
    if (!s.game) return;
    gameView& g = *s.game;
    g.shown = true;
    // The layers come from the file alone, in place of those ensureGame set up.
    g.layers.clear();
    g.glow = int(m.Glow);
    g.checker = m.Checker;
    g.noShadow = m.NoShadow;
    g.selected = size_t(m.Selected);
    orbitViewport& v = *g.main;
    v.setLook(nameOr0(kLookNames, m.Look));
    // Builds the name table with the same String call that sceneManifestOf uses, so position i
    // matches outline value i. An unknown name falls back to entry 0.
    std::array<std::string_view, 5> outlines{};
    for (int i = 0; i < 5; ++i) outlines[size_t(i)] = kubra::studio::String(static_cast<kubra::studio::Outline>(i));
    v.setOutline(nameOr0(outlines, m.Outline));
    v.yaw = m.Yaw;
    v.pitch = m.Pitch;
    v.ortho = m.Ortho;
    v.setLight(int(m.Light));
    v.setFinish(int(m.Finish));
    v.setToon(int(m.ToonMix), int(m.ToonShadow));
    v.dirty = true;

    // 7. The layers in the file's order; v1 scenes number them 1, 2, 3, 4.
    for (size_t i = 0; i < m.Layers.size(); ++i) {
        const layerTransform& t = m.Layers[i];
        gameLayer l;
        l.name = t.Name;
        // Each link is attached to the layer at its number; if two name the same layer, the later
        // one stands.
        for (const auto& link : a.sources)
            if (link.Layer == int64_t(i)) l.source = link;
        l.role = t.Role != 0 ? t.Role : int64_t(i) + 1;
        // Main shares the view the set already has, and its document was moved out earlier. The
        // others get views made from v, which by now has the scene's look and camera.
        if (i == mainIndex) {
            l.view = g.main;
        } else {
            l.doc = std::make_shared<voxel::Document>(std::move(a.layers[i]));
            l.view = setViewport(v);
            l.view->upload(*l.doc);
        }
        if (t.Stage) g.stage = l.view;
        l.view->offset = {int(t.Offset[0]), int(t.Offset[1])};
        l.view->zoom = t.Zoom;
        l.view->setInkWidth(int(t.Ink));
        l.view->dirty = true;
        g.layers.push_back(std::move(l));
    }

    // 8. The library goes to the motion desk with its resume point.
    g.motion = motionDesk{};
    if (m.Animation) {
        const motionCast cast = castOf(s.game.get(), s.model, s.workspace);
        g.motion.book = std::make_shared<const animation::Library>(*m.Animation);
        g.motion.restore(cast);
        g.motion.resume(cast, m.Resume);
    }
    // A library or stored poses open mode 3, a plain arrangement mode 2. These are the two modes
    // detachSet leaves.
    setMode(s, g.motion.book || !s.flipbook.poses.empty() ? 3 : 2);

    // 9. The reference of the change checks; Main's revision is the base just taken.
    g.saved = savedSet{sceneManifestOf(s), s.model.base};
    g.contentDirty = false;
    s.bench.status = "シーンのコピーを開きました。配置やモーションは「書き出し」で保存できます";
}

base::Result<sceneArchive> readLocalScene(const workspaceUI& workspace, std::string bytes, const std::string& name) {
    if (!workspace.store || !kubra::studio::ValidSetName(name)) return readScene(std::move(bytes));
    // The record holds the digest of the file it was written for; the bytes read are
    // hashed so that a file changed since then gets no sources.
    const std::string digest = base::Sha256Hex(bytes);
    // The hash above had to come first, as readScene takes the bytes over. A scene that cannot be
    // read is an error, but a missing or differing record just gives a scene without sources.
    sceneArchive a = TRY(readScene(std::move(bytes)));
    auto record = workspace.store->SetRecord(name);
    if (!record || record->SHA256 != digest) return a;
    // A record that matches the file but names layers the scene lacks is no link at all.
    for (const auto& l : record->Layers)
        if (l.Layer < 0 || size_t(l.Layer) >= a.layers.size()) return a;
    a.sources = std::move(record->Layers);
    return a;
}

// The record is looked up under the title plus .kubscene, so the title has to be the file's name
// without its extension. Unsaved edits and a missing viewport are refused before the bytes are
// parsed.
void openSceneCopyAs(studio& s, std::string bytes, const std::string& title, const std::string& project, bool demo,
                     bool motion, bool production) {
    if (s.model.dirty()) {
        s.bench.status = "未保存の変更を保存してからシーンを開いてください";
        return;
    }
    if (!s.orbit) {
        s.bench.status = "シーンには GPU が必要です";
        return;
    }
    auto archive = readLocalScene(s.workspace, std::move(bytes), title + ".kubscene");
    if (!archive) {
        s.bench.status = "シーンを開けませんでした  " + archive.error().message();
        return;
    }
    offerScene(s, std::move(*archive), title, project, demo, motion, production);
}

// Repeats the checks of openSceneCopyAs because verifyUse comes here directly.
void offerScene(studio& s, sceneArchive archive, const std::string& title, const std::string& project, bool demo,
                bool motion, bool production) {
    if (!s.orbit || s.model.dirty()) {
        s.bench.status = "未保存の変更を保存してからシーンを開いてください";
        return;
    }
    // Asks even if nothing is unsaved, as long as the model has a file or an undo history, because
    // the switch drops both. The parked entry has an archive and no asset, which is how
    // confirmSwitch tells the two kinds apart.
    if (sceneChanged(s) || !s.model.path.empty() || !s.model.undo.empty()) {
        s.pending = {std::move(archive), std::nullopt, title, project, demo, motion, production};
        popup(s, "scene");
        return;
    }
    showScene(s, std::move(archive), title, project, demo, motion, production);
}

void confirmSwitch(studio& s, bool saveFirst) {
    // The pending switch is taken out first, so it is gone even if saving fails below. In that
    // case the current set stays open and the user has to start the switch again.
    sceneSwitch next = std::exchange(s.pending, {});
    popup(s, "");
    if (saveFirst && s.game && !writeSceneCopy(s)) return;
    // Showing the scene overwrites the status line, so the message from saving is kept and put
    // back at the end.
    const std::string status = s.bench.status;
    if (next.asset) {
        loadAsset(s, *next.asset);
    } else if (next.archive) {
        showScene(s, std::move(*next.archive), next.title, next.project, next.demo, next.motion, next.production);
    }
    if (saveFirst) s.bench.status = status;
}

// True means the drop was dealt with, even if the file could not be read; false leaves it to other
// handlers. Only a single regular file qualifies, and the extension is matched without regard to
// case, so STAGE.KUBSCENE works.
bool dropScene(studio& s, const std::vector<std::string>& files) {
    if (files.empty()) return false;
    struct stat st {};
    if (files.size() == 1 && ::stat(files[0].c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // A dropped folder of production results goes to the production catalog.
        return false;
    }
    if (files.size() != 1) return false;
    const std::filesystem::path file(files[0]);
    if (!base::EqualFold(file.extension().string(), ".kubscene")) return false;
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (s.bench.popup == "projects" || s.bench.popup == "production") popup(s, "");
    auto bytes = readSceneFile(file.string());
    if (!bytes) {
        s.bench.status = bytes.error().message();
        return true;
    }
    openSceneCopyAs(s, std::move(*bytes), file.stem().string(), "", false, false, false);
    return true;
}

void rememberScene(studio& s) {
    if (!s.game) return;
    // Makes the present state the new reference, including Main's current revision, so
    // sceneChanged answers false until something differs again. The undo history is not touched,
    // and offerScene still asks because of it.
    s.game->saved = savedSet{sceneManifestOf(s), s.model.doc->Revision()};
    s.game->contentDirty = false;
}

bool sceneSettingsChanged(studio& s) {
    if (!s.game) return false;
    const gameView& g = *s.game;
    if (g.contentDirty) return true;
    // Without a reference there is nothing to compare, so the set counts as changed once it holds
    // more than a bare model: a library, a second layer, poses or a scene name.
    if (!g.saved)
        return g.motion.book != nullptr || g.layers.size() > 1 || !s.flipbook.poses.empty() || !s.model.sceneName.empty();
    sceneManifest now = sceneManifestOf(s);
    // Selection, pose and resume point are taken from the reference before comparing, so looking
    // around or playing a motion does not make the scene count as changed.
    now.Selected = g.saved->manifest.Selected;
    now.Pose = g.saved->manifest.Pose;
    now.Resume = g.saved->manifest.Resume;
    return manifestKey(now) != manifestKey(g.saved->manifest);
}

bool sceneChanged(studio& s) {
    if (sceneSettingsChanged(s)) return true;
    // Adds Main's document to the settings check. The comparison is by revision and is skipped if
    // the reference has none.
    return s.game && s.game->saved && !s.game->saved->main.empty() && s.model.doc->Revision() != s.game->saved->main;
}

void showScene(studio& s, sceneArchive a, const std::string& title, const std::string& project, bool demo,
               bool motion, bool production) {
    // Must be read before restoreScene, which sets the mode and marks the set as shown.
    const bool plainView = s.bench.mode == 0 && !(s.game && s.game->shown);
    restoreScene(s, std::move(a));
    s.desk.origin = {title, project, demo, motion, production};
    if (production) {
        s.bench.status = "制作結果のコピーを開きました    ·    元のセットは保持されます";
        return;
    }
    if (motion) {
        // The example opens on the still of its bolt in flight; the first play starts over.
        if (s.game) {
            motionDesk& desk = s.game->motion;
            // The event and tick are chosen before normalize, so that it works on the new
            // selection with the restored cast.
            desk.selection.event = kExampleStillEvent;
            desk.selection.tick = kExampleStillTick;
            desk.normalize(castOf(s.game.get(), s.model, s.workspace));
            desk.openingStill = true;
        }
        s.bench.status = "Space で先頭から再生    ·    下のバーを選ぶと、右側で開始と長さを調整できます";
        return;
    }
    // An empty project keeps the current name. Demos and project sets are always presented; a
    // titled scene is presented only if the user came from the plain model view, and otherwise
    // stays in the mode restoreScene chose.
    if (!project.empty()) s.workspace.projectName = project;
    if (demo || !project.empty() || (!title.empty() && plainView)) presentSet(s, demo);
}

void presentSet(studio& s, bool demo) {
    setMode(s, 0);
    if (!s.orbit) return;
    orbitViewport& v = *s.orbit;
    if (s.game) v.setLook(int(s.game->main->look));
    v.manualProjection = true;
    v.ortho = true;
    v.yaw = -2.07;
    v.pitch = 0.4;
    if (demo && v.look != 13) v.setLook(13);
    // Recorded after the demo may have switched the look, so it holds the look in use.
    s.desk.acceptedLook = v.look;
    v.dirty = true;
    // Clears the message restoreScene left, so a caller that wants a status must set it after
    // this.
    s.bench.status.clear();
}

void detachSet(studio& s) {
    if (!s.game) return;
    // The gesture is stopped and the set released while its views still exist. Modes 2 and 3 have
    // nothing to show without a set, so they fall back to mode 0.
    s.editing.stopGesture();
    s.game->release();
    s.game.reset();
    if (s.orbit) s.orbit->offset = {0, 0};
    if (s.bench.mode == 2 || s.bench.mode == 3) setMode(s, 0);
}

std::string sceneSwitchLine(const studio& s) {
    // An asset that takes Main's place in the set that stays lets go of the poses and cues.
    if (!s.pending.archive && s.pending.asset && !leaveSetFor(s, *s.pending.asset))
        return fmt::format("主役を入れ替え、現在の {} ポーズと合図を解除します。", s.flipbook.poses.size() + 1);
    return "現在の画面のレイヤーとポーズを入れ替えます。";
}

void scenePopup(studio& s, uiFrame& f) {
    const int w = s.layout.w, h = s.layout.h;
    // Centres a panel of 508 by 172. In a window of 1280 by 720 its left edge is at 386 and its
    // top at 274, and inner leaves 476 for text, 16 free on either side.
    const int I = (w - 508) / 2, H = (h - 172) / 2;
    const int J = I + 508, G = H + 172;
    menuFrame(f, {I, H}, {J, G});
    const int u = I + 16, t = H + 13, inner = J - I - 32;
    // For a scene the popup shows the name of its main layer, not the title it was offered under.
    std::string name;
    if (s.pending.archive) {
        const auto& m = s.pending.archive->manifest;
        name = m.Layers[size_t(m.Main)].Name;
    } else if (s.pending.asset) {
        name = s.pending.asset->Name;
    }
    text(f, u, t, inner, 24, name + " を開く", 17, uiText);
    text(f, u, H + 51, inner, 20, sceneSwitchLine(s), 14, uiText);
    text(f, u, H + 79, inner, 20, "シーン一式を残すと、配置と再生時間を含めて復元できます。", 13, uiTextSoft);
    // Cancelling must also empty s.pending, or the parked scene would stay behind the closed
    // popup.
    button(f, MakeRect(I + 16, H + 117, I + 132, H + 151), "キャンセル", controlQuiet, true, [&s] {
        s.pending = {};
        popup(s, "");
    });
    button(f, MakeRect(I + 143, H + 117, I + 293, H + 151), "保存せず開く", controlStandard, true,
           [&s] { confirmSwitch(s, false); });
    // The button is enabled only with a set open, because confirmSwitch saves only if there is
    // one.
    button(f, MakeRect(I + 304, H + 117, I + 491, H + 151), "シーンを保存して開く", controlPrimary, bool(s.game),
           [&s] { confirmSwitch(s, true); });
}

}  // namespace kubra::editor
