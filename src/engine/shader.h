#pragma once
#include <memory>
#include <string_view>

#include "base/result.h"

namespace kubra::engine {

namespace detail {
struct Program;
}

// A custom fragment shader. The source is GLSL (version 330 core) and defines
//
//     vec4 Fragment(vec2 dstPos, vec2 srcPos, vec4 color)
//
// returning a premultiplied colour. dstPos is the pixel centre in the target, srcPos the
// interpolated source position in texels of source 0 (its top-left corner is 0, 0), color
// the interpolated vertex colour (premultiplied). The prelude offers, for N in 0..2:
//     vec4 imageSrcNAt(vec2 pos)   the texel of source N at pos (texels of source N,
//                                  transparent outside it), nearest sampling
//     vec2 imageSrcNSize()         the size of source N in texels
//     vec2 imageDstSize()          the size of the target's bounds
// and, for reads without the bounds test (texelFetch of whole texels), the samplers
// uSrc0..uSrc2 with uSrcOrigin[N] (the sub-image's top-left texel in its texture) and
// uSrcSize[N] (its size): these names are part of the interface.
// Named uniforms are declared by the source itself (float, vecN, arrays of them).
class Shader {
public:
    static base::Result<Shader> Compile(std::string_view fragmentSource);

    explicit operator bool() const { return program_ != nullptr; }
    const std::shared_ptr<detail::Program>& program() const { return program_; }

private:
    std::shared_ptr<detail::Program> program_;
};

}  // namespace kubra::engine
