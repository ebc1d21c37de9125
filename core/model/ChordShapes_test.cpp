#include "core/model/ChordShapes.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace kv {
namespace {

constexpr int X = kStringNotPlayed;

// Shapes in the tests are written as a guitarist reads them: 6th string first.
struct Case {
    const char* text;
    std::array<int, 6> lowFirst;
    int baseFret;
};

std::string show(const std::array<int, 6>& frets) {
    std::string s;
    for (int f : frets) s += (f == X ? std::string("x") : std::to_string(f)) + " ";
    return s;
}

TEST(ChordShapes, OpenAndBarreShapes) {
    const Case cases[] = {
        // open shapes
        {"C", {X, 3, 2, 0, 1, 0}, 1},
        {"C7", {X, 3, 2, 3, 1, 0}, 1},
        {"Cmaj7", {X, 3, 2, 0, 0, 0}, 1},
        {"Csus4", {X, 3, 3, 0, 1, 1}, 1},
        {"D", {X, X, 0, 2, 3, 2}, 1},
        {"Dm", {X, X, 0, 2, 3, 1}, 1},
        {"D7", {X, X, 0, 2, 1, 2}, 1},
        {"Dm7", {X, X, 0, 2, 1, 1}, 1},
        {"Dmaj7", {X, X, 0, 2, 2, 2}, 1},
        {"Dsus2", {X, X, 0, 2, 3, 0}, 1},
        {"Dsus4", {X, X, 0, 2, 3, 3}, 1},
        {"Fmaj7", {X, X, 3, 2, 1, 0}, 1},
        {"G", {3, 2, 0, 0, 0, 3}, 1},
        {"G7", {3, 2, 0, 0, 0, 1}, 1},
        {"Gmaj7", {3, 2, 0, 0, 0, 2}, 1},
        {"B7", {X, 2, 1, 2, 0, 2}, 1},
        // barre shapes, E and A coming out open at fret 0
        {"E", {0, 2, 2, 1, 0, 0}, 1},
        {"Em", {0, 2, 2, 0, 0, 0}, 1},
        {"E7", {0, 2, 0, 1, 0, 0}, 1},
        {"A", {X, 0, 2, 2, 2, 0}, 1},
        {"Am", {X, 0, 2, 2, 1, 0}, 1},
        {"Am7", {X, 0, 2, 0, 1, 0}, 1},
        {"Asus4", {X, 0, 2, 2, 3, 0}, 1},
        {"Cm", {X, 3, 5, 5, 4, 3}, 1},
        {"F", {1, 3, 3, 2, 1, 1}, 1},
        {"B♭", {X, 1, 3, 3, 3, 1}, 1},
        {"G♯m", {4, 6, 6, 4, 4, 4}, 4},
        {"C♯m7", {X, 4, 6, 4, 5, 4}, 4},
        {"Esus2", {X, 7, 9, 9, 7, 7}, 7},
        {"Gsus2", {X, 10, 12, 12, 10, 10}, 10},
        {"F♯maj7", {2, X, 3, 3, 2, X}, 1},
        {"Bmaj7", {X, 2, 4, 3, 4, 2}, 1},
        {"Bm", {X, 2, 4, 4, 3, 2}, 1},
        {"Cm7", {X, 3, 5, 3, 4, 3}, 1},
        {"Gm", {3, 5, 5, 3, 3, 3}, 1},
        {"Fsus4", {1, 3, 3, 3, 1, 1}, 1},
        // aliases read the same
        {"Cmin", {X, 3, 5, 5, 4, 3}, 1},
        {"CΔ7", {X, 3, 2, 0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        uint8_t frets[6] = {};
        uint8_t base = 0;
        ASSERT_TRUE(chordBasicShape(c.text, frets, &base)) << c.text;
        std::array<int, 6> lowFirst;
        for (int i = 0; i < 6; ++i) lowFirst[i] = frets[5 - i];
        EXPECT_EQ(show(lowFirst), show(c.lowFirst)) << c.text;
        EXPECT_EQ(base, c.baseFret) << c.text;
    }
}

TEST(ChordShapes, OtherChordsHaveNoBasicShape) {
    const char* cases[] = {"C/E", "Cdim", "C9", "C5", "Caug", "C6", "C7sus4", "Cm(maj7)", "", "x", "G/B"};
    for (const char* text : cases) {
        uint8_t frets[6] = {7, 7, 7, 7, 7, 7};
        uint8_t base = 7;
        EXPECT_FALSE(chordBasicShape(text, frets, &base)) << text;
        EXPECT_EQ(base, 7) << text;
    }
    EXPECT_FALSE(chordBasicShape(nullptr, nullptr, nullptr));
    // Outputs are optional.
    EXPECT_TRUE(chordBasicShape("C", nullptr, nullptr));
}

TEST(ChordShapes, TracksThatUseTheShapes) {
    auto track = [](uint8_t kind, uint8_t count, std::array<uint8_t, 8> tuning, uint8_t capo) {
        Track t{};
        t.kind = kind;
        t.count = count;
        for (int i = 0; i < 8; ++i) t.tuning[i] = tuning[i];
        t.capo = capo;
        return t;
    };
    struct Case {
        const char* what;
        Track track;
        bool uses;
    } cases[] = {
        {"standard guitar", track(kTrackStrings, 6, {64, 59, 55, 50, 45, 40}, 0), true},
        {"chords track", track(kTrackChords, 0, {}, 0), true},
        {"capo 2", track(kTrackStrings, 6, {64, 59, 55, 50, 45, 40}, 2), false},
        {"drop D", track(kTrackStrings, 6, {64, 59, 55, 50, 45, 38}, 0), false},
        {"seven strings", track(kTrackStrings, 7, {64, 59, 55, 50, 45, 40, 35}, 0), false},
        {"half step down", track(kTrackStrings, 6, {63, 58, 54, 49, 44, 39}, 0), false},
        {"bass", track(kTrackStrings, 4, {43, 38, 33, 28}, 0), false},
        {"keys", track(kTrackKeys, 0, {}, 0), false},
        {"drums with guitar notes", track(kTrackDrums, 6, {64, 59, 55, 50, 45, 40}, 0), false},
        {"audio", track(kTrackAudio, 0, {}, 0), false},
    };
    for (const Case& c : cases) EXPECT_EQ(usesBasicChordShapes(c.track), c.uses) << c.what;
}

}  // namespace
}  // namespace kv
