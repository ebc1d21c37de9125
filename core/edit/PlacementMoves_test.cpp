#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/edit/StepTesting.h"
#include "core/model/DocumentTesting.h"

namespace {

using namespace kv;
using CB = ComponentBit;

// Guitar, bass, a second guitar, two drum tracks (a full kit and one of
// kick and snare only) and keys, each with one voice; a guitar clip of
// 1920 ticks placed at 0 holding three notes (G2, B2, E3), a slur, a
// tuplet and a chord with a diagram.
struct MoveSong : EditFixture {
    uint32_t guitar, bass, guitar2, drums, smallKit, keys;
    uint32_t guitarVoice, bassVoice, guitar2Voice, drumVoice, smallKitVoice, keysVoice;
    uint32_t clip, placement;
    uint64_t notes[3];
    uint64_t chordId;

    MoveSong() {
        guitar = d.addStringTrack("Guitar", 0);
        bass = d.addStringTrack("Bass", 3);
        guitar2 = d.addStringTrack("Guitar 2", 0);
        drums = d.addDrumTrack("Drums", 0);
        smallKit = d.addDrumTrack("Small Kit", 0);
        Track small = *d.trackById(smallKit);
        const uint8_t pieces[2] = {7, 3};  // kick, snare
        Track::setDrumLanes(small, pieces, 2);
        putRow(&d, kRecordTrack, small);
        Track k;
        d.makeKeysTrack(&k, "Keys", 0, 21, 108);
        putRow(&d, kRecordTrack, k);
        keys = k.id;
        guitarVoice = d.addVoice(guitar);
        bassVoice = d.addVoice(bass);
        guitar2Voice = d.addVoice(guitar2);
        drumVoice = d.addVoice(drums);
        smallKitVoice = d.addVoice(smallKit);
        keysVoice = d.addVoice(keys);

        clip = d.addClip(guitar, 1920);
        placement = d.addPlacement(guitarVoice, clip, 0);
        notes[0] = note(clip, 0, 5, 3);    // G2 43
        notes[1] = note(clip, 480, 4, 2);  // B2 47
        notes[2] = note(clip, 960, 3, 2);  // E3 52
        Slur s{d.takeNextId(), clip, notes[0], notes[2], 0, 0, {}};
        putRow(&d, kRecordSlur, s);
        Tuplet t{d.takeNextId(), clip, 0, 480, 3, 2, 4, {}};
        putRow(&d, kRecordTuplet, t);
        chordId = chord(clip, 0);
    }

    uint64_t chord(uint32_t inClip, int64_t start) {
        EntitySnapshot s;
        s.clear();
        s.mask = CB::kChord | CB::kChordClip;
        s.chord.start = start;
        s.chord.setName("G");
        s.chord.hasFrets = 1;
        s.chord.fret = 1;
        const uint8_t frets[8] = {3, 0, 0, 0, 2, 3, 0, 0};
        std::memcpy(s.chord.frets, frets, sizeof frets);
        s.chord.dx = 4;
        s.chordClip.clip = int32_t(inClip);
        uint64_t h = 0;
        d.newEntityId(&h);
        d.putEntity(h, &s, nullptr);
        return h;
    }

    // A note by pitch on a drum or keys track.
    uint64_t pitched(uint32_t inClip, int64_t start, uint32_t string, int32_t fret, uint8_t pitch, bool keysNote) {
        EntitySnapshot s;
        s.clear();
        s.mask = CB::kNoteCore | CB::kNoteClip | (keysNote ? 0 : CB::kStringFret);
        s.noteCore.start = start;
        s.noteCore.length = 240;
        s.noteCore.velocity = 90;
        s.noteCore.pitch = pitch;
        s.noteClip.clip = int32_t(inClip);
        if (!keysNote) {
            s.stringFret.string = uint8_t(string);
            s.stringFret.fret = int8_t(fret);
        }
        uint64_t h = 0;
        d.newEntityId(&h);
        d.putEntity(h, &s, nullptr);
        return h;
    }

    std::vector<EntitySnapshot> notesOf(uint32_t c) const {
        std::vector<EntitySnapshot> out;
        for (uint64_t h : d.clipById(c)->notes) out.push_back(get(h));
        return out;
    }
    const StoredClip& clipOf(uint32_t p) const { return *d.clipById(d.placementById(p)->clip); }
};

TEST(PlacementMoves, BadArgumentsChangeNothing) {
    MoveSong f;
    struct Case {
        const char* label;
        uint32_t placement, voice;
        int64_t start;
        uint8_t mode;
    };
    const Case cases[] = {
        {"negative start", f.placement, f.guitarVoice, -1, 0},
        {"no such placement", 999, f.guitarVoice, 0, 0},
        {"no such voice", f.placement, 999, 0, 1},
        {"unknown mode", f.placement, f.guitarVoice, 0, 3},
        {"linked copy to another track", f.placement, f.bassVoice, 0, 2},
        {"strings to drums", f.placement, f.drumVoice, 0, 0},
        {"strings to drums, duplicated", f.placement, f.drumVoice, 0, 1},
    };
    for (const Case& c : cases) {
        uint32_t out = 77;
        expectNoStep(
            f, kEditBadArgument, [&] { return f.e.moveOrCopyPlacement(c.placement, c.voice, c.start, c.mode, &out); },
            c.label);
        EXPECT_EQ(out, 0u) << c.label;
    }
    // Drums to strings the other way round.
    const uint32_t drumClip = f.d.addClip(f.drums, 960);
    const uint32_t drumPlacement = f.d.addPlacement(f.drumVoice, drumClip, 0);
    expectNoStep(f, kEditBadArgument,
                 [&] { return f.e.moveOrCopyPlacement(drumPlacement, f.keysVoice, 0, 0, nullptr); });
    // Recorded sound stays on audio tracks, notes off them.
    Track audio;
    f.d.makeAudioTrack(&audio, "Audio");
    putRow(&f.d, kRecordTrack, audio);
    const uint32_t audioVoice = f.d.addVoice(audio.id);
    const uint32_t audioClip = f.d.addClip(audio.id, 960);
    const uint32_t audioPlacement = f.d.addPlacement(audioVoice, audioClip, 0);
    for (uint8_t mode : {0, 1}) {
        expectNoStep(f, kEditBadArgument,
                     [&] { return f.e.moveOrCopyPlacement(audioPlacement, f.keysVoice, 0, mode, nullptr); });
        expectNoStep(f, kEditBadArgument,
                     [&] { return f.e.moveOrCopyPlacement(f.placement, audioVoice, 0, mode, nullptr); });
    }
}

TEST(PlacementMoves, MoveOnTheSameTrackKeepsTheClip) {
    MoveSong f;
    const uint32_t second = f.d.addVoice(f.guitar);
    uint32_t out = 0;
    expectOneStep(f, "Move Clip", [&] { return f.e.moveOrCopyPlacement(f.placement, second, 3840, 0, &out); });
    EXPECT_EQ(out, f.placement);
    const Placement& p = *f.d.placementById(f.placement);
    EXPECT_EQ(p.voice, second);
    EXPECT_EQ(p.start, 3840);
    EXPECT_EQ(p.clip, f.clip);
    EXPECT_EQ(f.d.clipById(f.clip)->notes.count, 3u);
    // Where it already is: no step.
    expectNoStep(f, kEditDone, [&] { return f.e.moveOrCopyPlacement(f.placement, second, 3840, 0, &out); });
    EXPECT_EQ(out, f.placement);
}

TEST(PlacementMoves, DuplicateMakesAnIndependentCopyAndLinkedShares) {
    MoveSong f;
    uint32_t copy = 0;
    expectOneStep(f, "Duplicate Clip",
                  [&] { return f.e.moveOrCopyPlacement(f.placement, f.guitarVoice, 1920, 1, &copy); });
    ASSERT_NE(copy, 0u);
    const StoredClip& own = f.clipOf(copy);
    EXPECT_NE(own.id, f.clip);
    EXPECT_EQ(own.trackId, f.guitar);
    ASSERT_EQ(own.notes.count, 3u);
    EXPECT_EQ(own.chords.count, 1u);
    const uint64_t copied = own.notes[0];
    const uint64_t hash = f.d.clipRangeHash(f.clip, 0, 1920);
    ASSERT_EQ(f.e.setFret(copied, 5), kEditDone);
    EXPECT_EQ(f.d.clipRangeHash(f.clip, 0, 1920), hash);

    uint32_t linked = 0;
    expectOneStep(f, "Duplicate Clip (Linked)",
                  [&] { return f.e.moveOrCopyPlacement(f.placement, f.guitarVoice, 3840, 2, &linked); });
    EXPECT_EQ(f.d.placementById(linked)->clip, f.clip);
    EXPECT_EQ(f.d.linkedPlacementCount(f.placement), 2u);
}

TEST(PlacementMoves, MoveToABassRefretsTheNotesAndDropsTheDiagram) {
    MoveSong f;
    std::vector<uint8_t> pitches;
    for (const EntitySnapshot& s : f.notesOf(f.clip)) pitches.push_back(s.noteCore.pitch);
    uint32_t out = 0;
    expectOneStep(f, "Move Clip", [&] { return f.e.moveOrCopyPlacement(f.placement, f.bassVoice, 960, 0, &out); });
    EXPECT_EQ(out, f.placement);
    EXPECT_EQ(f.d.clipById(f.clip), nullptr) << "the old clip goes with its last placement";
    const StoredClip& moved = f.clipOf(f.placement);
    EXPECT_EQ(moved.trackId, f.bass);
    EXPECT_EQ(f.d.placementById(f.placement)->start, 960);
    const std::vector<EntitySnapshot> now = f.notesOf(moved.id);
    ASSERT_EQ(now.size(), 3u);
    const Track& bass = *f.d.trackById(f.bass);
    for (size_t i = 0; i < now.size(); ++i) {
        EXPECT_EQ(now[i].noteCore.pitch, pitches[i]);
        EXPECT_LT(now[i].stringFret.string, bass.count);
        EXPECT_GE(now[i].stringFret.fret, 0);
        EXPECT_LE(now[i].stringFret.fret, int32_t(bass.maxFret));
    }
    ASSERT_EQ(moved.chords.count, 1u);
    const EntitySnapshot c = f.get(moved.chords[0]);
    EXPECT_STREQ(c.chord.name, "G");
    EXPECT_EQ(c.chord.hasFrets, 0);
    EXPECT_EQ(c.chord.dx, 4);
    int slurs = 0, tuplets = 0;
    for (const Slur& s : f.d.slurs) slurs += s.clip == moved.id && s.from == moved.notes[0] && s.to == moved.notes[2];
    for (const Tuplet& t : f.d.tuplets) tuplets += t.clip == moved.id && t.start == 0;
    EXPECT_EQ(slurs, 1);
    EXPECT_EQ(tuplets, 1);
    EXPECT_EQ(f.d.firstBrokenReference(), nullptr);
}

TEST(PlacementMoves, SameStringsKeepTheChordDiagram) {
    MoveSong f;
    uint32_t copy = 0;
    expectOneStep(f, "Duplicate Clip",
                  [&] { return f.e.moveOrCopyPlacement(f.placement, f.guitar2Voice, 0, 1, &copy); });
    const StoredClip& own = f.clipOf(copy);
    EXPECT_EQ(own.trackId, f.guitar2);
    ASSERT_EQ(own.chords.count, 1u);
    const EntitySnapshot c = f.get(own.chords[0]);
    EXPECT_EQ(c.chord.hasFrets, 1);
    EXPECT_EQ(c.chord.frets[0], 3);
    EXPECT_NE(f.d.clipById(f.clip), nullptr) << "a duplicate leaves the first clip";
    // A capo is another instrument as far as diagrams go.
    ASSERT_EQ(f.e.setCapo(f.guitar2, 2), kEditDone);
    ASSERT_EQ(f.e.moveOrCopyPlacement(f.placement, f.guitar2Voice, 1920, 1, &copy), kEditDone);
    EXPECT_EQ(f.get(f.clipOf(copy).chords[0]).chord.hasFrets, 0);
}

TEST(PlacementMoves, DrumNotesOfAPieceTheTargetLacksAreLeftBehind) {
    MoveSong f;
    const uint32_t drumClip = f.d.addClip(f.drums, 1920);
    const uint32_t p = f.d.addPlacement(f.drumVoice, drumClip, 0);
    f.pitched(drumClip, 0, 7, 0, 36, false);    // kick
    f.pitched(drumClip, 240, 3, 2, 40, false);  // snare rimshot
    f.pitched(drumClip, 480, 0, 0, 49, false);  // crash: the small kit has none
    expectOneStep(f, "Move Clip", [&] { return f.e.moveOrCopyPlacement(p, f.smallKitVoice, 0, 0, nullptr); });
    EXPECT_EQ(f.d.clipById(drumClip), nullptr);
    const std::vector<EntitySnapshot> now = f.notesOf(f.d.placementById(p)->clip);
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].stringFret.string, 0);  // kick lane
    EXPECT_EQ(now[0].noteCore.pitch, 36);
    EXPECT_EQ(now[1].stringFret.string, 1);  // snare lane, rimshot technique
    EXPECT_EQ(now[1].stringFret.fret, 2);
    EXPECT_EQ(now[1].noteCore.pitch, 40);
}

TEST(PlacementMoves, KeysTakePlainPitchesAndTheirGraces) {
    MoveSong f;
    EntitySnapshot graced = f.get(f.notes[2]);  // E3 on string 3
    graced.mask |= CB::kGraces;
    graced.graces.count = 1;
    graced.graces.notes[0] = GraceNote{-60, 60, 3, 0, 80, 0};  // D3 50
    f.d.putEntity(f.notes[2], &graced, nullptr);

    uint32_t copy = 0;
    expectOneStep(f, "Duplicate Clip", [&] { return f.e.moveOrCopyPlacement(f.placement, f.keysVoice, 0, 1, &copy); });
    const std::vector<EntitySnapshot> now = f.notesOf(f.clipOf(copy).id);
    ASSERT_EQ(now.size(), 3u);
    const uint8_t expected[3] = {43, 47, 52};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(now[i].mask & CB::kStringFret);
        EXPECT_EQ(now[i].stringFret.string, 0);
        EXPECT_EQ(now[i].noteCore.pitch, expected[i]);
    }
    ASSERT_TRUE(now[2].mask & CB::kGraces);
    EXPECT_EQ(now[2].graces.notes[0].string, 0);
    EXPECT_EQ(now[2].graces.notes[0].fret, 50);
}

TEST(PlacementMoves, NotesThatCannotAllBeFingeredKeepTheirPitchWhereTheyCan) {
    MoveSong f;
    const uint32_t keysClip = f.d.addClip(f.keys, 1920);
    const uint32_t p = f.d.addPlacement(f.keysVoice, keysClip, 0);
    // Seven notes at once: six strings cannot take them, so each goes to
    // the lowest string at the fret of its pitch.
    for (uint8_t pitch = 40; pitch < 47; ++pitch) f.pitched(keysClip, 0, 0, 0, pitch, true);
    uint32_t copy = 0;
    ASSERT_EQ(f.e.moveOrCopyPlacement(p, f.guitarVoice, 0, 1, &copy), kEditDone);
    const std::vector<EntitySnapshot> now = f.notesOf(f.clipOf(copy).id);
    ASSERT_EQ(now.size(), 7u);
    for (const EntitySnapshot& s : now) {
        EXPECT_EQ(s.stringFret.string, 5);
        EXPECT_EQ(s.stringFret.fret, int32_t(s.noteCore.pitch) - 40);
    }
    // Three notes that fit are fingered by the search.
    const uint32_t few = f.d.addClip(f.keys, 1920);
    const uint32_t q = f.d.addPlacement(f.keysVoice, few, 0);
    for (uint8_t pitch : {52, 55, 59}) f.pitched(few, 0, 0, 0, pitch, true);
    ASSERT_EQ(f.e.moveOrCopyPlacement(q, f.guitarVoice, 0, 0, nullptr), kEditDone);
    std::vector<uint8_t> strings;
    for (const EntitySnapshot& s : f.notesOf(f.d.placementById(q)->clip)) {
        EXPECT_GE(s.stringFret.fret, 0);
        strings.push_back(s.stringFret.string);
    }
    ASSERT_EQ(strings.size(), 3u);
    EXPECT_TRUE(strings[0] != strings[1] && strings[1] != strings[2] && strings[0] != strings[2]);
}

TEST(PlacementMoves, MovingToAnotherTrackDropsItsTakesButNotAClipAnotherTakeUses) {
    MoveSong f;
    const uint32_t takeClip = f.d.addClip(f.guitar, 1920);
    Take own{f.d.takeNextId(), f.placement, takeClip, 2};
    putRow(&f.d, kRecordTake, own);
    // Another placement keeps the moved clip as one of its takes.
    const uint32_t other = f.d.addPlacement(f.guitarVoice, f.d.addClip(f.guitar, 960), 3840);
    Take keeps{f.d.takeNextId(), other, f.clip, 2};
    putRow(&f.d, kRecordTake, keeps);

    ASSERT_EQ(f.e.moveOrCopyPlacement(f.placement, f.bassVoice, 0, 0, nullptr), kEditDone);
    EXPECT_EQ(f.d.takeById(own.id), nullptr);
    EXPECT_EQ(f.d.clipById(takeClip), nullptr);
    EXPECT_NE(f.d.takeById(keeps.id), nullptr);
    EXPECT_NE(f.d.clipById(f.clip), nullptr);
    EXPECT_EQ(f.d.firstBrokenReference(), nullptr);
}

TEST(PlacementMoves, ARefusedStepLeavesNoTrace) {
    MoveSong f;
    for (uint8_t mode : {0, 1}) {
        uint32_t out = 5;
        expectRefusedStep(
            f, [&] { EXPECT_EQ(f.e.moveOrCopyPlacement(f.placement, f.bassVoice, 0, mode, &out), kEditRefused); });
        EXPECT_EQ(out, 0u);
    }
}

}  // namespace
