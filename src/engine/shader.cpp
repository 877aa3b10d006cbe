/*
 * Builds a GPU program from a caller's Fragment function by wrapping it between a fixed prelude
 * and a generated main, and pairing it with a fixed vertex shader. After linking, it looks up the
 * locations of the built-in uniforms and lists the remaining ones by name, type and size. The
 * finished program is handed to the Shader, which shares ownership of it.
 */
#include "engine/shader.h"

#include <string>

#include "engine/gpu.h"

namespace kubra::engine {
namespace {

// Maps target pixels to clip space: 0 becomes -1 and uTargetSize becomes 1, with no vertical flip.
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTex;
layout(location = 2) in vec4 aColor;
uniform vec2 uTargetSize;
out vec2 vTex;
out vec4 vColor;
out vec2 vDst;
void main() {
    vTex = aTex;
    vColor = aColor;
    vDst = aPos;
    gl_Position = vec4(aPos / uTargetSize * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The closing #line makes compile errors count lines from the caller's own source.
const char* kPrelude = R"(#version 330 core
in vec2 vTex;
in vec4 vColor;
in vec2 vDst;
uniform sampler2D uSrc0;
uniform sampler2D uSrc1;
uniform sampler2D uSrc2;
uniform vec2 uSrcOrigin[3];
uniform vec2 uSrcSize[3];
uniform vec2 uSrcTexSize[3];
uniform vec2 uDstOrigin;
uniform vec2 uDstSize;
out vec4 kubraFragColor;
vec4 kubraSourceAt(sampler2D s, int i, vec2 pos) {
    if (pos.x < 0.0 || pos.y < 0.0 || pos.x >= uSrcSize[i].x || pos.y >= uSrcSize[i].y) return vec4(0.0);
    return texture(s, (uSrcOrigin[i] + pos) / uSrcTexSize[i]);
}
vec4 imageSrc0At(vec2 pos) { return kubraSourceAt(uSrc0, 0, pos); }
vec4 imageSrc1At(vec2 pos) { return kubraSourceAt(uSrc1, 1, pos); }
vec4 imageSrc2At(vec2 pos) { return kubraSourceAt(uSrc2, 2, pos); }
vec2 imageSrc0Size() { return uSrcSize[0]; }
vec2 imageSrc1Size() { return uSrcSize[1]; }
vec2 imageSrc2Size() { return uSrcSize[2]; }
vec2 imageDstSize() { return uDstSize; }
#line 1
)";

// The leading newline keeps main intact when the source ends in a line comment without a line
// break.
const char* kMain = R"(
void main() { kubraFragColor = Fragment(vDst, vTex, vColor); }
)";

}  // namespace

base::Result<Shader> Shader::Compile(std::string_view fragmentSource) {
    TRY(detail::ensureContext());
    std::string fs = kPrelude;
    fs += fragmentSource;
    fs += kMain;
    auto prog = detail::compileProgram(kVertex, fs);
    if (!prog) return prog.error();
    auto& p = **prog;
    // glUniform1i acts on the program in use, so this must precede the loop that ties sampler i to
    // texture unit i.
    glUseProgram(p.id);
    const char* samplers[3] = {"uSrc0", "uSrc1", "uSrc2"};
    for (int i = 0; i < 3; ++i) {
        glUniform1i(glGetUniformLocation(p.id, samplers[i]), i);
        const std::string idx = "[" + std::to_string(i) + "]";
        p.srcOrigin[size_t(i)] = glGetUniformLocation(p.id, ("uSrcOrigin" + idx).c_str());
        p.srcSize[size_t(i)] = glGetUniformLocation(p.id, ("uSrcSize" + idx).c_str());
        p.srcTexSize[size_t(i)] = glGetUniformLocation(p.id, ("uSrcTexSize" + idx).c_str());
    }
    p.dstOrigin = glGetUniformLocation(p.id, "uDstOrigin");
    p.dstSize = glGetUniformLocation(p.id, "uDstSize");
    GLint count = 0;
    glGetProgramiv(p.id, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256];
        GLsizei len = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(p.id, GLuint(i), sizeof name, &len, &size, &type, name);
        std::string n(name, size_t(len));
        // Custom uniforms must avoid these prefixes, or they are left out of the list.
        if (n.starts_with("uSrc") || n.starts_with("uDst") || n == "uTargetSize") continue;
        const GLint loc = glGetUniformLocation(p.id, n.c_str());
        // OpenGL reports an array as "name[0]"; it is listed as "name", with its element count in
        // size.
        if (n.ends_with("[0]")) n.resize(n.size() - 3);
        p.uniforms.push_back({n, loc, type, size});
    }
    Shader s;
    s.program_ = std::move(*prog);
    return s;
}

}  // namespace kubra::engine
