#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/edit/StepTesting.h"
#include "core/model/DocumentTesting.h"

namespace {

using namespace kv;

// A guitar track with one voice and a clip of 1920 ticks placed at 0.
struct ClipSong : EditFixture {
    uint32_t track, voice, clip, placement;
    ClipSong() {
        track = d.addStringTrack("Guitar", 0);
        voice = d.addVoice(track);
        clip = d.addClip(track, 1920);
        placement = d.addPlacement(voice, clip, 0);
    }
    Placement placementRow(uint32_t id) const { return *d.placementById(id); }
    const StoredClip& clipRow(uint32_t id) const { return *d.clipById(id); }
    uint64_t chord(uint32_t inClip, int64_t start) {
        EntitySnapshot s;
        s.clear();
        s.mask = ComponentBit::kChord | ComponentBit::kChordClip;
        s.chord.start = start;
        s.chord.setName("Am");
        s.chordClip.clip = int32_t(inClip);
        uint64_t h = 0;
        d.newEntityId(&h);
        d.putEntity(h, &s, nullptr);
        return h;
    }
    uint32_t tuplet(uint32_t inClip, int64_t start) {
        Tuplet t{d.takeNextId(), inClip, start, 480, 3, 2, 4, {}};
        putRow(&d, kRecordTuplet, t);
        return t.id;
    }
    uint32_t readBar(uint32_t inClip, uint32_t bar, uint32_t linkedClip) {
        ReadBar b{d.takeNextId(), inClip, 0, 1920, bar, 7, 0, linkedClip, 0};
        putRow(&d, kRecordReadBar, b);
        return b.id;
    }
    uint32_t slur(uint32_t inClip, uint64_t a, uint64_t b) {
        Slur s{d.takeNextId(), inClip, a, b, 0, 0, {}};
        putRow(&d, kRecordSlur, s);
        return s.id;
    }
    uint32_t take(uint32_t instance, uint32_t content, uint32_t number) {
        Take t{d.takeNextId(), instance, content, number};
        putRow(&d, kRecordTake, t);
        return t.id;
    }
    int64_t startOf(uint64_t h) const {
        EntitySnapshot s = get(h);
        return s.has(ComponentBit::kChord) ? s.chord.start : s.noteCore.start;
    }
};

// An audio track with one voice and a ten-second source at 8000 Hz.
struct AudioSong : ClipSong {
    uint32_t audio, audioVoice;
    uint32_t source;
    AudioSong() {
        Track t;
        d.makeAudioTrack(&t, "Audio");
        putRow(&d, kRecordTrack, t);
        audio = t.id;
        audioVoice = d.addVoice(audio);
        std::vector<float> samples(80000, 0.25f);
        source = uint32_t(MediaSources::addAudio(&d.media, "Take 1", samples.data(), 80000, 1, 8000.0));
    }
};

TEST(ClipEdits, AddClipMakesAContentAndItsPlacement) {
    ClipSong f;
    const uint32_t first = f.d.nextId;
    uint32_t out = 99;
    expectOneStep(f, "Add Clip", [&] { return f.e.addClip(f.voice, 960, 1440, &out); });
    ASSERT_EQ(out, first + 1);
    const Placement p = f.placementRow(out);
    EXPECT_EQ(p.clip, first);
    EXPECT_EQ(p.voice, f.voice);
    EXPECT_EQ(p.start, 960);
    EXPECT_EQ(p.span, 0);
    EXPECT_EQ(p.flags, 0u);
    EXPECT_EQ(f.clipRow(first).trackId, f.track);
    EXPECT_EQ(f.clipRow(first).length, 1440);

    struct Case {
        uint32_t voice;
        int64_t start, length;
    } cases[] = {{f.voice, 0, 0}, {f.voice, 0, -5}, {f.voice, -1, 480}, {999, 0, 480}};
    for (const Case& c : cases) {
        const uint32_t next = f.d.nextId;
        expectNoStep(f, kEditBadArgument, [&] { return f.e.addClip(c.voice, c.start, c.length, &out); });
        EXPECT_EQ(out, 0u);
        EXPECT_EQ(f.d.nextId, next);  // no id is used by a refused call
    }
}

TEST(ClipEdits, AddAudioClipRunsToTheEndOfItsSource) {
    AudioSong f;
    ASSERT_NE(f.source, 0u);
    uint32_t out = 0;
    // 120 bpm: 6 seconds are 11520 ticks.
    expectOneStep(f, "Add Audio Clip", [&] { return f.e.addAudioClip(f.audio, f.source, 1920, 4.0, 0.0, &out); });
    const Placement p = f.placementRow(out);
    EXPECT_EQ(p.voice, f.audioVoice);
    EXPECT_EQ(p.start, 1920);
    const StoredClip& c = f.clipRow(p.clip);
    EXPECT_EQ(c.length, 11520);
    EXPECT_EQ(c.source, f.source);
    EXPECT_EQ(c.offset, 4.0);
    EXPECT_STREQ(c.name, "Take 1");

    // A sliver of a second still makes a clip of one tick.
    ASSERT_EQ(f.e.addAudioClip(f.audio, f.source, 0, 0.0, 1e-9, &out), kEditDone);
    EXPECT_EQ(f.clipRow(f.placementRow(out).clip).length, 1);

    Track bare;
    f.d.makeAudioTrack(&bare, "No voice");
    putRow(&f.d, kRecordTrack, bare);
    struct Case {
        uint32_t track, source;
        int64_t start;
        double offset, duration;
        const char* what;
    } cases[] = {
        {f.track, f.source, 0, 0, 1, "strings track"},
        {f.audio, f.source, 0, -0.5, 1, "negative offset"},
        {f.audio, f.source, -1, 0, 1, "negative start"},
        {f.audio, 77, 0, 0, 1, "missing source"},
        {f.audio, f.source, 0, 10.0, 0, "nothing left of the source"},
        {f.audio, f.source, 0, 0, 1e300, "beyond any tick"},
        {bare.id, f.source, 0, 0, 1, "track without a voice"},
        {4242, f.source, 0, 0, 1, "missing track"},
    };
    for (const Case& c : cases)
        expectNoStep(
            f, kEditBadArgument,
            [&] { return f.e.addAudioClip(c.track, c.source, c.start, c.offset, c.duration, &out); }, c.what);
}

TEST(ClipEdits, AddSourceClipLeavesItUnplaced) {
    ClipSong f;
    ClipRead read{1, 2, 0, 1, 1, 0, {0.1f, 0.1f, 0.5f, 0.3f}};
    uint32_t out = 0;
    expectOneStep(f, "Add Clip", [&] { return f.e.addSourceClip(f.track, 3840, read, &out); });
    ASSERT_NE(f.d.clipById(out), nullptr);
    EXPECT_EQ(std::memcmp(&f.clipRow(out).read, &read, sizeof read), 0);
    EXPECT_EQ(f.d.placements.count, 1u);

    ClipRead bad = read;
    bad.reads = 0;
    expectNoStep(f, kEditBadArgument, [&] { return f.e.addSourceClip(f.track, 3840, bad, &out); });
    expectNoStep(f, kEditBadArgument, [&] { return f.e.addSourceClip(f.track, 0, read, &out); });
    expectNoStep(f, kEditBadArgument, [&] { return f.e.addSourceClip(999, 3840, read, &out); });
    EXPECT_EQ(out, 0u);

    // Nothing shows it, so it can be deleted on its own.
    ASSERT_EQ(f.e.addSourceClip(f.track, 3840, read, &out), kEditDone);
    expectOneStep(f, "Delete Clip", [&] { return f.e.deleteClipContent(out); });
    EXPECT_EQ(f.d.clipById(out), nullptr);
}

TEST(ClipEdits, MovePlacementStaysOnItsTrack) {
    ClipSong f;
    const uint32_t second = f.d.addVoice(f.track);
    const uint32_t bass = f.d.addStringTrack("Bass", 3);
    const uint32_t bassVoice = f.d.addVoice(bass);
    expectOneStep(f, "Move Clip", [&] { return f.e.movePlacement(f.placement, 3840, 0); });
    EXPECT_EQ(f.placementRow(f.placement).start, 3840);
    EXPECT_EQ(f.placementRow(f.placement).voice, f.voice);
    expectOneStep(f, "Move Clip", [&] { return f.e.movePlacement(f.placement, 3840, second); });
    EXPECT_EQ(f.placementRow(f.placement).voice, second);

    expectNoStep(
        f, kEditDone, [&] { return f.e.movePlacement(f.placement, 3840, second); }, "already there");
    expectNoStep(
        f, kEditBadArgument, [&] { return f.e.movePlacement(f.placement, 0, bassVoice); }, "other track");
    expectNoStep(
        f, kEditBadArgument, [&] { return f.e.movePlacement(f.placement, 0, 999); }, "missing voice");
    expectNoStep(
        f, kEditBadArgument, [&] { return f.e.movePlacement(f.placement, -1, 0); }, "negative start");
    expectNoStep(
        f, kEditBadArgument, [&] { return f.e.movePlacement(999, 0, 0); }, "missing placement");
}

TEST(ClipEdits, ModifiersAndNames) {
    ClipSong f;
    ClipMods mods{};
    mods.gain = -60;
    mods.fadeIn = 480;
    mods.fadeOut = 960;
    expectOneStep(f, "Clip Modifiers", [&] { return f.e.setClipMods(f.clip, mods); });
    EXPECT_EQ(f.clipRow(f.clip).mods.fadeOut, 960);
    expectNoStep(
        f, kEditDone, [&] { return f.e.setClipMods(f.clip, mods); }, "same modifiers");
    ClipMods tooLong = mods;
    tooLong.fadeOut = 1441;  // the fades would outlast the clip
    expectNoStep(f, kEditRefused, [&] { return f.e.setClipMods(f.clip, tooLong); });
    ClipMods loud = mods;
    loud.gain = 121;
    expectNoStep(f, kEditRefused, [&] { return f.e.setClipMods(f.clip, loud); });
    expectNoStep(f, kEditBadArgument, [&] { return f.e.setClipMods(999, mods); });

    const std::string accents(40, 'a');
    std::string twoByte = "a";
    for (int i = 0; i < 20; ++i) twoByte += "\xC3\xA9";  // é
    struct Case {
        std::string text, stored;
    } cases[] = {
        {"  Verse  ", "Verse"},
        {accents, accents.substr(0, 31)},
        {twoByte, twoByte.substr(0, 31)},  // 'a' and fifteen whole characters
        {"   ", ""},
    };
    for (const Case& c : cases) {
        expectOneStep(
            f, "Rename Clip", [&] { return f.e.renameClip(f.clip, c.text.c_str()); }, c.text);
        EXPECT_EQ(std::string(f.clipRow(f.clip).name), c.stored);
        ASSERT_TRUE(f.e.renameClip(f.clip, "Intro") == kEditDone);
    }
    expectNoStep(
        f, kEditDone, [&] { return f.e.renameClip(f.clip, " Intro"); }, "same name");
    expectNoStep(f, kEditBadArgument, [&] { return f.e.renameClip(999, "x"); });
}

TEST(ClipEdits, ResizeKeepsTheFadesInsideTheClip) {
    ClipSong f;
    ClipMods mods{};
    mods.fadeIn = 1000;
    mods.fadeOut = 900;
    ASSERT_EQ(f.e.setClipMods(f.clip, mods), kEditDone);
    expectOneStep(f, "Resize Clip", [&] { return f.e.resizeClip(f.placement, 1500); });
    const StoredClip& c = f.clipRow(f.clip);
    EXPECT_EQ(c.length, 1500);
    EXPECT_EQ(c.mods.fadeIn, 1000);
    EXPECT_EQ(c.mods.fadeOut, 500);
    EXPECT_TRUE(ClipMods::isValid(c.mods, c.length));
    expectNoStep(f, kEditDone, [&] { return f.e.resizeClip(f.placement, 1500); });
    expectNoStep(f, kEditBadArgument, [&] { return f.e.resizeClip(f.placement, 0); });
    expectNoStep(f, kEditBadArgument, [&] { return f.e.resizeClip(999, 960); });
}

// A tuplet that would start past the new end leaves with the resize (and
// comes back with its undo); one that still starts inside stays.
TEST(ClipEdits, ResizeDropsTupletsPastTheNewEnd) {
    ClipSong f;
    const Tuplet inside{f.d.takeNextId(), f.clip, 0, 480, 3, 2, 4, {}};
    const Tuplet past{f.d.takeNextId(), f.clip, 1200, 480, 3, 2, 4, {}};
    ASSERT_TRUE(f.d.isRhythmValid(inside, true) && f.d.isRhythmValid(past, true));
    putRow(&f.d, kRecordTuplet, inside);
    putRow(&f.d, kRecordTuplet, past);
    expectOneStep(f, "Resize Clip", [&] { return f.e.resizeClip(f.placement, 1200); });
    EXPECT_NE(f.d.tupletById(inside.id), nullptr);
    EXPECT_EQ(f.d.tupletById(past.id), nullptr);
    for (const Tuplet& t : f.d.tuplets) EXPECT_TRUE(f.d.isRhythmValid(t, true)) << t.id;
    f.e.history.undo(&f.d);
    EXPECT_NE(f.d.tupletById(past.id), nullptr);
}

TEST(ClipEdits, SpanOfTheClipsLengthIsStoredAsZero) {
    ClipSong f;
    expectNoStep(f, kEditDone, [&] { return f.e.setPlacementSpan(f.placement, 1920); });
    expectOneStep(f, "Repeat Clip", [&] { return f.e.setPlacementSpan(f.placement, 5000); });
    EXPECT_EQ(f.placementRow(f.placement).span, 5000);
    expectOneStep(f, "Repeat Clip", [&] { return f.e.setPlacementSpan(f.placement, 1920); });
    EXPECT_EQ(f.placementRow(f.placement).span, 0);
    expectNoStep(f, kEditBadArgument, [&] { return f.e.setPlacementSpan(f.placement, -1); });
    expectNoStep(f, kEditBadArgument, [&] { return f.e.setPlacementSpan(999, 100); });

    expectOneStep(f, "Mute Clip", [&] { return f.e.setPlacementMuted(f.placement, true); });
    EXPECT_EQ(f.placementRow(f.placement).flags, kPlacementMuted);
    expectNoStep(f, kEditDone, [&] { return f.e.setPlacementMuted(f.placement, true); });
    expectOneStep(f, "Unmute Clip", [&] { return f.e.setPlacementMuted(f.placement, false); });
    expectNoStep(f, kEditBadArgument, [&] { return f.e.setPlacementMuted(999, true); });
}

TEST(ClipEdits, TrimmingLaterCutsTheStartAndMovesEveryLinkedPlacement) {
    ClipSong f;
    const uint32_t other = f.d.addPlacement(f.voice, f.clip, 3840);
    {
        Placement a = f.placementRow(f.placement), b = f.placementRow(other);
        a.span = 3840;
        b.span = 1900;
        putRow(&f.d, kRecordPlacement, a);
        putRow(&f.d, kRecordPlacement, b);
    }
    const uint64_t early = f.note(f.clip, 0, 0, 1);
    const uint64_t across = f.note(f.clip, 240, 1, 1, 480);  // lasts past the new edge
    const uint64_t atEdge = f.note(f.clip, 480, 2, 1);
    const uint64_t late = f.note(f.clip, 960, 3, 1);
    const uint64_t chordBefore = f.chord(f.clip, 0);
    const uint64_t chordAfter = f.chord(f.clip, 600);
    const uint32_t tupletBefore = f.tuplet(f.clip, 0);
    const uint32_t tupletAfter = f.tuplet(f.clip, 960);

    expectOneStep(f, "Trim Clip", [&] { return f.e.trimPlacement(f.placement, 480); });
    EXPECT_EQ(f.clipRow(f.clip).length, 1440);
    for (uint64_t gone : {early, across, chordBefore}) EXPECT_FALSE(f.d.entities.isAlive(gone));
    EXPECT_EQ(f.startOf(atEdge), 0);
    EXPECT_EQ(f.startOf(late), 480);
    EXPECT_EQ(f.startOf(chordAfter), 120);
    EXPECT_EQ(f.d.tupletById(tupletBefore), nullptr);
    EXPECT_EQ(f.d.tupletById(tupletAfter)->start, 480);
    EXPECT_EQ(f.placementRow(f.placement).start, 480);
    EXPECT_EQ(f.placementRow(f.placement).span, 3360);
    EXPECT_EQ(f.placementRow(other).start, 4320);
    EXPECT_EQ(f.placementRow(other).span, 0);  // 1420 is not above the new length
}

TEST(ClipEdits, TrimmingEarlierExtendsTheClip) {
    ClipSong f;
    Placement p = f.placementRow(f.placement);
    p.start = 960;
    putRow(&f.d, kRecordPlacement, p);
    const uint64_t n = f.note(f.clip, 0, 0, 3);
    expectOneStep(f, "Trim Clip", [&] { return f.e.trimPlacement(f.placement, 0); });
    EXPECT_EQ(f.clipRow(f.clip).length, 2880);
    EXPECT_EQ(f.startOf(n), 960);
    EXPECT_EQ(f.placementRow(f.placement).start, 0);
}

TEST(ClipEdits, TrimRefusesWhatCannotBe) {
    ClipSong f;
    Placement p = f.placementRow(f.placement);
    p.start = 200;
    putRow(&f.d, kRecordPlacement, p);
    f.d.addPlacement(f.voice, f.clip, 100);
    // Moving both by -150 would put the second one at -50.
    expectNoStep(
        f, kEditBadArgument, [&] { return f.e.trimPlacement(f.placement, 50); }, "before tick 0");
    expectNoStep(
        f, kEditBadArgument, [&] { return f.e.trimPlacement(f.placement, 200 + 1920); }, "whole clip");
    expectNoStep(
        f, kEditBadArgument, [&] { return f.e.trimPlacement(f.placement, -1); }, "negative");
    expectNoStep(
        f, kEditBadArgument, [&] { return f.e.trimPlacement(999, 0); }, "missing");
    expectNoStep(
        f, kEditDone, [&] { return f.e.trimPlacement(f.placement, 200); }, "same start");
    expectOneStep(f, "Trim Clip", [&] { return f.e.trimPlacement(f.placement, 200 + 1919); });
    EXPECT_EQ(f.clipRow(f.clip).length, 1);
}

TEST(ClipEdits, TrimmingAnAudioClipMovesItsOffset) {
    AudioSong f;
    uint32_t p = 0;
    // One second in at 120 bpm is tick 1920.
    ASSERT_EQ(f.e.addAudioClip(f.audio, f.source, 1920, 0.5, 2.0, &p), kEditDone);
    const uint32_t clip = f.placementRow(p).clip;
    expectNoStep(
        f, kEditBadArgument, [&] { return f.e.trimPlacement(p, 0); }, "before the source's start");
    expectOneStep(f, "Trim Clip", [&] { return f.e.trimPlacement(p, 2880); });
    EXPECT_DOUBLE_EQ(f.clipRow(clip).offset, 1.0);
    ASSERT_TRUE(f.e.history.undo(&f.d));

    ClipContent row = f.clipRow(clip);
    row.offset = 0.5 - 0.0000005;  // half a microsecond short of the move
    putRow(&f.d, kRecordClipContent, row);
    expectOneStep(f, "Trim Clip", [&] { return f.e.trimPlacement(p, 960); });
    EXPECT_EQ(f.clipRow(clip).offset, 0.0);
}

TEST(ClipEdits, DuplicatingWithoutLinkCopiesTheContent) {
    ClipSong f;
    const uint64_t a = f.note(f.clip, 0, 0, 1);
    const uint64_t b = f.note(f.clip, 480, 0, 3);
    const uint64_t c = f.note(f.clip, 960, 0, 5);
    f.chord(f.clip, 0);
    f.slur(f.clip, a, c);
    f.tuplet(f.clip, 0);
    const uint32_t spare = f.d.addClip(f.track, 1920);
    f.readBar(f.clip, 0, spare);
    f.readBar(spare, 0, 0);  // keeps the spare clip linked to

    uint32_t linked = 0, copy = 0;
    expectOneStep(f, "Duplicate Clip (Linked)",
                  [&] { return f.e.duplicatePlacement(f.placement, 3840, true, &linked); });
    EXPECT_EQ(f.placementRow(linked).clip, f.clip);
    EXPECT_EQ(f.placementRow(linked).start, 3840);
    EXPECT_EQ(f.d.linkedPlacementCount(linked), 2u);

    expectOneStep(f, "Duplicate Clip", [&] { return f.e.duplicatePlacement(f.placement, 7680, false, &copy); });
    const uint32_t clip = f.placementRow(copy).clip;
    ASSERT_NE(clip, f.clip);
    const StoredClip& stored = f.clipRow(clip);
    ASSERT_EQ(stored.notes.count, 3u);
    EXPECT_EQ(stored.chords.count, 1u);
    for (uint64_t h : stored.notes) EXPECT_TRUE(h != a && h != b && h != c);
    uint32_t slurs = 0, tuplets = 0, bars = 0;
    for (const Slur& s : f.d.slurs) {
        if (s.clip != clip) continue;
        ++slurs;
        EXPECT_EQ(s.from, stored.notes[0]);  // the ends follow to the copied notes
        EXPECT_EQ(s.to, stored.notes[2]);
    }
    for (const Tuplet& t : f.d.tuplets) tuplets += t.clip == clip ? 1 : 0;
    for (const ReadBar& r : f.d.readBars) bars += r.clip == clip && r.linkedClip == spare ? 1 : 0;
    EXPECT_EQ(slurs, 1u);
    EXPECT_EQ(tuplets, 1u);
    EXPECT_EQ(bars, 1u);

    expectNoStep(f, kEditBadArgument, [&] { return f.e.duplicatePlacement(f.placement, -1, true, &copy); });
    expectNoStep(f, kEditBadArgument, [&] { return f.e.duplicatePlacement(999, 0, false, &copy); });
    EXPECT_EQ(copy, 0u);
}

TEST(ClipEdits, MakeUniqueGivesOnePlacementItsOwnCopy) {
    ClipSong f;
    f.note(f.clip, 0, 0, 1);
    expectNoStep(
        f, kEditDone, [&] { return f.e.makePlacementUnique(f.placement); }, "not linked");
    const uint32_t other = f.d.addPlacement(f.voice, f.clip, 3840);
    expectOneStep(f, "Make Clip Unique", [&] { return f.e.makePlacementUnique(other); });
    const uint32_t own = f.placementRow(other).clip;
    EXPECT_NE(own, f.clip);
    EXPECT_EQ(f.placementRow(f.placement).clip, f.clip);
    EXPECT_EQ(f.clipRow(own).notes.count, 1u);
    EXPECT_EQ(f.d.linkedPlacementCount(f.placement), 1u);
    expectNoStep(f, kEditBadArgument, [&] { return f.e.makePlacementUnique(999); });
}

TEST(ClipEdits, DeletingTheLastPlacementErasesItsContent) {
    ClipSong f;
    const uint32_t other = f.d.addPlacement(f.voice, f.clip, 3840);
    const uint64_t a = f.note(f.clip, 0, 0, 1);
    const uint64_t b = f.note(f.clip, 480, 0, 3);
    f.chord(f.clip, 0);
    f.slur(f.clip, a, b);
    f.tuplet(f.clip, 0);
    const uint32_t linkedOnly = f.d.addClip(f.track, 1920);  // reached only through a read bar
    f.note(linkedOnly, 0, 1, 1);
    f.readBar(f.clip, 0, linkedOnly);
    const uint32_t neighbour = f.d.addClip(f.track, 1920);
    f.d.addPlacement(f.voice, neighbour, 7680);
    const uint32_t pointing = f.readBar(neighbour, 0, f.clip);

    expectOneStep(f, "Delete Clip", [&] { return f.e.deletePlacement(other); });
    ASSERT_NE(f.d.clipById(f.clip), nullptr);  // the other placement still shows it
    EXPECT_TRUE(f.d.entities.isAlive(a));

    expectOneStep(f, "Delete Clip", [&] { return f.e.deletePlacement(f.placement); });
    EXPECT_EQ(f.d.clipById(f.clip), nullptr);
    EXPECT_EQ(f.d.clipById(linkedOnly), nullptr);
    EXPECT_FALSE(f.d.entities.isAlive(a));
    EXPECT_EQ(f.d.slurs.count, 0u);
    EXPECT_EQ(f.d.tuplets.count, 0u);
    ASSERT_EQ(f.d.readBars.count, 1u);
    EXPECT_EQ(f.d.readBarById(pointing)->linkedClip, 0u);
    EXPECT_EQ(f.d.firstBrokenReference(), nullptr);
    expectNoStep(f, kEditBadArgument, [&] { return f.e.deletePlacement(f.placement); });
}

TEST(ClipEdits, DeletingAPlacementDropsItsTakes) {
    ClipSong f;
    const uint32_t second = f.d.addClip(f.track, 1920);
    const uint32_t shared = f.d.addClip(f.track, 1920);
    const uint32_t elsewhere = f.d.addPlacement(f.voice, f.d.addClip(f.track, 1920), 3840);
    f.take(f.placement, f.clip, 1);
    f.take(f.placement, second, 2);
    f.take(f.placement, shared, 3);
    f.take(elsewhere, shared, 1);  // still a take of another placement

    expectOneStep(f, "Delete Clip", [&] { return f.e.deletePlacement(f.placement); });
    EXPECT_EQ(f.d.clipById(f.clip), nullptr);
    EXPECT_EQ(f.d.clipById(second), nullptr);
    EXPECT_NE(f.d.clipById(shared), nullptr);
    ASSERT_EQ(f.d.takes.count, 1u);
    EXPECT_EQ(f.d.takes[0].instance, elsewhere);
    EXPECT_EQ(f.d.firstBrokenReference(), nullptr);
}

TEST(ClipEdits, ALinkedPlacementsContentStaysWhileATakeNamesIt) {
    ClipSong f;
    const uint32_t other = f.d.addPlacement(f.voice, f.d.addClip(f.track, 1920), 3840);
    f.take(other, f.clip, 2);
    ASSERT_EQ(f.e.deletePlacement(f.placement), kEditDone);
    EXPECT_NE(f.d.clipById(f.clip), nullptr);
    EXPECT_EQ(f.d.firstBrokenReference(), nullptr);
}

TEST(ClipEdits, DeleteClipContentOnlyForUnusedContent) {
    ClipSong f;
    const uint32_t taken = f.d.addClip(f.track, 1920);
    f.take(f.placement, taken, 2);
    expectNoStep(
        f, kEditBadArgument, [&] { return f.e.deleteClipContent(taken); }, "a take");
    expectNoStep(
        f, kEditBadArgument, [&] { return f.e.deleteClipContent(f.clip); }, "shown");
    expectNoStep(
        f, kEditBadArgument, [&] { return f.e.deleteClipContent(999); }, "missing");
}

TEST(ClipEdits, ARefusedStepChangesNothing) {
    ClipSong f;
    f.note(f.clip, 0, 0, 1);
    uint32_t out = 7;
    expectRefusedStep(
        f, [&] { return f.e.addClip(f.voice, 0, 480, &out); }, "add");
    EXPECT_EQ(out, 0u);
    expectRefusedStep(
        f, [&] { return f.e.duplicatePlacement(f.placement, 3840, false, &out); }, "duplicate");
    EXPECT_EQ(out, 0u);
    expectRefusedStep(
        f, [&] { return f.e.trimPlacement(f.placement, 480); }, "trim");
    expectRefusedStep(
        f, [&] { return f.e.deletePlacement(f.placement); }, "delete");
}

}  // namespace
