// Pictures from songs, picture files and library thumbnails, PNG or JPEG:
// any bytes give pixels or a refusal, never a crash, with memory bounded by
// the side limit.
#include <cstddef>
#include <cstdint>

#include "platform/linux/image/Picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    kv::Array<uint8_t> pixels;
    pixels.init(nullptr);
    uint32_t w = 0, h = 0;
    char error[256];
    if (kv::decodePictureWithin(data, uint32_t(size), (size & 1) != 0, kv::kPictureMaxSide, &pixels, &w, &h, error,
                                sizeof error)) {
        // Every pixel is there.
        volatile uint8_t last = pixels.data[uint64_t(w) * h * 4 - 1];
        (void)last;
    }
    pixels.free();
    return 0;
}
