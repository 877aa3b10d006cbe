/*
 * Turns drops, drags, the wheel and the arrow keys into changes of the set, and draws the canvas
 * with the side panel whose buttons change the same state. Both sides work on the set's selected
 * layer and branch on bench.mode, where 3 is the motion mode. Edits mark a viewport dirty or the
 * set's content dirty instead of redrawing at once. An open motion page takes over part of the
 * input and replaces the side panel.
 */
#include "editor/game/set_motion.h"  // before the studio, whose name hides the studio namespace
#include "editor/game/set_page.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "editor/desk/flipbook.h"
#include "editor/desk/strip.h"
#include "editor/game/exports.h"
#include "editor/game/geometry.h"
#include "editor/game/set.h"
#include "editor/motion/pages.h"
#include "editor/shell/stage.h"
#include "editor/shell/studio.h"
#include "editor/shell/workbench.h"
#include "editor/ui/palette.h"
#include "editor/workspace/modal.h"
#include "editor/workspace/workspace_ui.h"
#include "engine/input.h"
#include "fmt/format.h"

namespace kubra::editor {

namespace {

// Mode 3 alone is not enough: with pageNone selected, the motion mode still shows the set page,
// with the pose timeline below it.
bool motionPageOpen(const studio& s) { return s.bench.mode == 3 && s.game && s.game->motion.selection.page != pageNone; }

// The selected layer, or none when the selection is out of range.
gameLayer* selectedLayer(gameView& g) { return g.selected < g.layers.size() ? &g.layers[g.selected] : nullptr; }

// After a layer changed between stage and actor, nothing the motion editor remembers of the
// old cast may stay.
void settleCast(studio& s) {
    // The cast is rebuilt here and leaves out the layer that g.stage names, so callers must have
    // updated g.stage before calling.
    gameView& g = *s.game;
    g.motion.clearHistory();
    s.stageRender.reset();
    g.motion.normalize(castOf(s.game.get(), s.model, s.workspace));
}

void stepPose(studio& s, int64_t step) {
    // Main is pose 0 and the added poses follow it, so with three poses the index runs from 0 to 3
    // and stops at either end without wrapping.
    const int64_t last = int64_t(s.flipbook.poses.size());
    s.flipbook.poseIndex = std::clamp<int64_t>(s.flipbook.poseIndex + step, 0, last);
    s.flipbook.playing = false;
    // The tick counts progress through the current pose's hold, so a new pose has to start from
    // zero.
    s.flipbook.poseTick = 0;
    previewChanged(s.stage, s.game.get());
}

void moveLayer(gameView& g, int step) {
    // One step back from layer 0 gives -1, which becomes the largest size_t, so the single
    // comparison below rejects both ends.
    const size_t other = size_t(int64_t(g.selected) + step);
    if (other >= g.layers.size()) return;
    std::swap(g.layers[g.selected], g.layers[other]);
    // The selection follows the moved layer, so repeated presses carry the same one along.
    g.selected = other;
    g.contentDirty = true;
}

std::string layerLabel(const studio& s, const gameView& g, const gameLayer& l) {
    if (l.view == g.main) return "Main   /   " + title(s.workspace, s.model);
    if (l.view == g.stage) return "舞台   /   " + l.name;
    return l.name;
}

const char* lightName(int light) {
    static const char* names[] = {"Day", "Dusk", "Night"};
    // Out-of-range values take the nearest end of the table: 5 reads as Night.
    return names[std::clamp(light, 0, 2)];
}

const char* glowName(int glow) {
    static const char* names[] = {"なし", "氷光", "炎光"};
    return names[std::clamp(glow, 0, 2)];
}

}  // namespace

// The panel shows the reciprocal of the zoom, so a floor of 0.2 reads as 5.00 and one of 0.56 as
// 1.79.
double setZoomFloor(bool orthographic) { return orthographic ? 0.2 : 0.56; }

double wheelZoom(double zoom, double w, bool orthographic) {
    // Steps multiply the zoom: from 1, w = 1 gives about 0.89 and w = -1 about 1.13. A zoom under
    // the floor is lifted to it before the step. The stage's 0.36 with a floor of 0.56 and w = -1
    // therefore gives about 0.63, where scaling first would end at the floor and lose the step.
    const double lower = setZoomFloor(orthographic);
    return std::clamp(std::exp(-0.12 * w) * std::max(lower, zoom), lower, 6.0);
}

void updatePlayer(studio& s, const std::vector<std::string>& dropped) {
    if (!s.game) return;
    gameView& g = *s.game;
    const bool motion = s.bench.mode == 3;
    if (!dropped.empty()) {
        // The motion desk is offered the files first; they are read as a model only when it
        // returns false.
        if (motion && motionView(s).dropBank(dropped)) return;
        const std::vector<std::filesystem::path> files(dropped.begin(), dropped.end());
        auto model = droppedModel(files);
        if (!model) {
            s.bench.status = model.error().message();
            return;
        }
        // A result without a document is not an error; the call then goes on to the ordinary input
        // below.
        if (model->doc) {
            const std::string name = files.front().filename().string();
            // The same file lands in one of three places: an open motion page takes it as a motion
            // pose, the motion mode without a page as a flipbook pose, and the other modes as a
            // new layer.
            if (motion && motionPageOpen(s)) {
                if (auto r = motionView(s).appendMotionPose(*model->doc); !r) s.bench.status = r.error().message();
                else s.bench.status = "ポーズを追加しました  /  " + name;
            } else if (motion) {
                if (auto r = addPose(s.flipbook, s.model, std::make_shared<voxel::Document>(std::move(*model->doc))); !r)
                    s.bench.status = r.error().message();
                else s.bench.status = "ポーズを追加しました  /  " + name;
            } else if (auto r = g.add(model->name, *model->doc); !r) {
                s.bench.status = r.error().message();
            } else {
                s.bench.status = "レイヤーを追加しました  /  " + model->name;
            }
            return;
        }
    }
    // The motion page draws its stage elsewhere once it has one; until then the set's
    // player is its canvas too.
    const Rect player = s.layout.player;
    // The width and height are divisors in toCanvas, so an empty player must end the call here.
    if (player.Empty()) return;
    const engine::Point cursor = engine::CursorPosition();
    const auto toCanvas = [&](engine::Point p) {
        // With a canvas 480 wide and a player 960 wide, a cursor 100 pixels from the left edge
        // maps to canvas x 50. Multiplying before dividing keeps whole-number coordinates from
        // being cut to 0.
        return engine::Point{(p.X - player.Min.X) * kCanvasWidth / player.Dx(),
                             (p.Y - player.Min.Y) * kCanvasHeight / player.Dy()};
    };
    // A running drag is served before the test that the cursor is inside the player, so it carries
    // on when the pointer leaves the canvas.
    if (g.dragging) {
        // Only the button that began the drag keeps it alive; drag is 3 for the right button.
        const auto button = g.drag == 3 ? engine::MouseButton::Right : engine::MouseButton::Left;
        if (engine::IsMouseButtonPressed(button)) {
            g.dragLayer(toCanvas(cursor));
            return;
        }
        g.dragging = false;
    }
    // The arrow keys also come before the cursor test, so poses can be stepped with the pointer
    // anywhere.
    if (motion && !motionPageOpen(s)) {
        if (engine::IsKeyJustPressed(engine::Key::ArrowLeft)) stepPose(s, -1);
        if (engine::IsKeyJustPressed(engine::Key::ArrowRight)) stepPose(s, 1);
    }
    if (!player.Contains(cursor)) return;
    const bool left = engine::IsMouseButtonJustPressed(engine::MouseButton::Left);
    const bool right = engine::IsMouseButtonJustPressed(engine::MouseButton::Right);
    // With a motion page open a left press toggles playback, so only the right button starts a
    // drag, and the wheel is not read.
    if (motionPageOpen(s)) {
        if (left) motionView(s).togglePlayback();
        else if (right) g.dragging = true, g.drag = 3, g.last = toCanvas(cursor);
        return;
    }
    if (left || right) {
        g.dragging = true;
        g.drag = left ? 1 : 3;
        // The start point is kept in canvas coordinates, the same ones dragLayer is given on later
        // frames.
        g.last = toCanvas(cursor);
        return;
    }
    const double w = engine::Wheel().second;
    gameLayer* l = selectedLayer(g);
    if (w == 0 || !l) return;
    // Main's projection decides the floor, whichever layer is being zoomed.
    l->view->zoom = wheelZoom(l->view->zoom, w, g.main->orthographic());
    l->view->dirty = true;
}

void drawPlayer(studio& s, engine::Image& dst) {
    const Rect p = s.layout.player;
    if (!s.game || p.Empty()) return;
    outlineRect(dst, inset(p, -1), uiLine);
    drawSet(s, dst, p);
}

void toggleStageRole(studio& s) {
    if (!s.game) return;
    gameView& g = *s.game;
    gameLayer* l = selectedLayer(g);
    // Main never changes kind. A role in use is refused too, because castOf leaves the stage out
    // and its users would lose their actor.
    if (!l || l->view == g.main || g.roleInUse(l->role)) return;
    if (l->view == g.stage) {
        g.stage.reset();
        // The glow can be picked only while there is a stage, so it is cleared together with it.
        g.glow = 0;
        const gameGeometry geo = measureGame(*l->doc);
        // The camera is matched to Main's before placing, as in fitActors, because the target is
        // given in canvas pixels: feet at (335, 205) and a height of about 122.
        l->view->syncCamera(*g.main);
        placeActor(*l->view, 335, 205, geo.radius, 122, l->doc->Size, geo.foot);
        s.bench.status = "小物・演者としてモーションを設定できます";
    } else {
        // There is one stage at most; while another layer holds the place, nothing changes.
        if (g.stage) return;
        g.stage = l->view;
        l->view->zoom = 0.36;
        l->view->offset = {0, -22};
        l->view->dirty = true;
        s.bench.status = "舞台に設定しました";
    }
    g.contentDirty = true;
    settleCast(s);
}

// Direct painting is guarded by f.dst, but the text and button calls run with or without a target.
// The running y must therefore advance the same way in both cases, or buttons would not lie where
// they are drawn.
void gamePanel(studio& s, uiFrame& f) {
    if (!s.game) return;
    gameView& g = *s.game;
    // An open motion page brings its own page; until it draws its stage, the set stands in.
    if (motionPageOpen(s)) {
        if (f.dst) drawPlayer(s, *f.dst);
        return;
    }
    const Rect S = s.layout.stage;
    if (f.dst) {
        round(f, S, 8, uiSunken);
        frame(f, S, uiLine);
        drawPlayer(s, *f.dst);
    }
    // The caption starts 34 pixels above the player and the hint ends 34 below it, 68 in all.
    const Rect P = s.layout.player;
    // The canvas keeps its caption and hint only where the area has room above and below it.
    if (S.Dy() - P.Dy() > 71) {
        text(f, P.Min.X, P.Min.Y - 34, P.Dx(), 24, fmt::format("480 × 270     /     表示 {}%", P.Dx() * 100 / 480), 12,
             uiTextSoft);
        text(f, P.Min.X, P.Max.Y + 10, P.Dx(), 24, "ドラッグで移動    ·    右ドラッグで回転    ·    スクロールで拡大縮小",
             12, uiTextMuted);
    }
    const bool motion = s.bench.mode == 3;
    if (motion) timelinePanel(f, s, s.layout.dock);

    const Rect R = s.layout.right;
    if (R.Empty()) return;
    if (f.dst) round(f, R, 8, uiPanel);
    const int x0 = R.Min.X + 14, x1 = R.Max.X - 14, W = x1 - x0;
    // Two columns leave one gap of 8 and three leave two gaps of 6: a W of 252 gives a half of 122
    // and a third of 80.
    const int half = (W - 8) / 2;
    const int third = (W - 12) / 3;
    int y = R.Min.Y + 14;
    text(f, x0, y, 120, 28, "レイヤー", 15, uiText);
    gameLayer* sel = selectedLayer(g);
    const bool mainSelected = sel && sel->view == g.main;
    const bool full = g.layers.size() >= kMaxSetLayers;
    if (!motion)
        button(f, MakeRect(x1 - 32, y, x1, y + 28), "＋", controlStandard, !full, [&s] { openModal(s, "workspace"); });
    if (!motion && MakeRect(x1 - 32, y, x1, y + 28).Contains(f.pos) && !f.blocked)
        f.hint = "素材をレイヤーとして追加";
    if (mainSelected) text(f, x1 - 120, y + 2, 80, 24, "奥から手前", 12, uiTextMuted);
    // A layer becomes an asset of the workspace's project; without a workspace there is none.
    else if (sel)
        button(f, MakeRect(x1 - 128, y, x1 - 40, y + 28), "素材に複製", controlQuiet, s.workspace.store != nullptr,
               [&s] { copySelectedLayer(s.game.get(), s.workspace, s.bench.status); });
    y += 40;
    // Rows follow layer order from back to front, so 奥へ moves a layer to a lower index.
    for (size_t i = 0; i < g.layers.size(); ++i) {
        const bool chosen = i == g.selected;
        button(f, MakeRect(x0, y, x1, y + 33), layerLabel(s, g, g.layers[i]), chosen ? controlSelected : controlUnselected,
               true, [&g, i] { g.selected = i; });
        y += 34;
    }
    if (!motion && !full) {
        text(f, x0, y + 2, W, 24, "＋ またはドロップで素材を追加", 12, uiTextMuted);
        y += 30;
    }
    y += 8;
    const bool behind = g.selected > 0 && sel;
    const bool inFront = sel && g.selected + 1 < g.layers.size();
    button(f, MakeRect(x0, y, x0 + third, y + 30), "奥へ", controlStandard, behind, [&g] { moveLayer(g, -1); });
    button(f, MakeRect(x0 + third + 6, y, x0 + 2 * third + 6, y + 30), "手前へ", controlStandard, inFront,
           [&g] { moveLayer(g, 1); });
    const bool inUse = sel && g.roleInUse(sel->role);
    const Rect remove = MakeRect(x1 - third, y, x1, y + 30);
    // Main cannot be removed, nor can a layer whose role is in use, since that would leave the
    // references without a layer.
    button(f, remove, "外す", controlDanger, sel && !mainSelected && !inUse, [&g] { g.removeSelected(); });
    if (inUse && !mainSelected && remove.Contains(f.pos) && !f.blocked) f.hint = "動作や演出で使用中です。先に参照を外してください";
    y += 38;
    // The action looks the selection up when it runs and does not capture sel, which points into
    // the layer vector and could go stale.
    button(f, MakeRect(x0, y, x0 + half, y + 30), "中央に配置", controlStandard, sel != nullptr, [&g] {
        if (gameLayer* l = selectedLayer(g)) {
            l->view->offset = {0, 0};
            l->view->dirty = true;
            g.contentDirty = true;
        }
    });
    const int ink = sel ? sel->view->inkWidth : 0;
    button(f, MakeRect(x1 - half, y, x1, y + 30), fmt::format("輪郭   {} px", ink), controlStandard,
           sel && g.main->effectiveOutline() != 0, [&g] {
               if (gameLayer* l = selectedLayer(g)) {
                   // The width runs from 0 to 8 and then wraps to 0.
                   l->view->setInkWidth((l->view->inkWidth + 1) % 9);
                   g.contentDirty = true;
               }
           });
    y += 44;
    fill(f, MakeRect(x0, y, x1, y + 1), uiLine);
    y += 10;
    text(f, x0, y, 120, 28, "シーン", 15, uiText);
    y += 36;
    button(f, MakeRect(x0, y, x0 + half, y + 30), g.main->orthographic() ? "平行投影" : "透視", controlStandard, true,
           [&g] {
               orbitViewport& v = *g.main;
               // The toggle negates what orthographic() reports, which is also what the label
               // shows, and not the ortho field itself.
               v.ortho = !v.orthographic();
               v.manualProjection = true;
               v.dirty = true;
           });
    button(f, MakeRect(x1 - half, y, x1, y + 30), std::string("背景   ") + (g.checker ? "市松" : "空"), controlStandard,
           true, [&g] {
               g.checker = !g.checker;
               // No light has the index -1, so the light noted for the backdrop no longer matches
               // after the switch.
               g.backdropLight = -1;
           });
    y += 38;
    // With a single layer the left half stays empty and the light button keeps its place.
    if (g.layers.size() > 1)
        button(f, MakeRect(x0, y, x0 + half, y + 30), g.noShadow ? "接地影   無効" : "接地影   有効", controlStandard, true,
               [&g] { g.noShadow = !g.noShadow; });
    button(f, MakeRect(x1 - half, y, x1, y + 30), std::string("光   ") + lightName(g.main->light), controlStandard, true,
           [&g] { g.main->setLight((g.main->light + 1) % 3); });
    y += 38;
    if (g.motion.shownPage != pageNone)
        button(f, MakeRect(x0, y, x1, y + 30), "照明・効果を開く", controlStandard, true, [&s] {
            enterMotion(s);
            // The set and the mode are tested again after enterMotion, because motionView
            // dereferences the set.
            if (s.game && s.bench.mode == 3) motionView(s).motionTab(pageEffects);
        });
    else
        button(f, MakeRect(x0, y, x1, y + 30), std::string("合図の照明   /   ") + glowName(g.glow), controlStandard,
               g.stage != nullptr, [&g] {
                   g.glow = (g.glow + 1) % 3;
                   g.contentDirty = true;
               });
    y += 40;

    // The bottom rows, upward from the save button: the motion of a layer, then its role.
    const int saveTop = R.Max.Y - 14 - 36;
    struct row {
        std::string label;
        bool enabled;
        std::function<void()> act;
    };
    std::vector<row> rows;
    if (motion) {
        rows.push_back({"動作に登録", !s.flipbook.poses.empty(), [&s] { motionView(s).createClips({"poses"}); }});
    } else if (sel && sel->view == g.stage) {
        rows.push_back({"小物・演者に切り替え", true, [&s] { toggleStageRole(s); }});
    } else if (sel && !mainSelected) {
        // A second stage is not offered while one exists, in line with toggleStageRole, which
        // would refuse it.
        if (!g.stage) rows.push_back({"舞台に戻す", !inUse, [&s] { toggleStageRole(s); }});
        // The role number is captured by value, so the action does not depend on the layer staying
        // at the same address.
        const int64_t r = sel->role;
        rows.push_back({"このモデルの動作を開く", true, [&s, r] {
                            setMode(s, 3);
                            motionView(s).selectRole(r);
                        }});
    }
    // The rows are collected first because their number sets where the block starts. With R.Max.Y
    // at 700 the save button begins at 650, and two rows begin at 570 and 610.
    const int rowsTop = saveTop - int(rows.size()) * 40;
    if (rowsTop - y > 113 && sel) {
        // The magnification is the reciprocal of the zoom, so 0.5 reads as 2.00; a zoom of zero or
        // less shows 0.00 and avoids the division.
        text(f, x0, y, W, 24,
             fmt::format("位置   {}, {}    ·    倍率   {:.2f}", sel->view->offset.X, sel->view->offset.Y,
                         sel->view->zoom > 0 ? 1 / sel->view->zoom : 0.0),
             12, uiTextSoft);
        text(f, x0, y + 24, W, 24, "シーン一式に全レイヤーを含めます", 12, uiTextMuted);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const int top = rowsTop + int(i) * 40;
        button(f, MakeRect(x0, top, x1, top + 32), rows[i].label, controlStandard, rows[i].enabled, rows[i].act);
    }
    button(f, MakeRect(x0, saveTop, x1, saveTop + 36), motion ? "シーン保存" : "シーン一式を保存", controlPrimary, true,
           [&s] { saveScene(s); });
}

}  // namespace kubra::editor
