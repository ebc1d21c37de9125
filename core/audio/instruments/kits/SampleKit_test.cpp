#include "core/audio/instruments/kits/SampleKit.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/model/DrumPieces.h"

namespace kv {
namespace {

TEST(SampleKit, SamplesAreTrimmedAndScaledToTheirPeak) {
    SampleKit* kit = SampleKit::create();
    std::vector<float> silent(100, 0.0f);
    const uint32_t s = SampleKit::addSample(kit, silent.data(), 100, 1, 0);
    EXPECT_EQ(kit->samples[s].frames, 0u);
    EXPECT_EQ(kit->samples[s].scale, 0.0f);
    EXPECT_EQ(kit->samples[s].rate, 48000.0f);
    // Peak 0.5; the tail below 3.2e-4 of it is cut, rounded up to whole stereo frames.
    std::vector<float> v{0.5f, -0.25f, 0.1f, 0.0001f, 0.00015f, 0.0f, 0.0f, 0.0f};
    const uint32_t t = SampleKit::addSample(kit, v.data(), 4, 2, 44100);
    EXPECT_EQ(kit->samples[t].frames, 2u);  // the last loud value is the third: two frames
    EXPECT_FLOAT_EQ(kit->samples[t].scale, 0.5f / 32767.0f);
    EXPECT_EQ(kit->pcm[kit->samples[t].start], 32767);
    EXPECT_EQ(kit->pcm[kit->samples[t].start + 1], -16384);  // -0.25 x 32767 / 0.5 rounds to -16384 (half away)
    SampleKit::release(kit);
}

TEST(SampleKit, ArticulationLookupsFallBackButChokesDoNot) {
    SampleKit* kit = SampleKit::create();
    SampleKit::addMic(kit, "Close", 255, 255, 1, 0);
    std::vector<float> v(100, 0.5f);
    const uint32_t s = SampleKit::addSample(kit, v.data(), 100, 1, 48000);
    const uint32_t snare = uint32_t(parseDrumPieceKey("snare"));
    const uint32_t crash = uint32_t(parseDrumPieceKey("crash"));
    const uint32_t hihat = uint32_t(parseDrumPieceKey("hihat"));
    for (uint32_t piece : {snare, crash, hihat}) {
        SampleKit::addArticulation(kit, uint8_t(piece), piece == hihat ? 1 : 0);
        SampleKit::addLayer(kit, 1, 127);
        *SampleKit::addLayerHit(kit) = s;
    }
    ASSERT_TRUE(SampleKit::finish(kit));
    EXPECT_EQ(SampleKit::articulationFor(kit, snare, 1), 0);  // a missing technique plays the plain hit
    EXPECT_EQ(SampleKit::articulationFor(kit, snare, 7), 0);
    EXPECT_EQ(SampleKit::articulationFor(kit, crash, 1), -1);  // the crash's choke never falls back
    EXPECT_EQ(SampleKit::articulationFor(kit, hihat, 0), -1);  // the open hi-hat alone was given
    EXPECT_EQ(SampleKit::articulationFor(kit, 300, 0), -1);
    // The open hi-hat joins the hi-hat choke group and is silenced by it.
    const KitArticulation& open = kit->articulations[2];
    EXPECT_EQ(open.group, drumPiece(hihat)->chokeGroup);
    EXPECT_EQ(open.offBy, drumPiece(hihat)->chokeGroup);
    // Normalisation: the loudest hit mixes to 0.8.
    EXPECT_NEAR(kit->normalGain * 0.5f, 0.8f, 1e-4f);
    EXPECT_EQ(SampleKit::articulationOfName("palm"), 2);
    EXPECT_EQ(SampleKit::articulationOfName("x"), -1);
    EXPECT_EQ(SampleKit::articulationOfFlags((1u << 7) | (1u << 5)), 3);
    EXPECT_EQ(SampleKit::articulationOfFlags(1u << 13), 1);
    SampleKit::release(kit);
}

}  // namespace
}  // namespace kv
