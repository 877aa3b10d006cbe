#pragma once
// The GL device behind images: the context, textures, programs and the draw batcher.
// Internal to the engine.
#include <epoxy/gl.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "engine/color.h"
#include "engine/geometry.h"

struct SDL_Window;

namespace kubra::engine::detail {

// The GL objects alive right now, for leak checks.
struct Counts {
    int Textures = 0, Framebuffers = 0, Programs = 0, Buffers = 0;
    int64_t DrawCalls = 0;  // GL draws issued so far
};
Counts& liveCounts();

// Makes the window and its GL context on first use (hidden until the loop shows it).
// The same window serves headless runs (SDL's off-screen driver) and windowed ones.
base::Result<void> ensureContext();
// ensureContext, ending the program with a logged message when there is no GPU at all.
void requireContext();
SDL_Window* window();
bool contextReady();

// The largest side of an image the GPU holds.
int maxTextureSize();

struct Texture {
    GLuint tex = 0;
    GLuint fbo = 0;  // made on first use as a target
    int w = 0, h = 0;
    bool floating = false;  // 32-bit float channels (NewImageOptions::Float)

    Texture(int width, int height, bool floating = false);
    // A texture made holding these premultiplied RGBA pixels (width × height of them).
    Texture(int width, int height, const uint8_t* pixels);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    GLuint framebuffer();

    // Keeps premultiplied RGBA pixels for the width × height box at x, y of a part no draw
    // has read yet; the batch sends everything kept just before its next draw that samples
    // this texture. Writing into a texture that queued GPU work still uses makes the driver
    // finish all of that work first, so parts written one by one between draws would each
    // wait. Only for textures that nothing but the batch reads (the glyph atlas).
    void stage(int x, int y, int width, int height, std::vector<uint8_t> pixels);
    // Sends what stage kept, without waiting for queued draws.
    void commit();

private:
    struct Staged {
        int x, y, w, h;
        std::vector<uint8_t> pixels;
    };
    std::vector<Staged> staged_;
};

struct Program {
    GLuint id = 0;
    GLint targetSize = -1;
    // Custom shaders: source origin, size and texture size per source, and the target size.
    std::array<GLint, 3> srcOrigin{-1, -1, -1}, srcSize{-1, -1, -1}, srcTexSize{-1, -1, -1};
    GLint dstOrigin = -1, dstSize = -1;
    struct Named { std::string name; GLint location; GLenum type; GLint size; };
    std::vector<Named> uniforms;
    ~Program();
};

base::Result<std::shared_ptr<Program>> compileProgram(const std::string& vertex, const std::string& fragment);

// A vertex of the built-in program: position in target pixels, normalised texture
// coordinates, premultiplied colour and the texture slot of the batch.
struct BatchVertex {
    float x, y, u, v, r, g, b, a, slot;
};

struct Slot {
    std::shared_ptr<Texture> tex;
    Filter filter = Filter::Nearest;
};

// Queues triangles of the built-in program. Consecutive draws into the same target with
// the same clip and blend, over at most four distinct source textures, become one GL draw.
void queueTriangles(const std::shared_ptr<Texture>& target, const Rect& clip, Blend blend,
                    const Slot& src, const BatchVertex* verts, size_t nverts,
                    const uint32_t* indices, size_t nindices);
// Runs the queued draws.
void flush();
// Flushes when the queued draws read or write the texture.
void flushIfUses(const Texture* t);

// A 1 × 1 opaque white texture, the source of untextured triangles.
const std::shared_ptr<Texture>& whiteTexture();

void applyBlend(Blend b);
// Binds the target for drawing: framebuffer, viewport and scissor of the clip.
void bindTarget(Texture& target, const Rect& clip);
// Uploads the vertices and indices into the streaming buffers and draws them as
// triangles with the bound program (one draw call).
void drawStreamed(const std::vector<BatchVertex>& verts, const std::vector<uint32_t>& indices);
GLuint sampler(Filter f);

}  // namespace kubra::engine::detail
