/*
 * Owns the single SDL window and its OpenGL 3.3 context, and gathers triangles into as few GL
 * draws as it can. queueTriangles resolves the clip and passes the geometry to queueClipped, which
 * appends it to one static batch; flush uploads pending texture parts, sets the GL state and
 * draws. A batch has one target, clip and blend mode and up to four texture and filter pairs, and
 * a change beyond that flushes it first. Code that touches a texture directly must flush the
 * queued work using it beforehand, or the order of drawing changes. The GL state left behind by
 * one function is not restored, so flush sets what it needs itself.
 */
#include "engine/gpu.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "base/log.h"

namespace kubra::engine::detail {
namespace {

SDL_Window* gWindow = nullptr;
SDL_GLContext gContext = nullptr;

// Positions are in target pixels: x = 320 on a target 640 wide becomes 320 / 640 * 2 - 1 = 0, the
// middle. Y is not turned over, so pixel row 0 is texture row 0, and scissor rectangles can use
// the same coordinates. Adding 0.5 before the cast rounds the slot to the nearest whole number.
const char* kBatchVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTex;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aSlot;
uniform vec2 uTargetSize;
out vec2 vTex;
out vec4 vColor;
flat out int vSlot;
void main() {
    vTex = aTex;
    vColor = aColor;
    vSlot = int(aSlot + 0.5);
    gl_Position = vec4(aPos / uTargetSize * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Sampler arrays may only be indexed by constants in this GLSL version, so the slot picks
// its sampler through a small tree of constant indices (the software renderer runs every
// branch a pixel block takes, so four slots cost far less than eight).
const char* kBatchFragment = R"(#version 330 core
in vec2 vTex;
in vec4 vColor;
flat in int vSlot;
uniform sampler2D uTex[4];
out vec4 fragColor;
void main() {
    vec4 c;
    if (vSlot < 2) { if (vSlot == 0) c = texture(uTex[0], vTex); else c = texture(uTex[1], vTex); }
    else { if (vSlot == 2) c = texture(uTex[2], vTex); else c = texture(uTex[3], vTex); }
    fragColor = c * vColor;
}
)";

// Has to match the size of uTex and the branches in the fragment shader.
constexpr int kSlots = 4;

// The work not yet sent to GL. Target, clip and blend hold for everything in indices and mean
// nothing while indices is empty. The shared pointers keep the target and the sources alive until
// the batch is drawn, even if their images are gone by then.
struct Batcher {
    std::shared_ptr<Texture> target;
    Rect clip;
    Blend blend = Blend::SourceOver;
    std::array<Slot, kSlots> slots;
    int nslots = 0;
    std::vector<BatchVertex> verts;
    std::vector<uint32_t> indices;
};

Batcher& batcher() {
    static Batcher b;
    return b;
}

std::shared_ptr<Program>& batchProgram() {
    static std::shared_ptr<Program> p;
    return p;
}

struct StreamObjects {
    GLuint vao = 0, vbo = 0, ibo = 0;
    // Index 0 samples nearest, index 1 linear; sampler() relies on this order.
    GLuint samplers[2] = {0, 0};
};

StreamObjects& stream() {
    static StreamObjects s;
    return s;
}

// Returns 0 and fills log on failure, with the failed shader object already deleted; on success
// the caller owns the shader.
GLuint compileStage(GLenum kind, const std::string& src, std::string& log) {
    GLuint s = glCreateShader(kind);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[4096];
        GLsizei n = 0;
        glGetShaderInfoLog(s, sizeof buf, &n, buf);
        log.assign(buf, size_t(n));
        glDeleteShader(s);
        return 0;
    }
    return s;
}

void makeStreamObjects() {
    auto& s = stream();
    glGenVertexArrays(1, &s.vao);
    glGenBuffers(1, &s.vbo);
    glGenBuffers(1, &s.ibo);
    liveCounts().Buffers += 2;
    // A bound sampler object overrides the texture's own filter and wrap settings. The filter
    // therefore belongs to the slot, and one texture can be drawn with both filters in the same
    // batch.
    glGenSamplers(2, s.samplers);
    for (int i = 0; i < 2; ++i) {
        const GLint f = i == 0 ? GL_NEAREST : GL_LINEAR;
        glSamplerParameteri(s.samplers[i], GL_TEXTURE_MIN_FILTER, f);
        glSamplerParameteri(s.samplers[i], GL_TEXTURE_MAG_FILTER, f);
        glSamplerParameteri(s.samplers[i], GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(s.samplers[i], GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
}

}  // namespace

Counts& liveCounts() {
    static Counts c;
    return c;
}

bool contextReady() { return gContext != nullptr; }
SDL_Window* window() { return gWindow; }

base::Result<void> ensureContext() {
    // Later calls return at once, so callers may ask for the context whenever they need it.
    if (gContext) return {};
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return base::errorf("initialise video: {}", SDL_GetError());
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    gWindow = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE |
                                   SDL_WINDOW_ALLOW_HIGHDPI);
    if (!gWindow) return base::errorf("create window: {}", SDL_GetError());
    gContext = SDL_GL_CreateContext(gWindow);
    if (!gContext) {
        SDL_DestroyWindow(gWindow);
        // Both globals are null again after this failure, so a later call starts over with a new
        // window.
        gWindow = nullptr;
        return base::errorf("create OpenGL 3.3 context: {}", SDL_GetError());
    }
    SDL_GL_MakeCurrent(gWindow, gContext);
    makeStreamObjects();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    auto prog = compileProgram(kBatchVertex, kBatchFragment);
    if (!prog) return base::wrap(prog.error(), "built-in program");
    batchProgram() = *prog;
    // glUniform1i writes to the program in use, so it is selected first. The values stay in the
    // program, which is why tying sampler i to texture unit i once is enough.
    glUseProgram((*prog)->id);
    for (int i = 0; i < kSlots; ++i) {
        const std::string name = "uTex[" + std::to_string(i) + "]";
        glUniform1i(glGetUniformLocation((*prog)->id, name.c_str()), i);
    }
    return {};
}

// For callers that have no way to return an error: failure to get a context is reported as fatal.
void requireContext() {
    if (gContext) return;
    auto r = ensureContext();
    if (!r) base::Fatalf("graphics: {}", r.error().message());
}

namespace {

// Leaves the new texture bound to the active unit. With null pixels the storage exists but its
// contents are undefined, so the caller has to fill or clear it. The live count raised here is
// lowered in ~Texture.
GLuint newTexture(int w, int h, GLint format, GLenum type, const void* pixels) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    ++liveCounts().Textures;
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, GL_RGBA, type, pixels);
    return tex;
}

}  // namespace

Texture::Texture(int width, int height, bool floats)
    : tex(floats ? newTexture(width, height, GL_RGBA32F, GL_FLOAT, nullptr)
                 : newTexture(width, height, GL_RGBA8, GL_UNSIGNED_BYTE, nullptr)),
      w(width), h(height), floating(floats) {
    // A new image is transparent.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer());
    // glClear obeys the scissor test, so a rectangle left over from an earlier draw would keep
    // part of the texture from being cleared.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
}

// The pixels cover the whole texture, so no clear is needed and no framebuffer is made until one
// is asked for. They must hold width * height * 4 bytes in tightly packed rows.
Texture::Texture(int width, int height, const uint8_t* pixels)
    : tex(newTexture(width, height, GL_RGBA8, GL_UNSIGNED_BYTE, pixels)), w(width), h(height) {}

int maxTextureSize() {
    // Asked once and remembered, so the first call must come when the context is already current.
    static int n = [] {
        GLint v = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
        return int(v);
    }();
    return n;
}

Texture::~Texture() {
    if (!gContext) return;
    if (fbo) {
        glDeleteFramebuffers(1, &fbo);
        --liveCounts().Framebuffers;
    }
    glDeleteTextures(1, &tex);
    --liveCounts().Textures;
}

// Makes the framebuffer on first use. Only that first call changes the binding, on both the read
// and the draw side; later calls just return the name, so callers must bind it themselves.
GLuint Texture::framebuffer() {
    if (fbo) return fbo;
    glGenFramebuffers(1, &fbo);
    ++liveCounts().Framebuffers;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    return fbo;
}

// Only collects the part; the texture is unchanged until commit, which flush calls for the source
// textures of a batch.
void Texture::stage(int x, int y, int width, int height, std::vector<uint8_t> pixels) {
    staged_.push_back({x, y, width, height, std::move(pixels)});
}

void Texture::commit() {
    if (staged_.empty()) return;
    // Queued draws may still use the texture (read it, or clear it when it is new): the
    // parts are laid in rows of a new texture made holding them, and copied over on the
    // GPU, in order with the draws around them.
    struct Place { int x, y; };
    std::vector<Place> at;
    at.reserve(staged_.size());
    int x = 0, y = 0, rowH = 0, width = 0;
    for (const auto& s : staged_) {
        // Starts a new row when the part would pass this texture's width. With w = 100, parts of
        // 60x10, 30x20 and 50x5 land at (0,0), (60,0) and (0,20), giving a strip of 90x25. The x >
        // 0 test lets a part wider than w stand in a row of its own without an empty row before
        // it.
        if (x > 0 && x + s.w > w) {
            y += rowH;
            x = rowH = 0;
        }
        at.push_back({x, y});
        x += s.w;
        rowH = std::max(rowH, s.h);
        width = std::max(width, x);
    }
    const int height = y + rowH;
    std::vector<uint8_t> strip(size_t(width) * size_t(height) * 4, 0);
    for (size_t i = 0; i < staged_.size(); ++i) {
        const Staged& s = staged_[i];
        // Copied row by row, because a part's rows lie next to each other while the strip's rows
        // are width pixels apart.
        for (int r = 0; r < s.h; ++r)
            std::memcpy(&strip[(size_t(at[i].y + r) * size_t(width) + size_t(at[i].x)) * 4],
                        &s.pixels[size_t(r) * size_t(s.w) * 4], size_t(s.w) * 4);
    }
    Texture from(width, height, strip.data());
    // framebuffer() binds what it makes to both sides, so both are made before binding.
    const GLuint read = from.framebuffer(), draw = framebuffer();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
    // The software renderer draws a scissored blit; an unscissored one it copies on the CPU,
    // after waiting for the queued work.
    glEnable(GL_SCISSOR_TEST);
    for (size_t i = 0; i < staged_.size(); ++i) {
        const Staged& s = staged_[i];
        // The scissor equals the destination rectangle, so it cuts nothing off; it is set per part
        // because the test is on. Parts are copied in the order they were staged, so where two
        // overlap the later one wins.
        glScissor(s.x, s.y, s.w, s.h);
        glBlitFramebuffer(at[i].x, at[i].y, at[i].x + s.w, at[i].y + s.h, s.x, s.y, s.x + s.w, s.y + s.h,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    staged_.clear();
}

Program::~Program() {
    if (!gContext || !id) return;
    glDeleteProgram(id);
    --liveCounts().Programs;
}

// Builds both stages and links them, returning the GL log as the error when a step fails. The
// objects made up to that point are deleted on those paths, and the live count rises only for a
// program that linked.
base::Result<std::shared_ptr<Program>> compileProgram(const std::string& vertex, const std::string& fragment) {
    std::string log;
    GLuint vs = compileStage(GL_VERTEX_SHADER, vertex, log);
    if (!vs) return base::errorf("vertex shader: {}", log);
    GLuint fs = compileStage(GL_FRAGMENT_SHADER, fragment, log);
    if (!fs) {
        glDeleteShader(vs);
        return base::errorf("fragment shader: {}", log);
    }
    GLuint id = glCreateProgram();
    glAttachShader(id, vs);
    glAttachShader(id, fs);
    glLinkProgram(id);
    // Deleting an attached shader only marks it; GL frees it together with the program, so nothing
    // has to remember the two names.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buf[4096];
        GLsizei n = 0;
        glGetProgramInfoLog(id, sizeof buf, &n, buf);
        glDeleteProgram(id);
        return base::errorf("link shader: {}", std::string(buf, size_t(n)));
    }
    auto p = std::make_shared<Program>();
    p->id = id;
    ++liveCounts().Programs;
    // The location is -1 when the shader has no such active uniform, and GL silently ignores a
    // write to -1.
    p->targetSize = glGetUniformLocation(id, "uTargetSize");
    return p;
}

// Sampling this single white pixel gives 1 in every channel, so the batch shader outputs the
// vertex colour unchanged. Solid shapes can thus share a batch with textured ones.
const std::shared_ptr<Texture>& whiteTexture() {
    static std::shared_ptr<Texture> t;
    if (!t) {
        t = std::make_shared<Texture>(1, 1);
        const uint8_t white[4] = {255, 255, 255, 255};
        glBindTexture(GL_TEXTURE_2D, t->tex);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, white);
    }
    return t;
}

// Expects the program, target, blend state and textures to be set already. The buffers get new
// storage each time, so the driver need not wait for an earlier draw that still reads the old
// data.
void drawStreamed(const std::vector<BatchVertex>& verts, const std::vector<uint32_t>& indices) {
    // The vertex array comes first because it records the index buffer binding and the attribute
    // layout set below.
    glBindVertexArray(stream().vao);
    glBindBuffer(GL_ARRAY_BUFFER, stream().vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(BatchVertex)), verts.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, stream().ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(), GL_STREAM_DRAW);
    const GLsizei stride = sizeof(BatchVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(BatchVertex, x));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(BatchVertex, u));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(BatchVertex, r));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(BatchVertex, slot));
    glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, nullptr);
    ++liveCounts().DrawCalls;
}
GLuint sampler(Filter f) { return stream().samplers[f == Filter::Linear ? 1 : 0]; }

// Chooses factors for premultiplied colours, so the source is not multiplied by its own alpha
// again. With SourceOver, half-transparent red (0.5, 0, 0, 0.5) over opaque white gives (0.5 +
// 0.5, 0.5, 0.5, 0.5 + 0.5) = (1, 0.5, 0.5, 1).
void applyBlend(Blend b) {
    if (b == Blend::Copy) {
        glDisable(GL_BLEND);
        return;
    }
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    switch (b) {
    case Blend::SourceOver: glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); break;
    case Blend::Clear: glBlendFunc(GL_ZERO, GL_ZERO); break;
    case Blend::Lighter: glBlendFunc(GL_ONE, GL_ONE); break;
    case Blend::SourceIn: glBlendFunc(GL_DST_ALPHA, GL_ZERO); break;
    case Blend::SourceAtop: glBlendFunc(GL_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
    case Blend::DestinationIn: glBlendFunc(GL_ZERO, GL_SRC_ALPHA); break;
    case Blend::DestinationOut: glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_ALPHA); break;
    case Blend::Multiply:
        // Colour becomes S·D + D·(1 - Sa), so opaque white leaves the destination colour as it
        // was. Alpha needs its own factors to follow the SourceOver rule.
        glBlendFuncSeparate(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case Blend::Copy: break;
    }
}

void bindTarget(Texture& target, const Rect& clip) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
    glViewport(0, 0, target.w, target.h);
    glEnable(GL_SCISSOR_TEST);
    glScissor(clip.Min.X, clip.Min.Y, clip.Dx(), clip.Dy());
}

void flush() {
    auto& b = batcher();
    // Slots and vertices can be present without any indices, when every triangle was dropped for a
    // bad index. They are thrown away here so that their textures are released.
    if (b.indices.empty() || !b.target) {
        b.verts.clear();
        b.indices.clear();
        for (int i = 0; i < b.nslots; ++i) b.slots[size_t(i)] = {};
        b.nslots = 0;
        b.target.reset();
        return;
    }
    // Has to come before bindTarget, since commit changes the framebuffer binding and the scissor
    // rectangle.
    for (int i = 0; i < b.nslots; ++i) b.slots[size_t(i)].tex->commit();
    auto& prog = batchProgram();
    bindTarget(*b.target, b.clip);
    applyBlend(b.blend);
    glUseProgram(prog->id);
    glUniform2f(prog->targetSize, float(b.target->w), float(b.target->h));
    for (int i = 0; i < b.nslots; ++i) {
        glActiveTexture(GL_TEXTURE0 + GLenum(i));
        glBindTexture(GL_TEXTURE_2D, b.slots[size_t(i)].tex->tex);
        glBindSampler(GLuint(i), sampler(b.slots[size_t(i)].filter));
    }
    drawStreamed(b.verts, b.indices);
    b.verts.clear();
    b.indices.clear();
    // Emptying the slots drops the batch's hold on the textures; merely setting nslots to 0 would
    // keep them alive until the slots were reused.
    for (int i = 0; i < b.nslots; ++i) b.slots[size_t(i)] = {};
    b.nslots = 0;
    b.target.reset();
}

// For use before a texture is read or changed outside the batch: queued work that draws into it or
// samples it is carried out first, and unrelated work stays queued.
void flushIfUses(const Texture* t) {
    auto& b = batcher();
    if (b.indices.empty()) return;
    if (b.target.get() == t) return flush();
    for (int i = 0; i < b.nslots; ++i)
        if (b.slots[size_t(i)].tex.get() == t) return flush();
}

namespace {

// An axis-aligned quad in the order 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
// with one colour and a texture mapping that follows the axes.
bool plainQuad(const BatchVertex* q) {
    auto same = [](const BatchVertex& a, const BatchVertex& b) {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    };
    // The comparisons are exact, so a quad rotated even slightly fails, as does one mirrored in
    // position. Mirrored texture coordinates pass, because u and v may fall along their axis.
    return q[0].y == q[1].y && q[2].y == q[3].y && q[0].x == q[2].x && q[1].x == q[3].x && q[0].x <= q[1].x &&
           q[0].y <= q[2].y && q[0].u == q[2].u && q[1].u == q[3].u && q[0].v == q[1].v && q[2].v == q[3].v &&
           same(q[0], q[1]) && same(q[0], q[2]) && same(q[0], q[3]);
}

// Cuts a plain quad to the clip, moving its texture coordinates along. False when nothing is left.
bool clipQuad(BatchVertex* q, const Rect& clip) {
    const float x0 = q[0].x, x1 = q[1].x, y0 = q[0].y, y1 = q[2].y;
    const float cx0 = std::max(x0, float(clip.Min.X)), cx1 = std::min(x1, float(clip.Max.X));
    const float cy0 = std::max(y0, float(clip.Min.Y)), cy1 = std::min(y1, float(clip.Max.Y));
    if (cx0 >= cx1 || cy0 >= cy1) return false;
    // Texture units per pixel. For a quad spanning x 0..100 with u 0..1 and a clip starting at 25,
    // du is 0.01 and the new left edge gets u = 0.25, so the visible part of the picture does not
    // shift.
    const float du = x1 > x0 ? (q[1].u - q[0].u) / (x1 - x0) : 0, dv = y1 > y0 ? (q[2].v - q[0].v) / (y1 - y0) : 0;
    const float u0 = q[0].u + (cx0 - x0) * du, u1 = q[0].u + (cx1 - x0) * du;
    const float v0 = q[0].v + (cy0 - y0) * dv, v1 = q[0].v + (cy1 - y0) * dv;
    q[0].x = q[2].x = cx0; q[1].x = q[3].x = cx1;
    q[0].y = q[1].y = cy0; q[2].y = q[3].y = cy1;
    q[0].u = q[2].u = u0; q[1].u = q[3].u = u1;
    q[0].v = q[1].v = v0; q[2].v = q[3].v = v1;
    return true;
}

// Accepts only the index pattern 0, 1, 2, 1, 3, 2 repeated with 4 more per quad: 12 indices need
// exactly 8 vertices, the second half being 4, 5, 6, 5, 7, 6. This lets the caller treat every
// four vertices as one quad.
bool quadIndices(const uint32_t* idx, size_t n, size_t nverts) {
    if (n % 6 != 0 || nverts != n / 6 * 4) return false;
    for (size_t i = 0, b = 0; i < n; i += 6, b += 4)
        if (idx[i] != b || idx[i + 1] != b + 1 || idx[i + 2] != b + 2 || idx[i + 3] != b + 1 || idx[i + 4] != b + 3 ||
            idx[i + 5] != b + 2)
            return false;
    return true;
}

void queueClipped(const std::shared_ptr<Texture>& target, const Rect& clip, Blend blend, const Slot& src,
                  const BatchVertex* verts, size_t nverts, const uint32_t* indices, size_t nindices);

}  // namespace

// Draws into a clipped view would each need their own scissor and so their own GL draw.
// Geometry inside the clip needs no clipping, and plain quads are cut on the CPU, so most
// draws into views of one target share a batch.
void queueTriangles(const std::shared_ptr<Texture>& target, const Rect& clip, Blend blend,
                    const Slot& src, const BatchVertex* verts, size_t nverts,
                    const uint32_t* indices, size_t nindices) {
    if (nverts == 0 || nindices == 0) return;
    const Rect whole = MakeRect(0, 0, target->w, target->h);
    if (clip == whole) return queueClipped(target, whole, blend, src, verts, nverts, indices, nindices);
    float x0 = verts[0].x, x1 = x0, y0 = verts[0].y, y1 = y0;
    for (size_t i = 1; i < nverts; ++i) {
        x0 = std::min(x0, verts[i].x); x1 = std::max(x1, verts[i].x);
        y0 = std::min(y0, verts[i].y); y1 = std::max(y1, verts[i].y);
    }
    // When the bounding box lies within the clip, the clip cannot affect the result. Passing the
    // whole target instead lets draws from different views join one batch.
    if (x0 >= float(clip.Min.X) && y0 >= float(clip.Min.Y) && x1 <= float(clip.Max.X) && y1 <= float(clip.Max.Y))
        return queueClipped(target, whole, blend, src, verts, nverts, indices, nindices);
    if (quadIndices(indices, nindices, nverts)) {
        bool plain = true;
        // One quad that is not plain sends the entire call to the scissor path, which keeps its
        // triangles together and in order.
        for (size_t i = 0; i < nverts && plain; i += 4) plain = plainQuad(verts + i);
        if (plain) {
            // Kept between calls to reuse their memory. This works because queueClipped copies the
            // vertices and indices before it returns; it also ties the function to one thread at a
            // time.
            static std::vector<BatchVertex> cut;
            static std::vector<uint32_t> idx;
            cut.clear();
            idx.clear();
            for (size_t i = 0; i < nverts; i += 4) {
                BatchVertex q[4] = {verts[i], verts[i + 1], verts[i + 2], verts[i + 3]};
                if (!clipQuad(q, clip)) continue;
                // Quads cut away entirely leave no vertices, so indices are numbered from what was
                // kept, not from i.
                const auto b = uint32_t(cut.size());
                cut.insert(cut.end(), q, q + 4);
                idx.insert(idx.end(), {b, b + 1, b + 2, b + 1, b + 3, b + 2});
            }
            if (cut.empty()) return;
            return queueClipped(target, whole, blend, src, cut.data(), cut.size(), idx.data(), idx.size());
        }
    }
    // Other geometry keeps its real clip as the scissor rectangle, which ends the current batch if
    // that one used a different clip.
    queueClipped(target, clip, blend, src, verts, nverts, indices, nindices);
}

namespace {

void queueClipped(const std::shared_ptr<Texture>& target, const Rect& clip, Blend blend, const Slot& src,
                  const BatchVertex* verts, size_t nverts, const uint32_t* indices, size_t nindices) {
    auto& b = batcher();
    // State left by an empty batch does not matter, so a mismatch forces a flush only when
    // triangles are waiting.
    if (!b.indices.empty() && (b.target != target || b.clip != clip || b.blend != blend)) flush();
    int slot = -1;
    for (int i = 0; i < b.nslots; ++i)
        if (b.slots[size_t(i)].tex == src.tex && b.slots[size_t(i)].filter == src.filter) slot = i;
    if (slot < 0) {
        // This flush also resets the target and nslots, so the new source takes slot 0 and the
        // block below sets the batch state again.
        if (b.nslots == kSlots) flush();
        slot = b.nslots++;
        b.slots[size_t(slot)] = src;
    }
    if (b.indices.empty()) {
        b.target = target;
        b.clip = clip;
        b.blend = blend;
    }
    // Taken after any flush, because the vertex list may have just been emptied. With 8 vertices
    // already queued, the caller's index 2 becomes 10.
    const auto base = uint32_t(b.verts.size());
    for (size_t i = 0; i < nverts; ++i) {
        BatchVertex v = verts[i];
        // Replaces whatever slot the caller left in the vertex, since the number is known only
        // once the batch has assigned it.
        v.slot = float(slot);
        b.verts.push_back(v);
    }
    // A triangle with an index outside the list draws nothing.
    for (size_t i = 0; i + 2 < nindices; i += 3) {
        if (indices[i] >= nverts || indices[i + 1] >= nverts || indices[i + 2] >= nverts) continue;
        b.indices.push_back(base + indices[i]);
        b.indices.push_back(base + indices[i + 1]);
        b.indices.push_back(base + indices[i + 2]);
    }
}

}  // namespace

}  // namespace kubra::engine::detail
