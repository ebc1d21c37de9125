#include "platform/linux/image/Picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/linux/image/JpegFile.h"

namespace kv {
namespace {

const std::string kScorePicture = ZARN_SOURCE_DIR "/../shared/testdata/musicxml-samples/Telemann.png";

std::string run(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string out;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    return pclose(pipe) == 0 ? out : std::string();
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A JPEG made by ffmpeg from the score picture with the given options.
std::string ffmpegJpeg(const char* name, const char* options) {
    const std::string path = testing::TempDir() + name;
    const std::string made = run("ffmpeg -loglevel error -y -i '" + kScorePicture + "' -vf scale=520:-2 " + options + " '" + path +
                                 "' && echo ok");
    return made.empty() ? std::string() : path;
}

struct Decoded {
    Array<uint8_t> pixels;
    uint32_t w = 0, h = 0;
    Decoded() { pixels.init(nullptr); }
    ~Decoded() { pixels.free(); }
    bool from(const std::vector<uint8_t>& bytes, bool premultiplied = false) {
        return decodePicture(bytes.data(), uint32_t(bytes.size()), premultiplied, &pixels, &w, &h);
    }
};

TEST(Picture, JpegDecodesLikeFfmpeg) {
    struct Case {
        const char* name;
        const char* options;
        double meanLimit;
    };
    // ffmpeg's decoder rounds its inverse transform and chroma upsampling its
    // own way; the pictures agree to a level or two on average.
    const Case cases[] = {
        {"baseline.jpg", "-q:v 3", 2.0},
        {"grey.jpg", "-pix_fmt gray -q:v 3", 1.0},
        {"full-chroma.jpg", "-pix_fmt yuvj444p -q:v 2", 2.0},
    };
    for (const Case& c : cases) {
        const std::string path = ffmpegJpeg(c.name, c.options);
        if (path.empty()) GTEST_SKIP() << "ffmpeg is not there";
        const std::string peer =
            run("ffmpeg -loglevel error -i '" + path + "' -f rawvideo -pix_fmt bgra - 2>/dev/null");
        Decoded d;
        ASSERT_TRUE(d.from(fileBytes(path))) << c.name;
        ASSERT_EQ(peer.size(), size_t(d.w) * d.h * 4) << c.name;
        double sum = 0;
        int worst = 0;
        for (size_t i = 0; i < peer.size(); ++i) {
            const int diff = std::abs(int(uint8_t(peer[i])) - int(d.pixels.data[i]));
            sum += diff;
            worst = std::max(worst, diff);
        }
        EXPECT_LT(sum / double(peer.size()), c.meanLimit) << c.name;
        EXPECT_LT(worst, 48) << c.name;
        for (uint32_t i = 0; i < d.w * d.h; ++i) ASSERT_EQ(d.pixels.data[i * 4 + 3], 255);
    }
}

TEST(Picture, PngRoundTripsAndPremultipliesOnRequest) {
    const uint8_t half[4] = {0xFF, 0xFF, 0xFF, 0x80};
    Array<uint8_t> png;
    png.init(nullptr);
    ASSERT_TRUE(encodePngToMemory(half, 1, 1, &png));
    const std::vector<uint8_t> bytes(png.data, png.data + png.count);
    Decoded straight, pre;
    ASSERT_TRUE(straight.from(bytes));
    EXPECT_EQ(std::vector<uint8_t>(straight.pixels.data, straight.pixels.data + 4), std::vector<uint8_t>(half, half + 4));
    ASSERT_TRUE(pre.from(bytes, true));
    EXPECT_EQ(std::vector<uint8_t>(pre.pixels.data, pre.pixels.data + 4), (std::vector<uint8_t>{0x80, 0x80, 0x80, 0x80}));
    png.free();
}

TEST(Picture, SidesBeyondTheLimitAreRefused) {
    struct Case {
        uint32_t w, h;
        bool ok;
    };
    const Case cases[] = {{8192, 1, true}, {1, 8192, true}, {8193, 1, false}, {1, 8193, false}};
    for (const Case& c : cases) {
        std::vector<uint8_t> pixels(size_t(c.w) * c.h * 4, 0x40);
        Array<uint8_t> png;
        png.init(nullptr);
        ASSERT_TRUE(encodePngToMemory(pixels.data(), c.w, c.h, &png));
        Decoded d;
        EXPECT_EQ(d.from(std::vector<uint8_t>(png.data, png.data + png.count)), c.ok) << c.w << " x " << c.h;
        png.free();
    }
    for (const Case& c : {Case{8192, 8, true}, Case{8193, 8, false}}) {
        const std::string path = testing::TempDir() + "wide.jpg";
        const std::string made = run("ffmpeg -loglevel error -y -f lavfi -i color=red:size=16x8 -vf scale=" +
                                     std::to_string(c.w) + ":8 -pix_fmt gray -frames:v 1 '" + path + "' && echo ok");
        if (made.empty()) GTEST_SKIP() << "ffmpeg is not there";
        Decoded d;
        EXPECT_EQ(d.from(fileBytes(path)), c.ok) << "JPEG " << c.w;
    }
}

TEST(Picture, BrokenPicturesAreRefusedWithAReason) {
    const std::string jpeg = ffmpegJpeg("whole.jpg", "-q:v 5");
    if (jpeg.empty()) GTEST_SKIP() << "ffmpeg is not there";
    const std::vector<uint8_t> whole = fileBytes(jpeg);
    const std::vector<uint8_t> png = fileBytes(kScorePicture);
    // A JPEG whose frame header claims 65500 x 65500.
    std::vector<uint8_t> huge = whole;
    for (size_t i = 2; i + 8 < huge.size(); ++i)
        if (huge[i] == 0xFF && (huge[i + 1] == 0xC0 || huge[i + 1] == 0xC2)) {
            huge[i + 5] = huge[i + 7] = 0xFF;
            huge[i + 6] = huge[i + 8] = 0xDC;
            break;
        }
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"truncated JPEG", std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2), "ends early"},
        {"JPEG header only", std::vector<uint8_t>(whole.begin(), whole.begin() + 200), ""},
        {"huge JPEG", huge, "out of range"},
        {"truncated PNG", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2), ""},
        {"text", {'h', 'e', 'l', 'l', 'o'}, "not a picture"},
        {"empty", {}, "not a picture"},
    };
    for (const Case& c : cases) {
        Array<uint8_t> pixels;
        pixels.init(nullptr);
        uint32_t w = 7, h = 7;
        char error[256] = {};
        EXPECT_FALSE(decodePictureWithin(c.bytes.data(), uint32_t(c.bytes.size()), true, kPictureMaxSide, &pixels, &w,
                                         &h, error, sizeof error))
            << c.what;
        EXPECT_NE(std::string(error).find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error[0], 0) << c.what;
        EXPECT_EQ(pixels.count, 0u) << c.what;
        EXPECT_EQ(w, 7u);
        pixels.free();
    }
}

}  // namespace
}  // namespace kv
