#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/edit/harmony/HarmonyTesting.h"
#include "core/edit/harmony/Transpose.h"

// Transposition. Keys, roots and shapes are worked out by hand on the circle
// of fifths and the fretboard: a key up 7 semitones gains a sharp, a chord
// keeps its quality and its bass interval, a shape moves fret for semitone.

namespace kv {
namespace {

TEST(TransposeKey, MovesAroundTheCircleOfFifths) {
    struct Case {
        int32_t key, semitones, expected;
        const char* label;
    };
    const Case cases[] = {
        {0, 7, 1, "C up a fifth is G"},
        {0, 6, -6, "C up a tritone is G flat"},
        {2, 4, 6, "D up a major third is F sharp, the nearer spelling"},
        {-1, 1, -6, "F up a semitone is G flat"},
        {0, 1, -5, "C up a semitone is D flat"},
        {0, 2, 2, "C up a tone is D"},
        {0, 3, -3, "C up a minor third is E flat"},
        {0, 4, 4, "C up a major third is E"},
        {0, 5, -1, "C up a fourth is F"},
        {0, 8, -4, "C up a minor sixth is A flat"},
        {0, 9, 3, "C up a major sixth is A"},
        {0, 10, -2, "C up a minor seventh is B flat"},
        {0, -1, 5, "C down a semitone is B"},
        {3, -3, 6, "A down a minor third is F sharp"},
        {-3, 2, -1, "E flat up a tone is F"},
        {7, 1, 2, "C sharp up a semitone is D"},
        {-7, -1, -2, "C flat down a semitone is B flat"},
        {5, 12, 5, "an octave keeps B"},
        {-4, -24, -4, "two octaves keep A flat"},
        {7, 24, 7, "octaves keep C sharp"},
    };
    for (const Case& c : cases) EXPECT_EQ(transposeKey(c.key, c.semitones), c.expected) << c.label;
}

TEST(TransposeChordText, RespellsRootAndBassForTheNewKey) {
    struct Case {
        const char* text;
        int32_t semitones, key;
        const char* expected;
    };
    const Case cases[] = {
        {"C#", 1, 3, "D"},              // in A up a semitone: B flat major
        {"F#", 1, 2, "G"},              // in D up a semitone: E flat major
        {"E#", 1, 7, "F#"},             // in C sharp up a semitone: D major
        {"Bbm7b5/Ab", 2, 0, "Cm7b5/Bb"},
        {"C", 2, 0, "D"},
        {"Am7", 3, 0, "Cm7"},
        {"G7/B", 5, 0, "C7/E"},         // up a fourth, bass still the third
        {"F♯m", 1, 2, "Gm"},
        {"D♭maj7", -1, -5, "Cmaj7"},
        {"E♭", 6, -3, "A"},             // E flat up a tritone, key A
        {"Gm/D", -2, -2, "Fm/C"},
        {"B♭7", 1, -2, "B7"},           // in B flat up a semitone: B major, five sharps
        {"C6/9", 2, 0, "D6/9"},         // "/9" is no bass
        {"Cadd9", 12, 0, "Cadd9"},
        {"A#", 3, -6, "C#"},            // past B sharp: the same pitch nearest the key
    };
    for (const Case& c : cases) {
        char out[24];
        ASSERT_TRUE(transposeChordText(c.text, c.semitones, c.key, out, sizeof out)) << c.text;
        EXPECT_STREQ(out, c.expected) << c.text << " " << c.semitones << " in " << c.key;
    }
    char small[8];
    EXPECT_FALSE(transposeChordText("Bbm7b5/Ab", 2, 0, small, sizeof small)) << "Cm7b5/Bb needs 9 bytes";
    char out[24];
    for (const char* text : {"", "N.C.", "H7", "c", "%"}) EXPECT_FALSE(transposeChordText(text, 1, 0, out, 24)) << text;
    EXPECT_FALSE(transposeChordText(nullptr, 1, 0, out, 24));
}

TEST(ShiftChordDiagram, MovesTheShapeOrAnOctaveNearerAndDropsWhatCannotMove) {
    struct Case {
        const char* label;
        uint8_t base;
        uint8_t frets[8];
        int32_t semitones, highest;
        uint8_t expectedBase;  // 0: the diagram is removed
        uint8_t expected[8];
    };
    const Case cases[] = {
        {"barre at 10 up 5 on 24 frets", 10, {10, 10, 11, 12, 12, 10, 0, 0}, 5, 24, 15, {15, 15, 16, 17, 17, 15, 0, 0}},
        {"barre at 10 up 7 with 12 frets goes down 5", 10, {10, 10, 11, 12, 12, 10, 0, 0}, 7, 12, 5,
         {5, 5, 6, 7, 7, 5, 0, 0}},
        {"up 8 from fret 10: down 4 is nearer", 10, {10, 12, 12, 11, 10, 255, 0, 0}, 8, 24, 6,
         {6, 8, 8, 7, 6, 255, 0, 0}},
        {"up 8 from fret 3: down 4 falls off the nut", 3, {3, 5, 5, 4, 3, 255, 0, 0}, 8, 24, 11,
         {11, 13, 13, 12, 11, 255, 0, 0}},
        {"down 7 from fret 5 goes up 5", 5, {5, 7, 7, 6, 5, 5, 0, 0}, -7, 24, 10, {10, 12, 12, 11, 10, 10, 0, 0}},
        {"an open string cannot move", 1, {0, 1, 0, 2, 3, 255, 0, 0}, 2, 24, 0, {}},
        {"a shape over the whole neck fits nowhere", 1, {1, 12, 5, 5, 5, 5, 0, 0}, 1, 12, 0, {}},
        {"unplayed strings stay unplayed", 5, {255, 5, 7, 7, 255, 255, 0, 0}, 2, 24, 7, {255, 7, 9, 9, 255, 255, 0, 0}},
    };
    for (const Case& c : cases) {
        Chord chord{};
        chord.hasFrets = 1;
        chord.fret = c.base;
        std::memcpy(chord.frets, c.frets, 8);
        shiftChordDiagram(&chord, c.semitones, 6, c.highest);
        if (!c.expectedBase) {
            EXPECT_EQ(chord.hasFrets, 0) << c.label;
            EXPECT_EQ(chord.fret, 0) << c.label;
            EXPECT_EQ(std::vector<uint8_t>(chord.frets, chord.frets + 8), std::vector<uint8_t>(8, 0)) << c.label;
            continue;
        }
        EXPECT_EQ(chord.hasFrets, 1) << c.label;
        EXPECT_EQ(chord.fret, c.expectedBase) << c.label;
        EXPECT_EQ(std::vector<uint8_t>(chord.frets, chord.frets + 8), std::vector<uint8_t>(c.expected, c.expected + 8))
            << c.label;
    }
}

// A guitar part, a keys part, a drum part and a chords track in C, then D
// from bar 2.
struct TransposeSong : HarmonyFixture {
    uint32_t guitar, keys, drums, lane;
    uint32_t guitarClip, keysClip, drumClip, laneClip;
    TransposeSong() {
        keySignature(0, 0);
        keySignature(2, 2);
        guitar = track(kTrackStrings, "Guitar");
        keys = track(kTrackKeys, "Piano");
        drums = track(kTrackDrums, "Drums");
        lane = track(kTrackChords, "Chords");
        guitarClip = clip(guitar, 4 * 3840, 0);
        keysClip = clip(keys, 4 * 3840, 0);
        drumClip = clip(drums, 3840, 0);
        laneClip = clip(lane, 4 * 3840, 0);
    }
    EntitySnapshot at(uint64_t h) const {
        EntitySnapshot s;
        d.entities.get(h, &s);
        return s;
    }
    std::string nameOf(uint64_t chord) const { return at(chord).chord.name; }
};

TEST(Transpose, TheSongMovesNotesChordsAndKeysButNotDrums) {
    TransposeSong f;
    const uint64_t low = f.fretted(f.guitarClip, 0, 5, 3);  // G on the low E string
    const uint64_t piano = f.pitched(f.keysClip, {0, 960, 60});
    const uint64_t kick = f.fretted(f.drumClip, 0, 0, 0);
    const uint64_t inC = f.chord(f.laneClip, 0, "G7");
    const uint64_t inD = f.chord(f.laneClip, 2 * 3840, "F#m");
    const EntitySnapshot drumBefore = f.at(kick);
    TransposeResult result{};
    expectOneStep(f, "Transpose", [&] { return f.e.transposeSong(2, kRefretOffNeck, &result); });
    EXPECT_EQ(f.at(low).stringFret.string, 5);
    EXPECT_EQ(f.at(low).stringFret.fret, 5);
    EXPECT_EQ(f.at(low).noteCore.pitch, 45);
    EXPECT_EQ(f.at(piano).noteCore.pitch, 62);
    const EntitySnapshot drumAfter = f.at(kick);
    EXPECT_EQ(std::memcmp(&drumBefore, &drumAfter, sizeof drumBefore), 0);
    EXPECT_EQ(f.nameOf(inC), "A7");   // in C: key D
    EXPECT_EQ(f.nameOf(inD), "G#m");  // in D: key E
    EXPECT_EQ(f.d.keyAt(0)->fifths, 2);
    EXPECT_EQ(f.d.keyAt(2)->fifths, 4);
    EXPECT_EQ(result.notesMoved, 2u);
    EXPECT_EQ(result.chordsMoved, 2u);
    EXPECT_EQ(result.keysMoved, 2u);
    EXPECT_EQ(result.stringsChanged, 0u);
}

TEST(Transpose, ASelectionMovesOnlyTheChordsInsideItsSpanAndNoKeys) {
    TransposeSong f;
    const uint64_t a = f.pitched(f.keysClip, {960, 480, 60});
    const uint64_t b = f.pitched(f.keysClip, {1440, 960, 64});
    const uint64_t other = f.pitched(f.keysClip, {3840, 480, 67});
    const uint64_t before = f.chord(f.keysClip, 0, "C");
    const uint64_t inside = f.chord(f.keysClip, 1920, "Am");
    const uint64_t after = f.chord(f.keysClip, 2400, "F");  // the span ends at 2400
    const uint64_t list[] = {b, a, 777777};
    TransposeResult result{};
    expectOneStep(f, "Transpose", [&] { return f.e.transposeNotes(list, 3, -2, kRefretOffNeck, &result); });
    EXPECT_EQ(f.at(a).noteCore.pitch, 58);
    EXPECT_EQ(f.at(b).noteCore.pitch, 62);
    EXPECT_EQ(f.at(other).noteCore.pitch, 67);
    EXPECT_EQ(f.nameOf(before), "C");
    EXPECT_EQ(f.nameOf(inside), "Gm");  // C down a tone is B flat: A becomes G
    EXPECT_EQ(f.nameOf(after), "F");
    EXPECT_EQ(f.d.keyAt(0)->fifths, 0);
    EXPECT_EQ(result.notesMoved, 2u);
    EXPECT_EQ(result.chordsMoved, 1u);
    EXPECT_EQ(result.keysMoved, 0u);
}

TEST(Transpose, ANoteWithoutAPitchRefusesTheWholeMove) {
    TransposeSong f;
    const uint64_t high = f.pitched(f.keysClip, {0, 480, 120});
    const uint64_t fine = f.pitched(f.keysClip, {480, 480, 60});
    f.fretted(f.guitarClip, 0, 0, 20);
    const uint64_t both[] = {fine, high};
    expectNoStep(f, kEditRefused, [&] { return f.e.transposeNotes(both, 2, 8, kRefretOffNeck, nullptr); });
    expectNoStep(f, kEditRefused, [&] { return f.e.transposeSong(8, kRefretOffNeck, nullptr); });
    // Fret 20 + 80 = 100 is past any fret a note may name.
    HarmonyFixture g;
    const uint32_t c = g.clip(g.track(kTrackStrings, "Guitar"), 3840, 0);
    const uint64_t n = g.fretted(c, 0, 0, 20);
    expectNoStep(g, kEditRefused, [&] { return g.e.transposeNotes(&n, 1, 80, kRefretOffNeck, nullptr); });
    expectNoStep(g, kEditDone, [&] { return g.e.transposeNotes(&n, 1, 0, kRefretOffNeck, nullptr); });
    expectNoStep(g, kEditDone, [&] { return g.e.transposeNotes(nullptr, 0, 3, kRefretOffNeck, nullptr); });
}

TEST(Transpose, SpellHintsGoAndTheHintsComponentWithThemWhenNothingElseIsSet) {
    TransposeSong f;
    EntitySnapshot s;
    s.clear();
    s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip | ComponentBit::kNoteHints;
    s.noteCore = NoteCore{0, 480, 90, 61, 0, {}};
    s.noteClip.clip = int32_t(f.keysClip);
    s.noteHints.spell = 1;
    const uint64_t spellOnly = f.put(s);
    s.noteCore.start = 480;
    s.noteHints.stem = 1;
    const uint64_t withStem = f.put(s);
    ASSERT_TRUE(spellOnly && withStem);
    const uint64_t both[] = {spellOnly, withStem};
    expectOneStep(f, "Transpose", [&] { return f.e.transposeNotes(both, 2, 1, kRefretOffNeck, nullptr); });
    EXPECT_FALSE(f.at(spellOnly).has(ComponentBit::kNoteHints));
    ASSERT_TRUE(f.at(withStem).has(ComponentBit::kNoteHints));
    EXPECT_EQ(f.at(withStem).noteHints.spell, 0);
    EXPECT_EQ(f.at(withStem).noteHints.stem, 1);
}

TEST(Transpose, FretsOffTheNeckAreReFrettedWithTheirWholeChord) {
    TransposeSong f;
    // An A power chord at the fifth fret of the low strings; down 7 the low
    // E string would need fret -2.
    const uint64_t root = f.fretted(f.guitarClip, 0, 5, 5);
    const uint64_t fifth = f.fretted(f.guitarClip, 0, 4, 7);
    const uint64_t list[] = {root};
    TransposeResult result{};
    expectOneStep(f, "Transpose", [&] { return f.e.transposeNotes(list, 1, -7, kRefretOffNeck, &result); });
    EXPECT_EQ(f.at(root).noteCore.pitch, 45 - 7);  // D below the open E: off the guitar
    // It could not be placed: counted unplayable, its fellow untouched.
    EXPECT_EQ(result.unplayable, 1u);
    EXPECT_EQ(f.at(fifth).stringFret.fret, 7);

    // Down 2 from the low E's fifth fret: fret 3, still on the neck; mode 1
    // re-frets the chord anyway and the pitches stay.
    TransposeSong g;
    const uint64_t high = g.fretted(g.guitarClip, 0, 0, 14);  // F# on the high E string
    const uint64_t mid = g.fretted(g.guitarClip, 0, 1, 15);   // D on the B string
    const uint64_t moved[] = {high, mid};
    TransposeResult all{};
    expectOneStep(g, "Transpose", [&] { return g.e.transposeNotes(moved, 2, -2, kRefretAll, &all); });
    EXPECT_EQ(g.at(high).noteCore.pitch, 64 + 14 - 2);
    EXPECT_EQ(g.at(mid).noteCore.pitch, 59 + 15 - 2);
    EXPECT_EQ(all.notesMoved, 2u);
    EXPECT_LE(g.at(high).stringFret.fret, 12) << "a cheaper place lies lower on the neck";
}

TEST(Transpose, FretsPastTheTopComeBackOnAnotherString) {
    TransposeSong f;
    const uint64_t n = f.fretted(f.guitarClip, 0, 2, 22);  // G string, fret 22: F6 (55 + 22 = 77)
    TransposeResult result{};
    expectOneStep(f, "Transpose", [&] { return f.e.transposeNotes(&n, 1, 5, kRefretOffNeck, &result); });
    EXPECT_EQ(f.at(n).noteCore.pitch, 82);
    EXPECT_NE(f.at(n).stringFret.string, 2);
    EXPECT_LE(f.at(n).stringFret.fret, 24);
    EXPECT_EQ(result.stringsChanged, 1u);
    EXPECT_EQ(result.unplayable, 0u);
}

TEST(Transpose, GraceNotesFollowTheirNote) {
    TransposeSong f;
    const uint64_t n = f.fretted(f.guitarClip, 960, 2, 7);
    Graces g{};
    g.count = 1;
    g.notes[0] = GraceNote{-120, 60, 2, 5, 80, 0};  // a tone below on the same string
    ASSERT_EQ(f.e.setGraces(n, &g), kEditDone);
    expectOneStep(f, "Transpose", [&] { return f.e.transposeNotes(&n, 1, 3, kRefretOffNeck, nullptr); });
    ASSERT_TRUE(f.at(n).has(ComponentBit::kGraces));
    EXPECT_EQ(f.at(n).graces.notes[0].string, 2);
    EXPECT_EQ(f.at(n).graces.notes[0].fret, 8);
    EXPECT_EQ(f.at(n).stringFret.fret, 10);
}

TEST(Transpose, EachNoteByItsOwnShift) {
    TransposeSong f;
    const uint64_t a = f.pitched(f.keysClip, {0, 480, 60});
    const uint64_t b = f.pitched(f.keysClip, {480, 480, 64});
    const uint64_t kick = f.fretted(f.drumClip, 0, 0, 0);
    const uint64_t chord = f.chord(f.keysClip, 0, "C");
    const uint64_t notes[] = {a, b, kick};
    const uint32_t shifts[] = {uint32_t(-1), 3, 5};
    TransposeResult result{};
    expectOneStep(f, "Transpose", [&] { return f.e.transposeNotesBy(notes, shifts, 3, kRefretOffNeck, &result); });
    EXPECT_EQ(f.at(a).noteCore.pitch, 59);
    EXPECT_EQ(f.at(b).noteCore.pitch, 67);
    EXPECT_EQ(f.at(kick).stringFret.fret, 0);
    EXPECT_EQ(f.nameOf(chord), "C");
    EXPECT_EQ(result.notesMoved, 2u);
    const uint32_t tooHigh[] = {100, 0, 0};
    expectNoStep(f, kEditRefused, [&] { return f.e.transposeNotesBy(notes, tooHigh, 3, kRefretOffNeck, nullptr); });
}

TEST(Transpose, ChordDiagramsMoveWithTheirSymbols) {
    TransposeSong f;
    const uint8_t aShape[8] = {5, 5, 6, 7, 7, 5, 0, 0};  // A major barre at 5
    const uint8_t openC[8] = {0, 1, 0, 2, 3, 255, 0, 0};
    const uint64_t barre = f.chord(f.guitarClip, 0, "A", aShape, 5);
    const uint64_t open = f.chord(f.laneClip, 0, "C", openC, 1);
    ASSERT_TRUE(barre && open);
    expectOneStep(f, "Transpose", [&] { return f.e.transposeSong(3, kRefretOffNeck, nullptr); });
    EXPECT_EQ(f.nameOf(barre), "C");
    EXPECT_EQ(f.at(barre).chord.fret, 8);
    EXPECT_EQ(f.at(barre).chord.frets[3], 10);
    EXPECT_EQ(f.nameOf(open), "E♭");  // no sign in "C" to copy: the music sign
    EXPECT_EQ(f.at(open).chord.hasFrets, 0);
}

// Random songs in keys from five flats to five sharps, moved by k and back.
// A symbol takes its sign style from its own accidentals, so a symbol with
// none (E in "Ebm" up a semitone) writes music signs: only songs written
// with them come back byte for byte.
struct RandomSong : HarmonyFixture {
    std::mt19937 rng;
    uint32_t guitarClip = 0, keysClip = 0, laneClip = 0;
    bool asciiSigns;
    RandomSong(uint32_t seed, int32_t k, bool ascii = false) : rng(seed), asciiSigns(ascii) {
        const uint32_t guitar = track(kTrackStrings, "Guitar");
        const uint32_t keys = track(kTrackKeys, "Piano");
        const uint32_t lane = track(kTrackChords, "Chords");
        const uint32_t drums = track(kTrackDrums, "Drums");
        guitarClip = clip(guitar, 2 * 3840, 0, 8 * 3840);
        keysClip = clip(keys, 8 * 3840, 0);
        laneClip = clip(lane, 8 * 3840, 0);
        const uint32_t drumClip = clip(drums, 3840, 0);
        for (uint32_t bar = 0; bar < 8; bar += 1 + pick(3)) keySignature(bar, between(-5, 5));
        const int32_t lowFret = k < 0 ? -k : 0, highFret = 24 - (k > 0 ? k : 0);
        for (int i = 0; i < 24; ++i) {
            fretted(guitarClip, int64_t(pick(32)) * 240, pick(6), between(lowFret, highFret));
            pitched(keysClip, {int64_t(pick(128)) * 240, 480, between(30, 100)});
            fretted(drumClip, int64_t(pick(16)) * 240, pick(3), 0);
        }
        for (int i = 0; i < 10; ++i) {
            chordIn(laneClip, int64_t(pick(32)) * 960, pick(2) == 0);
            chordIn(keysClip, int64_t(pick(32)) * 960, false);
            chordIn(guitarClip, int64_t(pick(8)) * 960, true);
        }
    }
    uint32_t pick(uint32_t n) { return uint32_t(rng() % n); }
    int32_t between(int32_t lo, int32_t hi) { return lo + int32_t(rng() % uint32_t(hi - lo + 1)); }
    // A chord of the key in force, with a bass of the key now and then and a
    // barre diagram from fret 7 to 10.
    void chordIn(uint32_t c, int64_t tick, bool diagram) {
        int64_t songTick = tick;
        for (const Placement& p : d.placements)
            if (p.clip == c) {
                songTick += p.start;
                break;
            }
        const KeySignature* ks = d.keyAt(d.meters.barOf(songTick));
        const int32_t key = ks ? ks->fifths : 0;
        static const char* const kQualities[] = {"", "m", "7", "maj7", "m7b5", "sus4", "6/9", "m(add9)"};
        const bool ascii = asciiSigns;
        auto name = [&](int32_t place) {
            int32_t letter = 0, accidentals = 0;
            const char* letters = "FCGDAEB";
            letter = ((place + 1) % 7 + 7) % 7;
            accidentals = (place - (letter - 1)) / 7;
            std::string s(1, letters[letter]);
            for (int32_t i = 0; i < std::abs(accidentals); ++i)
                s += accidentals > 0 ? (ascii ? "#" : "♯") : (ascii ? "b" : "♭");
            return s;
        };
        std::string text = name(key + between(-1, 5)) + kQualities[pick(8)];
        if (pick(3) == 0) text += "/" + name(key + between(-1, 5));
        if (text.size() > 23) text = name(key);
        uint8_t frets[8] = {};
        const uint8_t base = uint8_t(7 + pick(4));
        for (uint32_t i = 0; i < 6; ++i) frets[i] = pick(5) == 0 ? 255 : uint8_t(base + pick(3));
        chord(c, tick, text.c_str(), diagram ? frets : nullptr, base);
    }
};

TEST(TransposeProperty, UpAndBackDownRestoresTheSongExactly) {
    for (int32_t k = -12; k <= 12; ++k) {
        for (uint32_t seed : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << "k " << k << " seed " << seed);
            RandomSong f(seed * 100 + uint32_t(k + 12), k);
            f.e.history.clear();
            const SongState start = captureSong(f.d);
            TransposeResult up{}, down{};
            ASSERT_EQ(f.e.transposeSong(k, kRefretOffNeck, &up), kEditDone);
            if (k == 0) {
                EXPECT_EQ(f.e.history.undoStack.count, 0u);
                continue;
            }
            ASSERT_EQ(f.e.history.undoStack.count, 1u);
            EXPECT_EQ(up.notesMoved, 48u);
            EXPECT_EQ(up.stringsChanged + up.unplayable, 0u);
            EXPECT_EQ(up.keysMoved, f.d.keys.count);
            EXPECT_GT(up.chordsMoved, 0u);
            if (k % 12 != 0) {
                EXPECT_FALSE(captureSong(f.d) == start);
            }
            const SongState moved = captureSong(f.d);
            ASSERT_TRUE(f.e.history.undo(&f.d));
            ASSERT_EQ(f.d.contentHash(), start.hash);
            ASSERT_TRUE(f.e.history.redo(&f.d));
            ASSERT_EQ(f.d.contentHash(), moved.hash);

            ASSERT_EQ(f.e.transposeSong(-k, kRefretOffNeck, &down), kEditDone);
            EXPECT_EQ(down.chordsMoved, up.chordsMoved);
            const SongState back = captureSong(f.d);
            EXPECT_TRUE(back == start) << "transposing back does not restore the song";
            if (!(back == start)) {
                for (size_t i = 0; i < back.entities.size() && i < start.entities.size(); ++i) {
                    if (back.entities[i] == start.entities[i]) continue;
                    EntitySnapshot a, b;
                    std::memcpy(&a, start.entities[i].second.data(), sizeof a);
                    std::memcpy(&b, back.entities[i].second.data(), sizeof b);
                    ADD_FAILURE() << "entity " << i << ": " << a.chord.name << " -> " << b.chord.name << " fret "
                                  << int(a.chord.fret) << " -> " << int(b.chord.fret) << " note fret "
                                  << int(a.stringFret.fret) << " -> " << int(b.stringFret.fret);
                    break;
                }
            }
        }
    }
}

std::string musicSigns(std::string s) {
    for (size_t at; (at = s.find('#')) != std::string::npos;) s.replace(at, 1, "♯");
    // Both sides go through this, so a "b" of "m7b5" maps alike.
    for (size_t at; (at = s.find('b')) != std::string::npos;) s.replace(at, 1, "♭");
    return s;
}

TEST(TransposeProperty, SymbolsWithAsciiSignsComeBackAsTheSameChords) {
    for (int32_t k : {-11, -6, -1, 1, 5, 7, 12}) {
        SCOPED_TRACE(testing::Message() << "k " << k);
        RandomSong f(500 + uint32_t(k + 12), k, true);
        std::vector<std::string> before;
        for (const StoredClip& c : f.d.contents)
            for (uint64_t h : c.chords) before.push_back(f.d.entities.component<Chord>(h).name);
        ASSERT_EQ(f.e.transposeSong(k, kRefretOffNeck, nullptr), kEditDone);
        ASSERT_EQ(f.e.transposeSong(-k, kRefretOffNeck, nullptr), kEditDone);
        size_t i = 0;
        for (const StoredClip& c : f.d.contents)
            for (uint64_t h : c.chords) {
                ASSERT_LT(i, before.size());
                EXPECT_EQ(musicSigns(f.d.entities.component<Chord>(h).name), musicSigns(before[i])) << before[i];
                ++i;
            }
    }
}

// A chord symbol with its root and slash bass written as pitch classes.
std::string soundingChord(const std::string& text) {
    static const int kSteps[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const bool noteName = text[i] >= 'A' && text[i] <= 'G' && (i == 0 || text[i - 1] == '/');
        if (!noteName) {
            out += text[i++];
            continue;
        }
        int pc = kSteps[text[i] - 'A'];
        ++i;
        for (;;) {
            if (text.compare(i, 1, "#") == 0 || text.compare(i, 3, "♯") == 0) {
                ++pc;
                i += text[i] == '#' ? 1 : 3;
            } else if (text.compare(i, 1, "b") == 0 || text.compare(i, 3, "♭") == 0) {
                --pc;
                i += text[i] == 'b' ? 1 : 3;
            } else {
                break;
            }
        }
        out += "<" + std::to_string((pc % 12 + 12) % 12) + ">";
    }
    return out;
}

// The key signatures stay, so the way back respells the symbols for the old
// key: the same chords come back, now and then under another name (C♯ as D♭).
TEST(TransposeProperty, ASelectionUpAndBackRestoresItsNotesAndTheSoundOfItsChords) {
    EXPECT_EQ(soundingChord("C#m7b5/Ab"), soundingChord("D♭m7b5/G♯"));
    for (int32_t k : {-12, -7, -5, -1, 1, 4, 6, 11, 12}) {
        SCOPED_TRACE(testing::Message() << "k " << k);
        RandomSong f(77 + uint32_t(k + 12), k);
        const SongState start = captureSong(f.d);
        const StoredClip* keys = f.d.clipById(f.keysClip);
        std::vector<uint64_t> some(keys->notes.begin(), keys->notes.begin() + keys->notes.count / 2);
        TransposeResult up{};
        ASSERT_EQ(f.e.transposeNotes(some.data(), uint32_t(some.size()), k, kRefretOffNeck, &up), kEditDone);
        EXPECT_EQ(up.notesMoved, some.size());
        EXPECT_EQ(up.keysMoved, 0u);
        ASSERT_EQ(f.e.transposeNotes(some.data(), uint32_t(some.size()), -k, kRefretOffNeck, nullptr), kEditDone);
        const SongState back = captureSong(f.d);
        EXPECT_EQ(back.tables, start.tables);
        ASSERT_EQ(back.entities.size(), start.entities.size());
        for (size_t i = 0; i < back.entities.size(); ++i) {
            EntitySnapshot a, b;
            std::memcpy(&a, start.entities[i].second.data(), sizeof a);
            std::memcpy(&b, back.entities[i].second.data(), sizeof b);
            if (!a.has(ComponentBit::kChord)) {
                EXPECT_TRUE(back.entities[i] == start.entities[i]) << "note " << i;
                continue;
            }
            EXPECT_EQ(soundingChord(b.chord.name), soundingChord(a.chord.name)) << a.chord.name << " " << b.chord.name;
            std::memset(a.chord.name, 0, sizeof a.chord.name);
            std::memset(b.chord.name, 0, sizeof b.chord.name);
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "chord " << i;
        }
    }
}

}  // namespace
}  // namespace kv
