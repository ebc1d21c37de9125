#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/linux/image/PngFile.h"

namespace kv {
namespace {

const char* kScorePicture = ZARN_SOURCE_DIR "/../shared/testdata/musicxml-samples/Telemann.png";

// ffmpeg's decoding of the same file, as blue, green, red, alpha rows.
bool ffmpegPixels(const char* path, std::string* out) {
    const std::string command =
        std::string("ffmpeg -loglevel error -i '") + path + "' -f rawvideo -pix_fmt bgra - 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out->append(chunk, n);
    return pclose(pipe) == 0 && !out->empty();
}

TEST(Png, DecodesLikeFfmpeg) {
    Array<uint8_t> pixels;
    pixels.init(nullptr);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(readPngFile(kScorePicture, &pixels, &w, &h));
    std::string peer;
    if (!ffmpegPixels(kScorePicture, &peer)) GTEST_SKIP() << "ffmpeg is not there";
    ASSERT_EQ(peer.size(), size_t(w) * h * 4);
    EXPECT_EQ(std::memcmp(peer.data(), pixels.data, peer.size()), 0);
    pixels.free();
}

TEST(Png, EncodeThenDecodeIsExact) {
    const int32_t w = 37, h = 11;
    Array<uint8_t> in, bytes, out;
    in.init(nullptr);
    bytes.init(nullptr);
    out.init(nullptr);
    uint8_t* p = in.pushZeroed(w * h * 4);
    for (int32_t i = 0; i < w * h * 4; ++i) p[i] = uint8_t((i * 131) ^ (i >> 3));
    ASSERT_TRUE(encodePng(p, w, h, &bytes));
    int32_t rw = 0, rh = 0;
    ASSERT_TRUE(decodePng(bytes.data, bytes.count, &out, &rw, &rh, nullptr, 0));
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
    ASSERT_EQ(out.count, in.count);
    EXPECT_EQ(std::memcmp(out.data, in.data, in.count), 0);
    in.free();
    bytes.free();
    out.free();
}

TEST(Png, BadInputIsRefusedWithAReason) {
    Array<uint8_t> pixels, bytes;
    pixels.init(nullptr);
    bytes.init(nullptr);
    const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    ASSERT_TRUE(encodePng(white, 2, 2, &bytes));
    struct Case {
        const char* why;
        uint32_t keep;  // bytes kept
        int patch;      // byte to overwrite, -1 none
        uint8_t value;
    };
    // The width sits at bytes 16 to 19 of the header chunk.
    const Case cases[] = {
        {"empty", 0, -1, 0},
        {"signature only", 8, -1, 0},
        {"cut inside the pixels", bytes.count - 20, -1, 0},
        {"not a PNG", bytes.count, 0, 'G'},
        {"a width of 2^31", bytes.count, 16, 0x80},
    };
    for (const Case& c : cases) {
        Array<uint8_t> copy;
        copy.init(nullptr);
        copy.pushMany(bytes.data, c.keep);
        if (c.patch >= 0) copy[uint32_t(c.patch)] = c.value;
        char error[128] = {};
        int32_t w = 0, h = 0;
        EXPECT_FALSE(decodePng(copy.data, copy.count, &pixels, &w, &h, error, sizeof error)) << c.why;
        EXPECT_STRNE(error, "") << c.why;
        copy.free();
    }
    pixels.free();
    bytes.free();
}

}  // namespace
}  // namespace kv
