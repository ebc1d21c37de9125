#include "core/io/export/ExportNotes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/model/DocumentTesting.h"
#include "core/model/DrumPieces.h"

namespace kv {
namespace {

using CB = ComponentBit;

struct Song {
    TestDocument doc;
    ExportReport report = {};
    ExportContext ctx = {};

    Song() { initExportContext(&ctx, &doc.d, nullptr, &report, nullptr, false); }
    ~Song() { freeExportContext(&ctx); }

    uint32_t guitar(uint8_t maxFret = 24) {
        Track t;
        doc->makeStringTrack(&t, "Guitar", 0);
        t.maxFret = maxFret;
        putRow(&doc.d, kRecordTrack, t);
        return t.id;
    }

    uint64_t put(EntitySnapshot& s) {
        EXPECT_TRUE(isRecordValid(doc.d, s));
        uint64_t h;
        doc->newEntityId(&h);
        doc->putEntity(h, &s, nullptr);
        return h;
    }

    EntitySnapshot fretted(uint32_t clip, int64_t start, int64_t length, uint8_t string, int8_t fret) {
        EntitySnapshot s;
        s.clear();
        s.mask = CB::kNoteCore | CB::kNoteClip | CB::kStringFret;
        s.noteCore.start = start;
        s.noteCore.length = length;
        s.noteCore.velocity = 90;
        s.noteClip.clip = int32_t(clip);
        s.stringFret.string = string;
        s.stringFret.fret = fret;
        const int32_t pitch = doc->pitchAt(clip, string, fret);
        s.noteCore.pitch = uint8_t(pitch < 0 ? 0 : pitch);
        return s;
    }

    uint64_t note(uint32_t clip, int64_t start, int64_t length, uint8_t string, int8_t fret) {
        EntitySnapshot s = fretted(clip, start, length, string, fret);
        return put(s);
    }

    uint32_t trackIndex(uint32_t id) const {
        for (uint32_t i = 0; i < doc.d.tracks.count; ++i)
            if (doc.d.tracks[i].id == id) return i;
        return UINT32_MAX;
    }

    std::vector<ExportNote> gather(uint32_t track, uint32_t voice) {
        Array<ExportNote> out;
        out.init(nullptr);
        gatherVoiceNotes(&ctx, trackIndex(track), int32_t(voice), &out);
        std::vector<ExportNote> v(out.begin(), out.end());
        out.free();
        return v;
    }
};

TEST(ExportNotes, PlacementsRepeatTheirClipAndCutAtTheirEnd) {
    Song s;
    const uint32_t track = s.guitar();
    const uint32_t voice = s.doc->addVoice(track);
    const uint32_t clip = s.doc->addClip(track, 3840);
    s.note(clip, 0, 240, 0, 3);
    s.note(clip, 960, 1920, 1, 5);
    s.note(clip, 2880, 480, 2, 7);
    const uint32_t p = s.doc->addPlacement(voice, clip, 3840);
    Placement row = *s.doc->placementById(p);
    row.span = 3 * 3840 + 1920;  // three bars and a half
    putRow(&s.doc.d, kRecordPlacement, row);
    Placement muted = {s.doc->takeNextId(), voice, clip, kPlacementMuted, 40000, 0};
    putRow(&s.doc.d, kRecordPlacement, muted);

    const std::vector<ExportNote> notes = s.gather(track, voice);
    // 3 notes in each of three whole passes, then the first two of the cut pass.
    ASSERT_EQ(notes.size(), 11u);
    for (uint32_t pass = 0; pass < 4; ++pass) {
        EXPECT_EQ(notes[3 * pass].start, 3840 + pass * 3840) << pass;
        EXPECT_EQ(notes[3 * pass].fret, 3);
    }
    const ExportNote& cut = notes[10];
    EXPECT_EQ(cut.start, 3840 + 3 * 3840 + 960);
    EXPECT_EQ(cut.end, 3840 + row.span);  // 960 + 1920 would pass the placement's end
    EXPECT_EQ(notes[4].end, 3840 + 3840 + 960 + 1920);
    EXPECT_EQ(notes[0].velocity, 90);
    EXPECT_EQ(notes[0].pitch, s.doc->pitchAt(clip, 0, 3));
}

TEST(ExportNotes, EachPassShowsItsVerse) {
    Song s;
    const uint32_t track = s.guitar();
    const uint32_t voice = s.doc->addVoice(track);
    const uint32_t clip = s.doc->addClip(track, 3840);
    EntitySnapshot n = s.fretted(clip, 0, 480, 0, 0);
    n.mask |= CB::kLyric | CB::kVerses;
    std::strcpy(n.lyric.text, "base");
    std::strcpy(n.verses.text[0], "one");
    n.verses.hyphen[0] = 1;
    s.put(n);
    EntitySnapshot plain = s.fretted(clip, 960, 480, 0, 2);
    plain.mask |= CB::kLyric;
    std::strcpy(plain.lyric.text, "la");
    s.put(plain);
    s.doc->addPlacement(voice, clip, 0);
    s.doc->addPlacement(voice, clip, 3840);

    std::vector<ExportNote> notes = s.gather(track, voice);
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_STREQ(notes[0].lyric, "base");
    EXPECT_FALSE(notes[0].lyricHyphen);
    EXPECT_STREQ(notes[1].lyric, "la");
    EXPECT_STREQ(notes[2].lyric, "one");  // the second pass sings the first verse
    EXPECT_TRUE(notes[2].lyricHyphen);
    EXPECT_STREQ(notes[3].lyric, "la");  // without verses every pass shows the base lyric

    // Verses 1 to 3 on a clip repeated four times inside one placement.
    Song t;
    const uint32_t track2 = t.guitar();
    const uint32_t voice2 = t.doc->addVoice(track2);
    const uint32_t clip2 = t.doc->addClip(track2, 960);
    EntitySnapshot v = t.fretted(clip2, 0, 480, 0, 0);
    v.mask |= CB::kLyric | CB::kVerses;
    std::strcpy(v.lyric.text, "zero");
    std::strcpy(v.verses.text[0], "first");
    std::strcpy(v.verses.text[1], "second");
    std::strcpy(v.verses.text[2], "third");
    t.put(v);
    Placement p = *t.doc->placementById(t.doc->addPlacement(voice2, clip2, 0));
    p.span = 4 * 960;
    putRow(&t.doc.d, kRecordPlacement, p);
    notes = t.gather(track2, voice2);
    ASSERT_EQ(notes.size(), 4u);
    const char* want[] = {"zero", "first", "second", "third"};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_STREQ(notes[i].lyric, want[i]) << i;
}

TEST(ExportNotes, FretsOutOfRangeMoveOrClamp) {
    Song s;
    const uint32_t track = s.guitar(22);
    const uint32_t voice = s.doc->addVoice(track);
    const uint32_t clip = s.doc->addClip(track, 3840);
    const Track& t = *s.doc->trackById(track);
    ASSERT_EQ(t.count, 6);
    s.note(clip, 0, 240, 1, 24);  // reachable on the highest string at fret 24 - 5
    // Higher than the highest string's fret 22: nowhere to go.
    EntitySnapshot high = s.fretted(clip, 480, 240, 0, 24);
    s.put(high);
    // Below every open string: fret 0 of its own string.
    EntitySnapshot low = s.fretted(clip, 3000, 240, 5, -1);
    low.noteCore.pitch = uint8_t(t.tuning[5] - 1);
    s.put(low);
    s.doc->addPlacement(voice, clip, 3840);

    const std::vector<ExportNote> notes = s.gather(track, voice);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].string, 0);
    EXPECT_EQ(notes[0].fret, int32_t(t.tuning[1]) + 24 - t.tuning[0]);
    EXPECT_EQ(notes[1].string, 0);
    EXPECT_EQ(notes[1].fret, 22);
    EXPECT_EQ(notes[2].string, 5);
    EXPECT_EQ(notes[2].fret, 0);
    EXPECT_EQ(s.report.notesMoved, 1);
    EXPECT_EQ(s.report.notesClamped, 2);
    EXPECT_EQ(s.report.firstMovedBar, 1);
    EXPECT_EQ(s.report.firstClampedBar, 1);
    EXPECT_EQ(s.report.firstMovedTrack, int32_t(s.trackIndex(track)));
}

TEST(ExportNotes, DrumHitsBecomeMidiNotesOrAreDropped) {
    Song s;
    const uint32_t track = s.doc->addDrumTrack("Drums", 0);
    const uint32_t voice = s.doc->addVoice(track);
    const uint32_t clip = s.doc->addClip(track, 3840);
    const Track& t = *s.doc->trackById(track);
    const DrumPiece* piece = Track::lanePiece(t, 0);
    ASSERT_NE(piece, nullptr);
    s.note(clip, 0, 240, 0, 0);
    // A lane whose piece is no known drum piece, set after its note was written.
    s.note(clip, 480, 240, 1, 0);
    Track changed = t;
    changed.laneElement[1] = 100;
    ASSERT_EQ(drumPiece(100), nullptr);
    s.doc.d.tracks[s.trackIndex(track)] = changed;
    s.doc->addPlacement(voice, clip, 0);

    const std::vector<ExportNote> notes = s.gather(track, voice);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].fret, piece->techniques[0].note);
    EXPECT_EQ(s.report.notesDropped, 1);
}

TEST(ExportNotes, SlursBecomeHammerOnsOrAreCountedLost) {
    Song s;
    const uint32_t track = s.guitar();
    const uint32_t voice = s.doc->addVoice(track);
    const uint32_t clip = s.doc->addClip(track, 3840);
    const uint64_t a = s.note(clip, 0, 480, 2, 5);
    const uint64_t b = s.note(clip, 480, 480, 2, 7);
    const uint64_t c = s.note(clip, 1920, 480, 1, 5);
    const uint64_t d = s.note(clip, 2400, 480, 3, 5);
    putRow(&s.doc.d, kRecordSlur, Slur{s.doc->takeNextId(), clip, a, b, 0, 0, {}});
    putRow(&s.doc.d, kRecordSlur, Slur{s.doc->takeNextId(), clip, c, d, 0, 0, {}});  // across strings
    s.doc->addPlacement(voice, clip, 0);
    s.doc->addPlacement(voice, clip, 3840);

    const std::vector<ExportNote> notes = s.gather(track, voice);
    ASSERT_EQ(notes.size(), 8u);
    EXPECT_TRUE(notes[1].slurredFromPrevious);  // fret 7, reached from fret 5
    EXPECT_TRUE(notes[0].legatoStart);
    EXPECT_FALSE(notes[0].slurredFromPrevious);
    EXPECT_FALSE(notes[3].slurredFromPrevious);
    EXPECT_FALSE(notes[2].legatoStart);
    EXPECT_EQ(s.report.slursLost, 1);  // once, though its clip is placed twice
}

TEST(ExportNotes, ChordsSortByTickKeepingOrder) {
    Song s;
    const uint32_t track = s.guitar();
    const uint32_t voice = s.doc->addVoice(track);
    const uint32_t clip = s.doc->addClip(track, 3840);
    auto chord = [&](int64_t start, const char* name) {
        EntitySnapshot c;
        c.clear();
        c.mask = CB::kChord | CB::kChordClip;
        c.chord.start = start;
        c.chord.setName(name);
        c.chordClip.clip = int32_t(clip);
        s.put(c);
    };
    chord(1920, "G");
    chord(0, "C");
    chord(0, "Am");
    s.doc->addPlacement(voice, clip, 3840);
    s.doc->addPlacement(voice, clip, 0);
    Array<ExportChord> out;
    out.init(nullptr);
    gatherVoiceChords(&s.ctx, int32_t(voice), &out);
    std::string order;
    for (const ExportChord& c : out) order += std::to_string(c.tick) + c.chord->name + " ";
    // The two chords at 0 keep the clip's order, whichever it is.
    const StoredClip* stored = s.doc->clipById(clip);
    const std::string first = s.doc->entities.component<Chord>(stored->chords[0]).name;
    const std::string second = s.doc->entities.component<Chord>(stored->chords[1]).name;
    EXPECT_EQ(order, "0" + first + " 0" + second + " 1920G 3840" + first + " 3840" + second + " 5760G ");
    out.free();
}

TEST(ExportNotes, ContinuesInNextBeat) {
    RhythmEvent events[] = {{0, 1920, 0}, {1920, 3840 + 960, 1}};
    const int64_t bars[] = {0, 3840, 7680};
    RhythmResult r;
    initRhythmResult(&r, nullptr);
    RhythmSettings settings = {};
    notateRhythm(events, 2, bars, 2, nullptr, 0, settings, &r);
    ASSERT_EQ(r.bars[0].beatCount, 2u);  // two halves
    EXPECT_FALSE(continuesInNextBeat(r, 0, 0, 0));
    EXPECT_TRUE(continuesInNextBeat(r, 0, 1, 1));  // over the bar line
    EXPECT_FALSE(continuesInNextBeat(r, 0, 1, 0));
    const uint32_t last = r.bars[1].beatCount - 1;
    EXPECT_FALSE(continuesInNextBeat(r, 1, last, 1));
    freeRhythmResult(&r);
}

}  // namespace
}  // namespace kv
