#pragma once

// Comparing drawn shots with the reference pictures in testdata.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/base/Array.h"
#include "platform/linux/image/PngFile.h"
#include "tools/frame-shot/ShotDraw.h"

namespace kv {

// Channels may differ this much from the reference: other rasterisers round
// antialiased edges a level or two apart.
constexpr int kShotTolerance = 3;

// Draws the kind and expects it to match testdata/<name>.png within the
// tolerance; drawn keeps the picture for further checks.
inline void expectMatchesReference(Renderer* renderer, TextMeasure measure, const ShotKind& kind, uint32_t revision,
                                   Array<uint8_t>* drawn, Array<uint8_t>* reference) {
    int32_t w = 0, h = 0, rw = 0, rh = 0;
    ASSERT_TRUE(drawShot(renderer, measure, kind, revision, drawn, &w, &h)) << kind.name;
    const std::string path = std::string(ZARN_SOURCE_DIR) + "/tools/frame-shot/testdata/" + kind.name + ".png";
    ASSERT_TRUE(readPngFile(path.c_str(), reference, &rw, &rh))
        << path << " is missing: write it with zarn-frame-shot tools/frame-shot/testdata and look at it";
    ASSERT_EQ(w, rw) << kind.name;
    ASSERT_EQ(h, rh) << kind.name;
    uint32_t off = 0, firstOff = 0;
    for (uint32_t b = 0; b < drawn->count; ++b)
        if (std::abs(int((*drawn)[b]) - int((*reference)[b])) > kShotTolerance) {
            if (!off) firstOff = b;
            ++off;
        }
    EXPECT_EQ(off, 0u) << kind.name << ": first differing pixel at (" << (firstOff / 4) % uint32_t(w) << ", "
                       << (firstOff / 4) / uint32_t(w) << ")";
}

}  // namespace kv
