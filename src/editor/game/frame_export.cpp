// The desk's studio view names kubra::studio, so it comes before the window's studio record.
#include "editor/game/set_motion.h"
#include "editor/game/frame_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "base/files.h"
#include "base/png_fast.h"
#include "editor/game/exports.h"
#include "editor/game/game_export.h"
#include "editor/game/set.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/stage/stage_compose.h"
#include "editor/stage/stage_studio.h"
#include "editor/ui/frame.h"
#include "editor/ui/layout.h"
#include "editor/ui/palette.h"
#include "editor/viewport/orbit_viewport.h"
#include "engine/image.h"
#include "gamepack/export_file.h"

namespace kubra::editor {

namespace {

using animation::Clip;

// The widths are minimums: role 3 with clip 42 gives actors/03/000042- and then the kind, while
// role 120 simply takes three digits. The ID keeps two motions of the same role and kind in
// separate folders.
std::string folderOf(const Clip& c) { return fmt::format("actors/{:02d}/{:06d}-{}", c.Role, c.ID, c.Kind); }

// Cleanup and creation in openFrameDraft must share this pair, or drafts left by killed exports
// would no longer match.
constexpr std::string_view kDraftHead = ".kubra-frames-", kDraftTail = ".tmp";

int linkFile(const char* from, const char* to) { return frameLinkCall ? frameLinkCall(from, to) : ::link(from, to); }

// Copies the draft's bytes into a new export file.
base::Result<void> copyDraft(const frameDraft& draft, const std::string& path) {
    // Opened anew by path, because draft.file has an offset of its own that writing has moved;
    // this descriptor starts at byte 0.
    const int in = ::open(draft.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return base::sysError("open", draft.path, errno);
    auto r = gamepack::writeNewExport(path, [in, &draft](gamepack::exportFile& f) -> base::Result<void> {
        // One 64 KiB buffer serves every read, so memory stays flat however long the archive is. A
        // draft of 150000 bytes arrives at best as 65536, 65536 and 18928 bytes, then a read of 0
        // ends the loop.
        std::string buf(1 << 16, '\0');
        for (;;) {
            const ssize_t n = ::read(in, buf.data(), buf.size());
            if (n < 0) {
                // An interrupted read has taken no bytes, so repeating it neither skips nor
                // doubles data.
                if (errno == EINTR) continue;
                return base::sysError("read", draft.path, errno);
            }
            if (n == 0) return {};
            // Reads may come back short, so n bytes are passed on and not the whole buffer, whose
            // tail may hold bytes of an earlier read.
            TRY(f.Write(std::string_view(buf.data(), size_t(n))));
        }
    });
    ::close(in);
    return r;
}

// What the studio composes from: the set, Main and the library the export holds.
stageSource sourceOf(studio& s, const std::shared_ptr<const animation::Library>& book) {
    // The library is a parameter so that an actions export can compose from the one it was started
    // with, whatever the desk holds by now.
    return {.game = s.game.get(), .edited = s.model.doc, .edges = s.edges.settings, .book = book};
}

// Made on first use and then kept by the studio. Until then s.stageRender is null, and that null
// is what endFrames gets as its stage.
motionStage& stageOf(studio& s) {
    if (!s.stageRender) s.stageRender = std::make_shared<motionStage>();
    return *s.stageRender;
}

// The composed set picture as straight-alpha pixels.
base::Image setPixels(studio& s) { return s.game->scene.ReadPixels(); }

// Reads s.frames, so it has to run before endFrames clears that pointer. Without a set it still
// draws the canvas, the bar and the text.
void drawOverlay(studio& s, engine::Image& screen, const std::string& progress) {
    const frameExport& fx = *s.frames;
    screen.Fill(uiCanvas);
    const int w = screen.Width(), h = screen.Height();
    const Rect pic = fitPlayer({118, 118}, {w - 118, h - 118});
    if (s.game) {
        drawScaled(screen, s.game->background(), pic, 0);
        drawScaled(screen, s.game->scene, pic, 0);
    }
    const int pw = pic.Max.X - pic.Min.X;
    engine::FillRect(screen, MakeRect(pic.Min.X, pic.Max.Y + 24, pic.Max.X, pic.Max.Y + 27), engine::ColorScale::Of(uiLine));
    // The filled part is rounded down, and the product is 64 bits wide so that long exports cannot
    // overflow it. A bar 960 pixels wide at frame 30 of 120 fills 240; a count of 0 fills nothing
    // instead of dividing by zero.
    const int done = fx.count > 0 ? int(int64_t(pw) * fx.index / fx.count) : 0;
    if (done > 0)
        engine::FillRect(screen, MakeRect(pic.Min.X, pic.Max.Y + 24, pic.Min.X + done, pic.Max.Y + 27),
                         engine::ColorScale::Of(uiPrimary));
    label(&screen, MakeRect(pic.Min.X, pic.Max.Y + 35, pic.Max.X, pic.Max.Y + 77),
          fmt::format("{} / {}    ·    Esc で中止    ·    {}", fx.index, fx.count, progress), 15, uiText);
}

}  // namespace

// --- the draft

base::Result<frameDraft> openFrameDraft(const std::string& path) {
    TRY(gamepack::checkExportPath(path));
    struct stat st {};
    // lstat looks at the name itself; stat would follow a dangling link and report the name as
    // free. This is an early refusal, before any frame is rendered; the link in finishFrameDraft
    // decides in the end.
    if (::lstat(path.c_str(), &st) == 0) return base::sysError("create", path, EEXIST);
    // ENOENT alone means that the name is free. After another error, such as a folder that may not
    // be searched, nothing is known about the target, so the export does not start.
    if (errno != ENOENT) return base::sysError("lstat", path, errno);
    // Drafts of exports that were killed are removed; a running export's draft is held.
    const std::string dir = base::DirOf(path);
    base::RemoveStaleDrafts(dir, kDraftHead, kDraftTail);
    // The draft has to lie in the target's own folder, since a hard link cannot cross file
    // systems.
    const base::HeldDraft draft = TRY(base::CreateHeldDraft(dir, kDraftHead, kDraftTail));
    // The open descriptor and the file pass to the caller, which has to close the one and unlink
    // the other; for a running export endFrames does both.
    return frameDraft{draft.fd, draft.path};
}

base::Result<void> finishFrameDraft(const frameDraft& draft, const std::string& path) {
    // On disk before it has the target's name, so that a power cut leaves no empty archive.
    if (draft.file >= 0 && ::fsync(draft.file) != 0) return base::sysError("sync", path, errno);
    int rc;
    // link fails when the target exists, where rename would replace it, so a file that appeared
    // during the export survives. EINTR just repeats the call.
    do rc = linkFile(draft.path.c_str(), path.c_str());
    while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        // The new name is an entry of the folder, not of the file synced above, so the folder
        // needs a sync of its own.
        base::SyncFolder(base::DirOf(path));
        return {};
    }
    // A taken name must not reach the copy below; it is the one link error that is final.
    if (errno == EEXIST) return base::sysError("link", draft.path + " " + path, EEXIST);
    // Every other link error leads here, not just a file system without hard links. If the cause
    // also stops the copy, the copy's error is the one reported.
    return copyDraft(draft, path);
}

// --- starting

base::Result<std::shared_ptr<frameExport>> openFrameExport(const batchOutputs& outputs, const std::string& path,
                                                           int64_t count,
                                                           std::shared_ptr<const animation::Library> book) {
    const frameDraft draft = TRY(openFrameDraft(path));
    auto fx = std::make_shared<frameExport>();
    fx->path = path;
    fx->file = draft.file;
    fx->draft = draft.path;
    fx->sink = std::make_unique<base::zip::FileSink>(draft.file, path);
    // The writer is built over the sink, which is why frameExport declares the sink first: members
    // are destroyed in reverse order, so the writer goes before what it writes to.
    fx->archive = std::make_unique<base::zip::StreamWriter>(*fx->sink);
    fx->count = count;
    // Shared ownership keeps this library alive until the export ends, even if the set moves on to
    // another one.
    fx->book = std::move(book);
    fx->batch = outputs.batch;
    return fx;
}

// The caller's pointer is set as the last step, so a failed start leaves no running export behind,
// and no draft.
base::Result<void> startFrameArchive(std::shared_ptr<frameExport>& frames, const gameView* game,
                                     const batchOutputs& outputs, const std::string& path, std::string_view manifestName,
                                     int64_t count, std::vector<actionEntry> actions,
                                     const std::function<base::Result<void>(manifestOut)>& manifest) {
    if (frames) return base::Error("すでに連番を書き出しています");
    auto fx = TRY(openFrameExport(outputs, path, count, game ? game->motion.book : nullptr));
    fx->actions = std::move(actions);
    // The manifest is the first entry and is deflated, as text shrinks well; the PNG frames that
    // follow are stored.
    base::Result<void> r = fx->archive->Create(manifestName, base::zip::Method::Deflate);
    if (r) r = manifest([&fx](std::string_view bytes) { return fx->archive->Write(bytes); });
    // The first error is the one returned, so that of closing the archive is dropped. The draft is
    // unlinked before its descriptor is closed, because the descriptor is what holds it against
    // another export's cleanup.
    if (!r) {
        (void)fx->archive->Close();
        ::unlink(fx->draft.c_str());
        ::close(fx->file);
        return r;
    }
    frames = std::move(fx);
    return {};
}

frameManifestRecord frameManifest(gameView& g, const mainModel& main, const workspaceUI& w) {
    frameManifestRecord m;
    motionDesk& desk = g.motion;
    const animation::Library& lib = desk.library();
    const motionCast cast = castOf(&g, main, w);
    m.Name = desk.title();
    m.Frames = desk.length();
    m.Loop = desk.repeating();
    m.Isolated = desk.selection.page == pageMotions && !desk.inSet;
    // On the sequence page the events come from the chosen sequence. On other pages the chosen
    // clip is wrapped in a single event with the selected source and target. With neither, the
    // event list stays empty.
    if (desk.selection.page == pageSequences) {
        if (const auto* seq = desk.selectedSequence(); seq && seq->Events) m.Events = *seq->Events;
    } else if (const Clip* c = desk.selectedClip()) {
        m.Events = {c->Event(desk.selection.source, desk.selection.target)};
    }
    std::set<int64_t> seen, roles;
    for (const auto& e : m.Events) {
        // Roles of 0 or less are not actors and get no name in the manifest.
        if (e.Source > 0) roles.insert(e.Source);
        if (e.Target > 0) roles.insert(e.Target);
        const Clip* c = lib.Clip(e.Clip);
        // Each clip is listed once, at its first use: events with clips 5, 5 and 9 give two
        // entries. An event whose clip the library lacks stays in Events and still adds its roles.
        if (!c || !seen.insert(c->ID).second) continue;
        m.Clips.push_back(*c);
        // Clears the manifest's copy; the library's clip keeps its models.
        m.Clips.back().Models.clear();
        if (c->Role > 0) roles.insert(c->Role);
    }
    // The keys are text, so the map orders role 10 before role 2.
    for (int64_t r : roles) m.Actors[std::to_string(r)] = cast.roleName(r);
    m.Cues = desk.cues();
    return m;
}

// The manifest, the total and the optional action list come from one pass over the library.
// renderExportFrame relies on this: the total is its frame count, and it walks the list in this
// order to find the frame's motion.
std::pair<actionManifestRecord, int64_t> actionManifest(gameView* g, const mainModel& main, const workspaceUI& w,
                                                        std::vector<actionEntry>* actions) {
    actionManifestRecord m;
    int64_t total = 0;
    if (!g) return {m, 0};
    const animation::Library& lib = g->motion.library();
    const motionCast cast = castOf(g, main, w);
    for (const Clip& c : lib.ClipList()) {
        // Clips without a role are left out; motionExports counts by the same test.
        if (c.Role == 0) continue;
        actionFrames a;
        // Assigns just the Clip part of the record; folder and cues are filled in below.
        static_cast<Clip&>(a) = c;
        a.Models.clear();
        a.Folder = folderOf(c);
        a.Cues = lib.Markers({c.Event(0, 0)});
        m.Actors[std::to_string(c.Role)] = cast.roleName(c.Role);
        total += c.Ticks;
        // Has to come before the move below, which would leave a.Folder without its text.
        if (actions) actions->push_back({c.ID, c.Role, c.Ticks, c.Name, a.Folder});
        m.Actions.push_back(std::move(a));
    }
    return {std::move(m), total};
}

base::Result<void> writePlayback(gameView* g, const mainModel& m, const workspaceUI& w, const manifestOut& out) {
    // Checked here as well as in beginFrames, because timelineRow calls this function directly.
    if (!g || g->motion.selection.page == pageNone || g->motion.length() <= 0)
        return base::Error("再生する動作や演出を選択してください");
    return out(TRY(manifestJSON(frameManifest(*g, m, w))));
}

base::Result<void> beginFrames(studio& s, const std::string& path) {
    if (!s.game || s.game->motion.selection.page == pageNone || s.game->motion.length() <= 0)
        return base::Error("再生できる動作や演出を選んでください");
    return startFrameArchive(
        s.frames, s.game.get(), s.outputs, path, "timeline.json", s.game->motion.length(), {},
        [&s](const manifestOut& out) { return writePlayback(s.game.get(), s.model, s.workspace, out); });
}

base::Result<void> beginActionFrames(studio& s, const std::string& path) {
    std::vector<actionEntry> actions;
    auto [manifest, total] = actionManifest(s.game.get(), s.model, s.workspace, &actions);
    // Also covers a studio without a set, for which actionManifest returns before adding an
    // action.
    if (actions.empty()) return base::Error("先にモデルの動作を作成してください");
    return startFrameArchive(s.frames, s.game.get(), s.outputs, path, "actions.json", total, std::move(actions),
                             [&manifest](const manifestOut& out) -> base::Result<void> {
                                 return out(TRY(manifestJSON(manifest)));
                             });
}

// --- running

base::Result<void> renderExportFrame(studio& s, engine::Image& screen) {
    // An export must be running. endFrames may destroy the object behind fx, so each call to it
    // below is returned at once and fx is not touched again.
    frameExport& fx = *s.frames;
    std::string progress, folder = "frames";
    int64_t local = fx.index;
    // A game pack draws its own frames and says itself when it is finished; index then serves just
    // the progress display.
    if (fx.pack) {
        auto drawn = drawGamePack(s, *fx.pack);
        if (!drawn) return endFrames(s.frames, s.stageRender.get(), s.bench.status, drawn.error());
        progress = drawn->track;
        ++fx.index;
        if (drawn->finished) {
            drawOverlay(s, screen, progress);
            return endFrames(s.frames, s.stageRender.get(), s.bench.status, drawn->outcome);
        }
        drawOverlay(s, screen, progress);
        return {};
    }
    if (!s.game)
        return endFrames(s.frames, s.stageRender.get(), s.bench.status,
                         base::Error("再生できる動作や演出を選んでください"));
    if (!fx.actions.empty()) {
        const actionEntry* action = nullptr;
        // Turns the overall frame number into a motion and a tick within it. With lengths 30 and
        // 45, frame 29 is the last of the first motion, frame 30 is tick 0 of the second and frame
        // 50 its tick 20. A motion of length 0 is passed over.
        for (const auto& a : fx.actions) {
            if (local < a.ticks) {
                action = &a;
                break;
            }
            local -= a.ticks;
        }
        // Looked up by ID in the export's own library. A frame past the last motion or an ID that
        // is not found gives null, which ends the export with an error.
        const Clip* clip = action && fx.book ? fx.book->Clip(action->clip) : nullptr;
        if (!clip) return endFrames(s.frames, s.stageRender.get(), s.bench.status, base::Error("動作の範囲外です"));
        animation::Sample sample;
        sample.Clip = clip;
        sample.Source = sample.Target = clip->Role;
        sample.Tick = local;
        sample.Duration = clip->Ticks;
        composeTimeline(stageOf(s).renderer, sourceOf(s, fx.book), {sample}, clip->Role, nullptr, 0);
        folder = action->folder;
        progress = castOf(s.game.get(), s.model, s.workspace).roleName(clip->Role) + "  /  " + clip->Name;
    } else {
        motionDesk& desk = s.game->motion;
        motionStage& st = stageOf(s);
        // composeMotion takes its tick from the desk's selection, so the export borrows the
        // selection for one frame. Tick and chosen flag are put back right after, or the export
        // would move the user's position in the motion.
        const int64_t tick = desk.selection.tick;
        const bool chosen = st.chosen;
        desk.selection.tick = fx.index;
        st.chosen = true;
        composeMotion(s);
        desk.selection.tick = tick;
        st.chosen = chosen;
        progress = desk.title();
    }
    const base::Image pixels = setPixels(s);
    // Numbers start at 0 in each folder and have at least four digits: tick 7 of a timeline is
    // frames/0007.png, and tick 10000 takes five.
    const std::string name = fmt::format("{}/{:04d}.png", folder, local);
    // PNG data is already compressed, so deflating it again would cost time for almost no gain.
    base::Result<void> r = fx.archive->Create(name, base::zip::Method::Store);
    if (r) {
        // The last argument is the row length in bytes, four per pixel: 1920 for a picture 480
        // wide.
        auto png = base::EncodePNGFast(pixels.Pix.data(), pixels.Width, pixels.Height, size_t(pixels.Width) * 4);
        r = png ? fx.archive->Write(*png) : base::Result<void>(png.error());
    }
    if (!r) return endFrames(s.frames, s.stageRender.get(), s.bench.status, r);
    ++fx.index;
    drawOverlay(s, screen, progress);
    // index was advanced above, so with a count of 120 the export ends right after writing frame
    // 119. The overlay is drawn first because it needs s.frames.
    if (fx.index >= fx.count) return endFrames(s.frames, s.stageRender.get(), s.bench.status);
    return {};
}

base::Result<void> endFrames(std::shared_ptr<frameExport>& frames, motionStage* stage, std::string& status,
                             base::Result<void> err) {
    // With no export running, err is handed back and the status line stays as it is.
    if (!frames) return err;
    // Cleared first, so that no later frame renders into an export that is ending.
    const std::shared_ptr<frameExport> fx = std::move(frames);
    frames.reset();
    if (fx->pack) finishGamePack(stage, *fx->pack);
    base::Result<void> outcome = std::move(err);
    // Closed after a failure too. On success the order matters: Close writes the ZIP's directory
    // at the end of the archive, Flush passes on what the sink still holds, and only then may the
    // draft be synced and linked.
    base::Result<void> closed = fx->archive->Close();
    if (closed) closed = fx->sink->Flush();
    // An earlier error outranks one from closing, so the status names the first cause.
    if (outcome && !closed) outcome = closed;
    // The draft stays open, and so locked, until it is gone: no other export can take it
    // for a dead one's meanwhile.
    if (outcome) outcome = finishFrameDraft({fx->file, fx->draft}, fx->path);
    ::unlink(fx->draft.c_str());
    ::close(fx->file);  // synced before the link, so the close can lose nothing
    exportResult(status, fx->path, outcome);
    return outcome;
}

void abortFrames(std::shared_ptr<frameExport>& frames, motionStage* stage, std::string& status) {
    (void)endFrames(frames, stage, status, base::Error("中止しました"));
    // Replaces the line that endFrames has just written through exportResult, so a stop by the
    // user does not read as a failed export.
    status = "連番の書き出しを中止しました";
}

// --- the exports panel

bool motionExportsShown(const workbench& bench, const gameView* game) {
    // motionExports uses s.game without a check of its own, so this has to hold before the panel
    // is drawn.
    return game && bench.mode == 3 && game->motion.selection.page != pageNone;
}

namespace {

// Runs an export start from the panel: the popup closes first; a refused start reports.
void startFromPanel(studio& s, std::string_view stem,
                    const std::function<base::Result<void>(const std::string&)>& start) {
    popup(s, "");
    auto path = exportPath(stem, ".zip");
    if (!path) {
        exportResult(s.bench.status, "", path.error());
        return;
    }
    // Reports a refused start only; once the export runs, endFrames reports its outcome.
    if (auto r = start(*path); !r) exportResult(s.bench.status, *path, r);
}

void timelineRow(studio& s) {
    popup(s, "");
    auto path = exportPath("timeline", ".json");
    if (!path) {
        exportResult(s.bench.status, "", path.error());
        return;
    }
    // The JSON is written within this call, so it needs no running export and reports its outcome
    // at once.
    exportResult(s.bench.status, *path, gamepack::writeNewExport(*path, [&s](gamepack::exportFile& f) {
                     return writePlayback(s.game.get(), s.model, s.workspace,
                                          [&f](std::string_view b) { return f.Write(b); });
                 }));
}

}  // namespace

void motionExports(studio& s, uiFrame& f, int x, int y, int width) {
    motionDesk& desk = s.game->motion;
    const int64_t page = desk.selection.page;
    // The same limit as in beginFrames, so the rows that need a length are disabled where the
    // start would be refused.
    const bool playable = desk.length() > 0;
    text(f, x, y, width, 28, "書き出し    /    " + desk.title(), 15, uiText);
    const int right = x + width;
    // top counts from y. Rows are 32 high and 40 apart within a group, as at 38, 78 and 118.
    auto row = [&](int top, std::string_view label, uint8_t kind, bool enabled, std::function<void()> act,
                   std::string_view hint = {}) {
        const bool hot = button(f, MakeRect(x, y + top, right, y + top + 32), label, kind, enabled, std::move(act));
        // A row without a hint leaves f.hint alone, so it cannot wipe a text set elsewhere.
        if (hot && !hint.empty()) f.hint = std::string(hint);
    };
    row(38, "表示中の 1 コマ    PNG", controlStandard, true, [&s] { queueImageExport(s, "scene"); });
    row(78, "透過 PNG 連番 ＋ 時間情報    ZIP", controlPrimary, playable,
        [&s] { startFromPanel(s, "frames", [&s](const std::string& p) { return beginFrames(s, p); }); });
    row(118, "タイムライン    JSON", controlStandard, playable, [&s] { timelineRow(s); });
    fill(f, MakeRect(x, y + 165, right, y + 166), uiLine);
    row(182, "シーン一式    .kubscene", controlStandard, true, [&s] { saveScene(s); });
    if (page == pageSequences) {
        row(222, "地形データ    PNG", controlStandard, bool(s.game->stage), [&s] { queueImageExport(s, "field"); });
    } else {
        const bool selected = page == pageEffects ? desk.selection.effect != 0 : desk.selection.clip != 0;
        row(222, page == pageEffects ? "効果集    .kubmotion" : "動作集と効果    .kubmotion", controlStandard, selected,
            [&s] {
                popup(s, "");
                // The page is read again when the row acts, so the file's stem follows the
                // selection of that moment.
                auto path = exportPath(s.game->motion.selection.page == pageEffects ? "effects" : "motions", ".kubmotion");
                if (!path) {
                    exportResult(s.bench.status, "", path.error());
                    return;
                }
                exportResult(s.bench.status, *path, motionView(s).exportBank(*path));
            });
    }
    int64_t actorClips = 0;
    for (const Clip& c : desk.library().ClipList())
        if (c.Role != 0) ++actorClips;
    // Shown only when beginActionFrames would find a motion to export. Otherwise its place stays
    // empty and the rows below do not move up.
    if (actorClips > 0)
        row(262, fmt::format("全モデルの動作 {} 本を一括    ZIP", actorClips), controlStandard, true,
            [&s] { startFromPanel(s, "actions", [&s](const std::string& p) { return beginActionFrames(s, p); }); },
            "モデル別・動作別の透過 PNG 連番と合図。背景や共通効果は含みません");
    row(302, "ゲーム用アトラス ＋ 判定・合図    ZIP", controlPrimary,
        actorClips > 0 || (page == pageSequences && playable),
        [&s] {
            startFromPanel(s, "game", [&s](const std::string& p) { return beginGamePackFor(s, p, {.role = 0, .directions = 1}); });
        },
        "全モデルの動作と演出、接続点、移動量、当たり判定をまとめます    ·    480 × 270    /    60 fps");
    const bool eight = page == pageMotions && desk.selection.clip != 0;
    if (eight)
        row(342, "このモデルの全動作  8 方向    ZIP", controlStandard, true,
            [&s] {
                // Read when the row acts and captured by value, as this local is gone once the
                // callback returns.
                const int64_t role = s.game->motion.selection.role;
                startFromPanel(s, "actor-8",
                               [&s, role](const std::string& p) { return beginGamePackFor(s, p, {.role = role, .directions = 8}); });
            },
            "45 度ずつ撮影し、各方向の接続点と判定もまとめて出力します");
    // Moves down by 40, one row, when the eight-direction row is shown.
    text(f, x, y + (eight ? 381 : 341), width, 20, "保存先   ~/Kubra Exports", 12, uiTextSoft);
}

}  // namespace kubra::editor
