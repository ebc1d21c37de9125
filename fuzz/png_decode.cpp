// PNG pictures from songs and picture files: any bytes give pixels or a
// refusal, never a crash, with memory bounded by the size limits.
#include <cstddef>
#include <cstdint>

#include "platform/linux/image/PngFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::Array<uint8_t> pixels;
    pixels.init(nullptr);
    int32_t w = 0, h = 0;
    char error[128];
    kv::decodePng(data, size, &pixels, &w, &h, error, sizeof error);
    pixels.free();
    return 0;
}
