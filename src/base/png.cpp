#include "base/png.h"

#include <png.h>

#include <cstring>

namespace kubra::base {

Result<std::string> EncodePNG(const Image& img) {
    if (img.Width <= 0 || img.Height <= 0 ||
        img.Pix.size() != size_t(img.Width) * size_t(img.Height) * 4)
        return Error("png: invalid image size");
    png_image pi;
    std::memset(&pi, 0, sizeof pi);
    pi.version = PNG_IMAGE_VERSION;
    pi.width = png_uint_32(img.Width);
    pi.height = png_uint_32(img.Height);
    pi.format = PNG_FORMAT_RGBA;
    // One pass into a buffer of libpng's own bound for this picture: the bound always
    // suffices, so the bytes are those of a write that first asked for the size.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(pi);
    std::string out;
    bool ok = false;
    out.resize_and_overwrite(size, [&](char* buf, size_t n) {
        png_alloc_size_t written = n;
        ok = png_image_write_to_memory(&pi, buf, &written, 0, img.Pix.data(), 0, nullptr) != 0;
        return ok ? size_t(written) : size_t(0);
    });
    if (!ok) return errorf("png: {}", pi.message);
    // The bound is the size of the raw pixels and more; a kept picture holds only its bytes.
    if (out.capacity() - out.size() > (size_t(64) << 10)) out.shrink_to_fit();
    return out;
}

Result<Image> DecodePNG(std::string_view bytes, int64_t maxPixels) {
    png_image pi;
    std::memset(&pi, 0, sizeof pi);
    pi.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&pi, bytes.data(), bytes.size()))
        return errorf("png: {}", pi.message);
    if (pi.width == 0 || pi.height == 0 || int64_t(pi.width) * int64_t(pi.height) > maxPixels) {
        png_image_free(&pi);
        return Error("png: image too large", ErrorKind::TooLarge);
    }
    pi.format = PNG_FORMAT_RGBA;
    Image img;
    img.Width = int(pi.width);
    img.Height = int(pi.height);
    img.Pix.resize(PNG_IMAGE_SIZE(pi));
    if (!png_image_finish_read(&pi, nullptr, img.Pix.data(), 0, nullptr)) {
        png_image_free(&pi);
        return errorf("png: {}", pi.message);
    }
    return img;
}

}  // namespace kubra::base
