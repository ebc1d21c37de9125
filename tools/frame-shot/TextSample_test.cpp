#include <gtest/gtest.h>

#include "platform/linux/render/GpuContext.h"
#include "platform/linux/render/Renderer.h"
#include "platform/linux/text/TextSystem.h"
#include "tools/frame-shot/ShotTesting.h"
#include "tools/frame-shot/TextSample.h"

namespace kv {
namespace {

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
        expectMatchesReference(&renderer, text.textMeasure(), kTextShots[i], i + 1, &drawn, &reference);
        if (HasFatalFailure()) break;
    }
    drawn.free();
    reference.free();
    renderer.destroy();
    text.destroy();
    destroyHeadlessContext(&context);
}

}  // namespace
}  // namespace kv
