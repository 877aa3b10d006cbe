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
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&pi, nullptr, &size, 0, img.Pix.data(), 0, nullptr))
        return errorf("png: {}", pi.message);
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&pi, out.data(), &size, 0, img.Pix.data(), 0, nullptr))
        return errorf("png: {}", pi.message);
    out.resize(size);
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
