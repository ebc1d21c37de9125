#include "core/audio/dsp/Tuner.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/audio/dsp/DspSignals.h"
#include "core/model/NoteNames.h"

namespace kv {
namespace {

const uint8_t kGuitar[] = {6, 40, 45, 50, 55, 59, 64};  // E A D G B E

TEST(Tuner, Readings) {
    struct Case {
        float hz;
        int32_t note;
        float cents;  // by hand: 1200 log2(hz / 440 Hz) less the nearest hundred
        int32_t string;
        float stringCents;
    } cases[] = {
        {440.0f, 69, 0.0f, 5, 500.0f},
        {452.0f, 69, 46.58f, 5, 546.58f},
        {453.5f, 70, -47.68f, 5, 552.32f},
        {82.4069f, 40, 0.0f, 0, 0.0f},
        {109.0f, 45, -15.81f, 1, -15.81f},
    };
    for (const Case& c : cases) {
        TunerReading r = tunerReading(kGuitar, c.hz, 440.0f);
        EXPECT_EQ(r.note, c.note) << c.hz;
        EXPECT_NEAR(r.cents, c.cents, 0.05) << c.hz;
        EXPECT_EQ(r.string, c.string) << c.hz;
        EXPECT_NEAR(r.stringCents, c.stringCents, 0.05) << c.hz;
    }
    EXPECT_EQ(tunerReading(kGuitar, 0.0f, 440.0f).string, -1);
    // Eight semitones away from every string: none.
    const uint8_t one[] = {1, 40};
    EXPECT_EQ(tunerReading(one, float(noteHz(48)), 440.0f).string, -1);
    EXPECT_EQ(tunerReading(one, float(noteHz(46.9)), 440.0f).string, 0);
    // Only the first 16 of 20 strings are compared.
    uint8_t many[21] = {20};
    for (int i = 0; i < 20; ++i) many[1 + i] = uint8_t(20 + 3 * i);
    // Note 67 lies nearest string 16 (68), which is past the first 16: string 15 (65) wins.
    EXPECT_EQ(tunerReading(many, float(noteHz(67)), 440.0f).string, 15);
}

PitchResult estimate(double hz, double confidence = 0.95) { return {hz, confidence, 0.1}; }

TEST(Tuner, SmootherFollowsAndHolds) {
    PitchSmoother s;
    s.init();
    PitchResult a = estimate(110), b = estimate(110.5), c = estimate(220);
    EXPECT_TRUE(s.update(&a, 0.0));
    EXPECT_TRUE(s.update(&b, 0.1));
    EXPECT_EQ(s.hz, 110.5f) << "upper middle of two";
    EXPECT_TRUE(s.update(&c, 0.2));
    EXPECT_EQ(s.count, 1u) << "an octave away empties the history";
    EXPECT_EQ(s.hz, 220.0f);
    const float six[] = {220.1f, 220.2f, 220.3f, 220.4f, 220.5f, 220.6f};
    for (float f : six) {
        PitchResult e = estimate(f);
        s.update(&e, 0.3);
    }
    EXPECT_EQ(s.count, 5u);
    EXPECT_EQ(s.history[0], 220.2f) << "the latest five stay";
    PitchResult unsure = estimate(300, 0.5);
    EXPECT_FALSE(s.update(&unsure, 0.3 + 1.1));
    EXPECT_EQ(s.hz, 220.4f);
    EXPECT_TRUE(s.update(&unsure, 0.3 + 1.3));
    EXPECT_EQ(s.hz, 0.0f);
}

TEST(Tuner, MarkedStrings) {
    Tuner t{};
    t.markString(kGuitar, 0, -4.0f);
    t.markString(kGuitar, 1, 2.0f);
    EXPECT_EQ(t.medianCents(), -1.0f);
    t.markString(kGuitar, 2, 10.0f);
    EXPECT_EQ(t.medianCents(), 2.0f);
    EXPECT_EQ(t.doneCount(), 3);
    t.markString(kGuitar, 6, 1.0f);  // past the list
    EXPECT_EQ(t.doneCount(), 3);
    const uint8_t drop[] = {6, 38, 45, 50, 55, 59, 64};
    t.markString(drop, 5, 3.0f);
    EXPECT_EQ(t.doneCount(), 1) << "another tuning starts afresh";
    uint8_t nine[10] = {9, 30, 35, 40, 45, 50, 55, 59, 64, 69};
    t.markString(nine, 2, 1.0f);
    EXPECT_EQ(t.count, 8u);
    t.markString(nine, 3, 1.0f);
    EXPECT_EQ(t.doneCount(), 1);
    EXPECT_EQ(tuner(), tuner());
}

TEST(Tuner, NoteNames) {
    setNoteNamesLocale("en-US");
    setNoteNames(kNoteNamesEnglish, false);
    char text[16];
    noteNameText(69, text, sizeof text, true);
    EXPECT_STREQ(text, "A4");
    noteNameText(61, text, sizeof text, false);
    EXPECT_STREQ(text, "C\xE2\x99\xAF");
    noteNameText(-5, text, sizeof text, true);
    EXPECT_STREQ(text, "C-1");
    setNoteNames(kNoteNamesAutomatic, false);
}

// The read-out's path: detector at 30..1,500 Hz over 4,096 samples at half of
// 48 kHz, then the reading against the guitar's strings.
TEST(Tuner, PluckedStringsReadWithinOneCent) {
    PitchDetector d;
    d.init(30, 1500);
    for (int s = 0; s < 6; ++s) {
        for (double off : {-23.0, 0.0, 7.5}) {
            const double hz = noteHz(kGuitar[1 + s] + off / 100);
            std::vector<float> x = pluckedString(hz, 24000, 8192, 0.5, uint32_t(s + 1));
            PitchResult r = d.detect(x.data() + 2400, 4096, 24000);
            TunerReading reading = tunerReading(kGuitar, float(r.frequency), 440.0f);
            EXPECT_EQ(reading.string, s);
            EXPECT_NEAR(reading.stringCents, off, 1.0) << "string " << s;
        }
    }
}

}  // namespace
}  // namespace kv
