#pragma once
// The window side of the motion editor: pages 1 to 3 of mode 3 (the stage with the set, the
// timeline strip with its transport row, the inspector at the right), the page tabs of the
// header, the motion popups and the widgets the inspectors share.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <vector>

#include "editor/motion/motion_desk.h"
#include "gamepack/manifest.h"
#include "editor/ui/frame.h"
#include "editor/ui/layout.h"

namespace kubra::editor {

struct studio;
struct gameView;
struct motionGallery;
struct workspaceUI;

// The motion pages' rectangles, computed fresh each frame from the window size.
struct motionRects {
    Rect stageRect;      // frame around the rendered set
    Rect playerRect;     // the 480:270 area inside it where the set is drawn
    Rect inspectorRect;  // right-hand side panel
    Rect timelineRect;   // strip under the stage: transport row and timeline
    Rect trackRect;      // the part of the strip that maps ticks to x
    int laneHeight = 0;  // one lane row of the score
};

// For a window of W × H on a page; lanes counts the score's lanes (page 3 only).
motionRects motionLayout(int W, int H, int64_t page, size_t lanes);
motionRects motionLayout(studio& s);

// True when mode 3 shows one of the pages drawn here (not the pose list of page 0).
bool motionPageShown(int mode, const gameView* game);

// Switches the studio to the motion mode: the "モーション" tab and Cmd/Ctrl+4.
void enterMotion(studio& s);

// Pages 1 to 3 as the content of mode 3.
void motionPanel(studio& s, uiFrame& f);
// The context title and the page tabs left of the right limit A of the edit toolbar.
void motionTabs(studio& s, uiFrame& f, int A);
// The transport row on top of the timeline strip.
void motionTransport(studio& s, uiFrame& f, const Rect& r);

// Widgets the inspectors share.
// A stepper row: label, − , value, ＋; its result is whether ＋ is under the pointer.
bool increment(studio& s, uiFrame& f, int x, int y, int w, std::string_view label, std::string_view value,
               bool minus, bool plus, std::function<void(int)> step);
void selectBox(studio& s, uiFrame& f, const Rect& r, std::string_view iconName, std::string_view text,
               const std::string& popupName, bool enabled);
void manageMotion(studio& s, uiFrame& f, int x, int y, int w);
void chooseLoop(studio& s, uiFrame& f, const Rect& r);
void cycleRole(studio& s, uiFrame& f, int x, int y, int w, std::string_view label, int64_t role,
               std::function<void(int64_t)> set);
// The page counter of a list; drawn only with at least two pages.
void pager(uiFrame& f, int x0, int x1, int y, int64_t page, int64_t pages, std::function<void(int64_t)> turn);

// The inspectors and time lines of the pages.
void clipPanel(studio& s, uiFrame& f, const Rect& r);
void sequencePanel(studio& s, uiFrame& f, const Rect& r);
void clipTimeline(studio& s, uiFrame& f, const motionRects& l);
void scoreTimeline(studio& s, uiFrame& f, const motionRects& l);
void ruler(studio& s, uiFrame& f, const Rect& r, int64_t n);
void playhead(const motionDesk& desk, uiFrame& f, const Rect& r, int64_t n);
// The desk's cue markers on a ruler from left to right showing n ticks; a click seeks.
void motionMarkers(studio& s, uiFrame& f, Point left, Point right, int64_t n);

// The guides over the player on page 1: the socket shown and the distance per cycle, and in
// the draw pass the frame's ground, hurt and attack areas, its pivot and the socket's place.
void motionGuides(studio& s, uiFrame& f, const Rect& player);
// The screen point of a stage point (sx, sy) relative to the pivot, over the player.
Point guidePoint(const Rect& player, const gamepack::Pixel& pivot, double sx, double sy);
// The screen rectangle of an area relative to the pivot, cut to the player (empty when
// nothing of it is on the player).
Rect guideArea(const Rect& player, const gamepack::Pixel& pivot, const gamepack::Rect& area);
// What the guides read of the shown frame: the actor's own sockets and the measured placement
// at the desk's tick; none without a rendered actor for the clip's role.
struct stageGuide {
    std::set<std::string> own;  // names of the frame's own sockets
    gamepack::Placement place;
};
std::optional<stageGuide> guideFrame(studio& s, const animation::Clip& clip);
// The socket status line: registered on the pose, unplaced, or estimated from the anchors.
std::string guideStatus(const stageGuide& g, const std::string& socket);
// The sockets the guides step through, and the one shown.
std::vector<std::string> guideSockets(const animation::Library& lib, const animation::Clip& clip);
std::string guideSocket(const motionDesk& desk, const animation::Clip& clip);
// The value after `current` of an effect's start (or landing) socket for the role: automatic,
// the anchors, then the role's own sockets that every event placing the clip can reach.
std::string nextEffectSocket(const animation::Library& lib, const animation::Clip& clip, bool start, int64_t role,
                             const std::string& current);
// The start and landing socket switchers of an effect.
void effectSockets(studio& s, uiFrame& f, int x, int y, int w, const animation::Clip& clip);

// Continues a time-line drag with the pointer; true while one was under way.
bool updateMotionDrag(studio& s);

// The popups whose names begin with "motion-".
void motionPopup(studio& s, uiFrame& f, const std::string& name);
// Opens the time entry for a value shown as label, with its current value in ticks.
void enterTime(studio& s, std::string_view label, int64_t ticks);
// Commits the text of the name or time popup.
void confirmMotionText(studio& s);
// What the workbench does for the motion popups in a tick: Enter and Escape of the name and
// time fields. True when it took the tick.
bool motionPopupKeys(studio& s);
// Opens a sequence on page 3 with an event selected (or its remembered place) and closes the
// popup.
void switchSequence(studio& s, int64_t sequence, int64_t event);
// The gallery overlay of the popup "motion-gallery", and its reset.
void motionGalleryPanel(studio& s, uiFrame& f);
void clearGallery(motionGallery* gallery);
// The gallery's keys while its popup is open; true when one was taken.
bool galleryKeys(studio& s);
// The role filter buttons of the place popup and the gallery.
void motionFilterRow(studio& s, uiFrame& f, int x, int y, int width, bool effects);
// What changing the open popup `old` to `name` does to the text field, the motion desk and
// the gallery.
void motionPopupChanged(const std::string& old, workspaceUI& w, gameView* game, motionGallery* gallery,
                        const std::string& name);

}  // namespace kubra::editor
