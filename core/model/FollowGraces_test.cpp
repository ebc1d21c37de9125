#include <gtest/gtest.h>

#include "core/model/Document.h"

namespace kv {
namespace {

using CB = ComponentBit;

struct Song {
    Document d;
    uint32_t guitarClip, keysClip, drumClip;
    Song() {
        d.init(nullptr);
        guitarClip = d.addClip(d.addStringTrack("Gtr", 0), 3840);
        Track k;
        d.makeKeysTrack(&k, "Piano", 0, 21, 108);
        d.put(kRecordTrack, k.id, &k, nullptr, nullptr, UINT32_MAX);
        keysClip = d.addClip(k.id, 3840);
        drumClip = d.addClip(d.addDrumTrack("Drums", 0), 3840);
    }
    ~Song() { d.free(); }

    EntitySnapshot note(uint32_t clip, uint8_t string, int8_t fret, uint8_t pitch) {
        EntitySnapshot s;
        s.clear();
        s.mask = CB::kNoteCore | CB::kNoteClip | CB::kGraces | (clip == keysClip ? 0 : CB::kStringFret);
        s.noteCore = {0, 240, 90, pitch, 0, {}};
        s.noteClip.clip = int32_t(clip);
        s.stringFret = {string, fret, {}};
        return s;
    }
};

TEST(FollowGraces, AcrossStringsTracksAndLanes) {
    Song song;
    EntitySnapshot before = song.note(song.guitarClip, 1, 3, 62);  // B3 + 3
    before.graces.count = 1;
    before.graces.notes[0] = GraceNote{-120, 120, 1, 1, 80, GraceFlag::kSlide};  // B3 + 1 = 60

    // One string down, same pitch: the grace follows to the next string.
    EntitySnapshot after = song.note(song.guitarClip, 2, 7, 62);
    song.d.followGraces(song.d, before, &after);
    ASSERT_EQ(after.graces.count, 1);
    EXPECT_EQ(after.graces.notes[0].string, 2);
    EXPECT_EQ(after.graces.notes[0].fret, 5);
    EXPECT_EQ(after.graces.notes[0].flags, GraceFlag::kSlide);

    // To a keys track an octave up: the grace keeps its interval.
    EntitySnapshot keys = song.note(song.keysClip, 0, 0, 74);
    song.d.followGraces(song.d, before, &keys);
    ASSERT_EQ(keys.graces.count, 1);
    EXPECT_EQ(keys.graces.notes[0].string, 0);
    EXPECT_EQ(keys.graces.notes[0].fret, 72);

    // Moved so low that no string can hold the grace: it is dropped.
    EntitySnapshot low = song.note(song.guitarClip, 5, 0, 40);
    EntitySnapshot lowBefore = before;
    lowBefore.stringFret = {1, 5, {}};  // 64, grace 60 is 4 below
    low.stringFret = {5, 1, {}};        // 41: the grace would be 37, below every open string
    song.d.followGraces(song.d, lowBefore, &low);
    EXPECT_FALSE(low.mask & CB::kGraces);
    EXPECT_EQ(low.graces.count, 0);

    // Drum lanes: a rimshot grace on the snare lane follows to the hi-hat lane.
    EntitySnapshot snare = song.note(song.drumClip, 3, 0, 38);
    snare.graces.count = 1;
    snare.graces.notes[0] = GraceNote{-60, 60, 3, 2, 70, 0};
    EntitySnapshot hat = song.note(song.drumClip, 2, 0, 42);
    song.d.followGraces(song.d, snare, &hat);
    ASSERT_EQ(hat.graces.count, 1);
    EXPECT_EQ(hat.graces.notes[0].string, 2);
    EXPECT_EQ(hat.graces.notes[0].fret, 2);  // the hi-hat has a third technique
    EntitySnapshot kick = song.note(song.drumClip, 7, 0, 36);
    song.d.followGraces(song.d, snare, &kick);
    ASSERT_EQ(kick.graces.count, 1);
    EXPECT_EQ(kick.graces.notes[0].string, 7);
    EXPECT_EQ(kick.graces.notes[0].fret, 0);  // the kick has no rimshot: its one technique
}

}  // namespace
}  // namespace kv
