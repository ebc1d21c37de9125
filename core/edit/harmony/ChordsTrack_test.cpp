#include <gtest/gtest.h>

#include "core/edit/harmony/HarmonyTesting.h"

namespace kv {
namespace {

using Heard = std::vector<std::pair<int64_t, std::string>>;
constexpr int64_t kBar = 3840;

TEST(ChordsTrack, ASongHasOneChordsTrackAtMost) {
    HarmonyFixture f;
    uint32_t id = 0;
    expectOneStep(f, "Add Chords Track", [&] { return f.e.addChordsTrack(nullptr, &id); });
    ASSERT_NE(id, 0u);
    EXPECT_STREQ(f.d.trackById(id)->name, "Chords");
    EXPECT_EQ(f.d.trackById(id)->kind, kTrackChords);
    EXPECT_NE(firstVoiceOf(f.d, id), 0u);
    uint32_t second = 5;
    expectNoStep(f, kEditBadArgument, [&] { return f.e.addChordsTrack("More", &second); });
    EXPECT_EQ(second, 0u);
    uint8_t created = 9;
    uint32_t found = 0;
    expectNoStep(f, kEditDone, [&] { return f.e.chordsTrack(&found, &created); });
    EXPECT_EQ(found, id);
    EXPECT_EQ(created, 0);
}

TEST(ChordsTrack, MadeFromThePartWithTheMostSymbolsCopyingEachClipOnce) {
    HarmonyFixture f;
    const uint32_t guitar = f.track(kTrackStrings, "Guitar");
    const uint32_t keys = f.track(kTrackKeys, "Piano");
    const uint8_t shape[8] = {3, 3, 4, 5, 5, 3, 0, 0};
    // Two symbols in a clip played three times beat three symbols once.
    const uint32_t riff = f.clip(guitar, kBar, 0, 3 * kBar);
    f.chord(riff, 0, "G", shape, 3);
    f.chord(riff, 1920, "D");
    const uint32_t piano = f.clip(keys, 3 * kBar, 0);
    for (int64_t t : {0, 3840, 7680}) f.chord(piano, t, "Am");
    uint32_t id = 0;
    uint8_t created = 0;
    expectOneStep(f, "Add Chords Track", [&] { return f.e.chordsTrack(&id, &created); });
    EXPECT_EQ(created, 1);
    uint32_t clips = 0, placements = 0;
    for (const StoredClip& c : f.d.contents) clips += c.trackId == id ? 1 : 0;
    for (const Placement& p : f.d.placements)
        if (f.d.voiceById(p.voice)->trackId == id) {
            ++placements;
            EXPECT_EQ(p.start, 0);
            EXPECT_EQ(f.d.placementLength(p), 3 * kBar);
        }
    EXPECT_EQ(clips, 1u);
    EXPECT_EQ(placements, 1u);
    EXPECT_EQ(f.heardChords(), (Heard{{0, "G"}, {1920, "D"}, {kBar, "G"}, {kBar + 1920, "D"}, {2 * kBar, "G"},
                                      {2 * kBar + 1920, "D"}}));
    EXPECT_EQ(f.d.entities.component<Chord>(chordAt(f.d, 2 * kBar)).frets[3], 5) << "the diagram comes along";
}

TEST(ChordsTrack, OverlappingPlacementsOfTheSourceGiveOnlyTheFirst) {
    HarmonyFixture f;
    const uint32_t guitar = f.track(kTrackStrings, "Guitar");
    const uint32_t second = f.d.addVoice(guitar);
    const uint32_t a = f.clip(guitar, 2 * kBar, 0);
    f.chord(a, 0, "E");
    const uint32_t b = f.d.addClip(guitar, 2 * kBar);
    f.d.addPlacement(second, b, kBar);
    f.chord(b, 0, "A");
    f.chord(b, 1920, "B");
    uint32_t id = 0;
    ASSERT_EQ(f.e.chordsTrack(&id, nullptr), kEditDone);
    EXPECT_EQ(f.heardChords(), (Heard{{0, "E"}}));
}

TEST(ChordsTrack, ChordAtFindsAChordInEveryPassOfARepeatedClip) {
    HarmonyFixture f;
    const uint32_t lane = f.track(kTrackChords, "Chords");
    const uint32_t clip = f.clip(lane, kBar, 2 * kBar, 3 * kBar);
    const uint64_t c = f.chord(clip, 960, "Dm");
    EXPECT_EQ(chordAt(f.d, 2 * kBar + 960), c);
    EXPECT_EQ(chordAt(f.d, 4 * kBar + 960), c);
    EXPECT_EQ(chordAt(f.d, 5 * kBar + 960), 0u) << "past the placement";
    EXPECT_EQ(chordAt(f.d, 960), 0u);
    EXPECT_EQ(chordAt(f.d, 4 * kBar + 961), 0u);
    EXPECT_EQ(chordAt(f.d, -960), 0u);
}

TEST(ChordsTrack, ANewClipRunsFourBarsCutAtTheSongsEnd) {
    struct Case {
        const char* label;
        int64_t tick;
        int64_t start, length;
    };
    const Case cases[] = {
        {"bar 1 of six: bars 1 to 5", kBar + 100, kBar, 4 * kBar},
        {"bar 3 of six: cut at the end of bar 6", 3 * kBar, 3 * kBar, 3 * kBar},
        {"past the song: four bars", 8 * kBar + 5, 8 * kBar, 4 * kBar},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HarmonyFixture f;
        f.clip(f.track(kTrackStrings, "Guitar"), 6 * kBar, 0);
        uint32_t lane = 0;
        ASSERT_EQ(f.e.addChordsTrack(nullptr, &lane), kEditDone);
        uint32_t clip = 0;
        int64_t inner = -1;
        EXPECT_FALSE(f.e.placementAt(lane, c.tick, false, &clip, &inner));
        ASSERT_TRUE(f.e.placementAt(lane, c.tick, true, &clip, &inner));
        EXPECT_EQ(f.d.clipById(clip)->length, c.length);
        EXPECT_EQ(f.d.placementById(f.placementOfClip(clip))->start, c.start);
        EXPECT_EQ(inner, c.tick - c.start);
        EXPECT_FALSE(f.e.placementAt(lane, -1, true, &clip, &inner));
    }
}

TEST(ChordsTrack, ANewClipFillsTheSectionBetweenMarkersAndTheGapBetweenClips) {
    HarmonyFixture f;
    f.clip(f.track(kTrackStrings, "Guitar"), 20 * kBar, 0);
    for (int64_t bar : {8, 16}) {
        Marker m{};
        m.id = f.d.takeNextId();
        m.tick = bar * kBar;
        putRow(&f.d, kRecordMarker, m);
    }
    uint32_t lane = 0;
    ASSERT_EQ(f.e.addChordsTrack(nullptr, &lane), kEditDone);
    uint32_t clip = 0;
    int64_t inner = 0;
    ASSERT_TRUE(f.e.placementAt(lane, 10 * kBar, true, &clip, &inner));
    EXPECT_EQ(f.d.placementById(f.placementOfClip(clip))->start, 8 * kBar);
    EXPECT_EQ(f.d.clipById(clip)->length, 8 * kBar);
    EXPECT_EQ(inner, 2 * kBar);
    // Before the first marker, up to it; a clip already at bar 2 cuts it short.
    const uint32_t early = f.d.addClip(lane, kBar);
    f.d.addPlacement(firstVoiceOf(f.d, lane), early, 2 * kBar);
    ASSERT_TRUE(f.e.placementAt(lane, 5 * kBar, true, &clip, &inner));
    EXPECT_EQ(f.d.placementById(f.placementOfClip(clip))->start, 3 * kBar);
    EXPECT_EQ(f.d.clipById(clip)->length, 5 * kBar);
}

TEST(ChordsTrack, ChordSlotsOfAPartGoToTheChordsTrackWhenThereIsOne) {
    HarmonyFixture f;
    const uint32_t guitar = f.track(kTrackStrings, "Guitar");
    const uint32_t part = f.d.addClip(guitar, kBar);
    f.d.addPlacement(firstVoiceOf(f.d, guitar), part, 5 * kBar);
    f.d.addPlacement(firstVoiceOf(f.d, guitar), part, 2 * kBar);
    uint32_t clip = 0;
    int64_t inner = 0;
    uint64_t there = 1;
    ASSERT_TRUE(f.e.chordSlotFor(part, 960, &clip, &inner, &there));
    EXPECT_EQ(clip, part);
    EXPECT_EQ(inner, 960);
    EXPECT_EQ(there, 0u);

    const uint32_t lane = f.track(kTrackChords, "Chords");
    const uint32_t laneClip = f.clip(lane, 4 * kBar, 0);
    const uint64_t existing = f.chord(laneClip, 2 * kBar + 960, "F");
    ASSERT_TRUE(f.e.chordSlotFor(part, 960, &clip, &inner, &there));
    EXPECT_EQ(clip, laneClip);
    EXPECT_EQ(inner, 2 * kBar + 960) << "at the earliest placement of the part's clip";
    EXPECT_EQ(there, existing);
    EXPECT_FALSE(f.e.chordSlotFor(999999, 0, &clip, &inner, &there));
}

TEST(ChordsTrack, ChordsOntoAPartMovesTheSymbolsAndUndoBringsTheTrackBack) {
    HarmonyFixture f;
    const uint32_t guitar = f.track(kTrackStrings, "Guitar");
    const uint32_t part = f.clip(guitar, kBar, 0);
    f.chord(part, 0, "C");
    f.chord(part, 1920, "Dm");
    const uint32_t lane = f.track(kTrackChords, "Chords");
    const uint32_t laneClip = f.clip(lane, 3 * kBar, 0);
    const uint8_t shape[8] = {5, 5, 6, 7, 7, 5, 0, 0};
    f.chord(laneClip, 0, "C");
    f.chord(laneClip, 1920, "G7");
    f.chord(laneClip, 2 * kBar + 960, "A", shape, 5);
    const SongState before = captureSong(f.d);
    EXPECT_TRUE(f.e.chordsOntoPart());
    EXPECT_EQ(f.e.history.undoStack.count, 1u);
    EXPECT_STREQ(f.e.history.undoName(), "Chords onto a Part");
    EXPECT_EQ(f.d.chordsTrackIndex(), -1);
    std::vector<std::pair<int64_t, std::string>> onGuitar;
    for (const Placement& p : f.d.placements)
        for (uint64_t h : f.d.clipById(p.clip)->chords)
            onGuitar.emplace_back(p.start + f.d.entities.component<Chord>(h).start,
                                  f.d.entities.component<Chord>(h).name);
    std::sort(onGuitar.begin(), onGuitar.end());
    EXPECT_EQ(onGuitar, (Heard{{0, "C"}, {1920, "G7"}, {2 * kBar + 960, "A"}}));
    // The A went into a new one-bar clip with its diagram.
    const Placement& last = f.d.placements[f.d.placements.count - 1];
    EXPECT_EQ(last.start, 2 * kBar);
    EXPECT_EQ(f.d.clipById(last.clip)->length, kBar);
    EXPECT_EQ(f.d.entities.component<Chord>(f.d.clipById(last.clip)->chords[0]).fret, 5);
    ASSERT_TRUE(f.e.history.undo(&f.d));
    EXPECT_TRUE(captureSong(f.d) == before);
}

TEST(ChordsTrack, ChordsOntoAPartWithoutAPartOnlyRemovesTheTrack) {
    HarmonyFixture f;
    f.clip(f.track(kTrackDrums, "Drums"), kBar, 0);
    f.chord(f.clip(f.track(kTrackChords, "Chords"), kBar, 0), 0, "E");
    EXPECT_TRUE(f.e.chordsOntoPart());
    EXPECT_EQ(f.d.chordsTrackIndex(), -1);
    for (const StoredClip& c : f.d.contents) EXPECT_EQ(c.chords.count, 0u);
    HarmonyFixture none;
    expectNoStep(none, 1, [&] { return none.e.chordsOntoPart(); });
}

TEST(ChordsTrack, ForASongItIsFilledWithTheChordsOfItsNotes) {
    HarmonyFixture f;
    f.keySignature(0, 0);
    const uint32_t notes = f.clip(f.track(kTrackKeys, "Piano"), 2 * kBar, 0);
    for (int32_t p : {57, 60, 64}) f.pitched(notes, {0, kBar, p});
    for (int32_t p : {53, 57, 60}) f.pitched(notes, {kBar, kBar, p});
    expectOneStep(f, "Add Chords Track", [&] { return f.e.addChordsTrackForSong(); });
    EXPECT_EQ(f.heardChords(), (Heard{{0, "Am"}, {kBar, "F"}}));
    // Its chords come from the chords track now: nothing more to do.
    expectNoStep(f, kEditDone, [&] { return f.e.addChordsTrackForSong(); });
    HarmonyFixture empty;
    empty.clip(empty.track(kTrackDrums, "Drums"), kBar, 0);
    expectNoStep(empty, kEditDone, [&] { return empty.e.addChordsTrackForSong(); });
}

}  // namespace
}  // namespace kv
