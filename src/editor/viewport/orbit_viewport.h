#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "engine/image.h"
#include "engine/shader.h"
#include "voxel/document.h"

namespace kubra::editor {

// max(lo, min(hi, v)) with the floating maximum and minimum of the platform: a NaN stays NaN.
double clampFloat(double v, double lo, double hi);

// Draws src scaled onto rect of dst with source-over blending; filter 0 nearest, 1 linear.
void drawScaled(engine::Image& dst, const engine::Image& src, engine::Rect rect, int filter);

// The pointer as the viewport's input sees it in one tick.
struct PointerInput {
    engine::Point Cursor;
    bool LeftDown = false;     // the left button is held
    bool LeftPressed = false;  // the left button went down in this tick
    double WheelY = 0;         // vertical wheel amount of this tick
};
// This tick's pointer from the engine's input state.
PointerInput currentPointer();

// Uniform name → value (one float or a vector).
using UniformMap = std::map<std::string, std::vector<double>>;

// Game geometry measured at upload in game mode.
struct gameGeometry {
    double radius = 0;
    std::array<double, 3> foot{};
    double span = 0;
};

// The GPU view of one voxel model: an orbit camera around the model, the look and its
// finish, light and outline, and the images that carry the model to the shaders. It renders
// into its own surface image that the window draws where it needs it.
// Four shader programs compiled on first use, not when the viewport is made, and shared by
// every copy of the viewport that holds them. Without sources (the default) every program
// reads as missing. A program that fails to compile stays missing; its error is logged.
class lazyPrograms {
public:
    lazyPrograms() = default;
    lazyPrograms(std::array<std::string, 4> sources, std::string what);
    const engine::Shader& operator[](size_t i) const;
    // Every program, each compiled now if it was not yet.
    operator std::array<engine::Shader, 4>() const;

private:
    struct table;
    std::shared_ptr<table> t_;
};

struct orbitViewport {
    bool desk = false;
    bool hideGrid = false;
    bool unlit = false;
    std::array<double, 3> focus{};
    double fitSpan = 0;
    bool natural = false;
    bool manualProjection = false;
    engine::Point target;
    int line = 0;  // outline style: 0 Auto, 1 Solid, 2 Brush, 3 Voxel, 4 Tone
    engine::Image backdrop;
    int toonMix = 100;
    int toonCut = 50;
    engine::Image normals;
    std::optional<voxel::Document> normalSource;  // still to have its normals computed
    int finish = 2;
    engine::Image highRes;
    engine::Image materialAtlas;
    int light = 0;
    // The ray-marcher of looks 0–6.
    engine::Shader shader;
    // The ray-marcher of each family of looks 7–15 (lookFamily); a missing one falls back
    // to shader.
    lazyPrograms lookShaders;
    // The ray-marcher's background alone, quicker for the backdrop pass; without it the
    // backdrop is drawn by shader.
    engine::Shader backgroundShader;
    // The backdrop of looks 7–15 alone (program 0), quicker still; without it they take
    // backgroundShader.
    lazyPrograms styledBackground;
    engine::Shader outline;
    // The compositor without ink, quicker where none reaches; without it outline does that.
    engine::Shader paperShader;
    engine::Shader inkWidthShader;
    // The field light over a stage (drawPulse), and its two parts for a light that stays in
    // place (fieldShaderPart 1 and 2 at 0 and 1).
    engine::Shader fieldShader;
    lazyPrograms fieldParts;
    // A breath's jet and splash (flowShader), and its trimmed forms by flowVariant.
    engine::Shader flowShader;
    lazyPrograms flowTrimmed;
    // What each pixel of the 480×270 surface shows (hitMap); valid until the next dirty render.
    engine::Image hits;
    bool hitsValid = false;
    // hits read back once per hit map for bounding a pulse's reach: its pixels, and for each
    // 8 × 8 tile and face direction the pixels that show it and the box of the points just
    // off those faces that the light falls on.
    struct hitTile {
        int16_t x0, y0, x1, y1;
        int8_t axis, side;
        float lo[3], hi[3];
    };
    base::Image hitPixels;
    std::vector<hitTile> hitTiles;
    bool hitTilesValid = false;
    void readHits();
    engine::Image inkHorizontal;
    int inkWidth = 3;
    bool inkDirty = false;
    engine::Image surface;
    // Changes, to a number no viewport had before, whenever a render or a new hit map may
    // have changed the surface's pixels or the hit map: a picture made from them stays
    // right while it stays the same.
    uint64_t pictureVersion = 0;
    engine::Image atlas;
    bool separateAtlases = false;
    engine::Image inkMask;
    int atlasSide = 0;
    std::array<int64_t, 3> dimensions{};
    // The box of the uploaded model's filled cells (Min above Max when it has none).
    std::array<int64_t, 3> filledMin{1, 1, 1}, filledMax{};
    double yaw = -2.19, pitch = 0.58, zoom = 1.05;
    bool dragging = false;
    int x = 0, y = 0;
    bool dirty = true;
    uint8_t look = 1;
    bool game = false;
    bool ortho = false;
    gameGeometry geometry;
    engine::Point offset;
    // The document of the last upload, by identity (never dereferenced).
    const voxel::Document* uploadedFrom = nullptr;
    // Runs every pass of a render over the whole picture instead of the model's part of it:
    // the slow reference that the restricted passes match byte for byte.
    bool wholePasses = false;
    // The part of the picture the ink passes work on: the model pass's screen box widened by
    // the farthest the ink reaches. Outside it the model pass is transparent, there is no
    // ink, and the picture is the backdrop, the paper or transparent.
    engine::Rect inkArea;
    // The part of the surface the last render brought up to date: the whole surface, unless
    // a draw showed only part of it. Outside it the surface may be stale.
    engine::Rect renderedPart;

    // Orbit and zoom from the pointer over a screen rectangle; called once per tick.
    void input(engine::Rect rect, const PointerInput& in);
    void input(engine::Rect rect) { input(rect, currentPointer()); }

    // Writes a document to the atlases; every change or replacement of the model is followed
    // by an upload before the next render.
    void upload(const voxel::Document& doc);
    // The same result as upload for a document of the last upload whose cells changed only
    // at the given positions: rewrites just their texels. False (nothing written) when
    // that cannot give the same atlases: another document, size or material table.
    bool uploadChanged(const voxel::Document& doc, std::span<const voxel::Pos> cells);
    UniformMap uniforms() const;
    // Brings the surface up to date; cheap when nothing changed.
    void render();
    // Brings at least the part `shown` of the surface up to date, with the very pixels a
    // whole render gives there; the passes work on that part (and the ink's reach around it)
    // only. Cheap when that part is already up to date.
    void render(engine::Rect shown);
    void resize(engine::Point size);
    // Renders the viewport at the size of rect and draws it there; only the part of the
    // surface that falls inside dst's bounds (a sub-image's, say) is rendered.
    void drawRect(engine::Image& dst, engine::Rect rect);

    void setOutline(int style);
    void setInkWidth(int w);
    void setLight(int l);
    void setFinish(int f);
    void setToon(int mix, int cut);
    void setLook(int index);
    // False when the name is none of the sixteen looks (the look stays).
    bool setLook(std::string_view name);

    // Shows what src shows: projection, angles, finish, toon, look, outline and light, each
    // copied (and marking a re-render) only when it differs.
    void syncCamera(const orbitViewport& src);
    // syncCamera, then the stage's offset, desk and grid flags, ink width and framing.
    void syncStageCamera(const orbitViewport& src);

    int samples() const;
    bool orthographic() const;
    engine::Image voxelTexture(int side) const;
    // The outline style in effect: line, or the look's own when line is Auto; 0 is none.
    int effectiveOutline() const;
    // The ink path composes the picture from a model pass; the single pass draws it at once.
    bool inkPath() const;
    bool hasBackdrop() const;

    // The ray-marcher over the whole of dst with copy blending; or over the part of dst
    // inside clip, leaving the rest as it was (every pixel gets the value of a whole march).
    void march(engine::Image& dst, const UniformMap& u) const;
    void march(engine::Image& dst, const UniformMap& u, engine::Rect clip) const;
    // The same with a given program: the ray-marcher or its background alone.
    void marchWith(const engine::Shader& program, engine::Image& dst, const UniformMap& u, engine::Rect clip) const;
    // The pixels of a w×h march with these uniforms whose rays can meet a filled cell: the
    // screen box of the filled cells' corners, widened by the lens's spread of the rays and
    // against rounding; the whole picture when a corner lies behind a perspective camera;
    // empty when there are no filled cells.
    engine::Rect modelBox(const UniformMap& u, int w, int h) const;
    // The passes of a render over the part `shown` of a w×h surface.
    void drawBackdrop(int w, int h, UniformMap& modelUniforms, engine::Rect shown);
    void drawModel(int w, int h, const UniformMap& u, engine::Rect shown);
    void composeOutline(int w, int h);
    void uploadMaterials(const voxel::Document& doc, int side);
    // Computes the normals atlas of the last upload when it is still to be done; render
    // calls it before a dirty render of looks 8–15.
    void prepareNormals();
    // The program that marches the present look.
    const engine::Shader& lookShader() const;

    // The cell and face each pixel of a 480×270 picture shows: x, y and z of the cell in
    // the low seven bits of red, green and blue, the face code (1 −X, 2 +X, 3 −Y, 4 +Y,
    // 5 −Z, 6 +Z) in their top bits, alpha 255; 0, 0, 0, 0 where no cell is met. Made on the
    // first request after a dirty render and kept until the next.
    const engine::Image& hitMap();
    // The field light over this stage viewport's picture: base lit from a light that leaves
    // the cell under feet and travels toward the cell under goal (canvas pixels), drawn
    // over dst with source-over blending. Only the pixels of reach (pulseReach when not
    // given) run the light; elsewhere base is drawn as it is. Only the pixels of area (the
    // whole picture when not given) are drawn.
    // With share (made by pulseShare for the same light over the reach) the light is not
    // followed again; the bytes are the same.
    void drawPulse(engine::Image& dst, const engine::Image& base, std::array<double, 2> feet,
                   std::array<double, 2> goal, std::array<double, 3> hue, double travel, double power,
                   std::optional<engine::Rect> reach = std::nullopt, std::optional<engine::Rect> area = std::nullopt,
                   const engine::Image* share = nullptr);
    // What each pixel of reach takes of a pulse's light before its strength and colour, into
    // share (a Float image of 480×270), so that the same light at another strength draws
    // from it. False when the program for it is missing: share is then not written.
    bool pulseShare(engine::Image& share, std::array<double, 2> feet, std::array<double, 2> goal, double travel,
                    engine::Rect reach);
    // The box of canvas pixels a pulse may change (empty when it changes none): pixels whose
    // face lies within the light's reach and faces it.
    engine::Rect pulseReach(std::array<double, 2> feet, std::array<double, 2> goal, std::array<double, 3> hue,
                            double travel, double power);

    // The size of the surface: target, or 480×270 in game mode or while target is unset.
    engine::Point surfaceSize() const;

    // The zoom at which the game geometry fits the 480×270 surface with `padding` pixels to
    // spare; never less than the present zoom. The viewport is not changed.
    double zoomWithPadding(double padding) const;
    // zoomWithPadding with the padding the look's outline needs.
    double sheetZoom() const;
    // Releases the GPU images; the viewport must get new ones before it is drawn again.
    void disposeImages();
};

// The size and footing of a model for game framing: the farthest cell corner from the
// model's centre, the centre of its lowest layer and that layer's diagonal.
gameGeometry measureGame(const voxel::Document& doc);

// The index into flowTrimmed of a breath's medium and contact.
inline size_t flowVariant(bool hot, bool contact) { return size_t(hot) + 2 * size_t(contact); }

// A viewport with its shaders compiled (the ray-marcher and its background alone, the
// outline compositor and its ink-free form, and the ink spread) and the defaults above.
// Fails with a clear message when there is no GPU.
base::Result<orbitViewport> newOrbit();

// A short-lived viewport for thumbnails and previews that shares main's shaders and outline.
orbitViewport derivedViewport(const orbitViewport& main);

// A viewport with the defaults of newOrbit that shares main's compiled shaders.
orbitViewport sharingShaders(const orbitViewport& main);

}  // namespace kubra::editor
