#include "platform/linux/image/JpegFile.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h wants the standard types declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace kv {

namespace {

struct ErrorTrap {
    jpeg_error_mgr base;
    jmp_buf jump;
    bool truncated;
    char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr c) {
    ErrorTrap* trap = reinterpret_cast<ErrorTrap*>(c->err);
    c->err->format_message(c, trap->message);
    longjmp(trap->jump, 1);
}

// Warnings are kept quiet; running out of data is a failure, as a truncated
// picture would otherwise come out half grey.
void onMessage(j_common_ptr c, int level) {
    if (level < 0 && c->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<ErrorTrap*>(c->err)->truncated = true;
}

}  // namespace

bool isJpeg(const uint8_t* bytes, uint64_t length) {
    return bytes && length >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

bool decodeJpeg(const uint8_t* bytes, uint64_t length, uint32_t maxSide, Array<uint8_t>* bgra, int32_t* width,
                int32_t* height, char* error, uint32_t errorSize) {
    auto say = [&](const char* why) {
        if (error && errorSize) std::snprintf(error, errorSize, "%s", why);
        return false;
    };
    if (!isJpeg(bytes, length) || length > 0xFFFFFFFFull) return say("not a JPEG picture");
    jpeg_decompress_struct info;
    ErrorTrap trap;
    std::memset(&trap, 0, sizeof trap);
    info.err = jpeg_std_error(&trap.base);
    trap.base.error_exit = onError;
    trap.base.emit_message = onMessage;
    // Everything the decoder holds across the jump lives in info (freed by
    // jpeg_destroy_decompress) or in bgra (owned by the caller).
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&info);
        bgra->clear();
        if (error && errorSize) std::snprintf(error, errorSize, "broken JPEG picture: %s", trap.message);
        return false;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = long(kJpegWorkMemory);
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(length));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return say("not a JPEG picture");
    }
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > maxSide || info.image_height > maxSide ||
        uint64_t(info.image_width) * info.image_height * 4 > 0xFFFFFFFFull) {
        jpeg_destroy_decompress(&info);
        return say("the picture's size is out of range");
    }
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    const uint32_t w = info.output_width, h = info.output_height;
    bgra->clear();
    uint8_t* out = bgra->pushZeroed(w * h * 4);
    while (info.output_scanline < h && !trap.truncated) {
        JSAMPROW row = out + size_t(info.output_scanline) * w * 4;
        if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
    }
    const bool whole = info.output_scanline == h && !trap.truncated;
    if (whole) jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (!whole || trap.truncated) {
        bgra->clear();
        return say("the JPEG picture ends early");
    }
    *width = int32_t(w);
    *height = int32_t(h);
    return true;
}

}  // namespace kv
