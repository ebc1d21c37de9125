#include <cstring>

#include "core/read/ReadSheets.h"

// Recognising page pictures and reading their size from the header alone.

namespace kv {

namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint64_t kMaxPictureBytes = 0x7FFFFFFFu;

uint32_t bigEndian32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t bigEndian16(const unsigned char* p) { return uint32_t(p[0]) << 8 | p[1]; }

bool pngSize(const unsigned char* p, uint64_t length, uint32_t* width, uint32_t* height) {
    // The IHDR chunk comes first: length, type, then width and height.
    if (length < 24 || std::memcmp(p + 12, "IHDR", 4) != 0) return false;
    *width = bigEndian32(p + 16);
    *height = bigEndian32(p + 20);
    return true;
}

// Start-of-frame markers carry the frame's size; C4, C8 and CC are not frames.
bool isFrameMarker(unsigned char m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

bool jpegSize(const unsigned char* p, uint64_t length, uint32_t* width, uint32_t* height) {
    uint64_t at = 2;
    while (at + 4 <= length) {
        if (p[at] != 0xFF) return false;
        unsigned char marker = p[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return false;
        uint32_t segment = bigEndian16(p + at + 2);
        if (segment < 2 || at + 2 + segment > length) return false;
        if (isFrameMarker(marker)) {
            if (segment < 7) return false;
            *height = bigEndian16(p + at + 5);
            *width = bigEndian16(p + at + 7);
            return true;
        }
        at += 2 + segment;
    }
    return false;
}

}  // namespace

uint8_t imageKind(const void* bytes, uint64_t length) {
    if (!bytes || length < 8) return kImageUnknown;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    if (std::memcmp(p, kPngSignature, 8) == 0) return kImagePng;
    if (p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return kImageJpeg;
    return kImageUnknown;
}

bool pictureSize(const void* bytes, uint64_t length, uint32_t* width, uint32_t* height) {
    if (length > kMaxPictureBytes) return false;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    uint32_t w = 0, h = 0;
    bool read = false;
    switch (imageKind(bytes, length)) {
        case kImagePng: read = pngSize(p, length, &w, &h); break;
        case kImageJpeg: read = jpegSize(p, length, &w, &h); break;
        default: break;
    }
    if (!read || w == 0 || h == 0) return false;
    *width = w;
    *height = h;
    return true;
}

}  // namespace kv
