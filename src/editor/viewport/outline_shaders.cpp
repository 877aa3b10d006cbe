/*
 * Holds the GLSL text that draws an ink line around a model and lays the result over a backdrop or
 * painted paper. The search for ink is split in two passes: the first looks along a pixel's row
 * for the strongest coverage, the second looks along the column of that result, so a wide outline
 * costs two short searches in place of a square one. Both passes share the texel reads, which give
 * zero outside a source, so a search may run past its edge. The strings live for the whole run and
 * are handed out as plain pointers.
 */
#include "editor/viewport/shader_sources.h"

#include <string>

namespace kubra::editor {

namespace {

// The source reads both ink shaders start with.
const char* const kTexelReads = R"GLSL(
// Texel reads of the engine's sources by whole texel, transparent outside the source, as
// imageSrcNAt gives them; texelFetch spares the software renderer the filtering path.
vec4 sourceTexel(sampler2D s, int i, vec2 pos) {
    if (pos.x < 0.0 || pos.y < 0.0 || pos.x >= uSrcSize[i].x || pos.y >= uSrcSize[i].y) return vec4(0.0);
    return texelFetch(s, ivec2(uSrcOrigin[i] + pos), 0);
}
vec4 maskAt(vec2 pos) { return sourceTexel(uSrc0, 0, pos); }
vec4 spreadAt(vec2 pos) { return sourceTexel(uSrc1, 1, pos); }
vec4 backdropAt(vec2 pos) { return sourceTexel(uSrc2, 2, pos); }
)GLSL";

}  // namespace

// Source 0 is the model pass (premultiplied colour, coverage in alpha); the destination has
// the same size, so a pixel's centre is also its texel in the source.
static const std::string inkSpreadSource = std::string(kTexelReads) + R"GLSL(
uniform float Radius;
uniform float Style;

vec4 Fragment(vec2 dstPos, vec2 srcPos, vec4 color) {
    vec4 best = maskAt(dstPos);
    float dx = 0.0;
    for (int i = 1; i <= 8; i++) {
        if (float(i) > Radius || best.a >= 1.0) break;
        vec4 left = maskAt(dstPos - vec2(float(i), 0.0));
        if (left.a > best.a) {
            best = left;
            dx = float(i);
        }
        vec4 right = maskAt(dstPos + vec2(float(i), 0.0));
        if (right.a > best.a) {
            best = right;
            dx = float(i);
        }
    }
    // The brush needs the distance to the silhouette, so it travels in red.
    if (abs(Style - 2.0) < 0.5) return vec4(best.a * dx / 8.0, 0.0, 0.0, best.a);
    return best;
}
)GLSL";

// Sources: 0 the model pass, 1 the horizontal spread, 2 the backdrop when there is one.
static const std::string outlineSource = std::string(kTexelReads) + R"GLSL(
uniform float Transparent;
uniform float Flat;
uniform float Look;
uniform float Light;
uniform float Radius;
uniform float Style;
uniform float Backdrop;
uniform vec2 Anchor;
// The size of the whole picture, also when a draw covers only a part of it.
uniform vec2 Frame;

bool isStyle(float s) { return abs(Style - s) < 0.5; }
bool isLook(float n) { return abs(Look - n) < 0.5; }

float grain(vec2 v) {
    vec3 w = fract(vec3(v.x, v.y, v.x) * vec3(0.1031, 0.1030, 0.0973));
    w += dot(w, w.yzx + 33.33);
    return fract((w.x + w.y) * w.z);
}

// Solid near the silhouette, broken and dry towards the outer edge of the stroke.
float brush(vec2 q, float d) {
    float pressure = 0.82 + 0.12 * sin(0.16 * q.x + 0.07 * q.y) + 0.10 * sin(0.29 * q.y - 0.053 * q.x);
    float fibre = grain(floor(vec2((q.x + q.y) / 5.0, q.y - 0.5 * q.x)));
    float dust = grain(floor(q));
    float reach = Radius * pressure + 1.2 * (fibre - 0.45);
    float dry = smoothstep(0.24 * Radius, Radius + 0.35, d);
    float body = 1.0 - smoothstep(reach - 0.42, reach + 0.62, d);
    return mix(1.0, body * (0.50 + 0.50 * dust), dry);
}

// The ink at a pixel: src where the spread is read, q the pattern position.
vec4 stroke(vec2 src, vec2 q) {
    if (isStyle(3.0)) {
        float s = min(4.0, Radius + 1.0);
        src += floor(s / 2.0) - mod(floor(q), s);
    }
    float bestA = 0.0;
    float bestD = 0.0;
    float bestRow = 0.0;
    vec3 bestColor = vec3(0.0);
    bool found = false;
    // Rows −8 … 8 that lie within the radius, in that order.
    int reach = int(min(floor(Radius), 8.0));
    for (int y = -reach; y <= reach; y++) {
        vec4 s = spreadAt(src + vec2(0.0, float(y)));
        if (s.a <= 0.0) continue;
        float d = float(abs(y));
        if (isStyle(2.0)) d = length(vec2(s.r * 8.0 / s.a, float(y)));
        if (!found || s.a > bestA || (s.a == bestA && d < bestD)) {
            found = true;
            bestA = s.a;
            bestD = d;
            bestRow = float(y);
            bestColor = s.rgb;
        }
    }
    if (!found) return vec4(0.0);
    vec3 ink = vec3(0.067, 0.055, 0.083);
    float coverage = bestA;
    if (isStyle(2.0)) {
        coverage = bestA * brush(q, bestD);
    } else if (isStyle(3.0)) {
        ink = bestRow >= 0.5 ? vec3(0.26, 0.22, 0.32) : vec3(0.065, 0.052, 0.105);
        coverage = bestA >= 0.15 ? 1.0 : 0.0;
    } else if (isStyle(4.0)) {
        ink = vec3(0.035, 0.024, 0.056) + 0.41 * (bestColor / bestA);
    }
    return vec4(ink * coverage, coverage);
}

vec4 Fragment(vec2 dstPos, vec2 srcPos, vec4 color) {
    vec4 model = maskAt(dstPos);
    if (model.a >= 1.0) return model;
    // The pattern is anchored before the viewport's offset, so the line's texture moves
    // with the model.
#ifndef WITHOUT_INK
    if (Radius > 0.0) model += stroke(dstPos, dstPos - Anchor) * (1.0 - model.a);
#endif
    if (Transparent > 0.5) return model;
    if (Backdrop > 0.5) return model + backdropAt(dstPos) * (1.0 - model.a);
    vec2 uv = dstPos / Frame;
    vec3 paper = mix(vec3(0.40, 0.68, 0.84), vec3(0.99, 0.85, 0.69), smoothstep(0.0, 1.0, uv.y))
        + (1.0 - smoothstep(0.07, 0.67, length((uv - vec2(0.49, 0.39)) * vec2(1.0, 0.83)))) * vec3(0.10, 0.08, 0.066);
    bool dark = isLook(10.0) || isLook(11.0) || isLook(15.0) || (Look > 11.5 && Look < 14.5 && abs(Light - 2.0) < 0.5);
    if (dark) paper = mix(vec3(0.047, 0.063, 0.12), vec3(0.27, 0.34, 0.44), uv.y);
    if (Flat > 0.5) paper = mix(vec3(0.45, 0.68, 0.82), vec3(0.94, 0.91, 0.79), smoothstep(0.04, 0.95, uv.y));
    return vec4(model.rgb + min(paper, vec3(1.0)) * (1.0 - model.a), 1.0);
}
)GLSL";

// The software renderer runs every branch of a shader for every pixel block, so the parts of
// the picture without ink get the compositor without its stroke.
static const std::string paperSource = "#define WITHOUT_INK\n" + outlineSource;

// The search goes outward and replaces its best only on strictly higher coverage, so the nearest
// texel wins a tie, and left beats right at equal distance. It stops at full coverage, beyond
// Radius or after 8 texels. For style 2 red holds coverage × distance / 8: coverage 0.5 found 4
// texels away gives 0.25, and the compositor gets back 0.25 × 8 / 0.5 = 4. Both shaders must keep
// the same 8.
const char* const kInkSpreadShaderSource = inkSpreadSource.c_str();
// Colours stay premultiplied, so a layer is added times one minus the alpha already gathered:
// model, ink, then backdrop or paper. Among the rows higher coverage wins, and at equal coverage
// the smaller distance. Style 3 makes blocks by reading one point per block: with Radius 3 a block
// is 4 wide, and pattern positions 4 to 7 all read at 6. Style must match the spread pass, because
// red is a distance under style 2 and a colour otherwise.
const char* const kOutlineShaderSource = outlineSource.c_str();
// The define has to come before the text it switches. It removes just the call to stroke, so
// model, backdrop and paper are computed by the same code as in the inked compositor. The strings
// and these pointers are initialised in the order they are defined, so a string must stay above
// whatever is built from it.
const char* const kPaperShaderSource = paperSource.c_str();

}  // namespace kubra::editor
