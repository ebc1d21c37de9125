#include "platform/linux/image/PngFile.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace kv {

bool encodePng(const uint8_t* bgra, int32_t width, int32_t height, Array<uint8_t>* out) {
    if (!bgra || width <= 0 || height <= 0) return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, bgra, 0, nullptr) || !size) return false;
    out->clear();
    uint8_t* at = out->pushZeroed(uint32_t(size));
    if (!png_image_write_to_memory(&image, at, &size, 0, bgra, 0, nullptr)) return false;
    out->count = uint32_t(size);
    return true;
}

bool writePngFile(const char* path, const uint8_t* bgra, int32_t width, int32_t height) {
    Array<uint8_t> bytes;
    bytes.init(nullptr);
    bool ok = encodePng(bgra, width, height, &bytes);
    if (ok) {
        FILE* f = std::fopen(path, "wb");
        ok = f && std::fwrite(bytes.data, 1, bytes.count, f) == bytes.count;
        if (f && std::fclose(f) != 0) ok = false;
    }
    bytes.free();
    return ok;
}

bool decodePng(const uint8_t* bytes, uint64_t length, Array<uint8_t>* bgra, int32_t* width, int32_t* height,
               char* error, uint32_t errorSize) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    auto fail = [&](const char* why) {
        if (error && errorSize) std::snprintf(error, errorSize, "%s", why);
        png_image_free(&image);
        return false;
    };
    if (!bytes || !length || !png_image_begin_read_from_memory(&image, bytes, size_t(length)))
        return fail(image.message[0] ? image.message : "not a PNG picture");
    if (image.width == 0 || image.height == 0 || image.width > kPngMaxSide || image.height > kPngMaxSide ||
        uint64_t(image.width) * image.height > kPngMaxPixels)
        return fail("the picture's size is out of range");
    image.format = PNG_FORMAT_BGRA;
    bgra->clear();
    uint8_t* out = bgra->pushZeroed(uint32_t(PNG_IMAGE_SIZE(image)));
    if (!png_image_finish_read(&image, nullptr, out, 0, nullptr)) return fail(image.message);
    *width = int32_t(image.width);
    *height = int32_t(image.height);
    return true;
}

bool readPngFile(const char* path, Array<uint8_t>* bgra, int32_t* width, int32_t* height) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    Array<uint8_t> bytes;
    bytes.init(nullptr);
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.pushMany(chunk, uint32_t(n));
    std::fclose(f);
    const bool ok = decodePng(bytes.data, bytes.count, bgra, width, height, nullptr, 0);
    bytes.free();
    return ok;
}

}  // namespace kv
