#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/image/PngFile.h"
#include "platform/linux/render/GpuContext.h"
#include "platform/linux/render/Renderer.h"
#include "platform/linux/text/TextSystem.h"
#include "core/ui/widgets/Palette.h"
#include "tools/frame-shot/Gallery.h"
#include "tools/frame-shot/ShotTesting.h"

namespace kv {
namespace {

struct Shots : ::testing::Test {
    static GpuContext context;
    static bool made;
    static char why[256];
    static void SetUpTestSuite() { made = makeHeadlessContext(&context, false, why, sizeof why); }
    static void TearDownTestSuite() {
        if (made) destroyHeadlessContext(&context);
    }
};
GpuContext Shots::context;
bool Shots::made = false;
char Shots::why[256];

TEST_F(Shots, MatchTheReferencePictures) {
    if (!made) GTEST_SKIP() << "no OpenGL context: " << why;
    TextSystem text;
    text.construct({});
    if (!text.init()) GTEST_SKIP() << "no fonts";
    GlyphSource source = text.glyphSource();
    Renderer renderer;
    renderer.construct(nullptr);
    ASSERT_TRUE(renderer.init(&source));
    Array<uint8_t> drawn, reference;
    drawn.init(nullptr);
    reference.init(nullptr);
    for (uint32_t i = 0; i < kShotCount; ++i) {
        const ShotKind& kind = kShots[i];
        expectMatchesReference(&renderer, text.textMeasure(), kind, i + 1, &drawn, &reference);
        if (HasFatalFailure()) break;
        // The frame's corner is the palette's background, exactly.
        Palette palette;
        buildPalette(&palette, kind.appearance);
        const uint32_t bg = palette[kPalBackground];
        EXPECT_EQ(drawn[2], bg >> 24) << kind.name;
        EXPECT_EQ(drawn[1], (bg >> 16) & 255) << kind.name;
        EXPECT_EQ(drawn[0], (bg >> 8) & 255) << kind.name;
    }
    drawn.free();
    reference.free();
    renderer.destroy();
    text.destroy();
}

// The pictures show what they claim: scale 2 is the 1x picture at twice the
// pixels, and dark and light differ only by palette.
TEST_F(Shots, TwiceTheScaleIsTheSamePictureLarger) {
    Array<uint8_t> one, two;
    one.init(nullptr);
    two.init(nullptr);
    int32_t w1, h1, w2, h2;
    const std::string folder = std::string(ZARN_SOURCE_DIR) + "/tools/frame-shot/testdata/";
    ASSERT_TRUE(readPngFile((folder + "gallery-light-1x.png").c_str(), &one, &w1, &h1));
    ASSERT_TRUE(readPngFile((folder + "gallery-light-2x.png").c_str(), &two, &w2, &h2));
    EXPECT_EQ(w2, w1 * 2);
    EXPECT_EQ(h2, h1 * 2);
    // Inside solid areas each 1x pixel matches the 2x block it became.
    uint32_t solid = 0, agree = 0;
    for (int32_t y = 1; y < h1 - 1; ++y)
        for (int32_t x = 1; x < w1 - 1; ++x) {
            const uint8_t* p = one.data + (size_t(y) * w1 + x) * 4;
            bool flat = true;
            for (int dy = -1; dy <= 1 && flat; ++dy)
                for (int dx = -1; dx <= 1 && flat; ++dx)
                    flat = std::memcmp(p, one.data + (size_t(y + dy) * w1 + x + dx) * 4, 4) == 0;
            if (!flat) continue;
            ++solid;
            const uint8_t* q = two.data + (size_t(y * 2) * w2 + x * 2) * 4;
            if (std::abs(int(p[0]) - q[0]) <= 2 && std::abs(int(p[1]) - q[1]) <= 2 && std::abs(int(p[2]) - q[2]) <= 2)
                ++agree;
        }
    EXPECT_GT(solid, uint32_t(w1 * h1) / 2);
    EXPECT_GE(double(agree) / solid, 0.995);
    one.free();
    two.free();
}

}  // namespace
}  // namespace kv
