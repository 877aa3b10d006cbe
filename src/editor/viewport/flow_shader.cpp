/*
 * Draws a breath's jet and, on contact, its splash, computing each pixel from uniforms and hash
 * noise. Fragment first finds how far along the arc a pixel lies, then straightens the arc so that
 * x runs along the jet and v across it in units of its radius. Those coordinates shape the body,
 * which ice or fire colours. With contact, the jet is cut at the surface and the splash from the
 * fluid field is laid behind it as jet + spray × (1 − jet.a), which relies on premultiplied
 * colours. flowShaderVariant prepends defines that fix the medium and the contact.
 */
#include <string>

#include "editor/viewport/shader_sources.h"

namespace kubra::editor {

// The jet of a breath and its splash, in stage pixels (y down). Source 0 is the splash's
// fluid field (2 × 2 pixels a texel: density, mean speed, mean life); source 1 the target
// actor's picture, read only when Actor is set. All motion comes from Clock and from hash
// noise anchored to the flow, never from the time of day.
//
// FLOW_HOT and FLOW_CONTACT, when defined as 0 or 1, fix the medium and the contact at
// compile time; the trimmed programs then drop the branches the uniforms would skip and
// give the same pixels.
extern const char* const kFlowShaderSource = R"GLSL(
uniform vec2 Mouth;
uniform vec2 End;
uniform vec2 Normal;
uniform vec3 Hue;
uniform float Clock;
uniform float Travel;
uniform float Width;
uniform float Pressure;
uniform float Age;
uniform float Phase;
uniform float Hot;
uniform float Arc;
uniform float Contact;
uniform float Mist;
uniform vec2 Actor;

const float PI = 3.14159265358979;

float ss(float a, float b, float x) { return smoothstep(a, b, x); }

float hash(vec2 p) {
    vec3 q = fract(vec3(p.x, p.y, p.x) * vec3(0.1031, 0.11369, 0.13787));
    q += dot(q, q.yzx + 19.19);
    return fract((q.x + q.y) * q.z);
}

float noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    float a = hash(i);
    float b = hash(i + vec2(1.0, 0.0));
    float c = hash(i + vec2(0.0, 1.0));
    float d = hash(i + vec2(1.0, 1.0));
    vec2 w = f * f * (3.0 - 2.0 * f);
    return mix(mix(a, b, w.x), mix(c, d, w.x), w.y);
}

vec4 ice(float density, float glint, float fog) {
    vec3 deep = Hue * Hue * vec3(0.62, 0.73, 0.92);
    vec3 sky = mix(Hue, vec3(1.0), 0.39);
    vec3 c = mix(deep, Hue, ss(0.19, 0.25, density));
    c = mix(c, sky, ss(0.48, 0.55, density));
    c = mix(c, vec3(1.0), ss(0.79, 0.88, density));
    c = mix(c, sky, 0.33 * fog);
    c = mix(c, vec3(1.0), clamp(glint, 0.0, 1.0));
    float alpha = max(0.91 * ss(-0.09, 0.1, density), 0.59 * fog);
    return vec4(c * alpha, alpha);
}

vec3 fire(float heat) {
    vec3 h2 = Hue * Hue;
    vec3 rim = h2 * h2;
    vec3 gold = min(vec3(1.0), Hue * vec3(1.65, 1.55, 1.32));
    vec3 c = mix(0.78 * rim, h2, ss(0.18, 0.28, heat));
    c = mix(c, Hue, ss(0.41, 0.48, heat));
    c = mix(c, gold, ss(0.58, 0.65, heat));
    return mix(c, mix(gold, vec3(1.0), 0.79), ss(0.81, 0.92, heat));
}

vec2 arcPoint(vec2 axis, float u) { return axis * u - vec2(0.0, Arc * sin(PI * u)); }

vec4 Fragment(vec2 dstPos, vec2 srcPos, vec4 color) {
    // The pixel's centre exactly, whatever quad covers it, so that a pass over a region of the
    // stage gives the same noise as one over all of it.
    vec2 p = floor(dstPos) + 0.5;
#ifdef FLOW_HOT
    bool hot = FLOW_HOT == 1;
#else
    bool hot = Hot > 0.0;
#endif
#ifdef FLOW_CONTACT
    bool contact = FLOW_CONTACT == 1;
#else
    bool contact = Contact > 0.0;
#endif
    vec2 margin = vec2(2.6 * Width, 2.6 * Width + abs(Arc));
    vec2 lo = min(Mouth, End) - margin;
    vec2 hi = max(Mouth, End) + margin;
    if (!contact && (p.x < lo.x || p.y < lo.y || p.x > hi.x || p.y > hi.y)) return vec4(0.0);

    vec2 axis = End - Mouth;
    float span = max(length(axis), 1e-4);
    vec2 dir = axis / span;
    vec2 across = vec2(-dir.y, dir.x);
    vec2 q = p - Mouth;

    float t = clamp(dot(q, dir) / span, 0.0, 1.0);
    if (abs(dir.x) > 0.35) {
        t = clamp(q.x / axis.x, 0.0, 1.0);
    } else if (abs(Arc) > 1.0) {
        float best = 1e30;
        vec2 a = arcPoint(axis, 0.0);
        for (int k = 1; k <= 12; ++k) {
            vec2 b = arcPoint(axis, float(k) / 12.0);
            vec2 ab = b - a;
            float w = clamp(dot(q - a, ab) / max(dot(ab, ab), 1e-8), 0.0, 1.0);
            vec2 off = q - a - ab * w;
            float d = dot(off, off);
            if (d < best) {
                best = d;
                t = (float(k) - 1.0 + w) / 12.0;
            }
            a = b;
        }
    }
    q.y += Arc * sin(PI * t);
    float x = dot(q, dir);
    float y = dot(q, across);
    float u = clamp(x / span, 0.0, 1.0);

    float edge = dot(p - End, Normal);
    float along = dot(p - End, vec2(-Normal.y, Normal.x));

    float phase = 0.128 * x - 0.76 * Clock;
    float curl = sin(phase) + 0.48 * sin(1.77 * phase + 0.8);
    float beat = 0.88 + 0.16 * cos(0.37 * Clock - 3.5 * u) + 0.23 * exp(-0.22 * Age);
    float radius = Width * (0.19 + 1.08 * u) * (0.77 + 0.23 * Pressure) * beat;
    float shift = radius * (0.20 * curl + 0.09 * sin(0.34 * x - 0.9 * Clock));
    float v = (y - shift) / max(0.7, radius);

    vec2 f = vec2(0.057 * x - 0.29 * Clock, 1.51 * v);
    float eddy = noise(f + vec2(0.42 * sin(4.0 * v + 0.31 * Clock), 0.48 * curl));
    float fine = noise(2.42 * f + 1.7 * eddy);
    float ripple = 0.54 * (eddy - 0.5) + 0.27 * (fine - 0.5);

    float body = 1.0 - abs(v) + ripple + 0.09 * curl;
    float tip = (Travel * span - x) / max(1.0, radius);
    body = min(body, 1.9 * tip - 0.85 * v * v + 0.5 * ripple);
    body += 0.08 * sin(10.0 * v + 1.7 * phase);
    float cut = ss(-0.7, 1.2, x) * ss(-0.2, 0.04, tip);

    float filament = abs(v - 0.31 * sin(0.74 * phase + 2.6 * v));
    float shine = (1.0 - ss(0.04, 0.19, filament)) * ss(0.06, 0.35, body);
    float haze = ss(-0.62, 0.13, body) * (0.4 + 0.6 * eddy);
    float trail = ss(0.64 + 0.16 * u, 0.83 + 0.17 * u, Phase);

    vec2 cell = floor((q - 5.0 * Clock * dir) / 4.0);
    body += 0.47 * (hash(cell) - 0.5);

    vec4 jet = ice(body, shine, 0.57 * haze) * cut * Pressure * (1.0 - trail);
    jet *= 0.39 + 0.61 * ss(0.04, 0.64, body);
    if (hot) {
        float tongue = noise(vec2(0.045 * x - 0.18 * Clock, 3.6 * v + 0.35 * curl));
        float fuel = body + 0.13 + 0.67 * (tongue - 0.5);
        float a = ss(-0.10, 0.24, fuel) * cut * Pressure * (1.0 - trail);
        jet = vec4(fire(0.77 * fuel + 0.16 * shine) * a, a);
    }
    if (!contact) return jet;

    jet *= ss(-3.0, 0.5, edge);
    vec3 field = imageSrc0At(floor(p / 2.0) + 0.5).rgb;
    if (field.r < 0.012) return jet;

    float grain = noise(vec2(0.105 * abs(along) - 0.19 * Clock, 0.12 * edge - 0.086 * Clock));
    float facets = noise(vec2(0.23 * edge, 0.21 * along) - 0.062 * Clock + 2.0 * grain);
    float d = field.r * (1.64 + 0.90 * (grain - 0.5) + 0.53 * (facets - 0.5)) - 0.37;
    float highlights = ss(0.32, 0.92, field.g) * ss(0.02, 0.34, d);
    vec4 spray = ice(d, highlights, ss(0.07, 0.44, field.r));
    if (hot) {
        float wake = noise(vec2(0.29 * floor(p.x / 2.0), 0.115 * floor(p.y / 2.0) + 0.21 * Clock) + grain);
        float burn = 0.84 * field.b + 0.60 * field.r + 0.69 * (wake - 0.5) + 0.36 * (grain - 0.5) +
                     0.35 * (facets - 0.5) - 0.47;
        vec3 smoke = mix(vec3(0.10, 0.08, 0.15), 0.42 * Hue * Hue, field.b);
        vec3 c = mix(smoke, fire(burn), ss(0.025, 0.18, burn));
        float a = ss(0.055, 0.43, field.r) * (0.31 + 0.57 * ss(0.03, 0.32, burn));
        if (Actor.y > 0.0) {
            // Over the target's silhouette the fire covers the feet and thins up the body.
            float m = imageSrc1At(floor(p) + 0.5).a;
            float h = (Actor.x - p.y) / Actor.y;
            a *= 1.0 - m * (0.29 + 0.56 * ss(0.0, 1.07, h));
        }
        spray = vec4(c * a, a) * Mist;
    } else {
        spray *= Mist * ss(0.016, 0.29, field.r) * (0.25 + 0.60 * field.r) * (0.48 + 0.52 * field.b);
    }
    return jet + spray * (1.0 - jet.a);
}
)GLSL";

// Builds one of four programs from the same source. The arguments replace the tests Hot > 0 and
// Contact > 0, so a caller has to choose them by those same tests to get the pixels of the general
// program. The Hot and Contact uniforms stay declared but are no longer read, and a GLSL compiler
// may drop them from the active uniforms. Without contact, the program returns before sampling
// either source, so it needs no fluid field. The target's picture is sampled only when hot and
// contact are both set and Actor.y is above zero.
std::string flowShaderVariant(bool hot, bool contact) {
    // The medium changes more than the palette: the cold jet takes its alpha from body and haze,
    // while the hot one replaces it with a fuel value stirred by a further noise. In the splash,
    // only the hot branch thins over the target, keeping 0.71 of its alpha at the feet and 0.15
    // from 1.07 actor heights up.
    std::string s = "#define FLOW_HOT ";
    // Cold is written as 0 rather than left out, because the source tests #ifdef first: an
    // undefined name would bring back the uniform. The line end closes the directive, so the next
    // define starts on its own line.
    s += hot ? "1\n" : "0\n";
    // Contact also decides the early exit: without it, pixels outside the box around Mouth and
    // End, widened by 2.6 widths and the arc's height, return transparent at once. With it that
    // test is skipped, since the splash may reach beyond the box.
    s += "#define FLOW_CONTACT ";
    // Both values are plain 0 or 1 because the source compares them with == 1 and takes any other
    // number as off.
    s += contact ? "1\n" : "0\n";
    // The defines come first because the preprocessor reads from top to bottom. Phase and Travel
    // remain uniforms in each variant: Travel sets how far the tip has come, and Phase dissolves
    // the jet from the mouth onwards, between 0.64 and 0.83 there and between 0.80 and 1.00 at the
    // end.
    return s + kFlowShaderSource;
}

}  // namespace kubra::editor
