#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/audio/engine/EngineTesting.h"
#include "core/model/DrumPieces.h"

namespace kv {
namespace {

// Frames where the output rises past a threshold after at least `gap`
// frames below it: the starts of separate notes.
std::vector<uint64_t> onsetsAbove(const std::vector<float>& stereo, float threshold, uint64_t gap) {
    std::vector<uint64_t> r;
    uint64_t quiet = gap;
    for (uint64_t f = 0; f < stereo.size() / 2; ++f) {
        const float m = std::max(std::fabs(stereo[2 * f]), std::fabs(stereo[2 * f + 1]));
        if (m > threshold && quiet >= gap) r.push_back(f);
        quiet = m > threshold ? 0 : quiet + 1;
    }
    return r;
}

// The real instruments, each track heard alone: a plucked guitar, a bass and
// the drum synth. Notes are short and far apart so each one is heard apart;
// their onsets are found in the output and compared with the frame their
// tick gives through the tempo map (worked out by hand) at the speed.
TEST(EngineSound, RealInstrumentsSoundOnTheFramesTheirTicksGive) {
    const std::vector<HandTempo::Point> tempo = {{0, 100, false}, {3840, 140, true}, {11520, 70, false}};
    const HandTempo hand{tempo};
    const int64_t ticks[] = {0, 1920, 5000, 8000, 12000, 15000};
    for (double speed : {0.5, 1.0, 1.6}) {
        for (uint32_t alone = 0; alone < 3; ++alone) {
            SCOPED_TRACE(testing::Message() << "speed " << speed << " track " << alone);
            EngineRig rig;
            for (const auto& p : tempo) rig.tempo(int64_t(p.tick), p.bpm, p.ramp);
            const uint32_t ids[3] = {rig.song.strings(0), rig.song.strings(3), rig.song.drums()};
            Track kit = rig.song.trackRow(ids[2]);
            const uint8_t kick[1] = {uint8_t(parseDrumPieceKey("kick"))};
            Track::setDrumLanes(kit, kick, 1);  // a kick dies away before the next hit
            rig.song.setTrack(kit);
            for (uint32_t t = 0; t < 3; ++t) {
                const uint32_t c = rig.song.clip(ids[t], 17280);
                for (int64_t tick : ticks) rig.song.fretted(c, tick, 120, t == 2 ? 0 : 2, t == 2 ? 0 : 5);
            }
            rig.start(48000, 128);
            rig.engine.setSilencedTracks(7u & ~(1u << alone));
            rig.engine.setSpeed(speed);
            rig.engine.seek(0.0);
            rig.keep = true;
            rig.run(uint64_t(hand.seconds(17280) / speed * 48000));
            const std::vector<uint64_t> got = onsetsAbove(rig.all, alone == 2 ? 0.1f : 1e-4f, 2400);
            ASSERT_EQ(got.size(), std::size(ticks));
            for (size_t i = 0; i < got.size(); ++i) {
                const double want = std::ceil(hand.seconds(double(ticks[i])) / speed * 48000 - 1e-9);
                // The strings' first sample is on the frame; a kick passes its threshold a frame later at most.
                EXPECT_NEAR(double(got[i]), want, 2.0) << ticks[i];
            }
        }
    }
}

// Offline renders of one song are the same samples every time: nothing in
// playback depends on the clock, the thread or leftover state.
TEST(EngineSound, RenderingTwiceGivesTheSameSamples) {
    auto render = [](uint32_t block) {
        EngineRig rig;
        rig.tempo(0, 110);
        rig.tempo(1920, 140, true);
        rig.tempo(5760, 90);
        const uint32_t ids[3] = {rig.song.strings(0), rig.song.strings(3), rig.song.drums()};
        for (uint32_t t = 0; t < 3; ++t) {
            const uint32_t c = rig.song.clip(ids[t], 7680);
            for (int64_t tick = 0; tick < 7680; tick += 240) rig.song.fretted(c, tick, 200, uint8_t(tick / 240 % 3), 0);
        }
        rig.song.d.setLoop(960, 4800, true);
        rig.start(44100, block);
        rig.engine.setMetronome(true);
        rig.engine.setSpeed(0.8);
        rig.engine.play(0.0, 0.1, 1);
        rig.keep = true;
        rig.run(44100 * 6);
        return rig.all;
    };
    const std::vector<float> a = render(512), b = render(512);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    float peak = 0.0f;
    for (float x : a) peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 0.05f);
}

}  // namespace
}  // namespace kv
