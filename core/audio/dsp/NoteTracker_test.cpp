#include "core/audio/dsp/NoteTracker.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/audio/dsp/DspSignals.h"
#include "tests/support/GuardAllocator.h"

namespace kv {
namespace {

struct Heard {
    std::vector<NoteTrackerEvent> events;
};

// Feeds the signal in callback-sized pieces, as the live input arrives.
Heard track(const std::vector<float>& x, double rate, bool noteOffs = false, bool unpitched = false, uint32_t piece = 480) {
    auto t = std::make_unique<NoteTracker>();
    t->init(rate);
    t->reportNoteOffs = noteOffs;
    t->reportUnpitched = unpitched;
    Heard h;
    NoteTrackerEvent out[8];
    GuardAllocator guard;
    for (size_t at = 0; at < x.size(); at += piece) {
        const uint32_t n = uint32_t(std::min<size_t>(piece, x.size() - at));
        guard.arm();
        const uint32_t got = t->push(x.data() + at, n, double(at) / rate, out, 8);
        EXPECT_EQ(guard.disarm(), 0u) << "allocated while tracking";
        h.events.insert(h.events.end(), out, out + got);
    }
    return h;
}

// Silence, then a string plucked at `at` seconds, then `tail` seconds.
std::vector<float> pluckAt(double note, double rate, double at, double seconds, double amplitude = 0.5) {
    std::vector<float> x(uint32_t(seconds * rate), 0.0f);
    std::vector<float> p = pluckedString(noteHz(note), rate, uint32_t((seconds - at) * rate), amplitude, uint32_t(note));
    std::copy(p.begin(), p.end(), x.begin() + uint32_t(at * rate));
    return x;
}

TEST(NoteTracker, Velocities) {
    EXPECT_EQ(velocityFromLevel(1.0f), 127);
    EXPECT_EQ(velocityFromLevel(0.1f), 84);
    EXPECT_EQ(velocityFromLevel(0.01f), 28);
    EXPECT_EQ(velocityFromLevel(0.0f), 1);
    EXPECT_EQ(velocityFromLevel(4.0f), 127);
}

TEST(NoteTracker, PluckedAStringAfterSilence) {
    std::vector<float> x = pluckAt(45, 48000, 0.3, 6.0);
    Heard h = track(x, 48000, true);
    ASSERT_EQ(h.events.size(), 2u);
    const NoteTrackerEvent& on = h.events[0];
    EXPECT_EQ(on.note, 45);
    EXPECT_NEAR(on.time, 0.3, 0.003);
    EXPECT_NEAR(on.hz, 110.0, 110.0 * 0.006);  // within 10 cents
    float peak = 0;
    for (uint32_t i = uint32_t(0.3 * 48000); i < uint32_t(0.38 * 48000); ++i) peak = std::max(peak, std::fabs(x[i]));
    EXPECT_NEAR(on.velocity, velocityFromLevel(peak), 1);
    const NoteTrackerEvent& off = h.events[1];
    EXPECT_EQ(off.note, 45);
    EXPECT_EQ(off.velocity, 0);
    EXPECT_GT(off.time, 1.0);
}

// Guitar notes from the low E string to the 20th fret of the high one.
TEST(NoteTracker, GuitarRange) {
    for (int note = 40; note <= 84; note += 4) {
        Heard h = track(pluckAt(note, 48000, 0.2, 0.8), 48000);
        ASSERT_EQ(h.events.size(), 1u) << note;
        EXPECT_EQ(h.events[0].note, note);
        EXPECT_NEAR(h.events[0].time, 0.2, 0.003) << note;
    }
}

TEST(NoteTracker, NothingFromSilenceOrNoise) {
    std::vector<float> silence(48000, 0.0f);
    EXPECT_TRUE(track(silence, 48000, true, true).events.empty());
    std::vector<float> hiss = whiteNoise(48000, 0.001, 3);
    EXPECT_TRUE(track(hiss, 48000, true, true).events.empty());
}

TEST(NoteTracker, CloseOnsetsAndClicks) {
    // A second pluck 40 ms after the first is no new onset.
    std::vector<float> x = pluckAt(45, 48000, 0.3, 1.0);
    std::vector<float> again = pluckedString(noteHz(45), 48000, 24000, 0.5, 9);
    for (size_t i = 0; i < again.size(); ++i) x[uint32_t(0.34 * 48000) + i] += again[i];
    EXPECT_EQ(track(x, 48000).events.size(), 1u);
    // A click with no pitch: nothing, or one unpitched event by option.
    std::vector<float> click(48000, 0.0f);
    std::vector<float> burst = whiteNoise(240, 0.8, 5);
    std::copy(burst.begin(), burst.end(), click.begin() + 12000);
    EXPECT_TRUE(track(click, 48000).events.empty());
    Heard h = track(click, 48000, false, true);
    ASSERT_EQ(h.events.size(), 1u);
    EXPECT_EQ(h.events[0].note, 0);
    EXPECT_GT(h.events[0].velocity, 0);
    EXPECT_NEAR(h.events[0].time, 0.25, 0.003);
}

// A slide from A2 to B2 while the note sounds: a note-on for 47 after two
// agreeing checks, timed 16 ms before the block of the first sighting.
TEST(NoteTracker, SlideToANewNote) {
    const double rate = 48000;
    std::vector<float> x(uint32_t(1.5 * rate), 0.0f);
    double phase = 0;
    for (uint32_t i = uint32_t(0.2 * rate); i < x.size(); ++i) {
        const double t = i / rate;
        const double hz = t < 0.8 ? noteHz(45) : noteHz(47);
        phase += 2 * M_PI * hz / rate;
        x[i] = float(0.4 * (std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase)));
    }
    Heard h = track(x, rate);
    ASSERT_EQ(h.events.size(), 2u);
    EXPECT_EQ(h.events[0].note, 45);
    EXPECT_EQ(h.events[1].note, 47);
    // The first sighting comes within a window (32 ms) plus six blocks of the change.
    EXPECT_GT(h.events[1].time, 0.8 - 0.016 - 0.001);
    EXPECT_LT(h.events[1].time, 0.8 + 0.032 + 6 * 128 / rate);
}

TEST(NoteTracker, HighRatesAverageTheWindow) {
    Heard h = track(pluckAt(45, 96000, 0.2, 0.8), 96000);
    ASSERT_EQ(h.events.size(), 1u);
    EXPECT_EQ(h.events[0].note, 45);
    auto t = std::make_unique<NoteTracker>();
    t->init(0);
    EXPECT_EQ(t->sampleRate, 48000);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// Bass notes from C2 (the lowest the 32 ms window at 48 kHz holds a period of) up the neck.
TEST(NoteTracker, BassRange) {
    for (int note = 36; note <= 60; note += 3) {
        Heard h = track(pluckAt(note, 48000, 0.2, 0.8), 48000);
        ASSERT_EQ(h.events.size(), 1u) << note;
        EXPECT_EQ(h.events[0].note, note);
    }
    // Below that (E1 to A#1) nothing is reported, and never a wrong note.
    for (int note = 28; note < 36; ++note) {
        Heard h = track(pluckAt(note, 48000, 0.2, 0.8), 48000);
        for (const NoteTrackerEvent& e : h.events) EXPECT_EQ(e.note, note) << "a wrong note for " << note;
    }
}

}  // namespace
}  // namespace kv
