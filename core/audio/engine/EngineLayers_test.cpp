#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/audio/engine/EngineMixTesting.h"
#include "core/model/ScoreRecords.h"

// Layer levels reach the instruments as channel gains: at once while stopped,
// with an equal-power fade while playing.

namespace kv {
namespace {

constexpr uint32_t kBlock = 64;  // one control period per block

struct LayerRig : MixRig {
    uint32_t layer = 0;
    // A layer that plays the first track at `thousandths` and fades over `ms`.
    void addLayer(uint16_t thousandths, uint32_t ms) {
        if (rig.song.d.tracks.count == 0) rig.song.strings(0);
        Layer l{};
        l.id = layer = rig.song.d.takeNextId();
        l.order = 1;
        l.count = 1;
        l.fade = ms;
        std::strcpy(l.name, "Quiet");
        l.tracks[0] = rig.song.d.tracks[0].id;
        l.levels[0] = thousandths;
        putRow(&rig.song.d, kRecordLayer, l);
    }
    float level() const { return dc.gain[channel] / trackGain; }
    void startPlaying() {
        rig.engine.setRunOn(true);  // no song end: the transport keeps going
        rig.engine.play(0.0, 0.0, 0);
        rig.run(kBlock);
        ASSERT_TRUE(rig.engine.playing);
    }
};

// Power moves linearly: half-way from 1 to 0 the level is sqrt(1/2), not 1/2.
TEST(EngineLayers, FadesKeepEqualPowerAndEndOnTheTargets) {
    LayerRig m;
    m.addLayer(0, 1000);
    m.begin(nullptr, kBlock);
    m.play(0.5f);
    m.startPlaying();
    ASSERT_NE(m.rig.engine.setLayer(int32_t(m.layer), 1.0), 0u);
    m.rig.run(kBlock);  // the command's block: the first 64 of 48000 frames
    EXPECT_NEAR(m.level(), std::sqrt(1.0 - 64.0 / 48000.0), 1e-6);
    m.rig.run(24000 - kBlock);
    EXPECT_NEAR(m.level(), std::sqrt(0.5), 1e-6);
    // The gain moves at the ends of control periods: the last block still
    // played the level of 64 frames before.
    EXPECT_NEAR(m.left(kBlock - 1), 0.5 * std::sqrt(1.0 - (24000.0 - 64.0) / 48000.0), 1e-6);
    m.rig.run(24000);
    EXPECT_EQ(m.level(), 0.0f);
    EXPECT_EQ(m.rig.engine.layerFadeFrames, 0u);
    EXPECT_TRUE(m.rig.engine.layerActive);

    // Back to no layer with a negative fade: the chosen layer's own second,
    // and a stop completes the fade at once.
    m.rig.engine.setLayer(0, -1.0);
    m.rig.run(12000);
    EXPECT_NEAR(m.level(), std::sqrt(12000.0 / 48000.0), 1e-6);
    m.rig.engine.stop();
    m.rig.run(kBlock);
    EXPECT_EQ(m.level(), 1.0f);
    EXPECT_FALSE(m.rig.engine.layerActive);
}

TEST(EngineLayers, WhileStoppedALayerAppliesAtOnce) {
    LayerRig m;
    m.addLayer(250, 2000);
    m.begin(nullptr, kBlock);
    m.rig.engine.setLayer(int32_t(m.layer), 2.0);
    m.rig.run(kBlock);
    EXPECT_FLOAT_EQ(m.level(), 0.25f);
    EXPECT_FLOAT_EQ(m.rig.engine.layerFadeSeconds, 2.0f);
    // A layer id the song no longer has goes back to no layer.
    m.rig.engine.setLayer(12345, 0.0);
    m.rig.run(kBlock);
    EXPECT_EQ(m.rig.engine.layerId, 0);
    EXPECT_EQ(m.level(), 1.0f);
}

// Chosen before the engine has a performance: the first one applies it without a fade.
TEST(EngineLayers, ALayerChosenBeforeThePerformanceAppliesWithoutFade) {
    LayerRig m;
    m.addLayer(500, 3000);
    m.rig.song.strings(0);
    ASSERT_TRUE(m.rig.engine.init(&m.rig.song.d, nullptr, 48000, kBlock));
    m.rig.out.assign(2 * kBlock, 0.0f);
    m.rig.blockFrames = kBlock;
    m.rig.engine.setLayer(int32_t(m.layer), 3.0);
    m.rig.run(kBlock);  // no performance yet: pending
    EXPECT_TRUE(m.rig.engine.layerPending);
    ASSERT_TRUE(m.rig.engine.installInstrument(m.dc.device, kPlaceStrings));
    m.rig.engine.update();
    m.rig.run(kBlock);
    m.channel = m.rig.engine.performance->tracks.data[0].channel;
    const double v = m.rig.engine.performance->tracks.data[0].volume / 100.0;
    m.trackGain = float(v * v);
    EXPECT_FALSE(m.rig.engine.layerPending);
    EXPECT_EQ(m.rig.engine.layerFadeFrames, 0u);
    EXPECT_FLOAT_EQ(m.level(), 0.5f);
}

}  // namespace
}  // namespace kv
