#include <gtest/gtest.h>

#include <string>

#include "core/io/export/ExportNotes.h"
#include "core/io/gp/GpWriteTesting.h"
#include "core/io/gp/GuitarProImport.h"

// Songs holding more than a .gp file can: the writer writes what the format
// allows, and our own reader always opens the result.

namespace kv {
namespace {

using gpwrite::Gpif;
using gpwrite::Song;
using gpwrite::gpifOf;
using gpwrite::writeGp;

// Reads a written package back; answers the reader's result.
int32_t readBack(const std::string& bytes, Document* back) {
    back->init(nullptr);
    ImportReport r{};
    return readGuitarPro(bytes.data(), bytes.size(), back, &r);
}

TEST(GpWriteOddSongs, ManyTracksAndSixteenStrings) {
    TestDocument t;
    for (int i = 0; i < 300; ++i) t.d.addStringTrack("T", 0);
    // Track 0 has sixteen strings from pitch 20 up, the lowest the last.
    Track& wide = t.d.tracks[0];
    wide.count = 16;
    for (int s = 0; s < 16; ++s) wide.tuning[s] = uint8_t(80 - 4 * s);
    const uint32_t voice = t.d.addVoice(wide.id);
    const uint32_t clip = t.d.addClip(wide.id, 3840);
    t.d.addPlacement(voice, clip, 0);
    EntitySnapshot n;
    n.clear();
    n.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip | ComponentBit::kStringFret;
    n.noteCore = NoteCore{0, 960, 90, 20 + 3, 0, {}};
    n.noteClip.clip = int32_t(clip);
    n.stringFret = StringFret{15, 3, {}};
    ASSERT_TRUE(isRecordValid(t.d, n));
    uint64_t h;
    t.d.newEntityId(&h);
    t.d.putEntity(h, &n, nullptr);
    const auto w = writeGp(t.d);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.report.tracksWritten, 300);
    Document back;
    EXPECT_EQ(readBack(w.bytes, &back), kGuitarProImported);
    ASSERT_GE(back.tracks.count, 1u);
    EXPECT_EQ(back.tracks[0].count, 16);
    EXPECT_EQ(back.tracks[0].tuning[15], 20);
    back.free();
    // Channels run out: every non-drum track past them shares the last one.
    Gpif g(gpifOf(w));
    EXPECT_STREQ(g.byId("Tracks", "Track", 299L)->child("MidiConnection")->childText("Port", ""), "3");
    EXPECT_STREQ(g.byId("Tracks", "Track", 299L)->child("MidiConnection")->childText("PrimaryChannel", ""), "15");
}

// The highest and lowest pitches as open strings, a one-string track and the
// highest capo: tunings come back as written.
TEST(GpWriteOddSongs, OddTuningsComeBack) {
    Song s;
    Track& t = s.row();
    t.count = 3;
    std::memset(t.tuning, 0, sizeof t.tuning);
    t.tuning[0] = 103;
    t.tuning[1] = 60;
    t.tuning[2] = 0;
    t.capo = 24;
    s.add(0, 960, 0, 0);  // 103 + 24 = 127
    s.add(960, 960, 2, 3);  // 0 + 24 + 3 = 27
    TestDocument one;
    const uint32_t id = one.d.addStringTrack("One", 0);
    Track& single = one.d.tracks[0];
    single.count = 1;
    std::memset(single.tuning, 0, sizeof single.tuning);
    single.tuning[0] = 45;
    const uint32_t voice = one.d.addVoice(id);
    const uint32_t clip = one.d.addClip(id, 3840);
    one.d.addPlacement(voice, clip, 0);
    putFrettedNote(&one.d, clip, 0, 0, 7);
    for (Document* doc : {s.d(), &one.d}) {
        const auto w = writeGp(*doc);
        ASSERT_TRUE(w.ok);
        Document back;
        ASSERT_EQ(readBack(w.bytes, &back), kGuitarProImported);
        ASSERT_EQ(back.tracks.count, 1u);
        const Track& a = doc->tracks[0];
        const Track& b = back.tracks[0];
        EXPECT_EQ(b.count, a.count);
        EXPECT_EQ(std::memcmp(a.tuning, b.tuning, a.count), 0);
        EXPECT_EQ(b.capo, a.capo);
        uint32_t notes = 0;
        for (const StoredClip& c : back.contents) notes += c.notes.count;
        EXPECT_EQ(notes, doc == s.d() ? 2u : 1u);
        back.free();
    }
}

TEST(GpWriteOddSongs, LongTextsAndCdataEndsInEveryTextElement) {
    Song s;
    s.add(0, 960, 0, 0);
    std::string title;
    for (int i = 0; i < 800; ++i) title += "]]>é";
    SongInfo info{};
    info.id = 1;
    std::memcpy(info.artist, "]]]]>>", 6);
    putRow(s.d(), kRecordSongInfo, info);
    std::memset(s.row().name, 'n', sizeof s.row().name - 1);
    const auto w = writeGp(*s.d(), title.c_str());
    ASSERT_TRUE(w.ok);
    Gpif g(gpifOf(w));
    ASSERT_NE(g.root, nullptr);
    EXPECT_EQ(std::string(g.section("Score")->childText("Title", "")), title);
    EXPECT_STREQ(g.section("Score")->childText("Artist", ""), "]]]]>>");
    Document back;
    EXPECT_EQ(readBack(w.bytes, &back), kGuitarProImported);
    back.free();
}

TEST(GpWriteOddSongs, FretsPastTheTrackAreMovedOrClamped) {
    Song s;
    s.row().maxFret = 22;
    s.add(0, 960, 0, 24);  // high E at fret 24: no other string reaches pitch 88 by fret 22
    s.add(960, 960, 5, 24);  // low E fret 24 (pitch 64): the A string plays it at 19
    const auto w = writeGp(*s.d());
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.report.notesMoved, 1);
    EXPECT_EQ(w.report.notesClamped, 1);
    Document back;
    ASSERT_EQ(readBack(w.bytes, &back), kGuitarProImported);
    uint32_t seen = 0;
    for (const Placement& p : back.placements) {
        const StoredClip* c = back.clipById(p.clip);
        for (uint64_t e : c->notes) {
            EntitySnapshot n;
            back.entities.get(e, &n);
            const int64_t tick = p.start + n.noteCore.start;
            if (tick == 0) {
                EXPECT_EQ(n.stringFret.fret, 22);
            }
            if (tick == 960) {
                EXPECT_EQ(n.stringFret.string, 4);
                EXPECT_EQ(n.stringFret.fret, 19);
            }
            ++seen;
        }
    }
    EXPECT_EQ(seen, 2u);
    back.free();
}

TEST(GpWriteOddSongs, ExtremeMetersAndTheLongestSong) {
    {
        Song s(99 * 3840);
        s.meter(0, 99, 1);
        s.add(0, 960, 0, 0);
        const auto w = writeGp(*s.d());
        ASSERT_TRUE(w.ok);
        Document back;
        EXPECT_EQ(readBack(w.bytes, &back), kGuitarProImported);
        EXPECT_EQ(back.meters.meterAt(0).numerator, 99);
        EXPECT_EQ(back.meters.meterAt(0).denominator, 1);
        back.free();
    }
    {
        // A marker far out would make more bars than the reader takes: the
        // song is cut at the last bar it does.
        Song s(3840);
        s.add(0, 960, 0, 0);
        Marker m{};
        m.id = s.d()->nextId++;
        m.tick = int64_t(3840) * 200000;
        Marker::setName(m, "far");
        putRow(s.d(), kRecordMarker, m);
        const auto w = writeGp(*s.d());
        ASSERT_TRUE(w.ok);
        EXPECT_EQ(w.report.barsWritten, 100000);
        Document back;
        EXPECT_EQ(readBack(w.bytes, &back), kGuitarProImported);
        back.free();
    }
}

}  // namespace
}  // namespace kv
