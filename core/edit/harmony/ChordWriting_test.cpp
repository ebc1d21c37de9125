#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/edit/harmony/HarmonyTesting.h"

namespace kv {
namespace {

using Heard = std::vector<std::pair<int64_t, std::string>>;
constexpr int64_t kBar = 3840;

struct BoxCase {
    const char* text;
    uint32_t bars;
    std::vector<std::vector<std::string>> boxes;  // per bar; "%" marks a repeat bar
};

TEST(ChordBoxes, ReadBarsTokensAndRepeats) {
    const BoxCase cases[] = {
        {"| C . Am7 . | F . G7 . | % |", 3, {{"C", "", "Am7", ""}, {"F", "", "G7", ""}, {"%"}}},
        {"C G", 1, {{"C", "G"}}},
        {"  |C|G|  ", 2, {{"C"}, {"G"}}},
        {"| - |", 1, {{}}},
        {"| C | | D |", 3, {{"C"}, {}, {"D"}}},
        {"| C |   |", 1, {{"C"}}},
        {"| C / / G7 |", 1, {{"C", "", "", "G7"}}},
        {"| 1 2 3 4 5 6 7 8 9 |", 1, {{"1", "2", "3", "4", "5", "6", "7", "8"}}},
        {"| Cmaj7#11b9add13sus4omit5 |", 1, {{"Cmaj7#11b9add13sus4omit"}}},
        {"", 0, {}},
        {"   |  ", 0, {}},
        {"|\tDm7\n|\r\nG7 |", 2, {{"Dm7"}, {"G7"}}},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.text);
        ChordBar bars[8];
        const uint32_t n = readChordBoxes(c.text, bars, 8);
        ASSERT_EQ(n, c.bars);
        for (uint32_t i = 0; i < n; ++i) {
            std::vector<std::string> got;
            if (bars[i].repeat) got.push_back("%");
            for (uint32_t j = 0; j < bars[i].count; ++j) got.push_back(bars[i].slots[j]);
            EXPECT_EQ(got, c.boxes[i]) << "bar " << i;
        }
    }
    ChordBar one[1];
    EXPECT_EQ(readChordBoxes("| A | B | C |", one, 1), 3u);
    EXPECT_STREQ(one[0].slots[0], "A");
    EXPECT_EQ(readChordBoxes("| A | B |", nullptr, 0), 2u);
    EXPECT_EQ(readChordBoxes(nullptr, one, 1), 0u);
}

TEST(WriteChords, BoxesOfThreeBarsIncludingARepeat) {
    HarmonyFixture f;
    uint32_t bars = 0;
    expectOneStep(f, "Write Chords", [&] { return f.e.writeChords(0, "| C . Am7 . | F . G7 . | % |", &bars); });
    EXPECT_EQ(bars, 3u);
    EXPECT_EQ(f.heardChords(), (Heard{{0, "C"}, {1920, "Am7"}, {3840, "F"}, {5760, "G7"}, {7680, "F"},
                                      {9600, "G7"}}));
    EXPECT_EQ(f.e.chordWriteEnd, 0);
}

TEST(WriteChords, ADashBarClearsAndOneBoxSitsOnTheBarStartInAnyMeter) {
    HarmonyFixture f;
    f.meter(0, 3, 4);
    ASSERT_EQ(f.e.writeChords(0, "| Em Am | D G |", nullptr), kEditDone);
    uint32_t bars = 0;
    expectOneStep(f, "Write Chords", [&] { return f.e.writeChords(0, "| - | C |", &bars); });
    EXPECT_EQ(bars, 2u);
    EXPECT_EQ(f.heardChords(), (Heard{{2880, "C"}}));
    expectNoStep(f, kEditBadArgument, [&] { return f.e.writeChords(0, " | ", nullptr); });
}

TEST(WriteChord, WritesRenamesAndDeletes) {
    HarmonyFixture f;
    f.clip(f.track(kTrackStrings, "Guitar"), 8 * kBar, 0);
    uint64_t c = 0;
    expectOneStep(f, "Write Chord", [&] { return f.e.writeChord(kBar, "E7", &c); });
    ASSERT_NE(c, 0u);
    EXPECT_EQ(chordAt(f.d, kBar), c);
    Chord withShape = f.d.entities.component<Chord>(c);
    withShape.hasFrets = 1;
    withShape.fret = 7;
    const uint8_t shape[8] = {7, 9, 7, 9, 7, 255, 0, 0};
    std::memcpy(withShape.frets, shape, 8);
    ASSERT_EQ(f.e.editChord(c, withShape), kEditDone);
    expectNoStep(f, kEditDone, [&] { return f.e.writeChord(kBar, "E7", nullptr); });
    EXPECT_EQ(f.d.entities.component<Chord>(c).fret, 7) << "the same name keeps the diagram";
    expectOneStep(f, "Write Chord", [&] { return f.e.writeChord(kBar, "E7#9", nullptr); });
    EXPECT_STREQ(f.d.entities.component<Chord>(c).name, "E7#9");
    EXPECT_EQ(f.d.entities.component<Chord>(c).hasFrets, 0);
    EXPECT_EQ(f.d.entities.component<Chord>(c).fret, 0);
    expectOneStep(f, "Delete Chord", [&] { return f.e.writeChord(kBar, "", nullptr); });
    EXPECT_EQ(chordAt(f.d, kBar), 0u);
    expectNoStep(f, kEditDone, [&] { return f.e.writeChord(kBar, nullptr, nullptr); });
    expectNoStep(f, kEditBadArgument, [&] { return f.e.writeChord(-1, "C", nullptr); });
}

TEST(WriteChord, TheFirstChordOfASongAlsoWritesTheChordsOfItsNotesInOneStep) {
    HarmonyFixture f;
    f.keySignature(0, 0);
    const uint32_t notes = f.clip(f.track(kTrackKeys, "Piano"), 2 * kBar, 0);
    for (int32_t p : {60, 64, 67}) f.pitched(notes, {0, kBar, p});
    for (int32_t p : {55, 59, 62, 65}) f.pitched(notes, {kBar, kBar, p});
    expectOneStep(f, "Write Chord", [&] { return f.e.writeChord(1920, "Am", nullptr); });
    EXPECT_EQ(f.heardChords(), (Heard{{0, "C"}, {1920, "Am"}, {kBar, "G7"}}));
}

TEST(ClearChords, ClearingABarOfARepeatedClipClearsEveryPass) {
    HarmonyFixture f;
    const uint32_t lane = f.track(kTrackChords, "Chords");
    const uint32_t clip = f.clip(lane, kBar, 0, 4 * kBar);
    f.chord(clip, 0, "D");
    f.chord(clip, 1920, "A");
    const uint32_t other = f.clip(lane, kBar, 4 * kBar);
    f.chord(other, 0, "G");
    expectOneStep(f, "Clear Chords", [&] { return f.e.clearChords(2 * kBar + 1920, 3 * kBar); });
    EXPECT_EQ(f.heardChords(), (Heard{{0, "D"}, {kBar, "D"}, {2 * kBar, "D"}, {3 * kBar, "D"}, {4 * kBar, "G"}}));
    expectNoStep(f, kEditDone, [&] { return f.e.clearChords(2 * kBar + 1920, 3 * kBar); });
    expectNoStep(f, kEditDone, [&] { return f.e.clearChords(3 * kBar, kBar); });
    expectOneStep(f, "Clear Chords", [&] { return f.e.clearChords(0, 10 * kBar); });
    EXPECT_TRUE(f.heardChords().empty());
}

TEST(NameChord, NamesSelectedNotesOnTheirClipOrOnTheChordsTrack) {
    HarmonyFixture f;
    const uint32_t keys = f.track(kTrackKeys, "Piano");
    const uint32_t clip = f.clip(keys, 2 * kBar, kBar);
    const uint64_t e = f.pitched(clip, {960, 960, 52});
    const uint64_t g = f.pitched(clip, {960, 960, 55});
    const uint64_t c = f.pitched(clip, {1200, 720, 60});
    const uint64_t notes[] = {c, g, e};
    uint64_t chord = 0;
    expectOneStep(f, "Name Chord", [&] { return f.e.nameChord(notes, 3, 0, &chord); });
    EXPECT_STREQ(f.d.entities.component<Chord>(chord).name, "C/E");
    EXPECT_EQ(f.d.entities.component<Chord>(chord).start, 960);
    EXPECT_EQ(f.d.entities.component<ChordClip>(chord).clip, int32_t(clip));

    HarmonyFixture h;
    const uint32_t lane = h.track(kTrackChords, "Chords");
    h.clip(lane, 4 * kBar, 0);
    const uint32_t piano = h.clip(h.track(kTrackKeys, "Piano"), kBar, 2 * kBar);
    const uint64_t a = h.pitched(piano, {480, 480, 61});
    const uint64_t b = h.pitched(piano, {480, 480, 65});
    const uint64_t d = h.pitched(piano, {480, 480, 68});
    const uint64_t triad[] = {a, b, d};
    expectOneStep(h, "Name Chord", [&] { return h.e.nameChord(triad, 3, -5, &chord); });
    EXPECT_EQ(chordAt(h.d, 2 * kBar + 480), chord);
    EXPECT_STREQ(h.d.entities.component<Chord>(chord).name, "D♭");
    const uint64_t lone[] = {a};
    expectNoStep(h, kEditBadArgument, [&] { return h.e.nameChord(lone, 1, 0, &chord); });
    expectNoStep(h, kEditBadArgument, [&] { return h.e.nameChord(nullptr, 0, 0, &chord); });
}

TEST(WriteChord, TicksAtTheFarEndOfTheTimeLineAreRefusedOrClearedSafely) {
    HarmonyFixture f;
    const uint32_t lane = f.track(kTrackChords, "Chords");
    f.chord(f.clip(lane, kBar, 0, 4 * kBar), 0, "A");
    for (int64_t tick : {INT64_MAX, INT64_MAX / 2, int64_t(1) << 50}) {
        SCOPED_TRACE(tick);
        const EditResult r = f.e.writeChord(tick, "C", nullptr);
        EXPECT_TRUE(r == kEditDone || r == kEditBadArgument);
        EXPECT_EQ(f.e.history.depth, 0u);
        EXPECT_EQ(f.d.firstBrokenReference(), nullptr);
    }
    expectOneStep(f, "Clear Chords", [&] { return f.e.clearChords(INT64_MIN, INT64_MAX); });
    EXPECT_TRUE(f.heardChords().empty());
    const EditResult r = f.e.writeChords(UINT32_MAX - 1, "| C | D | E |", nullptr);
    EXPECT_TRUE(r == kEditDone || r == kEditBadArgument);
    EXPECT_EQ(f.e.chordWriteEnd, 0);
    EXPECT_EQ(f.d.firstBrokenReference(), nullptr);
}

}  // namespace
}  // namespace kv
