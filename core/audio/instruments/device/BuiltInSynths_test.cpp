// The three built-in synths driven only through the instrument slot table,
// as the engine drives them.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "core/audio/dsp/PitchDetector.h"
#include "core/audio/instruments/device/InstrumentDevice.h"
#include "core/audio/instruments/drumsynth/DrumSynth.h"
#include "core/audio/instruments/patchsynth/PatchSynth.h"
#include "core/audio/instruments/strings/StringSynth.h"
#include "core/model/DrumPieces.h"

namespace kv {
namespace {

constexpr double kRate = 48000;
constexpr uint32_t kBlock = 256;

struct Maker {
    const char* name;
    InstrumentDevice* (*make)();
    bool pitched;
    bool highChannelOnZero;  // a note's channel above 15 plays on 0 (else it is ignored)
};

const Maker kMakers[] = {
    {"strings", [] { return createStringSynth(nullptr, kRate, kBlock); }, true, true},
    {"drums", [] { return createDrumSynth(nullptr, kRate, kBlock); }, false, true},
    {"patch", [] { return createPatchSynth(nullptr, kRate, kBlock, 64); }, true, false},
};

NoteEvent noteFor(bool pitched, uint8_t channel, uint8_t pitch, uint8_t velocity = 110) {
    NoteEvent e{};
    e.channel = channel;
    e.pitch = pitch;
    e.velocity = velocity;
    e.string = pitched ? 3 : 0;
    e.piece = pitched ? 0 : uint8_t(parseDrumPieceKey("kick"));
    return e;
}

double level(InstrumentDevice* d, uint32_t frames, std::vector<float>* keep = nullptr) {
    std::vector<float> out(2 * kBlock, 77.0f);  // garbage: render overwrites
    double sum = 0;
    for (uint32_t at = 0; at < frames; at += kBlock) {
        d->render(d->self, out.data(), kBlock);
        for (float x : out) sum += double(x) * x;
        if (keep) keep->insert(keep->end(), out.begin(), out.end());
    }
    return std::sqrt(sum / (2.0 * frames));
}

TEST(BuiltInSynths, NoteOnOffReleaseAllThroughTheSlots) {
    for (const Maker& m : kMakers) {
        InstrumentDevice* d = m.make();
        ASSERT_TRUE(instrumentSlotsComplete(d)) << m.name;
        EXPECT_EQ(level(d, 4096), 0.0) << m.name << ": silent before any note";
        d->programChange(d->self, 2, 25);
        NoteEvent e = noteFor(m.pitched, 2, 57);
        d->noteOn(d->self, &e);
        EXPECT_GT(level(d, 4096), 1e-3) << m.name;
        float l = 0, r = 0;
        d->channelLevel(d->self, 2, &l, &r);
        EXPECT_GT(l + r, 0.0f) << m.name;
        d->noteOff(d->self, 2, 57, 0, e.string);
        d->releaseAll(d->self);
        level(d, 48000);
        EXPECT_LT(level(d, 4096), 1e-5) << m.name << ": quiet after release all";
        // Channels above 15 are ignored by the mix and controller slots.
        d->channelMessage(d->self, 16, kMessageController, 7, 0);
        if (d->setChannelMix) d->setChannelMix(d->self, 17, 0.0f, 0.0f);
        NoteEvent high = noteFor(m.pitched, 40, 57);
        d->noteOn(d->self, &high);
        if (m.highChannelOnZero) EXPECT_GT(level(d, 4096), 1e-3) << m.name;
        else EXPECT_EQ(level(d, 4096), 0.0) << m.name;
        d->destroy(d->self);
    }
}

TEST(BuiltInSynths, VolumeControllersScaleByTheCube) {
    for (const Maker& m : kMakers) {
        double loud, soft;
        {
            InstrumentDevice* d = m.make();
            NoteEvent e = noteFor(m.pitched, 1, 50, 40);  // quiet enough to stay below the soft clip
            d->noteOn(d->self, &e);
            level(d, 1024);
            loud = level(d, 8192);
            d->destroy(d->self);
        }
        {
            InstrumentDevice* d = m.make();
            d->channelMessage(d->self, 1, kMessageController, 7, 64);  // (64/127)^3 = 0.128
            NoteEvent e = noteFor(m.pitched, 1, 50, 40);
            d->noteOn(d->self, &e);
            level(d, 1024);  // the volume glides in over 5 ms while the channel sounds
            soft = level(d, 8192);
            d->destroy(d->self);
        }
        double expected = std::pow(64.0 / 127.0, 3.0);
        EXPECT_NEAR(soft / loud, expected, 0.15 * expected) << m.name;
    }
}

// A wheel at +8191 is two semitones up on both pitched synths.
TEST(BuiltInSynths, PitchWheelBendsTwoSemitones) {
    PitchDetector detector;
    detector.init(50, 2000);
    for (const Maker& m : kMakers) {
        if (!m.pitched) continue;
        InstrumentDevice* d = m.make();
        d->channelMessage(d->self, 0, kMessagePitchWheel, 0, 8191);
        NoteEvent e = noteFor(true, 0, 57);
        d->noteOn(d->self, &e);
        std::vector<float> out;
        level(d, 9600 + 4096, &out);
        std::vector<float> mono;
        for (size_t i = 9600; i < 9600 + 4096; i++) mono.push_back(out[2 * i]);
        PitchResult r = detector.detect(mono.data(), 4096, kRate);
        double expected = 220.0 * std::pow(2.0, 8191.0 * 200 / 8192 / 1200);
        EXPECT_NEAR(1200 * std::log2(r.frequency / expected), 0.0, 10.0) << m.name;
        d->destroy(d->self);
    }
}

TEST(BuiltInSynths, SustainPedalHoldsReleasedNotes) {
    for (const Maker& m : kMakers) {
        if (!m.pitched) continue;
        InstrumentDevice* d = m.make();
        d->channelMessage(d->self, 0, kMessageController, 64, 127);
        NoteEvent e = noteFor(true, 0, 57);
        d->noteOn(d->self, &e);
        level(d, 2048);
        d->noteOff(d->self, 0, 57, 0, e.string);
        level(d, 24000);
        double held = level(d, 2048);
        d->channelMessage(d->self, 0, kMessageController, 64, 0);
        level(d, 24000);
        double after = level(d, 2048);
        EXPECT_GT(held, 1e-3) << m.name;
        EXPECT_LT(after, 0.01 * held) << m.name;
        d->destroy(d->self);
    }
}

}  // namespace
}  // namespace kv
