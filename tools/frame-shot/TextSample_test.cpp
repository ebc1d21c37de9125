#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/linux/image/PngFile.h"
#include "platform/linux/render/GpuContext.h"
#include "platform/linux/render/Renderer.h"
#include "platform/linux/text/TextSystem.h"
#include "tools/frame-shot/TextSample.h"

namespace kv {
namespace {

// FreeType and llvmpipe are deterministic; a level or two covers rounding.
constexpr int kTolerance = 3;

TEST(TextShots, MatchTheReferencePictures) {
    GpuContext context;
    char why[256];
    if (!makeHeadlessContext(&context, false, why, sizeof why)) GTEST_SKIP() << "no OpenGL context: " << why;
    TextSystem text;
    text.construct({});
    ASSERT_TRUE(text.init());
    GlyphSource source = text.glyphSource();
    Renderer renderer;
    renderer.construct(nullptr);
    ASSERT_TRUE(renderer.init(&source));
    Array<uint8_t> drawn, reference;
    drawn.init(nullptr);
    reference.init(nullptr);
    for (uint32_t i = 0; i < kTextShotCount; ++i) {
        const ShotKind& kind = kTextShots[i];
        Shot shot;
        kind.build(&shot, kind.appearance, text.textMeasure());
        shot.layer.revision = i + 1;
        renderer.atlas.scale = kind.scale;
        int32_t w = 0, h = 0, rw = 0, rh = 0;
        ASSERT_TRUE(renderer.renderFrameToPixels(shot.frame, kind.scale, &drawn, &w, &h)) << kind.name;
        const std::string path = std::string(ZARN_SOURCE_DIR) + "/tools/frame-shot/testdata/" + kind.name + ".png";
        ASSERT_TRUE(readPngFile(path.c_str(), &reference, &rw, &rh)) << path;
        ASSERT_EQ(w, rw) << kind.name;
        ASSERT_EQ(h, rh) << kind.name;
        uint32_t off = 0, firstOff = 0;
        for (uint32_t b = 0; b < drawn.count; ++b)
            if (std::abs(int(drawn[b]) - int(reference[b])) > kTolerance) {
                if (!off) firstOff = b;
                ++off;
            }
        EXPECT_EQ(off, 0u) << kind.name << ": first differing pixel at (" << (firstOff / 4) % uint32_t(w) << ", "
                           << (firstOff / 4) / uint32_t(w) << ")";
        freeShot(&shot);
    }
    drawn.free();
    reference.free();
    renderer.destroy();
    text.destroy();
    destroyHeadlessContext(&context);
}

}  // namespace
}  // namespace kv
