/*
 * Builds the GLSL text of a voxel ray-marcher during start-up and hands out seven variants of it
 * as C strings. One long source paints a backdrop with a ground plane, walks the view ray through
 * the cell grid to the first filled cell and colours the face it entered; defines put in front of
 * that source cut out what a variant does not need. lookFamily() turns a look number into a family
 * number and lookFamilySource() turns that into a program, while looks without a family use the
 * plain variant. The pointers refer to constant strings that live until the program ends, so
 * callers must not free them.
 */
#include "editor/viewport/shader_sources.h"

#include <algorithm>
#include <string>

namespace kubra::editor {

// Pixel units throughout: dstPos is the pixel centre in the destination. The colour atlas is
// source 0; cell (x, y, z) is texel x + X·(y + Y·z) of a square atlas AtlasWidth wide. Flags
// arrive as 0 or 1 and look numbers as whole floats, so they are compared at half-way values.
static const std::string voxelSource = R"GLSL(
uniform vec3 Camera;
uniform vec3 Focus;
uniform vec3 Forward;
uniform vec3 Right;
uniform vec3 Up;
uniform vec3 Size;
uniform float CleanStage;
uniform float Desk;
uniform float HideGrid;
uniform float Unlit;
uniform float SurfacePass;
uniform float AtlasWidth;
uniform float GroundScale;
uniform float Orthographic;
uniform float BackgroundOnly;
uniform float Transparent;
uniform float Look;
uniform float Samples;
uniform float Light;
uniform float Finish;
uniform float ToonMix;
uniform float ToonCut;
uniform float HasMaterials;
uniform float OrthoScale;
uniform vec2 Offset;
// The size of the whole picture, also when a draw covers only a part of it.
uniform vec2 Frame;
// The smallest box of cells that holds every filled cell (empty: Min above Max). Cells
// outside it are known to be empty, so the march steps over them without reading the atlas.
uniform vec3 FilledMin;
uniform vec3 FilledMax;

bool isLook(float n) { return abs(Look - n) < 0.5; }

// The texel of a cell in the colour atlas, at the texel's centre. Cells are whole numbers
// inside Size, so every index lies inside the atlas.
vec2 atlasTexel(vec3 cell) {
    float i = cell.x + Size.x * (cell.y + Size.y * cell.z);
    float row = floor(i / AtlasWidth);
    float col = i - row * AtlasWidth;
    return vec2(col, row) + 0.5;
}

// Atlas reads go to the texture directly, without the engine's bounds test: every cell
// inside Size has its texel, and the texel's centre truncates to the texel itself.
vec4 cellColor(vec3 cell) { return texelFetch(uSrc0, ivec2(uSrcOrigin[0] + atlasTexel(cell)), 0); }

bool outside(vec3 p) {
    return p.x < 0.0 || p.y < 0.0 || p.z < 0.0 || p.x >= Size.x || p.y >= Size.y || p.z >= Size.z;
}

float occupancy(vec3 p) {
    if (outside(p)) return 0.0;
    return cellColor(p).a;
}

// The face's own axes u and v of contactShade: x and y, with z in place of the face's axis.
vec3 contactU(vec3 n) { return abs(n.x) > 0.5 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0); }
vec3 contactV(vec3 n) { return abs(n.y) > 0.5 ? vec3(0.0, 0.0, 1.0) : vec3(0.0, 1.0, 0.0); }

// contactShade from the occupancies of the cells in front of the face, beside it along −u,
// +u, −v and +v.
float contactShadeOf(vec3 cell, vec3 n, vec3 hit, float um, float up, float vm, float vp) {
    vec3 local = clamp(hit - cell, 0.0, 1.0);
    float ut = dot(local, contactU(n));
    float vt = dot(local, contactV(n));
    float a = um * (1.0 - smoothstep(0.0, 0.60, ut));
    float b = up * smoothstep(0.40, 1.0, ut);
    float c = vm * (1.0 - smoothstep(0.0, 0.60, vt));
    float d = vp * smoothstep(0.40, 1.0, vt);
    return clamp(0.24 * (a + b + c + d), 0.0, 0.48);
}

// Darkens the corners of a face where neighbouring cells stand in front of it.
float contactShade(vec3 cell, vec3 n, vec3 hit) {
    vec3 u = contactU(n);
    vec3 v = contactV(n);
    vec3 front = cell + n;
    return contactShadeOf(cell, n, hit, occupancy(front - u), occupancy(front + u), occupancy(front - v), occupancy(front + v));
}

// 1 when a short walk towards the sun leaves the model without meeting a filled cell.
float sunVisibility(vec3 hit, vec3 n, vec3 sun, float steps) {
    if (dot(n, sun) < 0.02) return 0.0;
    vec3 start = hit + 0.52 * n;
    float count = min(steps, 28.0);
    for (int i = 0; i < 28; i++) {
        if (float(i) >= count) break;
        vec3 cell = floor(start + sun * (0.70 + 0.87 * float(i)));
        if (outside(cell)) return 1.0;
        // Past the filled box on an axis the walk does not turn back on, every later cell
        // is empty too.
        vec3 past = vec3(greaterThan(cell, FilledMax)) * vec3(greaterThanEqual(sun, vec3(0.0)))
            + vec3(lessThan(cell, FilledMin)) * vec3(lessThanEqual(sun, vec3(0.0)));
        if (any(greaterThan(past, vec3(0.5)))) return 1.0;
        if (occupancy(cell) > 0.5) return 0.0;
    }
    return 1.0;
}

float rimLight(vec3 n, vec3 ray) {
    float f = 1.0 - clamp(abs(dot(n, ray)), 0.0, 1.0);
    return f * f;
}

vec3 highlandSky(vec2 s) {
    vec2 P = s + vec2(0.57, 0.5);
    float t = smoothstep(-0.45, 0.26, s.y);
    vec2 lobe = P - vec2(0.20, 0.21);
    vec3 col = mix(vec3(0.23, 0.60, 0.81), vec3(0.78, 0.89, 0.84), t) + exp(-7.0 * dot(lobe, lobe)) * vec3(0.16, 0.14, 0.071);
    float ridge1 = 0.06 + 0.045 * sin(5.2 * s.x + 2.0) + 0.022 * sin(16.0 * s.x + 0.7);
    col = mix(col, vec3(0.64, 0.78, 0.77), 0.78 * smoothstep(ridge1, ridge1 + 0.035, s.y));
    float ridge2 = 0.12 + 0.06 * sin(5.0 * s.x - 1.2) + 0.021 * sin(13.0 * s.x - 1.0);
    col = mix(col, vec3(0.48, 0.69, 0.66), 0.74 * smoothstep(ridge2, ridge2 + 0.040, s.y));
    float cloud = sin(14.0 * (P.x + 0.42 * P.y)) * sin(7.0 * P.x + 3.0);
    float d = P.y - 0.18 + 0.045 * P.x;
    float wisp = exp(-130.0 * d * d) * smoothstep(0.24, 0.92, cloud);
    return mix(col, vec3(0.94, 0.96, 0.89), 0.30 * wisp);
}

vec3 paperSky(vec2 s) {
    vec2 P = s + vec2(0.57, 0.5);
    vec3 col = mix(vec3(0.86, 0.62, 0.49), vec3(0.45, 0.40, 0.53), smoothstep(0.04, 1.0, P.y));
    vec2 w = P - vec2(0.24, 0.36);
    float warm = exp(-6.0 * dot(w, w));
    float grain = fract(sin(dot(floor(390.0 * s), vec2(12.9898, 78.233))) * 43758.5453) - 0.5;
    float sunDistance = length((P - vec2(0.23, 0.27)) * vec2(1.0, 0.85));
    float disk = 1.0 - smoothstep(0.038, 0.049, sunDistance);
    float fibre = sin(685.0 * P.x + 1.9 * sin(291.0 * P.y)) * sin(737.0 * P.y);
    return mix(col + vec3(0.14, 0.104, 0.062) * warm + (0.020 * grain + 0.014 * fibre), vec3(1.0, 0.88, 0.64), 0.82 * disk);
}

vec3 studioShading(vec3 c, vec3 n, float near) {
    float key = max(0.0, dot(n, normalize(vec3(-0.46, -0.72, 0.73))));
    return c * (vec3(0.56, 0.65, 0.79) + vec3(0.75, 0.56, 0.35) * key) * (1.0 - near);
}

)GLSL" + std::string(kStyledShadingSource) + R"GLSL(
vec3 shade(vec3 c, vec3 n, vec3 cell, vec3 h, vec3 r, float travel) {
    float depth = (travel - length(Camera - Focus)) / max(length(Size), 1.0);
#ifdef LOOK_FAMILY
    return familyShading(c, n, cell, h, r, depth);
#endif
    if (isLook(0.0)) {
        return c * (0.74 + 0.075 * n.z + 0.35 * max(0.0, dot(n, normalize(vec3(-0.56, -0.39, 0.86))))) * vec3(0.97, 1.01, 1.035);
    }
    if (isLook(6.0)) {
        float gray = dot(c, vec3(0.23, 0.65, 0.12));
        vec3 colour = vec3(gray) + 1.10 * (c - vec3(gray));
        return colour * (0.82 + 0.18 * abs(n.y) + 0.11 * max(n.z, 0.0));
    }
    float near = contactShade(cell, n, h);
    if (isLook(1.0)) return studioShading(c, n, near);
    if (isLook(2.0)) {
        return mix(studioShading(c, n, near), vec3(0.23, 0.33, 0.44), 0.31 * smoothstep(-0.06, 0.47, depth));
    }
    float rim = rimLight(n, r);
    if (isLook(3.0)) {
        float up = max(dot(n, normalize(vec3(-0.55, -0.29, 0.86))), 0.0);
        float band = 0.30 * step(0.36, up) + 0.34 * step(0.70, up);
        vec3 tone = c * (vec3(0.43, 0.48, 0.68) + vec3(band, 0.91 * band, 0.54 * band));
        return (tone + vec3(0.055, 0.043, 0.064) * step(0.65, rim)) * (1.0 - 0.24 * step(0.18, near));
    }
    float e = clamp(h.z / max(Size.z, 1.0), 0.0, 1.0);
    if (isLook(4.0)) {
        vec3 sun = normalize(vec3(-0.68, -0.39, 0.76));
        float band = smoothstep(0.30, 0.50, max(dot(n, sun), 0.0));
        float vis = sunVisibility(h, n, sun, 17.0);
        vec3 tint = mix(vec3(0.51, 0.68, 0.86), vec3(1.085, 1.06, 0.91), band * (0.16 + 0.84 * vis));
        vec3 lit = (c * tint + vec3(0.26, 0.38, 0.49) * (0.080 + 0.12 * e + 0.16 * rim)) * (1.0 - 0.58 * near);
        return mix(lit, vec3(0.65, 0.79, 0.79), 0.27 * smoothstep(-0.14, 0.57, depth));
    }
    if (isLook(5.0)) {
        vec3 sun = normalize(vec3(-0.92, 0.25, 0.35));
        float band = smoothstep(0.06, 0.67, max(dot(n, sun), 0.0));
        float vis = sunVisibility(h, n, sun, 28.0);
        vec3 pigment = mix(vec3(0.46, 0.38, 0.57), vec3(1.23, 0.96, 0.71), band * (0.13 + 0.87 * vis)) + vec3(0.17, 0.090, 0.020) * rim * vis;
        float dry = fract(sin(dot(floor(2.7 * h), vec3(7.123, 11.313, 19.261))) * 3758.571);
        float fibres = sin(17.0 * h.x + 15.0 * h.z + 0.9 * h.y) * sin(2.0 * h.y + 3.6 * h.z);
        return mix(c * pigment * (0.96 + 0.075 * dry) + 0.013 * fibres, vec3(0.76, 0.60, 0.55), 0.075 + 0.11 * e + 0.04 * rim) * (1.0 - 0.60 * near);
    }
    // The program without a family draws looks 0–6 only.
    return studioShading(c, n, near);
}

// The walk's crossing distance of one axis after count more crossings: d added to v one
// crossing at a time, as the walk adds it, so that every rounding is the walk's own.
float crossingAfter(float v, float d, float count) {
    // Eight additions a turn spare the software renderer most of its per-turn cost; each
    // addition is still rounded on its own.
    float j = 0.0;
    for (int k = 0; k < 48; k++) {
        if (j + 8.0 > count) break;
        v += d; v += d; v += d; v += d; v += d; v += d; v += d; v += d;
        j += 8.0;
    }
    for (int k = 0; k < 8; k++) {
        if (j >= count || j >= 385.0) break;
        v += d;
        j += 1.0;
    }
    return v;
}

// The crossings of one axis, from v on, that the walk takes before a crossing of another
// axis at distance t; on a tie the axis listed first (x, then y, then z) goes first, which
// wins says. v becomes the first crossing not taken.
float crossingsBefore(inout float v, float d, float t, bool wins) {
    float count = 0.0;
    // Eight crossings a turn, each still tested on its own: the software renderer pays its
    // per-turn cost once for eight.
#define TAKE_CROSSING_BEFORE_T if (!(v < t || (wins && v == t))) break; v += d; count += 1.0;
    for (int j = 0; j < 48; j++) {
        TAKE_CROSSING_BEFORE_T TAKE_CROSSING_BEFORE_T TAKE_CROSSING_BEFORE_T TAKE_CROSSING_BEFORE_T
        TAKE_CROSSING_BEFORE_T TAKE_CROSSING_BEFORE_T TAKE_CROSSING_BEFORE_T TAKE_CROSSING_BEFORE_T
    }
#undef TAKE_CROSSING_BEFORE_T
    // The 385th, as the walk's own limit allows.
    if (count > 383.5 && (v < t || (wins && v == t))) {
        v += d;
        count += 1.0;
    }
    return count;
}

vec4 Fragment(vec2 dstPos, vec2 srcPos, vec4 color) {
#ifdef LOOK_FAMILY
    pixelPos = dstPos;
#endif
    vec2 size = Frame;
    vec2 screen = (dstPos - Offset - size / 2.0) / size.y;

    vec3 r = normalize(Forward + 0.82 * screen.x * Right - 0.82 * screen.y * Up);
    vec3 origin = Camera;
    if (Orthographic > 0.5) {
        origin = Camera + (screen.x * Right - screen.y * Up) * OrthoScale;
        r = Forward;
    }
    // Depth of field: the four samples of a double-size pixel look through the lens at
    // four points and meet again on the focus.
    if ((isLook(13.0) || isLook(14.0)) && Samples > 1.5) {
        vec2 l = mod(floor(dstPos), 2.0) - 0.5;
        float aperture = isLook(13.0) ? (Desk > 0.5 ? 0.0013 : 0.009) : 0.019;
        float f = length(Camera - Focus) / max(0.01, dot(r, Forward));
        vec3 delta = (Right * l.y + Up * l.x) * aperture * f;
        origin += delta;
        r = normalize(r * f - delta);
    }

    // A transparent model pass throws the background away, so it is not worked out.
    vec4 empty = vec4(0.0);
    if (Transparent < 0.5 || BackgroundOnly > 0.5) {
        vec3 base = mix(vec3(0.10, 0.16, 0.23), vec3(0.035, 0.061, 0.097), clamp(screen.y + 0.47, 0.0, 1.0));
#ifndef STYLED_LOOK
        // Looks 7–15 have no sky of their own: their empty pixels are paper or the clean stage.
        if (isLook(2.0)) base = mix(vec3(0.18, 0.25, 0.33), vec3(0.055, 0.085, 0.13), clamp(screen.y + 0.47, 0.0, 1.0));
        if (isLook(4.0)) base = highlandSky(screen);
        if (isLook(5.0)) base = paperSky(screen);
#endif
        if (CleanStage > 0.5) {
            if (Desk > 0.5) {
                base = vec3(0.113, 0.124, 0.139) + vec3(0.058, 0.061, 0.066) * max(0.0, 1.0 - length(screen * vec2(0.94, 1.28)));
            } else {
                base = mix(vec3(0.103, 0.105, 0.111), vec3(0.155, 0.158, 0.166), clamp(screen.y + 0.43, 0.0, 1.0))
                    + vec3(0.075, 0.072, 0.065) * max(0.0, 1.0 - length(screen * vec2(1.12, 1.30)));
            }
        }
        bool paperLook = isLook(3.0) || Look > 5.5;
        empty = vec4(base, 1.0);
        if (CleanStage < 0.5 && paperLook) empty = vec4(0.0);

        // The ground plane. Its grid coordinate and derivative are taken for every pixel, so
        // that the derivative is defined for the whole pixel quad.
        float g = (-0.015 - origin.z) / r.z;
        vec3 G = origin + r * g;
        vec2 q = G.xy / (GroundScale * (1.0 + 0.5 * Desk));
        vec2 footprint = max(fwidth(q), vec2(0.0001));
        if (origin.z > 0.0 && g > 0.0) {
            vec2 gr = abs(fract(q + 0.5) - 0.5);
            float w = 0.013 + min(0.0003 * g, 0.11);
            float grid = (1.0 - smoothstep(w, 1.5 * w, min(gr.x, gr.y))) * (1.0 - HideGrid);
            float area = 1.0 - smoothstep(0.2, 1.4, length((G.xy - Size.xy / 2.0) / max(Size.xy, vec2(2.0))));
            if (CleanStage > 0.5) {
                if (Desk > 0.5) {
                    vec2 f = gr / footprint;
                    grid = (1.0 - smoothstep(0.08, 0.89, min(f.x, f.y))) * (1.0 - HideGrid);
                    area = (0.39 + 0.72 * smoothstep(-0.45, 0.19, screen.y)) * (1.0 - smoothstep(0.17, 0.45, max(footprint.x, footprint.y)));
                }
                vec2 d = (G.xy - Focus.xy) / max(Size.xy, vec2(1.0));
                float shadow = 0.55 * exp(-9.7 * dot(d, d));
                empty = vec4(base * (1.0 - shadow) + 0.037 * grid * area, 1.0);
            }
#ifndef STYLED_LOOK
            else if (Look < 2.5) {
                empty.rgb += (vec3(0.012, 0.021, 0.030) + grid * vec3(0.055, 0.087, 0.107)) * area;
            } else if (isLook(4.0) || isLook(5.0)) {
                vec2 d = (G.xy - Size.xy / 2.0) / max(Size.xy, vec2(1.0));
                float shadow = exp(-8.4 * dot(d, d));
                empty = vec4(mix(base, base * vec3(0.55, 0.62, 0.71), 0.59 * shadow), 1.0);
            }
#endif
        }
        if (BackgroundOnly > 0.5) return empty;
    }
#ifdef BACKGROUND_PASS
    return empty;
#endif

    // The model's bounds, with near-zero directions kept away from zero.
    vec3 rr = vec3(abs(r.x) < 0.000001 ? (r.x < 0.0 ? -0.000001 : 0.000001) : r.x,
                   abs(r.y) < 0.000001 ? (r.y < 0.0 ? -0.000001 : 0.000001) : r.y,
                   abs(r.z) < 0.000001 ? (r.z < 0.0 ? -0.000001 : 0.000001) : r.z);
    vec3 inv = 1.0 / rr;
    vec3 ta = (vec3(0.0) - origin) * inv;
    vec3 tb = (Size - origin) * inv;
    vec3 tmin = min(ta, tb);
    vec3 tmax = max(ta, tb);
    float t0 = max(max(tmin.x, tmin.y), tmin.z);
    float t1 = min(min(tmax.x, tmax.y), tmax.z);
    if (t1 <= max(t0, 0.0)) return empty;

    vec3 stepDir = vec3(rr.x < 0.0 ? -1.0 : 1.0, rr.y < 0.0 ? -1.0 : 1.0, rr.z < 0.0 ? -1.0 : 1.0);
    float travel = max(t0, 0.0);
    vec3 start = origin + r * (travel + 0.0001);
    vec3 cell = floor(clamp(start, vec3(0.0), Size - 0.0001));
    vec3 next = (cell + max(stepDir, vec3(0.0)) - origin) * inv;
    vec3 delta = abs(inv);
    vec3 n;
    if (tmin.x >= tmin.y && tmin.x >= tmin.z) n = vec3(-stepDir.x, 0.0, 0.0);
    else if (tmin.y >= tmin.z) n = vec3(0.0, -stepDir.y, 0.0);
    else n = vec3(0.0, 0.0, -stepDir.z);

    // No filled cell at all: no ray meets one.
    if (any(greaterThan(FilledMin, FilledMax))) return empty;

    // Cells outside the filled box's range on any axis are empty, so the walk starts where
    // the cell has come into the range on every axis it is moving towards. The axes' own
    // crossings are repeated addition by addition and merged in the walk's order (smallest
    // distance first, ties to x, then y), so the cell, its crossing distances, the face
    // entered and the count of steps are exactly those of walking there cell by cell.
    float steps = 0.0;
    vec3 need = max(mix(cell - FilledMax, FilledMin - cell, step(0.0, stepDir)), vec3(0.0));
    bvec3 leaving = bvec3(vec3(lessThan(cell, FilledMin)) * vec3(lessThan(stepDir, vec3(0.0)))
        + vec3(greaterThan(cell, FilledMax)) * vec3(greaterThan(stepDir, vec3(0.0))));
    if (!any(leaving) && any(greaterThan(need, vec3(0.0)))) {
        vec3 entry = vec3(-1.0);
        if (need.x > 0.0) entry.x = crossingAfter(next.x, delta.x, need.x - 1.0);
        if (need.y > 0.0) entry.y = crossingAfter(next.y, delta.y, need.y - 1.0);
        if (need.z > 0.0) entry.z = crossingAfter(next.z, delta.z, need.z - 1.0);
        // The axis that comes into range last; on equal distances the later axis steps last.
        int last = 0;
        float t = entry.x;
        if (need.y > 0.0 && (entry.y >= t || need.x <= 0.0)) { last = 1; t = entry.y; }
        if (need.z > 0.0 && (entry.z >= t || (need.x <= 0.0 && need.y <= 0.0))) { last = 2; t = entry.z; }
        vec3 count;
        if (last == 0) {
            count.x = need.x;
            next.x = t + delta.x;
            count.y = crossingsBefore(next.y, delta.y, t, false);
            count.z = crossingsBefore(next.z, delta.z, t, false);
            n = vec3(-stepDir.x, 0.0, 0.0);
        } else if (last == 1) {
            count.x = crossingsBefore(next.x, delta.x, t, true);
            count.y = need.y;
            next.y = t + delta.y;
            count.z = crossingsBefore(next.z, delta.z, t, false);
            n = vec3(0.0, -stepDir.y, 0.0);
        } else {
            count.x = crossingsBefore(next.x, delta.x, t, true);
            count.y = crossingsBefore(next.y, delta.y, t, true);
            count.z = need.z;
            next.z = t + delta.z;
            n = vec3(0.0, 0.0, -stepDir.z);
        }
        travel = t;
        cell += count * stepDir;
        steps = count.x + count.y + count.z;
        if (outside(cell)) return empty;
    }

    // The walk only finds the hit; it is shaded once after the loop, so that the software
    // renderer, which runs a loop body for a whole block of pixels, does not shade a block
    // again at every step where one of its pixels meets a cell.
    vec4 c = vec4(0.0);
    bool hit = false;
    for (int i = int(steps); i < 385; i++) {
        bool below = any(lessThan(cell, FilledMin));
        bool above = any(greaterThan(cell, FilledMax));
        // A ray that has passed the filled box on some axis never comes back to it.
        vec3 gone = vec3(lessThan(cell, FilledMin)) * vec3(lessThan(stepDir, vec3(0.0)))
            + vec3(greaterThan(cell, FilledMax)) * vec3(greaterThan(stepDir, vec3(0.0)));
        if (any(greaterThan(gone, vec3(0.5)))) break;
        if (!(below || above)) c = cellColor(cell);
        if (c.a > 0.5) {
            hit = true;
            break;
        }
        if (next.x <= next.y && next.x <= next.z) {
            travel = next.x;
            cell.x += stepDir.x;
            next.x += delta.x;
            n = vec3(-stepDir.x, 0.0, 0.0);
        } else if (next.y <= next.z) {
            travel = next.y;
            cell.y += stepDir.y;
            next.y += delta.y;
            n = vec3(0.0, -stepDir.y, 0.0);
        } else {
            travel = next.z;
            cell.z += stepDir.z;
            next.z += delta.z;
            n = vec3(0.0, 0.0, -stepDir.z);
        }
        if (outside(cell)) break;
    }
    if (!hit) return empty;
    vec3 h = origin + r * travel;
    if (SurfacePass > 0.5) {
        float code = dot(abs(n), vec3(1.0, 3.0, 5.0)) + ((n.x + n.y + n.z) >= 0.0 ? 1.0 : 0.0);
        vec3 b = vec3(mod(code, 2.0), mod(floor(code / 2.0), 2.0), mod(floor(code / 4.0), 2.0));
        return vec4((cell + 128.0 * b) / 255.0, 1.0);
    }
    if (Unlit > 0.5) return c;
    return vec4(clamp(shade(c.rgb, n, cell, h, r, travel), 0.0, 1.0), 1.0);
}
)GLSL";

// The software renderer runs every branch of a shader for every pixel block, so the backdrop
// pass gets the ray-marcher without its model: the same source, ending after the background.
static const std::string backgroundSource = "#define BACKGROUND_PASS\n" + voxelSource;

// One program per family of the looks 7–15, each with only its own shading.
static const std::string familySources[] = {
    "#define LOOK_FAMILY 7\n#define STYLED_LOOK\n" + voxelSource,
    "#define LOOK_FAMILY 8\n#define STYLED_LOOK\n" + voxelSource,
    "#define LOOK_FAMILY 10\n#define STYLED_LOOK\n" + voxelSource,
    "#define LOOK_FAMILY 12\n#define STYLED_LOOK\n" + voxelSource,
};

// The backdrop of looks 7–15: the background alone, without the skies and grounds that
// only looks 0–6 paint.
static const std::string styledBackgroundSource = "#define BACKGROUND_PASS\n#define STYLED_LOOK\n" + voxelSource;

// No define precedes this variant, so it holds the skies and grounds of looks 0–6, and shade()
// picks among those looks from the Look uniform at run time. With SurfacePass on, a hit returns
// its cell and face instead of a colour: the face code, 1 to 6, is split into three bits, and each
// set bit adds 128 to one coordinate. The +z face of cell (5, 9, 2) has code 5 + 1 = 6, bits (0,
// 1, 1), and gives (5, 137, 130) / 255. Coordinates must stay below 128 for the bits to be read
// back.
const char* const kVoxelShaderSource = voxelSource.c_str();
// The family number is just a position in familySources: 0, 1, 2 and 3 give the programs with
// LOOK_FAMILY 7, 8, 10 and 12. The order of that array, the upper bound of the clamp and the
// values returned by lookFamily() therefore have to change together. The clamp works on the signed
// int before the cast, because -1 cast to size_t would be a huge index. It also turns -1, the
// answer for a look without a family, into family 0's program rather than null, so a caller has to
// test for -1 first.
const char* lookFamilySource(int family) { return familySources[size_t(std::clamp(family, 0, 3))].c_str(); }
// Groups looks by the program that draws them: 7 gives 0; 8 and 9 give 1; 10, 11 and 15 give 2; 12
// to 14 give 3; everything else gives -1. The tests run upwards, and each relies on the earlier
// ones having returned. The result selects a program only. The Look uniform must still hold the
// look number itself, because Fragment compares it with look numbers in every variant, for
// instance to choose the depth of field and to leave the backdrop empty for paper.
int lookFamily(int look) {
    // Settles both ends of the range at once, so the tests below need no lower bound. Without the
    // lower check, look 3 would pass look <= 9 and return 1; without the upper one, look 16 would
    // reach the last return and give 3. The answer is -1 and not 0 because 0 is a real family.
    // Looks 0–6 end up here and belong to kVoxelShaderSource, whose shade() has a branch for each
    // of them.
    if (look < 7 || look > 15) return -1;
    // Look 7 is a family of its own. This test has to stand before the next one, whose look <= 9
    // also accepts 7 and would send it to the program built with LOOK_FAMILY 8.
    if (look == 7) return 0;
    // With 7 already gone, only 8 and 9 match here. The program text is the same for both, so
    // whatever tells them apart on screen has to come from uniforms such as Look. The value in the
    // family's define is its lowest look, here 8, and does not say which of the two is being
    // drawn.
    if (look <= 9) return 1;
    // Look 15 shares the program of 10 and 11 although its number lies apart from theirs, so it
    // needs a test of its own. Without it, 15 would fall through to the last return and be drawn
    // by the LOOK_FAMILY 12 program. A look added above 15 needs the same care: raise the bound in
    // the first test, and name the look explicitly here or above unless it belongs to family 3.
    if (look <= 11 || look == 15) return 2;
    // Only 12, 13 and 14 are left. Looks 13 and 14 are the two with depth of field, used when
    // Samples is above 1.5. Each sample takes its lens point from its pixel's parity: at dstPos
    // (10.5, 7.5) the floor is (10, 7), so l is (-0.5, 0.5). The shift added to the origin is
    // taken off r * f again before normalising, so all four rays still pass through origin + r *
    // f, the point in focus, and spread apart in front of it and behind it.
    return 3;
}
// The define makes Fragment return before it works out the model's bounds, so this variant does
// not read the atlas. It sits on a line of its own in front of the source because a directive
// affects only the text after it. Transparent must be off or BackgroundOnly on; otherwise the
// background block is skipped and each pixel stays vec4(0). Size and Focus still matter, as they
// place the ground's fade and shadow: on the clean stage the shadow at Focus is 0.55 * exp(0) =
// 0.55, which leaves 45% of the base colour.
const char* const kBackgroundShaderSource = backgroundSource.c_str();
// For looks 7–15 with CleanStage off, Look > 5.5 makes the pixel vec4(0), and with STYLED_LOOK no
// ground branch paints over it, so what lies beneath shows through. With CleanStage on, the stage,
// grid and shadow are drawn as in the other backdrop. The ground lies at z = -0.015: a ray from
// height 10 with r.z = -0.5 meets it at g = -10.015 / -0.5 = 20.03, while a rising ray gets a
// negative g and keeps the plain base. Like the other pointer constants, this one is filled in
// during start-up, so another file's static initialiser may still find it null.
const char* const kStyledBackgroundShaderSource = styledBackgroundSource.c_str();

}  // namespace kubra::editor
