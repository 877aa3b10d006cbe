#include "editor/viewport/shader_sources.h"

namespace kubra::editor {

// The shading of looks 7–15, compiled into the ray-marcher only for the program of one
// family of looks (LOOK_FAMILY 7: Quarter; 8: the toon looks; 10: Dark Fantasy, Gothic and
// Dark Pixel; 12: the physically lit looks). The software renderer pays for every line of a
// program at every pixel, so no family carries another's code, and looks 0–6 none of it.
// Source 1 is the material atlas (red = material × 32), source 2 the normals atlas.
extern const char* const kStyledShadingSource = R"GLSL(
#ifdef LOOK_FAMILY
uniform float HasNormals;

// The centre of the pixel being marched, in the whole picture (set by Fragment).
vec2 pixelPos;

vec3 byLight(vec3 day, vec3 dusk, vec3 night) {
    if (Light > 1.5) return night;
    if (Light > 0.5) return dusk;
    return day;
}

// 0 matte, 1 metal, 2 cloth, 3 skin, 4 water, 5 glow.
int materialOf(vec3 cell) {
    if (HasMaterials < 0.5) return 0;
    float red = texelFetch(uSrc1, ivec2(uSrcOrigin[1] + atlasTexel(cell)), 0).r;
    return int(floor(255.0 * red / 32.0 + 0.5));
}

#if LOOK_FAMILY != 7
// The smoothed normal of a surface cell where the finish asks for it and the estimate is
// usable and roughly agrees with the face; colour, depth and silhouette stay the cell's.
vec3 shadingNormal(vec3 cell, vec3 face) {
    if (Finish < 0.5 || HasNormals < 0.5) return face;
    vec3 g = (texelFetch(uSrc2, ivec2(uSrcOrigin[2] + atlasTexel(cell)), 0).rgb * 255.0 - 128.0) / 127.0;
    if (dot(g, g) > 0.1 && dot(g, face) >= -0.1) return normalize(g + 0.22 * face);
    return face;
}
#endif

#if LOOK_FAMILY == 7
float occupancyAt(vec3 c, float x, float y, float z) { return occupancy(c + vec3(x, y, z)); }

// The occupancies Quarter reads around a cell, each read once: the six neighbours (m −1,
// p +1 along x, y, z), the cells two away, as a difference per axis, and the twelve cells
// beside the cell's edges, named by their offsets (m −1, o 0, p +1).
struct cellsAround {
    float xm, xp, ym, yp, zm, zp;
    float x2, y2, z2;
    float mmo, mpo, pmo, ppo, mom, mop, pom, pop, omm, omp, opm, opp;
};

cellsAround readAround(vec3 c) {
    cellsAround o;
    o.xm = occupancyAt(c, -1.0, 0.0, 0.0); o.xp = occupancyAt(c, 1.0, 0.0, 0.0);
    o.ym = occupancyAt(c, 0.0, -1.0, 0.0); o.yp = occupancyAt(c, 0.0, 1.0, 0.0);
    o.zm = occupancyAt(c, 0.0, 0.0, -1.0); o.zp = occupancyAt(c, 0.0, 0.0, 1.0);
    o.x2 = occupancyAt(c, -2.0, 0.0, 0.0) - occupancyAt(c, 2.0, 0.0, 0.0);
    o.y2 = occupancyAt(c, 0.0, -2.0, 0.0) - occupancyAt(c, 0.0, 2.0, 0.0);
    o.z2 = occupancyAt(c, 0.0, 0.0, -2.0) - occupancyAt(c, 0.0, 0.0, 2.0);
    o.mmo = occupancyAt(c, -1.0, -1.0, 0.0); o.mpo = occupancyAt(c, -1.0, 1.0, 0.0);
    o.pmo = occupancyAt(c, 1.0, -1.0, 0.0); o.ppo = occupancyAt(c, 1.0, 1.0, 0.0);
    o.mom = occupancyAt(c, -1.0, 0.0, -1.0); o.mop = occupancyAt(c, -1.0, 0.0, 1.0);
    o.pom = occupancyAt(c, 1.0, 0.0, -1.0); o.pop = occupancyAt(c, 1.0, 0.0, 1.0);
    o.omm = occupancyAt(c, 0.0, -1.0, -1.0); o.omp = occupancyAt(c, 0.0, -1.0, 1.0);
    o.opm = occupancyAt(c, 0.0, 1.0, -1.0); o.opp = occupancyAt(c, 0.0, 1.0, 1.0);
    return o;
}

// The tilt of the surface around a cell: twice the cell's own occupancy slope (the cell
// behind less the cell ahead on each axis) plus the slopes of its six neighbours, whose
// own cells cancel out along their axis. The occupancies are 0 or 1, so the sums are whole
// numbers that come out the same in any order.
vec3 tiltOf(cellsAround o) {
    return vec3(2.0 * (o.xm - o.xp) + o.x2 + (o.mpo - o.ppo) + (o.mmo - o.pmo) + (o.mop - o.pop) + (o.mom - o.pom),
                2.0 * (o.ym - o.yp) + o.y2 + (o.pmo - o.ppo) + (o.mmo - o.mpo) + (o.omp - o.opp) + (o.omm - o.opm),
                2.0 * (o.zm - o.zp) + o.z2 + (o.pom - o.pop) + (o.mom - o.mop) + (o.opm - o.opp) + (o.omm - o.omp));
}

// contactShade from the cells already read: the cells in front of a face of the cell lie
// beside its edges.
float quarterContact(cellsAround o, vec3 cell, vec3 n, vec3 h) {
    float um, up, vm, vp;
    if (abs(n.x) > 0.5) {
        // u is z, v is y.
        bool ahead = n.x > 0.0;
        um = ahead ? o.pom : o.mom;
        up = ahead ? o.pop : o.mop;
        vm = ahead ? o.pmo : o.mmo;
        vp = ahead ? o.ppo : o.mpo;
    } else if (abs(n.y) > 0.5) {
        // u is x, v is z.
        bool ahead = n.y > 0.0;
        um = ahead ? o.mpo : o.mmo;
        up = ahead ? o.ppo : o.pmo;
        vm = ahead ? o.opm : o.omm;
        vp = ahead ? o.opp : o.omp;
    } else {
        // u is x, v is y.
        bool ahead = n.z > 0.0;
        um = ahead ? o.mop : o.mom;
        up = ahead ? o.pop : o.pom;
        vm = ahead ? o.omp : o.omm;
        vp = ahead ? o.opp : o.opm;
    }
    return contactShadeOf(cell, n, h, um, up, vm, vp);
}

vec3 quarterShading(vec3 c, vec3 n, vec3 cell, vec3 h, vec3 r, cellsAround o) {
    float near = quarterContact(o, cell, n, h);
    vec3 sun = normalize(byLight(vec3(-0.83, 0.32, 0.96), vec3(-0.92, -0.14, 0.35), vec3(0.25, 0.63, 0.74)));
    float key = step(0.22, dot(n, sun)) * sunVisibility(h, n, sun, 27.0);
    if (Finish > 0.5) {
        // The tilt of the surface around the cell, weighted apart from its local shadow so
        // that thin films and steps keep one band.
        vec3 g = tiltOf(o);
        float ns = dot(normalize(1.75 * n + g), sun);
        float band = 0.54 * smoothstep(-0.18, 0.23, ns) + 0.46 * smoothstep(0.43, 0.66, ns);
        key = 0.76 * band + 0.24 * key;
    }
    vec3 tint = mix(vec3(0.62, 0.68, 0.88), vec3(1.12, 1.02, 0.90), key) + max(0.0, n.z) * vec3(0.17, 0.18, 0.16);
    vec3 lit = c * tint + (1.0 - key) * vec3(0.038, 0.043, 0.085);
    lit *= 1.0 - 0.71 * near;
    // The glint along the top fifth of a side face with nothing above its cell.
    float edge = step(0.78, fract(h.z + 0.0001)) * (1.0 - abs(n.z));
    float crest = 1.0 - o.zp;
    float rim = edge * crest;
    if (Finish > 0.5) {
        rim *= 0.23;
        lit = mix(lit, c * (0.76 + 0.28 * key), 0.28);
    }
    lit += vec3(0.27, 0.173, 0.083) * rim;
    if (Light > 1.5) {
        lit = lit * vec3(0.37, 0.52, 0.76) + vec3(0.09, 0.18, 0.24) * rim + vec3(0.02, 0.016, 0.054);
    } else if (Light > 0.5) {
        lit = lit * mix(vec3(0.83, 0.62, 0.88), vec3(1.24, 0.77, 0.51), key) + vec3(0.20, 0.075, 0.014) * rim;
    }
    int m = materialOf(cell);
    if (m == 1) {
        vec3 q = r - 2.0 * dot(r, n) * n;
        float band = fract(dot(q, vec3(0.29, 0.43, 0.68)) + dot(h, vec3(0.028, -0.015, 0.046)));
        if (Finish > 0.5) {
            float shine = smoothstep(0.62, 0.78, band) * (1.0 - smoothstep(0.78, 0.94, band));
            return lit * (0.84 + 0.24 * smoothstep(0.27, 0.52, band))
                + (0.23 * shine + 0.16 * rim) * mix(c, vec3(0.86, 0.92, 1.0), 0.5);
        }
        float shine = step(0.72, band) - step(0.87, band);
        return lit * (0.65 + 0.55 * step(0.38, band)) + (0.44 * shine + 0.19 * rim) * mix(c, vec3(0.86, 0.92, 1.0), 0.66);
    }
    if (m == 2) return mix(lit - vec3(0.24, 0.16, 0.08) * rim, c * (0.52 + 0.41 * key), 0.32);
    if (m == 3) return lit + (1.0 - key) * c * vec3(0.24, 0.065, 0.015);
    if (m == 4) {
        float wave = sin(0.76 * h.x + 2.0 * sin(0.42 * h.y) + 1.5 * h.y);
        return mix(lit, vec3(0.08, 0.34, 0.57), 0.30) + max(n.z, 0.0) * step(0.84, wave) * vec3(0.31, 0.42, 0.45);
    }
    if (m == 5) return 1.32 * c + vec3(0.13, 0.085, 0.048);
    return lit;
}
#endif

#if LOOK_FAMILY == 8
vec3 toonShading(vec3 c, vec3 face, vec3 cell, vec3 h, vec3 r, float near) {
    if (ToonMix <= 0.0) return c;
    vec3 N = shadingNormal(cell, face);
    int m = materialOf(cell);
    vec3 sun = normalize(byLight(vec3(-0.75, -0.22, 0.85), vec3(-0.91, 0.23, 0.44), vec3(0.37, 0.48, 0.81)));
    vec3 shadeTone = byLight(vec3(0.57, 0.66, 0.91), vec3(0.66, 0.48, 0.76), vec3(0.34, 0.40, 0.65));
    vec3 direct = byLight(vec3(1.12, 1.06, 0.92), vec3(1.19, 0.88, 0.65), vec3(0.68, 0.84, 1.02));
    vec3 rimTone = byLight(vec3(1.0, 0.90, 0.65), vec3(1.0, 0.63, 0.26), vec3(0.34, 0.78, 1.0));
    float peak = max(c.r, max(c.g, c.b));
    float luma = dot(c, vec3(0.25, 0.64, 0.11));
    vec3 skyFill = vec3(0.055, 0.11, 0.18) * (0.65 + 0.35 * N.z) * (1.0 - luma);
    if (m == 3) {
        shadeTone += vec3(0.14, 0.02, 0.01);
        skyFill *= 0.42;
    }
    // The toon cut moves the shadow's threshold.
    float d = dot(N, sun) - 1.65 * (ToonCut - 0.5);
    float visible = sunVisibility(h, face, sun, 22.0);
    float rim = smoothstep(0.47, 0.91, 1.0 - abs(dot(N, r))) * smoothstep(-0.28, 0.82, N.z);
    float specular = max(0.0, dot(N, normalize(sun - r + vec3(0.0001, 0.0, 0.0))));
    float key;
    float shine;
    float strength;
    if (isLook(8.0)) {
        key = 0.70 * smoothstep(-0.12, 0.28, d) + 0.30 * smoothstep(0.45, 0.85, d);
        shine = 0.11 * smoothstep(0.88, 1.0, specular);
        strength = 0.16;
    } else {
        // Two flat tones and a thin highlight.
        key = smoothstep(0.055, 0.095, d);
        shadeTone *= vec3(0.82, 0.78, 0.86);
        skyFill *= 0.58;
        shine = 0.21 * smoothstep(0.94, 0.97, specular);
        rim = smoothstep(0.33, 0.41, rim);
        strength = 0.30;
    }
    key *= 0.82 + 0.18 * visible;
    if (m == 1) shine += 0.41 * smoothstep(0.72, 0.79, specular);
    if (m == 2) {
        shine = 0.0;
        rim *= 0.55;
    }
    if (m == 4) {
        skyFill += vec3(0.015, 0.16, 0.26);
        shine += 0.25 * smoothstep(0.68, 0.71, specular);
    }
    vec3 v = c * mix(shadeTone, direct, key) + skyFill * (1.0 - key);
    v *= (1.0 - 0.33 * near) * (0.95 + 0.05 * max(face.z, 0.0));
    v += (rim * strength * rimTone + shine * mix(rimTone, vec3(1.0), 0.5)) * (1.0 - 0.48 * peak);
    if (m == 5) v = mix(c, vec3(1.0), 0.20);
    // Saturating keeps the hue.
    v /= max(1.0, max(v.r, max(v.g, v.b)));
    return mix(c, v, ToonMix);
}
#endif

#if LOOK_FAMILY == 10 || LOOK_FAMILY == 12
vec3 styledKey() { return byLight(vec3(1.37, 1.22, 1.03), vec3(1.78, 0.83, 0.43), vec3(0.42, 0.70, 1.21)); }
vec3 styledSky() {
    return vec3(0.27, 0.34, 0.46) * byLight(vec3(1.0), vec3(0.76, 0.59, 0.75), vec3(0.20, 0.31, 0.56));
}
vec3 styledRim() { return byLight(vec3(0.45, 0.66, 0.91), vec3(1.0, 0.55, 0.26), vec3(0.45, 0.66, 0.91)); }
vec3 styledSun() { return normalize(byLight(vec3(-0.64, -0.48, 0.95), vec3(-0.85, 0.13, 0.52), vec3(0.35, 0.56, 0.83))); }
#endif

#if LOOK_FAMILY == 10
vec3 styledShading(vec3 c, vec3 face, vec3 cell, vec3 h, vec3 r, float near) {
    int m = materialOf(cell);
    if (m == 5) return mix(c, vec3(1.0), 0.24);
    vec3 N = shadingNormal(cell, face);
    vec3 sun = styledSun();
    vec3 key = styledKey();
    float ao = near;
    float f = 1.0 - clamp(abs(dot(N, r)), 0.0, 1.0);
    float rim = f * f * smoothstep(-0.48, 0.62, N.z);
    float lum = dot(c, vec3(0.25, 0.64, 0.11));
    float vis = sunVisibility(h, face, sun, 22.0);
    float shade = clamp(0.46 + 0.52 * dot(sun, N), 0.0, 1.0) * (0.59 + 0.41 * vis);
    if (isLook(10.0)) {
        // A warm light from behind.
        float fire = smoothstep(0.32, 0.94, dot(N, normalize(vec3(0.77, 0.42, 0.35))));
        vec3 lit = c * (vec3(0.18, 0.26, 0.40) + shade * sqrt(key) * vec3(0.51, 0.43, 0.39))
            + vec3(0.018, 0.048, 0.109) * (0.66 + 0.30 * N.z)
            + vec3(1.0, 0.46, 0.13) * (0.21 * fire + rim * (0.29 + 0.50 * fire));
        if (m == 1 || m == 4) lit += styledRim() * 0.46 * smoothstep(0.79, 0.97, dot(N, normalize(sun - r)));
        return lit * (1.0 - 1.08 * ao);
    }
    if (isLook(11.0)) {
        // Stone-like low saturation that keeps deep reds.
        float red = smoothstep(0.16, 0.58, c.r - max(c.g, c.b));
        vec3 tone = mix(vec3(lum), c, 0.13 + 0.57 * red);
        float light = smoothstep(0.24, 0.85, shade);
        return (tone * (vec3(0.105, 0.08, 0.16) + sqrt(key) * light * (0.45 + 0.25 * red)) + vec3(0.026, 0.022, 0.051)
            + rim * vec3(0.37, 0.25, 0.24)) * (1.0 - 1.28 * ao);
    }
    // The dither belongs to the output pixel, not to the samples of a double-size pass.
    vec2 b = mod(floor(pixelPos / max(Samples, 1.0)), 2.0);
    float threshold = 0.25 * (2.0 * abs(b.x - b.y) + b.y + 0.5);
    float value = clamp((lum + 0.08) * (0.29 + 0.60 * shade) * (1.0 - ao) + 0.14 * rim, 0.0, 1.0);
    float band = floor(5.0 * value + threshold) / 5.0;
    vec3 ramp = mix(vec3(0.067, 0.051, 0.126), vec3(0.30, 0.40, 0.57), min(2.0 * band, 1.0));
    ramp = mix(ramp, vec3(1.0, 0.81, 0.54), max(0.0, 2.0 * band - 1.0));
    vec3 hue = floor(4.0 * c + 0.5) / 4.0;
    return ramp * (0.40 + 0.22 * sqrt(key)) + 0.57 * hue * band;
}
#endif

#if LOOK_FAMILY == 12
// Physically based light in roughly linear colour: GGX reflection with Schlick's Fresnel.
vec3 materialLight(vec3 c, vec3 N, vec3 view, vec3 sun, int m, vec3 key, vec3 sky, float visibility) {
    vec3 base = c * c;
    float roughness = 0.68;
    float metal = 0.0;
    if (m == 1) {
        roughness = 0.32;
        metal = 0.85;
    } else if (m == 2) {
        roughness = 0.93;
    } else if (m == 3) {
        roughness = 0.52;
    } else if (m == 4) {
        roughness = 0.24;
        base *= vec3(0.46, 0.83, 1.06);
    }
    vec3 H = normalize(view + sun + vec3(0.0001, 0.0, 0.0));
    float nv = max(0.035, dot(N, view));
    float nl = max(0.0, dot(N, sun));
    float nh = max(0.0, dot(N, H));
    float a2 = roughness * roughness * roughness * roughness;
    float den = nh * nh * (a2 - 1.0) + 1.0;
    float D = a2 / (den * den);
    float k = (roughness + 1.0) * (roughness + 1.0) / 8.0;
    float G = (nv * (1.0 - k) + k) * (nl * (1.0 - k) + k);
    vec3 f0 = mix(vec3(0.04), base, metal);
    vec3 F = f0 + (1.0 - f0) * pow(1.0 - clamp(dot(view, H), 0.0, 1.0), 5.0);
    vec3 reflection = min(vec3(3.0), F * D / (4.0 * G));
    vec3 ambient = sky * (0.70 + 0.30 * N.z) * (base + 0.07 + metal * f0);
    vec3 diffuse = base * (1.0 - F) * (1.0 - metal);
    return ambient + (diffuse + reflection) * key * nl * visibility;
}

vec3 litShading(vec3 c, vec3 face, vec3 cell, vec3 h, vec3 r, float near, float depth) {
    int m = materialOf(cell);
    if (m == 5) return mix(c, vec3(1.0), 0.24);
    vec3 N = shadingNormal(cell, face);
    if (isLook(13.0) && Desk > 0.5) N = normalize(mix(N, face, 0.28));
    vec3 sun = styledSun();
    vec3 key = styledKey();
    vec3 sky = styledSky();
    float ao = near;
    float f = 1.0 - clamp(abs(dot(N, r)), 0.0, 1.0);
    float rim = f * f * smoothstep(-0.48, 0.62, N.z);
    float lum = dot(c, vec3(0.25, 0.64, 0.11));
    float spread = 0.085;
    if (isLook(14.0)) {
        spread = 0.30;
        key *= 0.84;
        sky += vec3(0.28, 0.20, 0.15);
    }
    // Two more suns beside the first soften the shadow's edge.
    float vis = (sunVisibility(h, face, sun, 22.0)
        + sunVisibility(h, face, normalize(sun + vec3(spread, -spread, 0.0)), 22.0)
        + sunVisibility(h, face, normalize(sun + vec3(-spread, spread, 0.0)), 22.0)) / 3.0;
    vec3 linear = materialLight(c, N, -r, sun, m, key, sky, 0.38 + 0.62 * vis);
    vec3 lit = sqrt(linear) * (1.0 - 0.70 * ao);
    if (isLook(12.0)) return lit + 0.11 * rim * styledRim();
    if (isLook(13.0)) {
        float fog = smoothstep(-0.17, 0.49, depth);
        lit = lit * vec3(0.93, 0.82, 0.77) + vec3(0.002, 0.048, 0.078) + 0.64 * rim * vec3(1.0, 0.64, 0.29);
        if (Desk > 0.5) {
            // The exhibition light of the desk.
            float upper = max(0.0, face.z) * (0.70 + 0.30 * vis);
            lit *= mix(vec3(0.81, 0.71, 0.85), vec3(1.14, 1.04, 0.90), upper) * (0.89 + 0.21 * smoothstep(0.04, 0.52, lum));
            return mix(lit, vec3(0.23, 0.27, 0.45), 0.12 * fog);
        }
        return mix(lit, vec3(0.25, 0.42, 0.51), 0.53 * fog);
    }
    return lit * vec3(1.05, 0.99, 0.94) + 0.11 * rim + 0.026;
}
#endif

vec3 familyShading(vec3 c, vec3 n, vec3 cell, vec3 h, vec3 r, float depth) {
#if LOOK_FAMILY == 7
    // Quarter reads the cells around the hit once, for its contact shade and its tilt.
    return quarterShading(c, n, cell, h, r, readAround(cell));
#else
    float near = contactShade(cell, n, h);
#if LOOK_FAMILY == 8
    return toonShading(c, n, cell, h, r, near);
#elif LOOK_FAMILY == 10
    return styledShading(c, n, cell, h, r, near);
#else
    return litShading(c, n, cell, h, r, near, depth);
#endif
#endif
}
#endif
)GLSL";

}  // namespace kubra::editor
