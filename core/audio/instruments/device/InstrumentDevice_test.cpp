#include "core/audio/instruments/device/InstrumentDevice.h"

#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

namespace kv {
namespace {

// The header layout is shared with every instrument: self first, the slots in
// table order, the allocator right behind them.
TEST(InstrumentDevice, HeaderLayout) {
    EXPECT_EQ(offsetof(InstrumentDevice, self), 0u);
    EXPECT_EQ(offsetof(InstrumentDevice, programChange), sizeof(void*));
    EXPECT_EQ(offsetof(InstrumentDevice, channelVoiceInfo), 22 * sizeof(void*));
    EXPECT_EQ(offsetof(InstrumentDevice, allocator), 23 * sizeof(void*));
    EXPECT_EQ(sizeof(LaneMix), 5u);
    EXPECT_EQ(offsetof(NoteEvent, flags), 12u);
    EXPECT_EQ(offsetof(NoteEvent, bends), 20u);
    EXPECT_EQ(sizeof(NoteEvent), 20u + 16 * 8 + 10 * 8);
}

TEST(InstrumentDevice, ArticulationOrder) {
    struct Row {
        uint32_t flags;
        uint8_t expected;
        const char* why;
    } rows[] = {
        {0, kArticulationSustain, "plain note"},
        {kNoteDead | kNoteHarmonicNatural, kArticulationDead, "dead wins over everything"},
        {kNoteHarmonicPinch | kNotePalmMute, kArticulationHarmonic, "harmonic before palm"},
        {kNotePalmMute | kNoteHammerOn, kArticulationPalm, "palm before legato"},
        {kNoteLegatoSlide | kNoteGhost, kArticulationLegato, "legato slide before ghost"},
        {kNotePullOff, kArticulationLegato, "pull-off is legato"},
        {kNoteGhost | kNoteShort, kArticulationGhost, "ghost before short"},
        {kNoteShort, kArticulationShort, "short"},
    };
    for (const Row& row : rows) EXPECT_EQ(noteArticulation(row.flags), row.expected) << row.why;
}

TEST(InstrumentDevice, RequiredSlots) {
    InstrumentDevice device{};
    EXPECT_FALSE(instrumentSlotsComplete(&device));
    device.programChange = instrumentIgnoreProgram;
    device.noteOn = instrumentIgnoreNote;
    device.noteOff = instrumentIgnoreNoteOff;
    device.releaseAll = instrumentIgnore;
    device.render = [](void*, float*, uint32_t) {};
    device.destroy = instrumentIgnore;
    EXPECT_TRUE(instrumentSlotsComplete(&device));
    device.renderSplit = [](void*, float*, uint32_t, uint16_t, ChannelSplit*) {};
    EXPECT_FALSE(instrumentSlotsComplete(&device)) << "renderSplit needs mixSplit";
}

// Hand values: centre is unity on both sides, full left is 1/0.70710677.
TEST(InstrumentDevice, SplitPanLaw) {
    float l, r;
    splitPanFactors(0.0f, &l, &r);
    EXPECT_NEAR(l, 1.0f, 1e-6);
    EXPECT_NEAR(r, 1.0f, 1e-6);
    splitPanFactors(-1.0f, &l, &r);
    EXPECT_NEAR(l, 1.41421354f, 1e-5);
    EXPECT_NEAR(r, 0.0f, 1e-6);
}

// The gain ramps linearly across the block and reaches the new value on the
// last frame; mono channels use the left buffer on both sides.
TEST(InstrumentDevice, MixSplitRampsGain) {
    const uint32_t frames = 4;
    std::vector<float> out(2 * frames, 0.5f), left(frames, 1.0f);
    float peakL = 0, peakR = 0;
    mixSplitChannel(out.data(), frames, left.data(), nullptr, 0.0f, 1.0f, 0.0f, &peakL, &peakR);
    const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (uint32_t j = 0; j < frames; j++) {
        EXPECT_NEAR(out[2 * j], 0.5f + expected[j], 1e-6) << j;
        EXPECT_NEAR(out[2 * j + 1], 0.5f + expected[j], 1e-6) << j;
    }
    EXPECT_NEAR(peakL, 1.0f, 1e-6);
    EXPECT_NEAR(peakR, 1.0f, 1e-6);
}

TEST(InstrumentDevice, SoftClipAboveSixTenths) {
    struct Case {
        float in, out;
    } cases[] = {{0.0f, 0.0f}, {0.6f, 0.6f}, {-0.3f, -0.3f}, {1.0f, 0.6f + 0.4f * 0.76159416f},
                 {-1.0f, -(0.6f + 0.4f * 0.76159416f)}, {100.0f, 1.0f}};
    for (const Case& c : cases) EXPECT_NEAR(softClipSample(c.in), c.out, 1e-6f) << c.in;
}

TEST(InstrumentDevice, NotePointCurves) {
    const NotePoint points[] = {{0.1f, 0.0f}, {0.3f, 200.0f}, {0.3f, 50.0f}, {0.5f, 100.0f}};
    struct Case {
        float t, value;
        const char* why;
    } cases[] = {
        {0.0f, 0.0f, "before the first point: its value"}, {0.2f, 100.0f, "halfway up the first segment"},
        {0.3f, 200.0f, "at a point: the segment that ends there"}, {0.4f, 75.0f, "after a jump"},
        {9.0f, 100.0f, "after the last point: its value"},
    };
    for (const Case& c : cases) EXPECT_NEAR(notePointsAt(points, 4, c.t, -1.0f), c.value, 1e-3f) << c.why;
    EXPECT_EQ(notePointsAt(points, 0, 0.2f, 1.0f), 1.0f) << "no points";
}

}  // namespace
}  // namespace kv
