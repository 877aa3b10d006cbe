/*
 * Lights a finished picture pixel by pixel from one moving point light. The hit map gives each
 * pixel's cell and face: a byte of 133 is coordinate 5 with its face bit set, and face bits in red
 * and blue make code 5, the face towards negative z. lightShare places the light between the cells
 * under Feet and Goal, then steps towards it through the atlas, where a filled cell cuts
 * visibility to 0.06. litBy turns that share into colour with Power and Hue. Both run in one pass,
 * or in two when FIELD_PART is defined.
 */
#include <string>

#include "editor/viewport/shader_sources.h"

namespace kubra::editor {

// Sources: 0 the picture to light, 1 the stage's hit map, 2 the stage's colour atlas (in the
// second of the two parts, source 1 is the kept share instead). All positions are canvas
// pixels; the hit map's bytes hold a cell's x, y and z in their low seven bits and the face
// code's bits 0, 1 and 2 in the top bits of red, green and blue.
extern const char* const kFieldShaderSource = R"GLSL(
uniform vec2 Feet;
uniform vec2 Goal;
uniform vec3 Hue;
uniform float Travel;
uniform float Power;
uniform vec3 Volume;
uniform float Atlas;

// The hit map at a canvas position: outside the canvas it is uncovered, never an edge pixel.
vec4 hitAt(vec2 p) { return imageSrc1At(floor(p) + 0.5); }

vec3 cellCentre(vec4 hit) { return mod(floor(hit.rgb * 255.0 + 0.5), 128.0) + 0.5; }

vec3 faceNormal(vec4 hit) {
    vec3 top = step(128.0, floor(hit.rgb * 255.0 + 0.5));
    float code = top.r + 2.0 * top.g + 4.0 * top.b;
    if (code < 1.5) return vec3(-1.0, 0.0, 0.0);
    if (code < 2.5) return vec3(1.0, 0.0, 0.0);
    if (code < 3.5) return vec3(0.0, -1.0, 0.0);
    if (code < 4.5) return vec3(0.0, 1.0, 0.0);
    if (code < 5.5) return vec3(0.0, 0.0, -1.0);
    return vec3(0.0, 0.0, 1.0);
}

bool stageFilled(vec3 cell) {
    float i = cell.x + Volume.x * (cell.y + Volume.y * cell.z);
    float row = floor(i / Atlas);
    vec2 texel = vec2(i - row * Atlas, row);
    return texelFetch(uSrc2, ivec2(uSrcOrigin[2] + texel), 0).a > 0.5;
}

// What a pixel takes of the light's power before its strength and colour: its facing, its
// falloff with distance and its visibility in red, green and blue, alpha 1; all zero where
// the light leaves the pixel as it is. A light that stays in place keeps this between ticks.
vec4 lightShare(vec2 dstPos) {
    vec4 raw = hitAt(dstPos);
    vec4 start = hitAt(Feet);
    vec4 end = hitAt(Goal);
    if (start.a < 0.5 || raw.a < 0.5) return vec4(0.0);
    if (end.a < 0.5) end = start;
    vec3 n = faceNormal(raw);
    vec3 p = cellCentre(raw) + 0.52 * n;
    // The light rises in an arc between the two actors.
    vec3 light = mix(cellCentre(start), cellCentre(end), Travel) + vec3(0.0, 0.0, 5.5 + 12.0 * Travel * (1.0 - Travel));
    vec3 d = light - p;
    float dist = length(d);
    if (dist >= 32.0 || dot(d, n) <= 0.0) return vec4(0.0);
    // Occlusion by the stage's own cells on the way to the light.
    float visibility = 1.0;
    float steps = min(36.0, ceil(1.3 * dist));
    for (int i = 1; i < 36; i++) {
        if (float(i) >= steps) break;
        vec3 cell = floor(p + d * float(i) / steps);
        if (any(lessThan(cell, vec3(0.0))) || any(greaterThanEqual(cell, Volume))) break;
        if (stageFilled(cell)) {
            visibility = 0.06;
            break;
        }
    }
    float diffuse = max(0.0, dot(d, n) / max(0.01, dist));
    return vec4(diffuse, 1.0 - smoothstep(5.0, 32.0, dist), visibility, 1.0);
}

vec4 litBy(vec4 base, vec4 share) {
    if (share.a < 0.5 || base.a <= 0.0) return base;
    float a = Power * share.r * share.g * share.b;
    return vec4(base.rgb + (base.a - base.rgb) * Hue * (1.0 - exp(-1.6 * a)), base.a);
}

#ifndef FIELD_PART
vec4 Fragment(vec2 dstPos, vec2 srcPos, vec4 color) {
    vec4 base = imageSrc0At(dstPos);
    if (base.a <= 0.0) return base;
    return litBy(base, lightShare(dstPos));
}
#elif FIELD_PART == 1
// Into a float image: the share alone, for a light that stays in place.
vec4 Fragment(vec2 dstPos, vec2 srcPos, vec4 color) { return lightShare(dstPos); }
#else
// Source 1 is the share the first part kept for this light.
vec4 Fragment(vec2 dstPos, vec2 srcPos, vec4 color) { return litBy(imageSrc0At(dstPos), imageSrc1At(dstPos)); }
#endif
)GLSL";

// Part 1 outputs the share and part 2 applies it, read back as source 1. Feet, Goal, Travel,
// Volume and Atlas enter only the first, Power and Hue only the second. A kept share therefore
// survives a change of strength or hue, but has to be drawn again when the light moves or the hit
// map or the stage's cells change. Any number other than 1 selects the applying part.
std::string fieldShaderPart(int part) {
    // The define has to stand before the source, whose conditionals test it, and needs its own
    // line end; the bare source, without it, is the single-pass program.
    return "#define FIELD_PART " + std::to_string(part) + "\n" + kFieldShaderSource;
}

}  // namespace kubra::editor
