#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/audio/engine/EngineTesting.h"
#include "core/audio/engine/OfflineRender.h"
#include "core/audio/instruments/kits/KitTesting.h"
#include "core/audio/instruments/streamer/SampleStreamer.h"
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
    const OfflineRenderOptions options{44100, 32, 2.0, nullptr, nullptr, 0};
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


// An export of a song whose kit streams its samples from disk sounds as the
// same kit held wholly in memory, to the byte, and the same every time.
TEST(OfflineRender, AStreamedKitSoundsAsTheKitInMemory) {
    kittest::Fixture fx;
    // Long samples: the kick's key range takes the low drum pieces, the open hi-hat's every other one.
    fx.write({kittest::text("k.sfz", "<region> sample=kick.wav lokey=0 hikey=40\n"
                                      "<region> sample=oh.flac lokey=41 hikey=127\n"),
              kittest::FixtureFile{"kick.wav", kittest::wav16(kittest::tone(60000, 1, 0.7f, 1), 1, 48000)},
              kittest::FixtureFile{"oh.flac", kittest::flac16(kittest::tone(50000, 2, 0.5f, 3), 2, 44100)}},
             "offline");
    SampleStreamer* streamer = SampleStreamer::create(nullptr);
    SampleKit* memory = kittest::loadStreaming(fx.folderSource(), "k.sfz", nullptr, 0.0f);
    SampleKit* streamed = kittest::loadStreaming(fx.folderSource(), "k.sfz", streamer, 0.05f);
    ASSERT_EQ(streamed->streams.count, 2u);
    ASSERT_LT(streamed->pcm.count, memory->pcm.count / 10);

    PerfSong s;
    const uint32_t drums = s.drums();
    s.source(drums, {{SourceParam::kKit, 7.0f}});
    const uint32_t clip = s.clip(drums, 7680);
    for (int64_t t = 0; t < 7680; t += 640) s.fretted(clip, t, 240, uint8_t(t / 640 % 6), 0, uint8_t(70 + t / 160));
    auto render = [&](SampleKit* kit, WavWriter* out) {
        const KitEntry entry{7, kit};
        OfflineRenderOptions options{48000, 32, 2.0, nullptr, &entry, 1};
        ASSERT_EQ(renderSongToWav(&s.d, nullptr, &options, out), kOfflineRendered);
    };
    WavWriter a{}, b{}, c{};
    render(memory, &a);
    render(streamed, &b);
    render(streamed, &c);
    ASSERT_EQ(a.bytes.count, b.bytes.count);
    EXPECT_EQ(std::memcmp(a.bytes.data, b.bytes.data, a.bytes.count), 0);
    ASSERT_EQ(b.bytes.count, c.bytes.count);
    EXPECT_EQ(std::memcmp(b.bytes.data, c.bytes.data, b.bytes.count), 0);
    // The kit plays, and well past the first 0.05 s that stay in memory:
    // between 0.5 s and 1 s after the first hit.
    const std::vector<float> x = floats(a);
    double late = 0;
    for (size_t i = 2 * 24000; i < 2 * 48000 && i < x.size(); ++i) late += double(x[i]) * x[i];
    EXPECT_GT(late, 1.0);
    a.free();
    b.free();
    c.free();
    SampleKit::release(memory);
    SampleKit::release(streamed);
    SampleStreamer::destroy(streamer);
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
