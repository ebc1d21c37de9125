#include "platform/linux/image/Picture.h"

#include <cstdio>

#include "platform/linux/image/JpegFile.h"
#include "platform/linux/image/PngFile.h"

namespace kv {

namespace {

bool isPng(const uint8_t* b, uint32_t n) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (n < 8) return false;
    for (int i = 0; i < 8; ++i)
        if (b[i] != kSignature[i]) return false;
    return true;
}

}  // namespace

bool decodePictureWithin(const uint8_t* data, uint32_t length, bool premultiplied, uint32_t maxSide,
                         Array<uint8_t>* pixels, uint32_t* width, uint32_t* height, char* error, uint32_t errorSize) {
    int32_t w = 0, h = 0;
    bool ok = false;
    if (data && isPng(data, length)) {
        // The header's sides first, so an oversized picture takes no pixel memory.
        const uint32_t declaredW = length >= 24 ? uint32_t(data[16]) << 24 | data[17] << 16 | data[18] << 8 | data[19] : 0;
        const uint32_t declaredH = length >= 24 ? uint32_t(data[20]) << 24 | data[21] << 16 | data[22] << 8 | data[23] : 0;
        if (declaredW > maxSide || declaredH > maxSide) {
            if (error && errorSize) std::snprintf(error, errorSize, "the picture's size is out of range");
            pixels->clear();
            return false;
        }
        ok = decodePng(data, length, pixels, &w, &h, error, errorSize);
        if (ok && (uint32_t(w) > maxSide || uint32_t(h) > maxSide)) {
            ok = false;
            if (error && errorSize) std::snprintf(error, errorSize, "the picture's size is out of range");
        }
    } else if (data && isJpeg(data, length)) {
        ok = decodeJpeg(data, length, maxSide, pixels, &w, &h, error, errorSize);
    } else if (error && errorSize) {
        std::snprintf(error, errorSize, "not a picture this program reads");
    }
    if (!ok) {
        pixels->clear();
        return false;
    }
    if (premultiplied) {
        uint8_t* p = pixels->data;
        for (uint64_t i = 0, n = uint64_t(w) * uint64_t(h); i < n; ++i, p += 4) {
            const uint32_t a = p[3];
            if (a == 255) continue;
            for (int c = 0; c < 3; ++c) p[c] = uint8_t((p[c] * a + 127) / 255);
        }
    }
    *width = uint32_t(w);
    *height = uint32_t(h);
    return true;
}

bool decodePicture(const uint8_t* data, uint32_t length, bool premultiplied, Array<uint8_t>* pixels, uint32_t* width,
                   uint32_t* height) {
    return decodePictureWithin(data, length, premultiplied, kPictureMaxSide, pixels, width, height, nullptr, 0);
}

bool encodePngToMemory(const uint8_t* bgra, uint32_t width, uint32_t height, Array<uint8_t>* out) {
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return false;
    return encodePng(bgra, int32_t(width), int32_t(height), out);
}

}  // namespace kv
