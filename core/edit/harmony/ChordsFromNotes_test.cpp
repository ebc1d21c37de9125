#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/edit/harmony/ChordsFromNotes.h"
#include "core/edit/harmony/HarmonyTesting.h"
#include "core/smart/SmartChords.h"
#include "core/ui/inspect/KeyEstimate.h"

// Chords named from notes, bar by bar. The expected names are worked out by
// hand from the intervals above the lowest note (C4 = 60).

namespace kv {
namespace {

using Chords = std::vector<std::pair<int64_t, std::string>>;

Chords guess(const Document& d, bool guessing = true) {
    std::vector<uint32_t> all;
    for (uint32_t i = 0; i < d.tracks.count; ++i) all.push_back(i);
    SmartChordArray out;
    out.init(nullptr);
    chordsFromNotes(d, all.data(), uint32_t(all.size()), guessing, &out);
    Chords result;
    for (const ChordSpan& c : out) result.emplace_back(c.start, c.symbol);
    out.free();
    return result;
}

struct BarCase {
    const char* label;
    std::vector<Pitched> notes;  // in a song of two 4/4 bars
    Chords expected;
};

constexpr int64_t kBar = 3840;

const BarCase kBarCases[] = {
    {"C major, root position", {{0, kBar, 60}, {0, kBar, 64}, {0, kBar, 67}}, {{0, "C"}}},
    {"A minor", {{0, kBar, 57}, {0, kBar, 60}, {0, kBar, 64}}, {{0, "Am"}}},
    {"G dominant seventh", {{0, kBar, 55}, {0, kBar, 59}, {0, kBar, 62}, {0, kBar, 65}}, {{0, "G7"}}},
    {"C major seventh", {{0, kBar, 60}, {0, kBar, 64}, {0, kBar, 67}, {0, kBar, 71}}, {{0, "Cmaj7"}}},
    {"D minor seventh", {{0, kBar, 50}, {0, kBar, 53}, {0, kBar, 57}, {0, kBar, 60}}, {{0, "Dm7"}}},
    {"B half-diminished", {{0, kBar, 59}, {0, kBar, 62}, {0, kBar, 65}, {0, kBar, 69}}, {{0, "Bm7♭5"}}},
    {"C7 without its fifth", {{0, kBar, 48}, {0, kBar, 64}, {0, kBar, 70}}, {{0, "C7"}}},
    {"first inversion over E", {{0, kBar, 52}, {0, kBar, 55}, {0, kBar, 60}}, {{0, "C/E"}}},
    {"second inversion over G", {{0, kBar, 55}, {0, kBar, 60}, {0, kBar, 64}}, {{0, "C/G"}}},
    {"Am7 over its seventh", {{0, kBar, 55}, {0, kBar, 57}, {0, kBar, 60}, {0, kBar, 64}}, {{0, "Am7/G"}}},
    {"open voicing with doubled root", {{0, kBar, 36}, {0, kBar, 55}, {0, kBar, 64}, {0, kBar, 72}}, {{0, "C"}}},
    {"fifth over its root is a power chord", {{0, kBar, 48}, {0, kBar, 55}}, {{0, "C5"}}},
    {"two chords a bar in 4/4",
     {{0, 1920, 60}, {0, 1920, 64}, {0, 1920, 67}, {1920, 1920, 53}, {1920, 1920, 57}, {1920, 1920, 60}},
     {{0, "C"}, {1920, "F"}}},
    {"the same chord over two bars is named once",
     {{0, kBar, 60}, {0, kBar, 64}, {0, kBar, 67}, {kBar, kBar, 60}, {kBar, kBar, 64}, {kBar, kBar, 67}},
     {{0, "C"}}},
    {"a rest bar names nothing", {{kBar, kBar, 53}, {kBar, kBar, 57}, {kBar, kBar, 60}}, {{kBar, "F"}}},
    {"C and E, G entering on beat three", {{0, kBar, 60}, {0, kBar, 64}, {1920, 1920, 67}}, {{1920, "C"}}},
    {"a seventh entering late in a half counts in the next half",
     {{0, kBar, 60}, {0, kBar, 64}, {0, kBar, 67}, {1440, 2400, 70}},
     {{0, "C"}, {1920, "C7"}}},
    {"a seventh entering early in a half counts at once",
     {{0, kBar, 60}, {0, kBar, 64}, {0, kBar, 67}, {480, 3360, 70}},
     {{0, "C7"}}},
    // Fallbacks to the diatonic triads of C: 1.1 x root + third + fifth.
    {"a lone C is the tonic triad", {{0, kBar, 60}}, {{0, "C"}}},
    {"a lone D is ii (1.1 beats V's 1)", {{0, kBar, 62}}, {{0, "Dm"}}},
    {"a lone E is iii", {{0, kBar, 64}}, {{0, "Em"}}},
    {"a major third alone falls back to I over vi", {{0, kBar, 60}, {0, kBar, 64}}, {{0, "C"}}},
    // C D♭ D names nothing; C and D weigh I and ii 1.1 each: the first stays.
    {"a cluster ties I with ii and I stays", {{0, kBar, 60}, {0, kBar, 61}, {0, kBar, 62}}, {{0, "C"}}},
    // Every note of the scale: G B D F A E over C is G13/C, no fallback needed.
    {"the whole scale over C is G13/C",
     {{0, kBar, 48}, {0, kBar, 62}, {0, kBar, 64}, {0, kBar, 65}, {0, kBar, 67}, {0, kBar, 69}, {0, kBar, 71}},
     {{0, "G13/C"}}},
};

TEST(ChordsFromNotes, NamesTheChordsOfEachBarAsHarmonyTeachesThem) {
    for (const BarCase& c : kBarCases) {
        SCOPED_TRACE(c.label);
        HarmonyFixture f;
        f.keySignature(0, 0);
        const uint32_t keys = f.track(kTrackKeys, "Piano");
        const uint32_t clip = f.clip(keys, 2 * kBar, 0);
        for (const Pitched& n : c.notes) ASSERT_NE(f.pitched(clip, n), 0u);
        EXPECT_EQ(guess(f.d), c.expected);
    }
}

TEST(ChordsFromNotes, GuessedChordsAreSpelledInTheBarsKey) {
    struct Case {
        const char* label;
        int32_t key;
        std::vector<int32_t> pitches;
        const char* expected;
    };
    const Case cases[] = {
        {"D flat major in five flats", -5, {61, 65, 68}, "D♭"},
        {"the same notes in C: C sharp", 0, {61, 65, 68}, "C♯"},
        {"E flat in C", 0, {63, 67, 70}, "E♭"},
        {"F sharp minor in D", 2, {66, 69, 73}, "F♯m"},
        {"A flat in C", 0, {56, 60, 63}, "A♭"},
        {"G sharp in E", 4, {56, 60, 63}, "G♯"},
        // A lone F sharp in D: iii (F♯ A C♯) scores 1.1, I and vi 1.
        {"a lone F sharp falls back to iii of D", 2, {66}, "F♯m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HarmonyFixture f;
        f.keySignature(0, c.key);
        const uint32_t clip = f.clip(f.track(kTrackKeys, "Piano"), kBar, 0);
        for (int32_t p : c.pitches) f.pitched(clip, {0, kBar, p});
        EXPECT_EQ(guess(f.d), (Chords{{0, c.expected}}));
    }
}

TEST(ChordsFromNotes, WithoutKeySignaturesOrAKnownKeyTheNamesUseC) {
    HarmonyFixture f;
    const uint32_t clip = f.clip(f.track(kTrackKeys, "Piano"), kBar, 0);
    for (int32_t p : {61, 65, 68}) f.pitched(clip, {0, kBar, p});
    KeyEstimate song;
    ASSERT_FALSE(estimateSongKey(f.d, &song)) << "three notes should tell no key";
    EXPECT_EQ(guess(f.d), (Chords{{0, "C♯"}}));
}

TEST(ChordsFromNotes, OneChordABarInOddAndThreeBeatMetersTwoInEvenOnes) {
    struct Case {
        uint32_t numerator, denominator, chords;
    };
    for (const Case& c : {Case{3, 4, 1}, Case{5, 4, 1}, Case{4, 4, 2}, Case{6, 8, 2}, Case{12, 8, 2}}) {
        SCOPED_TRACE(testing::Message() << c.numerator << "/" << c.denominator);
        HarmonyFixture f;
        f.keySignature(0, 0);
        f.meter(0, c.numerator, c.denominator);
        const int64_t bar = f.d.meters.barLength(0);
        const uint32_t clip = f.clip(f.track(kTrackKeys, "Piano"), bar, 0);
        for (int32_t p : {60, 64, 67}) f.pitched(clip, {0, bar / 2, p});
        for (int32_t p : {53, 57, 60}) f.pitched(clip, {bar / 2, bar / 2, p});
        const Chords chords = guess(f.d);
        ASSERT_EQ(chords.size(), c.chords);
        EXPECT_EQ(chords[0], (std::pair<int64_t, std::string>{0, "C"}));
        if (c.chords == 2) {
            EXPECT_EQ(chords[1], (std::pair<int64_t, std::string>{bar / 2, "F"}));
        }
    }
}

TEST(ChordsFromNotes, DrumsNeverSoundAChord) {
    HarmonyFixture f;
    f.keySignature(0, 0);
    const uint32_t drums = f.track(kTrackDrums, "Drums");
    const uint32_t clip = f.clip(drums, kBar, 0);
    for (uint32_t lane = 0; lane < 3; ++lane) ASSERT_NE(f.fretted(clip, 0, lane, 0, kBar), 0u);
    EXPECT_EQ(guess(f.d), Chords{});
}

TEST(ChordsFromNotes, ARepeatedClipSoundsInEveryPassAndStopsWithItsPlacement) {
    HarmonyFixture f;
    f.keySignature(0, 0);
    const uint32_t keys = f.track(kTrackKeys, "Piano");
    // A one-bar clip of C then an F bar, played two and a half times.
    const uint32_t clip = f.clip(keys, 2 * kBar, 0, 5 * kBar);
    for (int32_t p : {60, 64, 67}) f.pitched(clip, {0, kBar, p});
    for (int32_t p : {53, 57, 60}) f.pitched(clip, {kBar, kBar, p});
    EXPECT_EQ(guess(f.d), (Chords{{0, "C"}, {kBar, "F"}, {2 * kBar, "C"}, {3 * kBar, "F"}, {4 * kBar, "C"}}));
}

TEST(ChordsFromNotes, WrittenSymbolsOnAPartComeFirstAndNothingIsGuessed) {
    HarmonyFixture f;
    f.keySignature(0, 0);
    const uint32_t keys = f.track(kTrackKeys, "Piano");
    const uint32_t guitar = f.track(kTrackStrings, "Guitar");
    const uint32_t notes = f.clip(keys, kBar, 0);
    for (int32_t p : {60, 64, 67}) f.pitched(notes, {0, kBar, p});
    const uint32_t symbols = f.clip(guitar, kBar, 0, 2 * kBar);
    f.chord(symbols, 1920, "Bb7");
    EXPECT_EQ(guess(f.d), (Chords{{1920, "Bb7"}, {kBar + 1920, "Bb7"}}));

    SmartChordArray out;
    out.init(nullptr);
    const uint32_t both[] = {0, 1};
    chordsFromNotes(f.d, both, 2, true, &out);
    ASSERT_EQ(out.count, 2u);
    EXPECT_EQ(out[0].track, 1);
    // Only the keys track chosen: its notes are guessed.
    const uint32_t keysOnly[] = {0};
    chordsFromNotes(f.d, keysOnly, 1, true, &out);
    ASSERT_EQ(out.count, 1u);
    EXPECT_STREQ(out[0].symbol, "C");
    EXPECT_EQ(out[0].track, 0);
    // Guessing off: nothing.
    chordsFromNotes(f.d, keysOnly, 1, false, &out);
    EXPECT_EQ(out.count, 0u);
    out.free();
}

TEST(ChordsFromNotes, TheChordsTrackWinsAndTakesDiagramsOfTheSameSymbolOnAPart) {
    HarmonyFixture f;
    f.keySignature(0, 0);
    const uint32_t guitar = f.track(kTrackStrings, "Guitar");
    const uint32_t chordsTrack = f.track(kTrackChords, "Chords");
    const uint32_t keys = f.track(kTrackKeys, "Piano");
    const uint8_t gShape[8] = {3, 3, 4, 5, 5, 3, 0, 0};
    const uint32_t part = f.clip(guitar, kBar, 0);
    f.chord(part, 0, "G", gShape, 3);
    f.chord(part, 1920, "D");
    const uint32_t lane = f.clip(chordsTrack, kBar, 0);
    f.chord(lane, 0, "G");
    f.chord(lane, 1920, "Em");
    const uint32_t notes = f.clip(keys, kBar, 0);
    for (int32_t p : {60, 64, 67}) f.pitched(notes, {0, kBar, p});

    SmartChordArray out;
    out.init(nullptr);
    const uint32_t all[] = {0, 1, 2};
    chordsFromNotes(f.d, all, 3, true, &out);
    ASSERT_EQ(out.count, 2u);
    EXPECT_STREQ(out[0].symbol, "G");
    EXPECT_EQ(out[0].hasShape, 1);
    EXPECT_EQ(out[0].baseFret, 3);
    EXPECT_EQ(out[0].frets[3], 5);
    EXPECT_EQ(out[0].track, 0);
    EXPECT_STREQ(out[1].symbol, "Em");
    EXPECT_EQ(out[1].hasShape, 0);
    EXPECT_EQ(out[1].track, 1);
    out.free();
}

TEST(ChordsFromNotes, AFarOffPlacementNamesItsBarsAndNothingBetween) {
    HarmonyFixture f;
    f.keySignature(0, 0);
    const uint32_t keys = f.track(kTrackKeys, "Piano");
    const uint32_t near = f.clip(keys, kBar, 0);
    for (int32_t p : {60, 64, 67}) f.pitched(near, {0, kBar, p});
    // Some twenty million bars later.
    const int64_t far = int64_t(20000000) * kBar;
    const uint32_t late = f.clip(keys, kBar, far);
    for (int32_t p : {62, 65, 69}) f.pitched(late, {0, kBar, p});
    EXPECT_EQ(guess(f.d), (Chords{{0, "C"}, {far, "Dm"}}));
}

TEST(ChordsFromNotes, HeldNotesNameAgainWhereTheKeyOrWhatSoundsChanges) {
    // A triad held for forty bars; the bars in between hold nothing new.
    struct Case {
        const char* label;
        std::vector<Pitched> extra;
        int32_t keyFromBar20;  // fifths; 0 leaves C
        Chords expected;
    };
    const Case cases[] = {
        {"held over forty bars: named once", {}, 0, {{0, "C♯"}}},
        {"five flats from bar 20 spell it anew", {}, -5, {{0, "C♯"}, {20 * kBar, "D♭"}}},
        {"a seventh on the first half of bar 33 and back",
         {{33 * kBar, kBar / 2, 71}},
         0,
         {{0, "C♯"}, {33 * kBar, "C♯7"}, {33 * kBar + kBar / 2, "C♯"}}},
        {"a seventh held from the middle of bar 7 to the end",
         {{7 * kBar + kBar / 2, 33 * kBar - kBar / 2, 71}},
         0,
         {{0, "C♯"}, {7 * kBar + kBar / 2, "C♯7"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HarmonyFixture f;
        f.keySignature(0, 0);
        if (c.keyFromBar20) f.keySignature(20, c.keyFromBar20);
        const uint32_t clip = f.clip(f.track(kTrackKeys, "Piano"), 40 * kBar, 0);
        for (int32_t p : {61, 65, 68}) f.pitched(clip, {0, 40 * kBar, p});
        for (const Pitched& n : c.extra) f.pitched(clip, n);
        EXPECT_EQ(guess(f.d), c.expected);
    }
}

TEST(ChordsFromNotes, KeyOfDurationsFollowsTheMajorScaleTheNotesFill) {
    struct Case {
        const char* label;
        std::vector<int32_t> pitchClasses;
        int32_t key;
    };
    const Case cases[] = {
        {"silence", {}, 0},
        {"C major scale", {0, 2, 4, 5, 7, 9, 11}, 0},
        {"G major scale", {7, 9, 11, 0, 2, 4, 6}, 1},
        {"E flat major scale", {3, 5, 7, 8, 10, 0, 2}, -3},
        {"B major scale", {11, 1, 3, 4, 6, 8, 10}, 5},
    };
    for (const Case& c : cases) {
        double h[12] = {};
        for (int32_t pc : c.pitchClasses) h[pc] = 1.0;
        EXPECT_EQ(keyOfPitchClassDurations(h), c.key) << c.label;
    }
}

TEST(SmartChordArray, KeepsTickOrderAndTheFirstChordOfATick) {
    SmartChordArray a;
    a.init(nullptr);
    for (auto [tick, text] : std::vector<std::pair<int64_t, const char*>>{
             {960, "F"}, {0, "C"}, {1920, "G"}, {960, "Dm"}, {480, "Am"}}) {
        ChordSpan c{};
        c.start = tick;
        std::strcpy(c.symbol, text);
        addChordSpan(&a, c);
    }
    std::vector<std::pair<int64_t, std::string>> got;
    for (const ChordSpan& c : a) got.emplace_back(c.start, c.symbol);
    EXPECT_EQ(got, (Chords{{0, "C"}, {480, "Am"}, {960, "F"}, {1920, "G"}}));
    a.free();
}

TEST(SmartChords, TheSongsChordsComeFromEveryTrack) {
    HarmonyFixture f;
    f.keySignature(0, -1);  // F major: B flat
    const uint32_t bass = f.clip(f.track(kTrackKeys, "Bass"), 2 * 3840, 0);
    const uint32_t pads = f.clip(f.track(kTrackKeys, "Pads"), 2 * 3840, 0);
    f.clip(f.track(kTrackDrums, "Drums"), 2 * 3840, 0);
    // F in bar 1 (bass F, pads A C), B flat over its third in bar 2 (bass D, pads F B flat).
    f.pitched(bass, {0, 3840, 41});
    f.pitched(pads, {0, 3840, 57});
    f.pitched(pads, {0, 3840, 60});
    f.pitched(bass, {3840, 3840, 50});
    f.pitched(pads, {3840, 3840, 65});
    f.pitched(pads, {3840, 3840, 70});
    SmartChordArray chords;
    chords.init(nullptr);
    chordsFromAllTracks(f.d, &chords);
    std::vector<std::pair<int64_t, std::string>> got;
    for (const ChordSpan& c : chords) {
        got.emplace_back(c.start, c.symbol);
        EXPECT_EQ(c.track, 0) << "the first pitched track";
    }
    EXPECT_EQ(got, (std::vector<std::pair<int64_t, std::string>>{{0, "F"}, {3840, "B♭/D"}}));
    chords.free();
}

}  // namespace
}  // namespace kv
