/*
 * Draws a voxel document into an off-screen surface by running ray shaders over quads, and works
 * out how little has to be redrawn. A document is first uploaded into square atlases; the camera
 * and look settings then become named uniforms for the passes. Plain looks are drawn straight to
 * the surface, while the others go through a transparent model mask that is composed with ink and
 * a backdrop. Setters just raise the dirty flags, and the next render acts on them and clears
 * them. A separate hit map records which cell and face each canvas pixel shows, and the pulse
 * lighting reads it.
 */
#include "editor/viewport/orbit_viewport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

#include "base/log.h"
#include "editor/viewport/looks.h"
#include "editor/viewport/normals.h"
#include "editor/viewport/shader_sources.h"
#include "engine/game.h"
#include "engine/input.h"

namespace kubra::editor {
namespace {

// The surface has this size in game mode and while no target size is set; the hit map and the
// pulse passes use it in either mode.
constexpr int kGameWidth = 480, kGameHeight = 270;

// Numbers for pictureVersion, never the same twice in a process, across every viewport.
uint64_t newPictureVersion() {
    // The increment is atomic and comes before the value is returned, so the first number handed
    // out is 1 and 0 can stand for no picture yet.
    static std::atomic<uint64_t> last{0};
    return ++last;
}

std::vector<engine::Uniform> engineUniforms(const UniformMap& u) {
    std::vector<engine::Uniform> out;
    out.reserve(u.size());
    for (const auto& [name, values] : u) {
        engine::Uniform e{name, {}};
        e.Values.reserve(values.size());
        for (double v : values) e.Values.push_back(float(v));
        out.push_back(std::move(e));
    }
    return out;
}

// One quad over (0, 0)–(w, h) whose source positions equal its destination positions.
void drawQuad(engine::Image& dst, int w, int h, const engine::Shader& shader, engine::DrawTrianglesShaderOptions opts) {
    // The quad spans the whole w × h picture even when dst is a part of it, so a pixel keeps its
    // source position and thus its ray. The part's bounds do the clipping.
    const float fw = float(w), fh = float(h);
    const engine::Vertex v[4] = {{0, 0, 0, 0}, {fw, 0, fw, 0}, {0, fh, 0, fh}, {fw, fh, fw, fh}};
    static const uint32_t idx[6] = {0, 1, 2, 1, 3, 2};
    // Copy replaces the old pixels including their alpha; with blending, transparent output would
    // leave the previous picture visible.
    opts.Mode = engine::Blend::Copy;
    dst.DrawTrianglesShader(v, idx, shader, opts);
}

double flag(bool b) { return b ? 1 : 0; }

// Maximum and minimum that return NaN when either side is NaN.
double floatMax(double a, double b) { return std::isnan(a) || std::isnan(b) ? std::nan("") : std::fmax(a, b); }
double floatMin(double a, double b) { return std::isnan(a) || std::isnan(b) ? std::nan("") : std::fmin(a, b); }

}  // namespace

// A NaN value stays NaN instead of turning into a bound, and if the bounds cross, lo wins.
double clampFloat(double v, double lo, double hi) { return floatMax(lo, floatMin(hi, v)); }

void drawScaled(engine::Image& dst, const engine::Image& src, engine::Rect rect, int filter) {
    // An empty source has no size to divide by in the scale below.
    if (!src || src.Width() <= 0 || src.Height() <= 0) return;
    engine::DrawImageOptions op;
    op.Geo.Scale(double(rect.Dx()) / src.Width(), double(rect.Dy()) / src.Height());
    op.Geo.Translate(rect.Min.X, rect.Min.Y);
    op.Sampling = filter == 1 ? engine::Filter::Linear : engine::Filter::Nearest;
    dst.DrawImage(src, op);
}

// Gathers one frame's pointer state into a value, so that orbitViewport::input does not ask the
// engine itself.
PointerInput currentPointer() {
    PointerInput in;
    in.Cursor = engine::CursorPosition();
    in.LeftDown = engine::IsMouseButtonPressed(engine::MouseButton::Left);
    in.LeftPressed = engine::IsMouseButtonJustPressed(engine::MouseButton::Left);
    in.WheelY = engine::Wheel().second;
    return in;
}

// Seven programs are compiled here and the first failure ends the construction, with the stage
// named in the error. The other programs are handed over as source text, and their failures are
// logged at first use instead.
base::Result<orbitViewport> newOrbit() {
    // Without a graphics context there is no GPU view at all; say so before compiling.
    if (auto r = engine::InitGraphics(); !r) return base::wrap(r.error(), "the GPU viewport needs OpenGL 3.3");
    orbitViewport v;
    struct Stage { engine::Shader* into; const char* source; const char* what; };
    const Stage stages[] = {
        {&v.shader, kVoxelShaderSource, "compile the voxel shader"},
        {&v.backgroundShader, kBackgroundShaderSource, "compile the background shader"},
        {&v.outline, kOutlineShaderSource, "compile the outline shader"},
        {&v.paperShader, kPaperShaderSource, "compile the paper shader"},
        {&v.inkWidthShader, kInkSpreadShaderSource, "compile the ink shader"},
        {&v.fieldShader, kFieldShaderSource, "compile the field light shader"},
        {&v.flowShader, kFlowShaderSource, "compile the breath shader"},
    };
    for (const auto& s : stages) {
        auto compiled = engine::Shader::Compile(s.source);
        // Shaders compiled before a failing one go with v.
        if (!compiled) return base::wrap(compiled.error(), s.what);
        *s.into = std::move(*compiled);
    }
    // The styled looks and the trimmed breath passes are compiled when first drawn: most
    // runs use few of them, and each costs as much as a start-up frame.
    std::array<std::string, 4> looks, flows;
    // The source text is assembled now, but no program is compiled until its slot is first
    // indexed.
    for (int family = 0; family < kLookFamilies; ++family) looks[size_t(family)] = lookFamilySource(family);
    for (const bool hot : {false, true})
        for (const bool contact : {false, true}) flows[flowVariant(hot, contact)] = flowShaderVariant(hot, contact);
    v.lookShaders = lazyPrograms(std::move(looks), "compile the styled shaders");
    v.styledBackground = lazyPrograms({kStyledBackgroundShaderSource, "", "", ""}, "compile the styled shaders");
    v.flowTrimmed = lazyPrograms(std::move(flows), "compile the breath shader");
    // Slot 0 holds part 1, which pulseShare runs, and slot 1 holds part 2, which drawPulse runs on
    // the finished share.
    v.fieldParts = lazyPrograms({fieldShaderPart(1), fieldShaderPart(2), "", ""}, "compile the field light shader");
    return v;
}

// The table sits behind a shared pointer, so copies of a lazyPrograms use one set of programs and
// a program compiled through one copy is there for the others.
struct lazyPrograms::table {
    std::array<std::string, 4> sources;
    std::string what;
    std::array<bool, 4> tried{};
    std::array<engine::Shader, 4> programs;
};

lazyPrograms::lazyPrograms(std::array<std::string, 4> sources, std::string what)
    : t_(std::make_shared<table>(table{std::move(sources), std::move(what), {}, {}})) {}

// The method is const, yet the first access to a slot compiles it inside the shared table. The
// returned reference points into that table, or to the static empty program when there is no table
// or the index is too large. Callers test the result before drawing with it.
const engine::Shader& lazyPrograms::operator[](size_t i) const {
    static const engine::Shader none;
    if (!t_ || i >= t_->programs.size()) return none;
    if (!t_->tried[i]) {
        // Marked before compiling, so that a source that fails is logged once and not tried again
        // on each frame.
        t_->tried[i] = true;
        if (!t_->sources[i].empty()) {
            auto compiled = engine::Shader::Compile(t_->sources[i]);
            if (compiled)
                t_->programs[i] = std::move(*compiled);
            else
                base::Logf("{}", base::wrap(compiled.error(), t_->what).message());
        }
    }
    return t_->programs[i];
}

// Copying into a plain array indexes all four slots, which compiles those not yet tried.
lazyPrograms::operator std::array<engine::Shader, 4>() const {
    std::array<engine::Shader, 4> out;
    for (size_t i = 0; i < out.size(); ++i) out[i] = (*this)[i];
    return out;
}

// Hands over the programs and nothing else: the new viewport has its own camera, atlases and
// surfaces, and needs its own upload before it can show a model.
orbitViewport sharingShaders(const orbitViewport& main) {
    orbitViewport v;
    v.shader = main.shader;
    v.lookShaders = main.lookShaders;
    v.backgroundShader = main.backgroundShader;
    v.styledBackground = main.styledBackground;
    v.outline = main.outline;
    v.paperShader = main.paperShader;
    v.inkWidthShader = main.inkWidthShader;
    v.fieldShader = main.fieldShader;
    v.fieldParts = main.fieldParts;
    v.flowShader = main.flowShader;
    v.flowTrimmed = main.flowTrimmed;
    return v;
}

// Game mode fixes the surface at 480 × 270 with a transparent background. Look 7 is on the ink
// path whatever the outline style is, so the inherited line and the ink width both take effect.
orbitViewport derivedViewport(const orbitViewport& main) {
    orbitViewport v = sharingShaders(main);
    v.line = main.line;
    v.game = true;
    v.ortho = true;
    v.look = 7;
    v.inkWidth = 1;
    return v;
}

// A drag begins inside the rectangle but goes on when the pointer leaves it, until the button is
// up. The wheel counts only inside. Both raise dirty only if there was movement.
void orbitViewport::input(engine::Rect rect, const PointerInput& in) {
    const bool inside = rect.Contains(in.Cursor);
    if (!in.LeftDown) dragging = false;
    if (in.LeftPressed && in.LeftDown && inside) {
        dragging = true;
        x = in.Cursor.X;
        y = in.Cursor.Y;
    } else if (dragging) {
        const int dx = in.Cursor.X - x, dy = in.Cursor.Y - y;
        if (dx != 0 || dy != 0) {
            // The remainder keeps yaw within −π to π however long the user turns; 100 pixels to
            // the right change it by −1.2 radians.
            yaw = std::remainder(yaw - 0.012 * dx, 2 * std::numbers::pi);
            // The limit of 1.43 stops short of π/2, about 1.571, so the view never looks straight
            // up or down.
            pitch = clampFloat(pitch + 0.009 * dy, -1.43, 1.43);
            dirty = true;
        }
        // Storing the position each time makes dx and dy the movement since the last call, not
        // since the press.
        x = in.Cursor.X;
        y = in.Cursor.Y;
    }
    if (inside && in.WheelY != 0) {
        // The exponential makes steps cancel out: a wheel value of 1 multiplies the zoom by about
        // 0.887 and −1 by about 1.127. A smaller zoom shows the model larger.
        zoom = clampFloat(zoom * std::exp(-0.12 * in.WheelY), 0.56, 3.8);
        dirty = true;
    }
}

// The colour, material and normal atlases are all made here, so they agree in side and in how they
// are stored.
engine::Image orbitViewport::voxelTexture(int side) const {
    side = std::max(side, 0);
    return engine::Image::New(side, side, {.Unmanaged = separateAtlases});
}

// Cell (x, y, z) goes to texel x + X·(y + Y·z), counted row by row through a square. A 10 × 10 ×
// 10 model has 1000 cells and gets side 32; its cell (3, 2, 1) is texel 123, in column 27 of row
// 3. The shaders and toonNormals rely on the same order.
void orbitViewport::upload(const voxel::Document& doc) {
    const int64_t X = doc.Size[0], Y = doc.Size[1], Z = doc.Size[2];
    const int64_t volume = std::max<int64_t>(0, X) * std::max<int64_t>(0, Y) * std::max<int64_t>(0, Z);
    // Rounding up leaves spare texels at the end, and the minimum of 1 gives even an empty model
    // an atlas.
    int side = std::max(1, int(std::ceil(std::sqrt(double(volume)))));
    base::Image px(side, side);
    const auto& palette = doc.Palette;
    // The bounds start inside out, so the first valid cell sets both, and hi stays at −1 if there
    // is none.
    std::array<int64_t, 3> lo{X, Y, Z}, hi{-1, -1, -1};
    for (const auto& [p, color] : doc.Cells) {
        // Cells without a palette entry or outside the model are neither drawn nor counted in the
        // filled box.
        if (color < 0 || size_t(color) >= palette.size()) continue;
        if (p.X < 0 || p.Y < 0 || p.Z < 0 || p.X >= X || p.Y >= Y || p.Z >= Z) continue;
        lo = {std::min(lo[0], p.X), std::min(lo[1], p.Y), std::min(lo[2], p.Z)};
        hi = {std::max(hi[0], p.X), std::max(hi[1], p.Y), std::max(hi[2], p.Z)};
        const size_t i = size_t(p.X + X * (p.Y + Y * p.Z));
        uint8_t* t = &px.Pix[i * 4];
        const voxel::RGB c = palette[size_t(color)];
        t[0] = c.R;
        t[1] = c.G;
        t[2] = c.B;
        t[3] = 255;
    }
    // The texture is kept while its side stays the same, and replaced otherwise, because the write
    // below covers the whole atlas.
    if (atlas && atlas.Width() != side) atlas = {};
    if (!atlas) atlas = voxelTexture(side);
    atlas.WritePixels(px);
    atlasSide = side;
    uploadMaterials(doc, side);
    // The normals are not computed here; prepareNormals does that when a look from 8 on is
    // rendered, so other looks do not pay for it.
    normalSource = doc;
    dimensions = {X, Y, Z};
    if (game) geometry = measureGame(doc);
    // An empty model gets a minimum above its maximum. modelBox adds 1 to the maximum, finds 1 ≥ 1
    // and returns an empty box.
    if (hi[0] < 0) lo = {1, 1, 1}, hi = {0, 0, 0};
    filledMin = lo;
    filledMax = hi;
    // uploadChanged compares this address to tell whether the atlas came from the same document.
    uploadedFrom = &doc;
    dirty = true;
}

// Patches the atlases in place for the listed cells. It returns false before touching anything
// when the atlas does not match the document, and the caller then needs a full upload. Cells may
// be repeated, unordered or outside the model.
bool orbitViewport::uploadChanged(const voxel::Document& doc, std::span<const voxel::Pos> cells) {
    const int64_t X = doc.Size[0], Y = doc.Size[1], Z = doc.Size[2];
    if (!atlas || uploadedFrom != &doc || dimensions != doc.Size || atlas.Width() != atlasSide) return false;
    const bool allMatte = std::all_of(doc.Materials.begin(), doc.Materials.end(),
                                      [](voxel::Material m) { return m == voxel::Material::Matte; });
    // The material atlas exists exactly while some material is not matte. A change that crosses
    // this line has to create or drop the atlas, which a patch cannot do.
    if (allMatte != !materialAtlas) return false;
    const int64_t side = atlasSide;
    std::vector<int64_t> at;
    at.reserve(cells.size());
    for (const voxel::Pos& p : cells)
        if (p.X >= 0 && p.Y >= 0 && p.Z >= 0 && p.X < X && p.Y < Y && p.Z < Z) at.push_back(p.X + X * (p.Y + Y * p.Z));
    // Sorting and dropping duplicates lets the loop below find runs by looking for steps of
    // exactly one.
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    const auto& palette = doc.Palette;
    bool shrink = false;  // an emptied cell on the edge of the filled box
    // Runs of neighbouring texels on one atlas row go up in one write.
    for (size_t i = 0; i < at.size();) {
        // A run also ends with the atlas row: with side 32, the texels 30, 31, 32 and 33 become
        // two writes, 30–31 on row 0 and 32–33 on row 1.
        size_t j = i + 1;
        while (j < at.size() && at[j] == at[j - 1] + 1 && at[j] / side == at[i] / side) ++j;
        const int n = int(j - i);
        base::Image colors(n, 1), materials(n, 1);
        for (size_t k = i; k < j; ++k) {
            const voxel::Pos p = doc.Cells.position(size_t(at[k]));
            const auto color = doc.Cells.get(p);
            uint8_t* t = &colors.Pix[(k - i) * 4];
            if (color && *color >= 0 && size_t(*color) < palette.size()) {
                const voxel::RGB c = palette[size_t(*color)];
                t[0] = c.R, t[1] = c.G, t[2] = c.B, t[3] = 255;
                // If nothing was filled before, the box is inside out and must start at this cell;
                // taking the minimum with it would keep the placeholder corners.
                if (filledMin[0] > filledMax[0]) {
                    filledMin = filledMax = {p.X, p.Y, p.Z};
                } else {
                    filledMin = {std::min(filledMin[0], p.X), std::min(filledMin[1], p.Y), std::min(filledMin[2], p.Z)};
                    filledMax = {std::max(filledMax[0], p.X), std::max(filledMax[1], p.Y), std::max(filledMax[2], p.Z)};
                }
            } else if (p.X == filledMin[0] || p.Y == filledMin[1] || p.Z == filledMin[2] || p.X == filledMax[0] ||
                       p.Y == filledMax[1] || p.Z == filledMax[2]) {
                // An empty cell strictly inside the box cannot have held one of its extremes, so
                // the costly rescan below is needed just for cells on its faces.
                shrink = true;
            }
            if (color && *color >= 0 && *color <= 255) {
                // The encoding is that of uploadMaterials, so a patched texel equals one from a
                // full upload.
                materials.Pix[(k - i) * 4] = uint8_t(int(doc.Materials[size_t(*color)]) * 32);
                materials.Pix[(k - i) * 4 + 3] = 255;
            }
        }
        const int col = int(at[i] % side), row = int(at[i] / side);
        const engine::Rect r = engine::MakeRect(col, row, col + n, row + 1);
        atlas.SubImage(r).WritePixels(colors);
        if (materialAtlas) materialAtlas.SubImage(r).WritePixels(materials);
        i = j;
    }
    // Growth was handled cell by cell above, but how far the box shrinks depends on the cells that
    // remain, so they are all scanned.
    if (shrink) {
        std::array<int64_t, 3> lo{X, Y, Z}, hi{-1, -1, -1};
        for (const auto& [p, color] : doc.Cells) {
            if (color < 0 || size_t(color) >= palette.size()) continue;
            lo = {std::min(lo[0], p.X), std::min(lo[1], p.Y), std::min(lo[2], p.Z)};
            hi = {std::max(hi[0], p.X), std::max(hi[1], p.Y), std::max(hi[2], p.Z)};
        }
        if (hi[0] < 0) lo = {1, 1, 1}, hi = {0, 0, 0};
        filledMin = lo;
        filledMax = hi;
    }
    // The kernel reaches several cells, so one edit changes the normals of its neighbours too; the
    // whole normals atlas is computed again at the next render that needs it.
    normalSource = doc;
    if (game) geometry = measureGame(doc);
    dirty = true;
    return true;
}

void orbitViewport::uploadMaterials(const voxel::Document& doc, int side) {
    const bool allMatte = std::all_of(doc.Materials.begin(), doc.Materials.end(),
                                      [](voxel::Material m) { return m == voxel::Material::Matte; });
    // Without a material atlas the HasMaterials uniform is 0, so an all-matte model needs no
    // second texture.
    if (allMatte) {
        materialAtlas = {};
        return;
    }
    if (materialAtlas && materialAtlas.Width() != side) materialAtlas = {};
    if (!materialAtlas) materialAtlas = voxelTexture(side);
    base::Image px(side, side);
    const int64_t X = doc.Size[0], Y = doc.Size[1], Z = doc.Size[2];
    for (const auto& [p, color] : doc.Cells) {
        if (color < 0 || color > 255) continue;
        if (p.X < 0 || p.Y < 0 || p.Z < 0 || p.X >= X || p.Y >= Y || p.Z >= Z) continue;
        const size_t i = size_t(p.X + X * (p.Y + Y * p.Z));
        // Red holds the material's number times 32, so number 3 is stored as 96; alpha 255 marks a
        // texel that has a cell.
        px.Pix[i * 4] = uint8_t(int(doc.Materials[size_t(color)]) * 32);
        px.Pix[i * 4 + 3] = 255;
    }
    materialAtlas.WritePixels(px);
}

void orbitViewport::prepareNormals() {
    // The source is set by an upload and cleared below, so renders in between return here at once.
    if (!normalSource) return;
    if (normals && normals.Width() != atlasSide) normals = {};
    if (!normals) normals = voxelTexture(atlasSide);
    base::Image px(atlasSide, atlasSide);
    px.Pix = toonNormals(*normalSource, atlasSide);
    normals.WritePixels(px);
    normalSource.reset();
}

// Two samples per axis make four per pixel. They need both finish 2 and a look from 7 on;
// drawModel then marches a picture of double width and height.
int orbitViewport::samples() const { return look >= 7 && finish == 2 ? 2 : 1; }

// Game mode and a projection chosen by hand use the stored flag; otherwise the look table decides,
// and a look past its end counts as perspective.
bool orbitViewport::orthographic() const {
    if (game || manualProjection) return ortho;
    return look < kLooks.size() && kLooks[look].Orthographic;
}

int orbitViewport::effectiveOutline() const { return editor::effectiveOutline(line, look); }

// Looks from 7 on are composed from a mask even without ink, which is why the outline style alone
// does not decide the path.
bool orbitViewport::inkPath() const { return effectiveOutline() != 0 || look >= 7; }

// Where this is false outside game mode, the compositor itself supplies the ground under the
// model.
bool orbitViewport::hasBackdrop() const {
    if (game) return false;
    return !(natural && (look == 3 || look >= 6));
}

engine::Point orbitViewport::surfaceSize() const {
    if (game || target.X == 0 || target.Y == 0) return {kGameWidth, kGameHeight};
    return target;
}

// Derives the whole camera from yaw, pitch, zoom and the model's size, and states it with the look
// settings under the names the shaders read. The other passes start from this map and overwrite
// single entries, such as Samples or Offset.
UniformMap orbitViewport::uniforms() const {
    const double X = double(dimensions[0]), Y = double(dimensions[1]), Z = double(dimensions[2]);
    // The default span is 1.12 times the model's diagonal: an 8 × 8 × 8 model has a diagonal of
    // about 13.86 and a span of about 15.52.
    const double D = 1.12 * std::sqrt(X * X + Y * Y + Z * Z);
    std::array<double, 3> f{X / 2, Y / 2, Z / 2};
    double S = D;
    if (!game && fitSpan > 0) {
        f = focus;
        S = 1.3 * fitSpan;
        // The scale is measured against the picture's height, so a narrow picture would cut the
        // sides off. A 300 × 600 target doubles the span to make up for it.
        if (target.X > 0 && target.X < target.Y) S *= double(target.Y) / target.X;
    }
    const double u = zoom * S;
    double distance = u;
    const bool orthoView = orthographic();
    // This floor is about 0.63 of the model's diagonal, more than the half diagonal from the
    // centre to a corner, so a close zoom cannot put the eye inside the model.
    if (game && !orthoView) distance = std::max(u, 0.56 * D);
    if (orthoView) {
        // In a parallel view the distance does not change the size, which comes from OrthoScale.
        // The eye can therefore stay back while zooming in, which keeps it from cutting into the
        // model.
        distance = std::max(distance, S);
        if (desk) distance = std::max(distance, D);
    }
    const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    const std::vector<double> camera = {f[0] + distance * cp * cy, f[1] + distance * cp * sy, f[2] + distance * sp};
    const int n = samples();
    UniformMap m;
    m["ToonMix"] = {toonMix / 100.0};
    m["ToonCut"] = {toonCut / 100.0};
    m["Camera"] = camera;
    m["Focus"] = {f[0], f[1], f[2]};
    m["CleanStage"] = {flag(!game && !natural)};
    m["Desk"] = {flag(desk)};
    m["HideGrid"] = {flag(hideGrid)};
    m["Unlit"] = {flag(unlit)};
    // Forward, Right and Up are unit vectors at right angles. At yaw 0 and pitch 0 the camera
    // stands on the +X side, and they are (−1, 0, 0), (0, 1, 0) and (0, 0, 1).
    m["Forward"] = {-cp * cy, -cp * sy, -sp};
    m["Right"] = {-sy, cy, 0};
    m["Up"] = {-sp * cy, -sp * sy, cp};
    m["Size"] = {X, Y, Z};
    m["AtlasWidth"] = {double(atlasSide)};
    m["Look"] = {double(look)};
    m["Light"] = {double(light)};
    m["Samples"] = {double(n)};
    m["HasMaterials"] = {flag(bool(materialAtlas))};
    // The width is compared so that normals left from an atlas of another side are not read with
    // the wrong layout.
    m["HasNormals"] = {flag(look >= 8 && normals && normals.Width() == atlasSide)};
    m["Orthographic"] = {flag(orthoView)};
    m["Transparent"] = {flag(game)};
    // The offset is in surface pixels, while the model pass counts double-size ones when n is 2.
    m["Offset"] = {double(offset.X * n), double(offset.Y * n)};
    m["Finish"] = {flag(finish != 0)};
    // This is how many model units the picture's height covers in a parallel view; modelBox
    // divides by the same value.
    m["OrthoScale"] = {0.82 * u};
    // Models up to 32 cells wide keep scale 1, and 33 to 64 cells give 2.
    m["GroundScale"] = {std::max(1.0, std::ceil(std::max(X, Y) / 32))};
    m["FilledMin"] = {double(filledMin[0]), double(filledMin[1]), double(filledMin[2])};
    m["FilledMax"] = {double(filledMax[0]), double(filledMax[1]), double(filledMax[2])};
    return m;
}

namespace {

engine::Rect grow(engine::Rect r, int by) {
    // An empty rectangle stays empty, so that growing the area of an absent model does not create
    // work.
    if (r.Empty()) return {};
    return engine::MakeRect(r.Min.X - by, r.Min.Y - by, r.Max.X + by, r.Max.Y + by);
}

// The parts of whole around inner (which lies inside it): above, below, left and right.
std::array<engine::Rect, 4> around(engine::Rect whole, engine::Rect inner) {
    if (inner.Empty()) return {whole, {}, {}, {}};
    // The upper and lower strips take the full width and the side strips just the inner height, so
    // no pixel is drawn twice.
    return {engine::MakeRect(whole.Min.X, whole.Min.Y, whole.Max.X, inner.Min.Y),
            engine::MakeRect(whole.Min.X, inner.Max.Y, whole.Max.X, whole.Max.Y),
            engine::MakeRect(whole.Min.X, inner.Min.Y, inner.Min.X, inner.Max.Y),
            engine::MakeRect(inner.Max.X, inner.Min.Y, whole.Max.X, inner.Max.Y)};
}

// How far from the model pass's pixels the ink may change the picture: eight pixels of
// spread, and two more for the Voxel style's snapping of its sampling point, plus one.
constexpr int kInkReach = 8 + 2 + 1;

}  // namespace

void orbitViewport::march(engine::Image& dst, const UniformMap& u) const { march(dst, u, dst.Bounds()); }

// A background pass prefers the styled background if the look belongs to a family and that program
// compiled, then the plain one. Failing both, the look's own program runs with BackgroundOnly set
// in its uniforms.
void orbitViewport::march(engine::Image& dst, const UniformMap& u, engine::Rect clip) const {
    const auto flagged = u.find("BackgroundOnly");
    const bool background = flagged != u.end() && !flagged->second.empty() && flagged->second[0] > 0.5;
    if (background && lookFamily(look) >= 0 && styledBackground[0]) return marchWith(styledBackground[0], dst, u, clip);
    marchWith(background && backgroundShader ? backgroundShader : lookShader(), dst, u, clip);
}

// A styled program that did not compile tests false, and the general shader takes its place so
// that the look still draws.
const engine::Shader& orbitViewport::lookShader() const {
    const int family = lookFamily(look);
    if (family >= 0 && lookShaders[size_t(family)]) return lookShaders[size_t(family)];
    return shader;
}

void orbitViewport::marchWith(const engine::Shader& program, engine::Image& dst, const UniformMap& u,
                              engine::Rect clip) const {
    // A shader program keeps the uniforms of its last draw; every draw states all of them,
    // so that a flag of one pass (the backdrop's, the hit map's) never leaks into the next.
    static const std::pair<const char*, int> kDeclared[] = {
        {"Camera", 3}, {"Focus", 3}, {"Forward", 3}, {"Right", 3}, {"Up", 3}, {"Size", 3},
        {"CleanStage", 1}, {"Desk", 1}, {"HideGrid", 1}, {"Unlit", 1}, {"SurfacePass", 1},
        {"AtlasWidth", 1}, {"GroundScale", 1}, {"Orthographic", 1}, {"BackgroundOnly", 1},
        {"Transparent", 1}, {"Look", 1}, {"Samples", 1}, {"Light", 1}, {"Finish", 1},
        {"ToonMix", 1}, {"ToonCut", 1}, {"HasMaterials", 1}, {"OrthoScale", 1}, {"Offset", 2},
        {"FilledMin", 3}, {"FilledMax", 3}, {"HasNormals", 1},
    };
    engine::Image part = dst.SubImage(clip);
    if (!part) return;
    UniformMap all = u;
    // Existing entries are left alone; just the missing names are filled with zeros of the right
    // length.
    for (const auto& [name, n] : kDeclared) all.try_emplace(name, std::vector<double>(size_t(n), 0.0));
    // The whole picture's size: drawing into a part of it must not change a pixel's ray.
    all["Frame"] = {double(dst.Width()), double(dst.Height())};
    engine::DrawTrianglesShaderOptions opts;
    opts.Uniforms = engineUniforms(all);
    // The normals are bound from look 8 on, the same limit at which render prepares them.
    opts.Images = {&atlas, &materialAtlas, look >= 8 ? &normals : nullptr};
    drawQuad(part, dst.Width(), dst.Height(), program, std::move(opts));
}

// Projects the eight corners of the filled box and returns the pixels they span, so that a march
// can skip the rest. The box may be too large but must not be too small, or parts of the model
// would be missing. Where the projection cannot be relied on, the whole picture is returned.
engine::Rect orbitViewport::modelBox(const UniformMap& u, int w, int h) const {
    const engine::Rect whole = engine::MakeRect(0, 0, w, h);
    const auto value = [&](const char* name, size_t i) {
        const auto it = u.find(name);
        return it != u.end() && i < it->second.size() ? it->second[i] : 0.0;
    };
    std::array<double, 3> lo{}, hi{}, camera{}, forward{}, right{}, up{}, focusPoint{};
    for (size_t i = 0; i < 3; ++i) {
        lo[i] = value("FilledMin", i);
        // FilledMax names the last filled cell, whose far side is one unit further: cells 0 to 7
        // span 0 to 8.
        hi[i] = value("FilledMax", i) + 1;
        camera[i] = value("Camera", i);
        forward[i] = value("Forward", i);
        right[i] = value("Right", i);
        up[i] = value("Up", i);
        focusPoint[i] = value("Focus", i);
    }
    if (lo[0] >= hi[0] || lo[1] >= hi[1] || lo[2] >= hi[2]) return {};
    const bool orthoView = value("Orthographic", 0) > 0.5;
    const double scale = value("OrthoScale", 0);
    // Without a positive scale there is nothing to divide by.
    if (orthoView && !(scale > 0)) return whole;
    const double offX = value("Offset", 0), offY = value("Offset", 1);
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY, near = INFINITY, far = -INFINITY;
    for (int corner = 0; corner < 8; ++corner) {
        std::array<double, 3> d{};
        // Each bit of the corner number picks one axis: corner 5, binary 101, takes the high x,
        // the low y and the high z.
        for (size_t i = 0; i < 3; ++i) d[i] = ((corner >> i) & 1 ? hi[i] : lo[i]) - camera[i];
        const auto dot = [&](const std::array<double, 3>& a) { return d[0] * a[0] + d[1] * a[1] + d[2] * a[2]; };
        const double ahead = dot(forward);
        near = std::min(near, ahead);
        far = std::max(far, ahead);
        double sx = 0, sy = 0;
        if (orthoView) {
            sx = dot(right) / scale;
            // Up is negated because picture rows grow downwards.
            sy = -dot(up) / scale;
        } else {
            // A corner beside or behind the eye projects nowhere useful.
            if (!(ahead > 0.05)) return whole;
            // At depth z the picture's height covers 0.82·z units. With h = 270, a point one unit
            // to the right at depth 10 lands about 33 pixels right of the centre.
            sx = dot(right) / (0.82 * ahead);
            sy = -dot(up) / (0.82 * ahead);
        }
        // Both axes are scaled by the height, so a unit covers as many pixels across as down.
        const double px = sx * h + w / 2.0 + offX, py = sy * h + h / 2.0 + offY;
        x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
    }
    // The lens of the depth-of-field looks starts each of a pixel's four rays up to half the
    // aperture times the focal length f to the side, aimed at the pixel's point on the focal
    // plane (distance L along Forward). At depth z a ray is then (1 − z/L) of that offset
    // away from the pixel's own ray, which moves the point it meets on the screen by that
    // much over the depth's scale.
    const double lookNo = value("Look", 0);
    // The two depth-of-field looks blur only when several samples are taken; otherwise the corners
    // alone bound the model.
    if ((std::abs(lookNo - 13) < 0.5 || std::abs(lookNo - 14) < 0.5) && value("Samples", 0) > 1.5) {
        const double aperture = std::abs(lookNo - 13) < 0.5 ? (value("Desk", 0) > 0.5 ? 0.0013 : 0.009) : 0.019;
        double L = 0;
        for (size_t i = 0; i < 3; ++i) L += (camera[i] - focusPoint[i]) * (camera[i] - focusPoint[i]);
        L = std::sqrt(L);
        if (!(L > 0)) return whole;
        double spread = 0;
        if (orthoView) {
            // Every ray runs along Forward, so f = L.
            spread = 0.5 * aperture * L * std::max(std::abs(1 - near / L), std::abs(1 - far / L)) / scale;
        } else {
            // f = L ÷ (the ray's cosine to Forward), largest at the picture's far corner.
            const double sx = (w / 2.0 + std::abs(offX)) / h, sy = (h / 2.0 + std::abs(offY)) / h;
            const double fMax = L * std::sqrt(1 + 0.82 * 0.82 * (sx * sx + sy * sy));
            // Dividing the (1 − z/L) offset by the depth gives |1/z − 1/L|, which is largest at
            // one end of the depth range, so the nearest and farthest corners suffice.
            spread = 0.5 * aperture * fMax * std::max(std::abs(1 / near - 1 / L), std::abs(1 / far - 1 / L)) / 0.82;
        }
        const double by = spread * h + 1;
        x0 -= by, y0 -= by, x1 += by, y1 += by;
    }
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return whole;
    // Two pixels more on every side cover the shader's rounding of the same rays.
    const auto clampInt = [](double v) { return int(std::clamp(v, -1e6, 1e6)); };
    return engine::MakeRect(clampInt(std::floor(x0) - 2), clampInt(std::floor(y0) - 2), clampInt(std::ceil(x1) + 2),
                            clampInt(std::ceil(y1) + 2))
        .Intersect(whole);
}

void orbitViewport::render() {
    const engine::Point size = surfaceSize();
    render(engine::MakeRect(0, 0, size.X, size.Y));
}

// Brings the requested part of the surface up to date. A raised dirty flag marches the model
// again; inkDirty alone composes the existing mask anew, which is much less work. Pixels outside
// the part may stay old, and renderedPart records what can be relied on.
void orbitViewport::render(engine::Rect shown) {
    const engine::Point size = surfaceSize();
    const int W = size.X, H = size.Y;
    const engine::Rect whole = engine::MakeRect(0, 0, W, H);
    shown = wholePasses ? whole : shown.Intersect(whole);
    // Nothing is visible, so the flags stay raised for a later render.
    if (shown.Empty()) return;
    if (!surface) {
        surface = engine::Image::New(W, H);
        pictureVersion = newPictureVersion();
    }
    // A part the last render left out must be rendered now.
    if (!dirty && shown.Intersect(renderedPart) != shown) dirty = true;
    // The version changes when pixels are about to, so a holder of an earlier picture can tell
    // that it is out of date. Pending ink does not count off the ink path, where it is not drawn.
    if (dirty || (inkDirty && inkPath())) pictureVersion = newPictureVersion();
    if (dirty) {
        // What changes the picture may also change which cell a pixel shows, so the hit map goes
        // with it.
        hitsValid = false;
        // The normals must be ready before uniforms is called, since HasNormals is set from the
        // image's presence and width.
        if (look >= 8) prepareNormals();
        UniformMap u = uniforms();
        renderedPart = shown;
        if (!inkPath()) {
            // Rays outside the model's box meet no cell: the background alone gives them
            // the colour the whole march would.
            const engine::Rect box = wholePasses || !backgroundShader ? shown : modelBox(u, W, H).Intersect(shown);
            march(surface, u, box);
            if (box != shown)
                for (const engine::Rect& r : around(shown, box)) marchWith(backgroundShader, surface, u, r);
            dirty = false;
            return;
        }
        if (!inkMask) inkMask = engine::Image::New(W, H);
        if (!inkHorizontal) inkHorizontal = engine::Image::New(W, H);
        // The backdrop comes first because it sets Transparent in u, and drawModel must be given
        // that changed map.
        if (hasBackdrop()) drawBackdrop(W, H, u, shown);
        drawModel(W, H, u, shown);
        // A new mask has to be composed whether or not the ink settings changed.
        inkDirty = true;
        dirty = false;
    }
    if (inkDirty && inkPath()) {
        composeOutline(W, H);
        inkDirty = false;
    }
}

void orbitViewport::drawBackdrop(int w, int h, UniformMap& modelUniforms, engine::Rect shown) {
    if (!backdrop) backdrop = engine::Image::New(w, h);
    UniformMap u = uniforms();
    // The backdrop has the surface's own size, so it takes one sample and an offset without the
    // doubling that uniforms applies for the model pass.
    u["Samples"] = {1};
    u["Offset"] = {double(offset.X), double(offset.Y)};
    u["BackgroundOnly"] = {1};
    // The compositor reads the backdrop at its own pixel only.
    march(backdrop, u, shown);
    // From here on the model pass leaves its background transparent, and the backdrop shows
    // through when the two are composed.
    modelUniforms["Transparent"] = {1};
}

// On the ink path the model pass leaves every pixel without a filled cell transparent: it
// is told so when there is a backdrop or in game mode, and the remaining case, paper looks
// on their natural background, draws no ground. So only the model's screen box is marched
// and the rest is cleared.
void orbitViewport::drawModel(int w, int h, const UniformMap& u, engine::Rect shown) {
    const engine::Rect whole = engine::MakeRect(0, 0, w, h);
    // The model pass's pixels that the ink of a shown pixel can reach.
    const engine::Rect needed = grow(shown, kInkReach).Intersect(whole);
    if (samples() == 1) {
        if (wholePasses) {
            march(inkMask, u);
            inkArea = whole;
            return;
        }
        const engine::Rect box = modelBox(u, w, h).Intersect(needed);
        // The march writes inside the box alone, so the model's previous position has to be
        // cleared first.
        inkMask.Clear();
        march(inkMask, u, box);
        // Ink can spread past the model, so the area to compose is wider than the box that was
        // marched.
        inkArea = grow(box, kInkReach).Intersect(whole);
        return;
    }
    if (!highRes) highRes = engine::Image::New(2 * w, 2 * h);
    // Linear filtering at half scale averages each 2×2 block.
    if (wholePasses) {
        march(highRes, u);
        engine::DrawImageOptions op;
        op.Geo.Scale(0.5, 0.5);
        op.Mode = engine::Blend::Copy;
        op.Sampling = engine::Filter::Linear;
        inkMask.DrawImage(highRes, op);
        inkArea = whole;
        return;
    }
    // The box is computed for the doubled picture, which matches the Offset already doubled in u.
    const engine::Rect box = modelBox(u, 2 * w, 2 * h)
                                 .Intersect(engine::MakeRect(2 * needed.Min.X, 2 * needed.Min.Y, 2 * needed.Max.X,
                                                             2 * needed.Max.Y));
    // The mask's pixels that average a pixel of the box, and the double-size pixels they
    // read, which must be transparent where the box is not.
    const engine::Rect mask =
        grow(engine::MakeRect(box.Min.X / 2, box.Min.Y / 2, (box.Max.X + 1) / 2, (box.Max.Y + 1) / 2), 1)
            .Intersect(whole);
    // For a box from 101 to 200 on one axis the mask covers 49 to 101, and the pixels cleared run
    // from 96 to 204. The linear filter therefore never picks up remains of an earlier march.
    if (engine::Image read = highRes.SubImage(grow(engine::MakeRect(2 * mask.Min.X, 2 * mask.Min.Y,
                                                                    2 * mask.Max.X, 2 * mask.Max.Y), 2)))
        read.Clear();
    march(highRes, u, box);
    inkMask.Clear();
    // The halving quad covers the whole mask, as the whole-picture halving does, and the
    // mask's part clips it, so each pixel there samples at exactly the same point.
    if (engine::Image part = inkMask.SubImage(mask)) {
        const float fw = float(w), fh = float(h);
        // Source coordinates are twice the destination's, so a mask pixel's centre falls on the
        // corner shared by four samples and the filter weighs them equally.
        const engine::Vertex v[4] = {{0, 0, 0, 0}, {fw, 0, 2 * fw, 0}, {0, fh, 0, 2 * fh}, {fw, fh, 2 * fw, 2 * fh}};
        // The empty last triangle keeps the engine from cutting the quad to the part on the
        // CPU, which would compute its texture coordinates anew.
        static const uint32_t idx[9] = {0, 1, 2, 1, 3, 2, 0, 0, 0};
        engine::DrawTrianglesOptions op;
        op.Mode = engine::Blend::Copy;
        op.Sampling = engine::Filter::Linear;
        part.DrawTriangles(v, idx, &highRes, op);
    }
    inkArea = grow(mask, kInkReach).Intersect(whole);
}

// Works in two steps: the first spreads the mask's ink into inkHorizontal, the second combines
// mask, spread and backdrop on the surface. It reads the stored mask and marches nothing, so a new
// style or width costs just these passes.
void orbitViewport::composeOutline(int w, int h) {
    const engine::Rect whole = engine::MakeRect(0, 0, w, h);
    // Only the part the last render covered is composed, and only the spread its ink reads.
    const engine::Rect shown = wholePasses ? whole : renderedPart.Intersect(whole);
    const engine::Rect area = wholePasses ? whole : inkArea.Intersect(shown);
    const engine::Rect spreadArea = wholePasses ? whole : inkArea.Intersect(grow(shown, kInkReach)).Intersect(whole);
    const int style = effectiveOutline();
    // With no ink style the width has no meaning; radius 0 skips the spread and lets the lighter
    // paper program do the composing.
    const int radius = style != 0 ? inkWidth : 0;
    if (radius > 0) {
        // Outside the area the mask is transparent, and so is its spread.
        if (spreadArea != whole) inkHorizontal.Clear();
        engine::Image part = inkHorizontal.SubImage(spreadArea);
        engine::DrawTrianglesShaderOptions spread;
        spread.Uniforms = {{"Radius", {float(radius)}}, {"Style", {float(style)}}};
        spread.Images = {&inkMask, nullptr, nullptr};
        if (part) drawQuad(part, w, h, inkWidthShader, std::move(spread));
    }
    // The backdrop image may remain from an earlier look, so its existence alone is not enough to
    // use it.
    const bool withBackdrop = hasBackdrop() && backdrop;
    const auto compose = [&](engine::Rect r, int reach) {
        engine::Image part = surface.SubImage(r);
        if (!part) return;
        engine::DrawTrianglesShaderOptions comp;
        comp.Uniforms = {
            {"Transparent", {game ? 1.0f : 0.0f}},
            {"Flat", {look == 6 ? 1.0f : 0.0f}},
            {"Look", {float(look)}},
            {"Light", {float(light)}},
            {"Radius", {float(reach)}},
            {"Style", {float(style)}},
            {"Backdrop", {withBackdrop ? 1.0f : 0.0f}},
            {"Anchor", {float(offset.X), float(offset.Y)}},
            {"Frame", {float(w), float(h)}},
        };
        comp.Images = {&inkMask, &inkHorizontal, withBackdrop ? &backdrop : nullptr};
        // The paper program stands in only where no ink can reach; if it is absent, the outline
        // program handles radius 0 as well.
        drawQuad(part, w, h, reach == 0 && paperShader ? paperShader : outline, std::move(comp));
    };
    compose(area, radius);
    // Around the area no ink reaches: the compositor lays the backdrop or paper under a
    // transparent mask, which it does without looking for ink.
    if (area != shown)
        for (const engine::Rect& r : around(shown, area)) compose(r, 0);
    inkDirty = false;
}

// Draws, for each canvas pixel, the cell and face it shows, and keeps the image until the view
// changes. While the viewport is dirty the map is drawn again on each call, since it cannot be
// known to match the camera.
const engine::Image& orbitViewport::hitMap() {
    if (hitsValid && hits && !dirty) return hits;
    pictureVersion = newPictureVersion();
    if (!hits) hits = engine::Image::New(kGameWidth, kGameHeight);
    UniformMap u = uniforms();
    u["SurfacePass"] = {1};
    // A hit names one cell, and averaging several samples would mix the codes of different cells,
    // so the pass takes one.
    u["Samples"] = {1};
    u["Offset"] = {double(offset.X), double(offset.Y)};
    // Rays outside the model's box meet no cell.
    const engine::Rect box = wholePasses ? hits.Bounds() : modelBox(u, kGameWidth, kGameHeight);
    // Pixels outside the box are not drawn below and would keep hits from the last view; cleared,
    // their alpha reads as no cell.
    if (box != hits.Bounds()) hits.Clear();
    if (engine::Image part = hits.SubImage(box)) {
        UniformMap all = u;
        all["Frame"] = {double(kGameWidth), double(kGameHeight)};
        engine::DrawTrianglesShaderOptions opts;
        opts.Uniforms = engineUniforms(all);
        opts.Images = {&atlas, nullptr, nullptr};
        drawQuad(part, kGameWidth, kGameHeight, shader, std::move(opts));
    }
    hitsValid = true;
    // The tile summary describes the previous map; readHits rebuilds it when it is next asked for.
    hitTilesValid = false;
    return hits;
}

// Copies the hit map to the CPU once per map and sums it up in 8 × 8 tiles, 60 by 34 on this
// canvas. A tile gets up to six entries, one per face direction, each with the pixels and points
// it covers. pulseReach can then reject most pixels by tile.
void orbitViewport::readHits() {
    const engine::Image& map = hitMap();
    if (hitTilesValid) return;
    hitPixels = map.ReadPixels();
    hitTiles.clear();
    constexpr int kTile = 8;
    for (int ty = 0; ty < hitPixels.Height; ty += kTile)
        for (int tx = 0; tx < hitPixels.Width; tx += kTile) {
            std::array<std::optional<hitTile>, 6> faces;
            for (int y = ty; y < std::min(ty + kTile, hitPixels.Height); ++y)
                for (int x = tx; x < std::min(tx + kTile, hitPixels.Width); ++x) {
                    const base::RGBA c = hitPixels.at(x, y);
                    if (c.A < 128) continue;
                    // As the light pass reads the face code: 0 and 1 −X, 7 +Z.
                    const int code = (c.R >> 7) + 2 * (c.G >> 7) + 4 * (c.B >> 7);
                    // Codes 0 and 1 mean −X, 2 is +X, 3 is −Y, 4 is +Y, 5 is −Z, and 6 and 7 are
                    // +Z.
                    const int axis = code <= 2 ? 0 : code <= 4 ? 1 : 2;
                    const int side = code == 2 || code == 4 || code >= 6 ? 1 : -1;
                    // The top bit of each channel belongs to the face code, which leaves seven
                    // bits for a cell coordinate from 0 to 127.
                    const int cell[3] = {c.R & 127, c.G & 127, c.B & 127};
                    float p[3];
                    // The point lies just outside the face: cell 10 seen from its positive side
                    // gives 10.5 + 0.52 = 11.02 on that axis.
                    for (int a = 0; a < 3; ++a) p[a] = float(cell[a]) + 0.5f + (a == axis ? 0.52f * float(side) : 0.0f);
                    // Slots pair the negative and positive side of each axis, so +Y goes to 2·1 +
                    // 1 = 3.
                    std::optional<hitTile>& t = faces[size_t(2 * axis + (side > 0 ? 1 : 0))];
                    if (!t)
                        t = hitTile{int16_t(x), int16_t(y), int16_t(x + 1), int16_t(y + 1), int8_t(axis), int8_t(side),
                                    {p[0], p[1], p[2]}, {p[0], p[1], p[2]}};
                    t->x0 = std::min<int16_t>(t->x0, int16_t(x)), t->y0 = std::min<int16_t>(t->y0, int16_t(y));
                    t->x1 = std::max<int16_t>(t->x1, int16_t(x + 1)), t->y1 = std::max<int16_t>(t->y1, int16_t(y + 1));
                    for (int a = 0; a < 3; ++a) t->lo[a] = std::min(t->lo[a], p[a]), t->hi[a] = std::max(t->hi[a], p[a]);
                }
            for (const auto& t : faces)
                if (t) hitTiles.push_back(*t);
        }
    hitTilesValid = true;
}

// Finds the smallest rectangle of canvas pixels the pulse's light can change, repeating the light
// pass's tests on the CPU. First whole tiles are rejected by facing and distance, then the pixels
// of the remaining ones are tested singly. The result may be a little too large, but a lit pixel
// left out would be drawn without its light.
engine::Rect orbitViewport::pulseReach(std::array<double, 2> feet, std::array<double, 2> goal,
                                       std::array<double, 3> hue, double travel, double power) {
    // A pulse of no strength or no colour adds nothing to any pixel.
    if (float(power) == 0 || (float(hue[0]) == 0 && float(hue[1]) == 0 && float(hue[2]) == 0)) return {};
    const engine::Rect whole = engine::MakeRect(0, 0, kGameWidth, kGameHeight);
    // No distance can be judged with a value that is not finite, so the whole canvas is returned.
    if (!std::isfinite(float(feet[0])) || !std::isfinite(float(feet[1])) || !std::isfinite(float(goal[0])) ||
        !std::isfinite(float(goal[1])) || !std::isfinite(float(travel)))
        return whole;
    // This must run before cellAt, which reads hitPixels.
    readHits();
    // The centre of the cell the hit map shows at a canvas position, as the light pass reads it.
    auto cellAt = [&](std::array<double, 2> at) -> std::optional<std::array<double, 3>> {
        const float x = std::floor(float(at[0])), y = std::floor(float(at[1]));
        // Written as a negated range test, so that a NaN position is rejected too.
        if (!(x >= 0 && y >= 0 && x < float(hitPixels.Width) && y < float(hitPixels.Height))) return std::nullopt;
        const base::RGBA c = hitPixels.at(int(x), int(y));
        if (c.A < 128) return std::nullopt;
        return std::array<double, 3>{(c.R & 127) + 0.5, (c.G & 127) + 0.5, (c.B & 127) + 0.5};
    };
    const auto start = cellAt(feet);
    // With no cell under the feet the light has no place to stand, and no pixel is lit.
    if (!start) return {};
    // A goal that shows no cell leaves the light over its starting cell.
    const auto end = cellAt(goal).value_or(*start);
    const double t = float(travel);
    std::array<double, 3> light{};
    for (size_t a = 0; a < 3; ++a) light[a] = (*start)[a] + (end[a] - (*start)[a]) * t;
    // The light stands 5.5 above the path and rises in an arc: 5.5 at t = 0, 8.5 halfway, and 5.5
    // again at t = 1.
    light[2] += 5.5 + 12.0 * t * (1.0 - t);
    // A little slack over the pass's own limits covers its single-precision arithmetic.
    constexpr double reach = 32.0 + 1e-2, facing = 1e-2;
    int x0 = kGameWidth, y0 = kGameHeight, x1 = 0, y1 = 0;
    for (const hitTile& h : hitTiles) {
        // Faces lit from the front only: the light beyond the nearest of the points off them.
        const size_t a = size_t(h.axis);
        if (h.side > 0 ? light[a] <= double(h.lo[a]) - facing : light[a] >= double(h.hi[a]) + facing) continue;
        double gaps = 0;
        for (size_t k = 0; k < 3; ++k) {
            // The gap is zero while the light is between the tile's bounds on this axis, so gaps
            // becomes the squared distance to the nearest point of the box.
            const double gap = std::max({0.0, double(h.lo[k]) - light[k], light[k] - double(h.hi[k])});
            gaps += gap * gap;
        }
        if (gaps >= reach * reach) continue;
        // A tile already inside the result cannot enlarge it, so its pixels need not be tested.
        if (h.x0 >= x0 && h.y0 >= y0 && h.x1 <= x1 && h.y1 <= y1) continue;
        // The tile may reach: its pixels of this face each on their own.
        for (int y = h.y0; y < h.y1; ++y)
            for (int x = h.x0; x < h.x1; ++x) {
                const base::RGBA c = hitPixels.at(x, y);
                if (c.A < 128) continue;
                const int code = (c.R >> 7) + 2 * (c.G >> 7) + 4 * (c.B >> 7);
                // A tile's rectangle can contain pixels of other faces, which have entries of
                // their own.
                if ((code <= 2 ? 0 : code <= 4 ? 1 : 2) != h.axis || (code == 2 || code == 4 || code >= 6 ? 1 : -1) != h.side)
                    continue;
                const int cell[3] = {c.R & 127, c.G & 127, c.B & 127};
                double d[3];
                for (size_t k = 0; k < 3; ++k)
                    d[k] = light[k] - double(float(cell[k]) + 0.5f + (k == a ? 0.52f * float(h.side) : 0.0f));
                if (d[a] * h.side <= -facing || d[0] * d[0] + d[1] * d[1] + d[2] * d[2] >= reach * reach) continue;
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
            }
    }
    // If no pixel passed, the bounds are still inside out.
    if (x0 >= x1) return {};
    return engine::MakeRect(x0, y0, x1, y1);
}

namespace {

const float kQuad[4][2] = {{0, 0}, {float(kGameWidth), 0}, {0, float(kGameHeight)}, {float(kGameWidth), float(kGameHeight)}};

// Runs a field light program over every pixel of dst.
void drawField(engine::Image& dst, const engine::Shader& program, engine::DrawTrianglesShaderOptions opts) {
    // As in drawQuad, source and destination positions agree; here, however, the blend mode is
    // left to the caller.
    engine::Vertex v[4];
    for (size_t i = 0; i < 4; ++i) v[i] = {kQuad[i][0], kQuad[i][1], kQuad[i][0], kQuad[i][1]};
    static const uint32_t idx[6] = {0, 1, 2, 1, 3, 2};
    dst.DrawTrianglesShader(v, idx, program, opts);
}

// Where a pulse's light stands and the stage it falls on, as the field light programs read them.
std::vector<engine::Uniform> lightPlace(const orbitViewport& stage, std::array<double, 2> feet,
                                        std::array<double, 2> goal, double travel) {
    // Both the full light program and the share program take their placement from here, so a light
    // drawn through a kept share stands in the same place.
    return {
        {"Feet", {float(feet[0]), float(feet[1])}},
        {"Goal", {float(goal[0]), float(goal[1])}},
        {"Travel", {float(travel)}},
        {"Volume", {float(stage.dimensions[0]), float(stage.dimensions[1]), float(stage.dimensions[2])}},
        {"Atlas", {float(stage.atlasSide)}},
    };
}

}  // namespace

// Copies base outside the light's reach and runs a light program inside it. A given within is
// taken as the reach without computing it, so it must contain every lit pixel. With a usable
// share, only hue and power are applied; otherwise the light is worked out from the hit map and
// the atlas.
void orbitViewport::drawPulse(engine::Image& dst, const engine::Image& base, std::array<double, 2> feet,
                              std::array<double, 2> goal, std::array<double, 3> hue, double travel, double power,
                              std::optional<engine::Rect> within, std::optional<engine::Rect> area,
                              const engine::Image* share) {
    const engine::Rect whole = engine::MakeRect(0, 0, kGameWidth, kGameHeight);
    const engine::Rect drawn = area ? area->Intersect(whole) : whole;
    if (drawn.Empty()) return;
    const engine::Rect reach =
        (within ? within->Intersect(whole) : pulseReach(feet, goal, hue, travel, power)).Intersect(drawn);
    // Outside the reach the light returns base itself.
    for (const engine::Rect& r : around(drawn, reach))
        if (engine::Image part = dst.SubImage(r)) part.DrawImage(base);
    engine::Image part = dst.SubImage(reach);
    if (!part) return;
    const engine::Shader& kept = fieldParts[1];
    engine::DrawTrianglesShaderOptions opts;
    opts.Uniforms = {{"Hue", {float(hue[0]), float(hue[1]), float(hue[2])}}, {"Power", {float(power)}}};
    if (share && *share && kept) {
        opts.Images = {&base, share, nullptr};
        drawField(part, kept, std::move(opts));
        return;
    }
    // Fetched after the share path has returned, because this call may have to draw the map.
    const engine::Image& map = hitMap();
    for (engine::Uniform& u : lightPlace(*this, feet, goal, travel)) opts.Uniforms.push_back(std::move(u));
    opts.Images = {&base, &map, &atlas};
    drawField(part, fieldShader, std::move(opts));
}

// Computes the part of a pulse's light that depends on its place and not on hue or power, so that
// drawPulse can reuse it for other colours. False means that the program or the image is missing
// and the caller must draw without a share. An empty reach is a success with nothing to fill.
bool orbitViewport::pulseShare(engine::Image& share, std::array<double, 2> feet, std::array<double, 2> goal,
                               double travel, engine::Rect reach) {
    const engine::Shader& program = fieldParts[0];
    if (!program || !share) return false;
    engine::Image part = share.SubImage(reach.Intersect(engine::MakeRect(0, 0, kGameWidth, kGameHeight)));
    if (!part) return true;
    const engine::Image& map = hitMap();
    engine::DrawTrianglesShaderOptions opts;
    opts.Uniforms = lightPlace(*this, feet, goal, travel);
    opts.Images = {nullptr, &map, &atlas};
    // The share replaces what the image held: values, not colours to blend.
    opts.Mode = engine::Blend::Copy;
    drawField(part, program, std::move(opts));
    return true;
}

void orbitViewport::resize(engine::Point size) {
    // The game surface has a fixed size, and an unchanged size must not throw away a finished
    // picture.
    if (game || size == target) return;
    // These images follow the surface's size and are made again by the next render; the atlases
    // and the hit map do not depend on it and stay.
    surface = {};
    highRes = {};
    backdrop = {};
    inkMask = {};
    inkHorizontal = {};
    target = size;
    dirty = true;
}

void orbitViewport::drawRect(engine::Image& dst, engine::Rect rect) {
    const int w = rect.Dx(), h = rect.Dy();
    // The longer side is capped at 2048: a 4096 × 2160 rectangle is rendered at 2048 × 1080 and
    // stretched back by drawScaled.
    const double scale = std::min(1.0, 2048.0 / std::max(w, h));
    resize({std::max(1, int(std::floor(w * scale))), std::max(1, int(std::floor(h * scale)))});
    // The surface's pixels that land inside dst, and one more on each side for the filter.
    const engine::Rect visible = dst.Bounds().Intersect(rect);
    if (visible.Empty()) return;
    const engine::Point size = surfaceSize();
    // The surface can be smaller than the rectangle, through the cap above or in game mode, so the
    // visible part is converted into surface pixels.
    const double sx = double(size.X) / std::max(1, w), sy = double(size.Y) / std::max(1, h);
    const engine::Rect part = engine::MakeRect(int(std::floor((visible.Min.X - rect.Min.X) * sx)) - 1,
                                               int(std::floor((visible.Min.Y - rect.Min.Y) * sy)) - 1,
                                               int(std::ceil((visible.Max.X - rect.Min.X) * sx)) + 1,
                                               int(std::ceil((visible.Max.Y - rect.Min.Y) * sy)) + 1);
    render(part);
    drawScaled(dst, surface, rect, 1);
}

// Switching between two ink styles needs just a new composition. Below look 7, going from no ink
// to ink or back changes the path render takes, so the model must be marched again; look 0 going
// from Auto to Solid is such a case.
void orbitViewport::setOutline(int style) {
    if (style == line) return;
    const int before = effectiveOutline();
    line = style;
    inkDirty = true;
    if (look >= 7) return;
    const int after = effectiveOutline();
    if ((before == 0) != (after == 0)) dirty = true;
}

void orbitViewport::setInkWidth(int w) {
    // The upper limit of 8 is the spread that kInkReach allows for; a wider ink would reach beyond
    // the areas the passes prepare.
    w = std::clamp(w, 0, 8);
    if (w == inkWidth) return;
    inkWidth = w;
    inkDirty = true;
}

void orbitViewport::setLight(int l) {
    if (l == light) return;
    light = l;
    // The light is a uniform of the model pass, so composing alone would not show the change.
    dirty = true;
}

void orbitViewport::setFinish(int f) {
    if (f == finish) return;
    finish = f;
    dirty = true;
}

// Both values are percentages; uniforms divides them by 100.
void orbitViewport::setToon(int mix, int cut) {
    if (mix == toonMix && cut == toonCut) return;
    toonMix = mix;
    toonCut = cut;
    dirty = true;
}

void orbitViewport::setLook(int index) {
    // An index outside the table is ignored, and the current look does not cause a redraw.
    if (index < 0 || index >= int(kLooks.size()) || index == look) return;
    look = uint8_t(index);
    dirty = true;
}

bool orbitViewport::setLook(std::string_view name) {
    const auto i = lookIndex(name);
    // An unknown name leaves the look as it was and returns false; naming the current look returns
    // true without a redraw.
    if (!i) return false;
    setLook(*i);
    return true;
}

}  // namespace kubra::editor

namespace kubra::editor {

// Measures what the game needs to place a model: the radius of a sphere around it, and the centre
// and diagonal of its lowest layer. An empty document gives the default values.
gameGeometry measureGame(const voxel::Document& doc) {
    gameGeometry g;
    if (doc.Cells.empty()) return g;
    // The centre is that of the full size and not of the filled cells, because the game camera
    // aims there and the radius must hold for any turn around it.
    const double cx = doc.Size[0] / 2.0, cy = doc.Size[1] / 2.0, cz = doc.Size[2] / 2.0;
    double far = 0;
    int64_t lowest = INT64_MAX;
    for (const auto& [p, color] : doc.Cells) {
        (void)color;
        // The added half cell measures to the cell's farthest corner: a single cell in a 1 × 1 × 1
        // model gives 0.5 on each axis and a radius of about 0.87.
        const double dx = std::abs(p.X + 0.5 - cx) + 0.5, dy = std::abs(p.Y + 0.5 - cy) + 0.5,
                     dz = std::abs(p.Z + 0.5 - cz) + 0.5;
        far = std::max(far, dx * dx + dy * dy + dz * dz);
        lowest = std::min(lowest, p.Z);
    }
    g.radius = std::sqrt(far);
    double sx = 0, sy = 0;
    int64_t n = 0, x0 = INT64_MAX, x1 = INT64_MIN, y0 = INT64_MAX, y1 = INT64_MIN;
    for (const auto& [p, color] : doc.Cells) {
        (void)color;
        if (p.Z != lowest) continue;  // cells come in ascending Z, so this layer is first
        sx += double(p.X);
        sy += double(p.Y);
        ++n;
        x0 = std::min(x0, p.X), x1 = std::max(x1, p.X), y0 = std::min(y0, p.Y), y1 = std::max(y1, p.Y);
    }
    // The average of cell numbers becomes a position by adding half a cell: cells 2 and 3 average
    // 2.5 and give 3. The height is the underside of the layer. n is at least 1, since lowest was
    // taken from a cell.
    g.foot = {sx / double(n) + 0.5, sy / double(n) + 0.5, double(lowest)};
    const double w = double(x1 - x0 + 1), d = double(y1 - y0 + 1);
    // The diagonal of the layer's bounding rectangle; a 3 × 4 footprint gives 5.
    g.span = std::sqrt(w * w + d * d);
    return g;
}

// Takes over the direction of view and the styling but not the zoom, so each viewport keeps its
// own framing. Equal values raise no flag, so this can be called each frame without causing a
// redraw.
void orbitViewport::syncCamera(const orbitViewport& src) {
    if (ortho != src.ortho || yaw != src.yaw || pitch != src.pitch) {
        ortho = src.ortho;
        yaw = src.yaw;
        pitch = src.pitch;
        dirty = true;
    }
    setFinish(src.finish);
    setToon(src.toonMix, src.toonCut);
    if (src.look < kLooks.size()) setLook(int(src.look));
    setOutline(src.line);
    setLight(src.light);
}

// Adds to syncCamera what makes two pictures line up exactly: zoom, focus, offset and the stage
// settings.
void orbitViewport::syncStageCamera(const orbitViewport& src) {
    syncCamera(src);
    if (offset != src.offset || desk != src.desk || hideGrid != src.hideGrid) {
        offset = src.offset;
        desk = src.desk;
        hideGrid = src.hideGrid;
        dirty = true;
    }
    // The ink width goes through its setter because it needs a new composition and not a new
    // march.
    setInkWidth(src.inkWidth);
    if (zoom != src.zoom || fitSpan != src.fitSpan || focus != src.focus ||
        manualProjection != src.manualProjection || natural != src.natural || unlit != src.unlit) {
        unlit = src.unlit;
        focus = src.focus;
        zoom = src.zoom;
        fitSpan = src.fitSpan;
        natural = src.natural;
        manualProjection = src.manualProjection;
        dirty = true;
    }
}

// The looks whose lens blur needs more room around the model.
constexpr int kCinematicLook = 13, kMiniatureLook = 14;

// Finds the smallest zoom at which the model's sphere keeps the given margin, in pixels of the
// 270-pixel height, whichever way it is turned. It never returns less than the current zoom.
double orbitViewport::zoomWithPadding(double padding) const {
    const double r = geometry.radius;
    // The radius has to fit into half the height less the margin, and the height covers 0.82·d
    // units. A radius of 8 with 3 pixels of padding gives d ≈ 19.96.
    double d = r / (0.82 * (0.5 - padding / 270));
    // In perspective a sphere's outline is wider than its radius at the centre's depth; the eye
    // must stand at √(d² + r²) for the outline to fit the same margin.
    if (!orthographic()) d = std::sqrt(d * d + r * r);
    const double X = double(dimensions[0]), Y = double(dimensions[1]), Z = double(dimensions[2]);
    const double diagonal = std::sqrt(X * X + Y * Y + Z * Z);
    // A model without size has no diagonal to divide by, so the zoom stays as it is.
    if (!(diagonal > 0)) return zoom;
    return std::max(zoom, d / (1.12 * diagonal));
}

// The margin is the ink width plus 2 pixels, or plus 6 for the two lens looks, whose blur spreads
// further. Ink width 1 with look 7 in Solid gives 3.
double orbitViewport::sheetZoom() const {
    double padding = inkWidth + (look == kCinematicLook || look == kMiniatureLook ? 6 : 2);
    // The Voxel style snaps its sampling point, which can carry the ink two pixels further, as
    // kInkReach also allows for.
    if (effectiveOutline() == int(kubra::studio::Outline::Voxel) && inkWidth > 0) padding += 2;
    return zoomWithPadding(padding);
}

// Drops the images but keeps the shaders and settings. With the atlas gone uploadChanged returns
// false, so the document has to go through a full upload before the next picture.
void orbitViewport::disposeImages() {
    for (engine::Image* img :
         {&backdrop, &normals, &highRes, &atlas, &materialAtlas, &surface, &inkMask, &inkHorizontal, &hits})
        *img = engine::Image{};
    hitsValid = false;
    hitTilesValid = false;
}

}  // namespace kubra::editor
