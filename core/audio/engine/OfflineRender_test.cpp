#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/audio/engine/EngineTesting.h"
#include "core/audio/engine/OfflineRender.h"
#include "core/io/wav/WavWriter.h"

namespace kv {
namespace {

// The samples of a 32-bit float WAV: what follows the "data" chunk's size.
std::vector<float> floats(const WavWriter& w) {
    std::vector<float> r(size_t(w.frames) * 2);
    for (uint32_t i = 12; i + 8 <= w.bytes.count; i += 1) {
        if (std::memcmp(w.bytes.data + i, "data", 4) == 0) {
            std::memcpy(r.data(), w.bytes.data + i + 8, r.size() * sizeof(float));
            break;
        }
    }
    return r;
}

TEST(OfflineRender, ASongRendersToTheSameBytesEveryTimeWithNotesOnTheirFrames) {
    PerfSong s;
    const uint32_t guitar = s.strings(0), bass = s.strings(3), kit = s.drums();
    s.fretted(s.clip(guitar, 7680), 1920, 480, 0, 0);  // alone at 1 s
    const uint32_t bc = s.clip(bass, 7680), dc = s.clip(kit, 7680);
    for (int64_t t = 3840; t < 7680; t += 480) {
        s.fretted(bc, t, 400, uint8_t(t / 480 % 4), 2);
        s.fretted(dc, t, 200, uint8_t(t / 480 % 3), 0);
    }
    ASSERT_TRUE(s.d.setLoop(0, 960, true));  // an export ignores the loop
    const OfflineRenderOptions options{44100, 32, 2.0, nullptr};
    WavWriter a{}, b{};
    ASSERT_EQ(renderSongToWav(&s.d, nullptr, &options, &a), kOfflineRendered);
    ASSERT_EQ(renderSongToWav(&s.d, nullptr, &options, &b), kOfflineRendered);
    ASSERT_EQ(a.bytes.count, b.bytes.count);
    EXPECT_EQ(std::memcmp(a.bytes.data, b.bytes.data, a.bytes.count), 0);
    EXPECT_EQ(std::memcmp(a.bytes.data, "RIFF", 4), 0);
    // The song ends at 4 s; the tails ring on for at most 2 s more.
    EXPECT_GE(a.frames, 4u * 44100);
    EXPECT_LE(a.frames, 6u * 44100 + 2 * 512);
    const std::vector<float> x = floats(a);
    uint64_t first = 0;
    while (first < x.size() / 2 && x[2 * first] == 0.0f && x[2 * first + 1] == 0.0f) ++first;
    EXPECT_EQ(first, 44100u);  // the guitar note at tick 1920 = 1 s
    a.free();
    b.free();
}

TEST(OfflineRender, AnEmptySongGivesAnEmptyFile) {
    PerfSong s;
    WavWriter w{};
    ASSERT_EQ(renderSongToWav(&s.d, nullptr, nullptr, &w), kOfflineRendered);
    EXPECT_EQ(w.frames, 0u);
    w.free();
}

}  // namespace
}  // namespace kv
