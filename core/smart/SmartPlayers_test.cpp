#include <gtest/gtest.h>

#include <set>

#include "core/smart/SmartStyles.h"
#include "core/smart/SmartTesting.h"

// The band's intro and ending and the player styles, each against notes
// worked out by hand from the patterns, windows and voicing rules.

namespace kv {
namespace {

constexpr int64_t kBar = 3840;

std::set<int> pitchesIn(const std::vector<SmartNote>& notes, int64_t from, int64_t to) {
    std::set<int> out;
    for (const SmartNote& n : notes)
        if (n.tick >= from && n.tick < to) out.insert(n.pitch);
    return out;
}

TEST(SmartPlayers, IntroAndEndingOfABand) {
    BandSong s({"C", "F"}, 8, false);
    const Track& drumsRow = *s.d.trackById(s.drums);
    SmartPart drums = s.wholeSongPart(s.drums, kStyleRock);
    drums.flags |= kSmartIntro | kSmartEnding;
    const std::vector<SmartNote> hits = s.generate(drums);
    uint32_t lastBar = 0, firstBar = 0;
    for (const SmartNote& n : hits) {
        if (n.tick < kBar) {
            ++firstBar;
            EXPECT_LE(n.velocity, 118 * 86 / 100 * 3 / 4) << "the first bar plays softly";
        }
        if (n.tick >= 7 * kBar) {
            ++lastBar;
            EXPECT_EQ(n.tick, 7 * kBar);
            EXPECT_EQ(n.length, kBar);
            EXPECT_EQ(n.velocity, 112);
            const uint32_t piece = drumsRow.laneElement[n.string];
            EXPECT_TRUE(piece == 7 || piece == 0) << piece;  // kick and crash
        }
    }
    EXPECT_GT(firstBar, 0u);
    EXPECT_EQ(lastBar, 2u);
    for (uint32_t track : {s.bass, s.guitar, s.keys}) {
        SmartPart part = s.wholeSongPart(track, kStyleRock);
        part.flags |= kSmartIntro | kSmartEnding;
        const std::vector<SmartNote> notes = s.generate(part);
        ASSERT_FALSE(notes.empty());
        for (const SmartNote& n : notes) {
            EXPECT_GE(n.tick, 2 * kBar) << "the intro is the drummer's alone";
            if (n.tick >= 7 * kBar) {
                EXPECT_EQ(n.tick, 7 * kBar) << "one chord or root on the last downbeat";
                EXPECT_EQ(n.tick + n.length, 8 * kBar);
            }
        }
    }
}

TEST(SmartPlayers, FingerpickingThumbAndFingersOnAnOpenC) {
    BandSong s({"C"}, 2, false);
    SmartPart part = s.wholeSongPart(s.guitar, kStyleFingerpicking);
    part.density = 2;  // "T-i-m-a-"
    part.complexity = 2;
    const std::vector<SmartNote> notes = s.generate(part);
    // The open C shape from the low strings: C3 E3 G3 C4 E4; the thumb plays
    // C3, the fingers i m a the three highest notes.
    struct Want {
        int64_t tick, length;
        int pitch, velocity;
    };
    const Want want[] = {{0, 3840, 48, 88 * 98 / 100}, {960, 2880, 55, 69 * 98 / 100},
                         {1920, 1920, 60, 71 * 98 / 100}, {2880, 960, 64, 75 * 98 / 100}};
    ASSERT_EQ(notes.size(), 8u);
    const Track& guitar = *s.d.trackById(s.guitar);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(notes[i].tick, want[i].tick) << i;
        EXPECT_EQ(notes[i].length, want[i].length) << i;
        EXPECT_EQ(notes[i].pitch, want[i].pitch) << i;
        EXPECT_EQ(notes[i].velocity, want[i].velocity) << i;
        EXPECT_EQ(guitar.tuning[notes[i].string] + notes[i].fret, notes[i].pitch) << i;
    }
}

TEST(SmartPlayers, APadVoicesTheChordByComplexity) {
    struct Case {
        uint32_t complexity;
        std::set<int> pitches;
    };
    // Window 40..70 on a piano: bass C3, the fifth G3, E4 above the root C4,
    // the ninth D5, the sixth A4.
    const Case cases[] = {{2, {48, 55, 64}}, {4, {48, 55, 64, 74, 69}}};
    for (const Case& c : cases) {
        BandSong s({"C"}, 2, false);
        SmartPart part = s.wholeSongPart(s.keys, kStyleAmbient);
        part.density = 1;
        part.complexity = uint8_t(c.complexity);
        const std::vector<SmartNote> notes = s.generate(part);
        EXPECT_EQ(pitchesIn(notes, 0, 2 * kBar), c.pitches) << c.complexity;
    }
}

TEST(SmartPlayers, ADroneLeavesOutAClashingFifth) {
    struct Case {
        const char* chord;
        std::set<int> pitches;
    };
    // E minor: the drone is E2 (window from 36); B2 clashes with B flat.
    for (const Case& c : {Case{"Em", {40, 47}}, Case{"C7", {40}}}) {
        BandSong s({c.chord}, 2, false);
        s.e.setKeySignature(0, 1, true);
        SmartPart part = s.wholeSongPart(s.keys, kStyleDrone);
        part.density = 1;
        part.complexity = 2;
        const std::vector<SmartNote> notes = s.generate(part);
        EXPECT_EQ(pitchesIn(notes, 0, 2 * kBar), c.pitches) << c.chord;
        for (const SmartNote& n : notes) EXPECT_EQ(n.length, 2 * kBar) << "held and joined across the bars";
    }
}

TEST(SmartPlayers, ChantSingsRootFifthAndOctave) {
    struct Case {
        uint32_t complexity;
        std::set<int> pitches;
    };
    // Window 45..73: the root C nearest 52 is C3.
    for (const Case& c : {Case{1, {48, 55}}, Case{2, {48, 55, 60}}}) {
        BandSong s({"C"}, 2, false);
        SmartPart part = s.wholeSongPart(s.keys, kStyleChant);
        part.density = 1;
        part.complexity = uint8_t(c.complexity);
        EXPECT_EQ(pitchesIn(s.generate(part), 0, 2 * kBar), c.pitches) << c.complexity;
    }
}

TEST(SmartPlayers, SparseBellsRingEveryOtherBar) {
    BandSong s({"C", "F"}, 6, false);
    uint32_t celesta = 0;
    ASSERT_EQ(s.e.addKeysTrack("Celesta", 8, 60, 108, &celesta), kEditDone);
    SmartPart part = s.wholeSongPart(celesta, kStyleAmbient);
    part.density = 1;
    const std::vector<SmartNote> notes = s.generate(part);
    ASSERT_EQ(notes.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(notes[i].tick, int64_t(2 * i) * kBar);
        EXPECT_GE(notes[i].pitch, 72);  // the bells' window 72..96
        EXPECT_LE(notes[i].pitch, 96);
        EXPECT_EQ(notes[i].length, 1920);
    }
}

}  // namespace
}  // namespace kv
