#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "core/edit/Editor.h"
#include "core/edit/Refret.h"
#include "core/model/DocumentTesting.h"

namespace {

using namespace kv;

using Place = std::pair<int, int>;

// A standard-tuned guitar track with one clip placed at bar 2 (1920 ticks).
struct Song {
    TestDocument doc;
    Editor editor;
    uint32_t track, voice, clip;

    Song() {
        track = doc->addStringTrack("Guitar", 0);
        voice = doc->addVoice(track);
        clip = doc->addClip(track, 7680);
        doc->addPlacement(voice, clip, 1920);
        editor.init(&doc.d);
    }
    ~Song() { editor.free(); }

    uint64_t note(uint32_t inClip, int64_t start, int string, int fret) {
        uint64_t id = 0;
        EXPECT_EQ(editor.addFrettedNote(inClip, start, 240, string, fret, 100, &id), kEditDone);
        return id;
    }
    Place at(uint64_t id) {
        EntitySnapshot s;
        doc->entities.get(id, &s);
        return {s.stringFret.string, s.stringFret.fret};
    }
    uint32_t steps() { return editor.history.undoStack.count; }
};

TEST(Refret, RefingersNotesInOneStep) {
    Song song;
    uint64_t e = song.note(song.clip, 0, 5, 24);    // E4 at the top of the low string
    uint64_t a = song.note(song.clip, 480, 2, 14);  // A4 high on the G string
    Graces graces;
    std::memset(&graces, 0, sizeof graces);
    graces.count = 1;
    graces.notes[0] = {-60, 60, 2, 12, 90, 0};  // G4 just before
    ASSERT_EQ(song.editor.setGraces(a, &graces), kEditDone);
    uint32_t before = song.steps();

    const uint64_t notes[] = {a, e, a};  // any order; a repeated note is placed once
    ASSERT_EQ(refret(&song.editor, notes, 3), kEditDone);
    EXPECT_EQ(song.at(e), Place(0, 0));
    EXPECT_EQ(song.at(a), Place(0, 5));
    EntitySnapshot s;
    song.doc->entities.get(a, &s);
    ASSERT_TRUE(s.has(ComponentBit::kGraces));
    EXPECT_EQ(s.graces.notes[0].string, 0);  // the grace keeps its pitch beside the note
    EXPECT_EQ(s.graces.notes[0].fret, 3);
    EXPECT_EQ(song.steps(), before + 1);
    EXPECT_STREQ(song.editor.history.undoName(), "Re-fret");

    // Already as good as it gets: nothing changes and no step is left.
    ASSERT_EQ(refret(&song.editor, notes, 2), kEditDone);
    EXPECT_EQ(song.steps(), before + 1);

    ASSERT_TRUE(song.editor.history.undo(&song.doc.d));
    EXPECT_EQ(song.at(e), Place(5, 24));
    EXPECT_EQ(song.at(a), Place(2, 14));
    song.doc->entities.get(a, &s);
    EXPECT_EQ(s.graces.notes[0].string, 2);
    EXPECT_EQ(s.graces.notes[0].fret, 12);
}

// Notes of two clips sound together when their placements line them up.
TEST(Refret, ChordsFormAcrossClipsInSongTime) {
    for (int64_t secondAt : {int64_t(0), int64_t(480)}) {
        SCOPED_TRACE(secondAt);
        Song song;
        uint32_t other = song.doc->addClip(song.track, 7680);
        song.doc->addPlacement(song.voice, other, secondAt);
        std::vector<uint64_t> notes = {
            song.note(song.clip, 0, 5, 0), song.note(song.clip, 0, 4, 0), song.note(song.clip, 0, 3, 0),
            song.note(song.clip, 0, 2, 0), song.note(other, 1920, 1, 0), song.note(other, 1920, 0, 0),
            song.note(other, 1920, 2, 14),
        };
        uint32_t before = song.steps();
        EditResult r = refret(&song.editor, notes.data(), uint32_t(notes.size()));
        if (secondAt == 0) {
            // Seven notes at once on six strings.
            EXPECT_EQ(r, kEditRefused);
            EXPECT_EQ(song.steps(), before);
            EXPECT_EQ(song.at(notes[6]), Place(2, 14));
        } else {
            EXPECT_EQ(r, kEditDone);
        }
    }
}

TEST(Refret, RefusesWhatItCannotRefinger) {
    Song song;
    uint64_t e = song.note(song.clip, 0, 0, 0);
    uint64_t gone = song.note(song.clip, 480, 0, 1);
    ASSERT_EQ(song.editor.deleteNote(gone), kEditDone);

    uint32_t bass = song.doc->addStringTrack("Bass", 3);
    uint32_t bassVoice = song.doc->addVoice(bass);
    uint32_t bassClip = song.doc->addClip(bass, 1920);
    song.doc->addPlacement(bassVoice, bassClip, 0);
    uint64_t low = song.note(bassClip, 0, 3, 0);

    uint32_t before = song.steps();
    const uint64_t deadOne[] = {e, gone};
    const uint64_t twoTracks[] = {e, low};
    EXPECT_EQ(refret(&song.editor, deadOne, 2), kEditNoSuchThing);
    EXPECT_EQ(refret(&song.editor, twoTracks, 2), kEditBadArgument);
    EXPECT_EQ(refret(&song.editor, nullptr, 1), kEditBadArgument);
    EXPECT_EQ(refret(&song.editor, twoTracks, 0), kEditDone);
    EXPECT_EQ(song.steps(), before);
}

TEST(Refret, DrumNotesAreNotRefretted) {
    Song song;
    uint32_t drums = song.doc->addDrumTrack("Drums", 0);
    uint32_t drumVoice = song.doc->addVoice(drums);
    uint32_t drumClip = song.doc->addClip(drums, 1920);
    song.doc->addPlacement(drumVoice, drumClip, 0);
    uint64_t hit = song.note(drumClip, 0, 0, 0);
    ASSERT_NE(hit, 0u);
    uint32_t before = song.steps();
    EXPECT_EQ(refret(&song.editor, &hit, 1), kEditBadArgument);
    EXPECT_EQ(song.steps(), before);
}

}  // namespace
