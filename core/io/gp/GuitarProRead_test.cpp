#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/edit/AmpPresets.h"
#include "core/io/gp/GpFileTesting.h"
#include "core/io/gp/GpReader.h"
#include "core/io/gp/GpTesting.h"
#include "core/io/song/PackageTesting.h"
#include "tests/support/PeakAllocator.h"

// Guitar Pro files written byte by byte: what the shared files do not show,
// the answers for data that is not (or no longer) a readable file, and the
// reading primitives.

namespace kv {
namespace {

using namespace gpfile;

struct Imported {
    Document doc;
    ImportReport report{};
    int32_t result;
    explicit Imported(const std::string& bytes, Allocator* a = nullptr) {
        doc.init(a);
        std::memset(&report, 0x55, sizeof report);  // the entry fills it whole
        result = readGuitarPro(bytes.data(), bytes.size(), &doc, &report);
    }
    ~Imported() { doc.free(); }
    std::vector<gptest::PlayedNote> notes() const { return gptest::playedNotes(doc); }
};

// A reader over bytes for the model alone.
struct Reader {
    std::string bytes;
    GuitarProReader* r;
    explicit Reader(std::string b) : bytes(std::move(b)) {
        r = new GuitarProReader{};
        r->cursor = reinterpret_cast<const uint8_t*>(bytes.data());
        r->end = r->cursor + bytes.size();
        r->ok = 1;
        initImportScore(&r->score, nullptr);
    }
    ~Reader() {
        freeImportScore(&r->score);
        delete r;
    }
};

TEST(GuitarProRead, AnswersTellWhatWentWrong) {
    const std::string good = quarters(2).bytes();
    std::string cut = good.substr(0, good.size() - 20);  // inside the notes
    std::string renamed = cut;
    renamed.replace(1, 19, "NOT A GUITAR FILE!!");
    std::string future = good;
    future.replace(20, 5, "v6.00");
    Song rests = quarters(1);
    rests.contents[0] = barContents({beat(0, -2, "", 0, "")});
    struct Case {
        const char* why;
        std::string bytes;
        int32_t result;
        int32_t version;
    } cases[] = {
        {"read", good, kGuitarProImported, 510},
        {"three bytes of PK go the binary road", std::string("PK\x03", 3), kGuitarProNotGuitarPro, 0},
        {"empty", std::string(), kGuitarProNotGuitarPro, 0},
        {"a broken GPX container", std::string("BCFS") + std::string(40, 'x'), kGuitarProUnreadable, 600},
        {"cut inside the notes", cut, kGuitarProUnreadable, 510},
        {"the same without the signature", renamed, kGuitarProNotGuitarPro, 0},
        {"a version not read", future, kGuitarProVersionNotRead, 0},
        {"only rests", rests.bytes(), kGuitarProNothingToBuild, 510},
    };
    for (const Case& c : cases) {
        Imported im(c.bytes);
        EXPECT_EQ(im.result, c.result) << c.why;
        EXPECT_EQ(im.report.version, c.version) << c.why;
        if (c.result != kGuitarProImported) {
            EXPECT_EQ(im.doc.tracks.count, 0u) << c.why;  // nothing half-made
            EXPECT_EQ(im.doc.rowCount(kRecordMarker), 0u) << c.why;
            EXPECT_STRNE(guitarProResultText(c.result), "") << c.why;
        }
        // A null report is fine on every road.
        Document d;
        d.init(nullptr);
        EXPECT_EQ(readGuitarPro(c.bytes.data(), c.bytes.size(), &d, nullptr), c.result) << c.why;
        d.free();
    }
}

TEST(GuitarProRead, VersionTexts) {
    struct Case {
        std::string field;  // length byte then the 30-byte field
        int32_t version;
        bool ok;
    } cases[] = {
        {std::string("\x18") + "FICHIER GUITAR PRO v4.06" + std::string(6, '\0'), 406, true},
        {std::string("\x18") + "FICHIER GUITAR PRO L4.06" + std::string(6, '\0'), 406, true},
        // The text ends at its length even with more behind it in the field.
        {std::string("\x18") + "FICHIER GUITAR PRO v5.10" + "garbag", 510, true},
        {std::string("\x18") + "FICHIER GUITAR PRO v5.20" + std::string(6, '\0'), 0, true},
        {std::string("\x19") + "FICHIER GUITAR PRO v5.10x" + std::string(5, '\0'), 0, true},
        {std::string("\x18") + "FICHIER GUITAR PRO v5.10", 0, false},  // field shorter than 30
        {std::string("\x18") + "FICHIER GUITAR XX v5.10" + std::string(7, '\0'), 0, false},
    };
    for (const Case& c : cases) {
        Reader rd(c.field);
        const bool ok = readGuitarProBinary(rd.r);
        if (c.version == 0 && c.ok) {
            EXPECT_TRUE(ok) << c.field;
            EXPECT_EQ(rd.r->score.version, 0) << c.field;
            continue;
        }
        if (!c.ok) {
            EXPECT_FALSE(ok) << c.field;
            continue;
        }
        // Known versions read on; these bytes end right after the version.
        EXPECT_EQ(rd.r->score.version, c.version) << c.field;
    }
}

TEST(GuitarProRead, PrimitivesFailAtTheEnd) {
    {
        Reader rd(std::string("\x01\x02\x03", 3));
        EXPECT_EQ(gpInt(rd.r), 0);
        EXPECT_EQ(rd.r->ok, 0);
        EXPECT_EQ(rd.r->cursor, rd.r->end);
        EXPECT_EQ(gpByte(rd.r), 0);
    }
    {
        // Int 10, length byte 3: three characters, fourteen bytes consumed.
        Bytes b;
        b.i32(10).u8(3).raw("abcdefghi").u8(0x7F);
        Reader rd(b.b);
        char text[16];
        gpIntText(rd.r, text, sizeof text, 15);
        EXPECT_STREQ(text, "abc");
        EXPECT_EQ(rd.r->cursor - reinterpret_cast<const uint8_t*>(rd.bytes.data()), 14);
        EXPECT_EQ(gpByte(rd.r), 0x7F);
    }
    {
        Bytes b;
        b.i32(-5).u8(9);
        Reader rd(b.b);
        char text[4] = "zz";
        gpIntText(rd.r, text, sizeof text, 3);
        EXPECT_STREQ(text, "");
        EXPECT_EQ(gpByte(rd.r), 9);
    }
    for (int length : {40, 24}) {
        Bytes b;
        b.u8(length).raw(std::string(30, 'x')).u8(0x11);
        Reader rd(b.b);
        char text[48];
        gpFixedText(rd.r, 30, text, sizeof text, 40);
        EXPECT_EQ(std::strlen(text), length < 30 ? size_t(length) : 30u);
        EXPECT_EQ(gpByte(rd.r), 0x11);  // the whole field stepped over
    }
}

TEST(GuitarProRead, HeaderValuesAreClampedOrRefused) {
    struct Case {
        const char* why;
        std::string barHeader;
        std::string track;
        bool ok;
        int repeatCount, hasKey, tuning0, tuning1;
    } cases[] = {
        {"repeat close 0 is once", barHeader(4, 4, true, 0), track("G", kStandard), true, 1, 0, 64, 59},
        {"repeat close 200 is 64", barHeader(4, 4, true, 200), track("G", kStandard), true, 64, 0, 64, 59},
        {"key of 8 sharps is no key", barHeader(4, 4, false, -1, "", 0, 8), track("G", kStandard), true, 0, 0, 64, 59},
        {"key of 7 flats is kept", barHeader(4, 4, false, -1, "", 0, -7), track("G", kStandard), true, 0, 1, 64, 59},
        {"tuning out of range is held", barHeader(4, 4), track("G", {-3, 300, 55, 50, 45, 40}), true, 0, 0, 0, 127},
        {"eight strings", barHeader(4, 4), track("G", {64, 59, 55, 50, 45, 40, 35, 30}), false, 0, 0, 0, 0},
        {"meter 4/3", barHeader(4, 3), track("G", kStandard), false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Song s = quarters(1);
        s.bars[0] = c.barHeader;
        s.tracks[0] = c.track;
        Reader rd(s.bytes());
        EXPECT_EQ(readGuitarProBinary(rd.r), c.ok) << c.why;
        if (!c.ok) continue;
        EXPECT_EQ(rd.r->score.bars[0].repeatCount, c.repeatCount) << c.why;
        EXPECT_EQ(rd.r->score.bars[0].hasKey, c.hasKey) << c.why;
        EXPECT_EQ(rd.r->score.tracks[0].tuning[0], c.tuning0) << c.why;
        EXPECT_EQ(rd.r->score.tracks[0].tuning[1], c.tuning1) << c.why;
    }
}

TEST(GuitarProRead, TitlesArriveAsUtf8WithinTheirField) {
    struct Case {
        std::string title;
        std::string want;
    } cases[] = {
        {"Caf\xE9 \xFC" "ber", "Caf\xC3\xA9 \xC3\xBC" "ber"},
        {std::string(63, 'a'), std::string(63, 'a')},
        {std::string(70, 'b'), std::string(63, 'b')},  // 63 characters at most
        {std::string(63, '\xE9'), [] {
             std::string s;
             for (int i = 0; i < 31; ++i) s += "\xC3\xA9";
             return s;
         }()},  // 31 two-byte letters fill 64 bytes with the terminator
    };
    for (const Case& c : cases) {
        Song s = quarters(1);
        s.title = c.title;
        Imported im(s.bytes());
        ASSERT_EQ(im.result, kGuitarProImported);
        EXPECT_EQ(std::string(im.report.title), c.want) << c.title.size();
    }
}

TEST(GuitarProRead, TuningCapoChannelAndAmp) {
    Song s = quarters(1);
    s.program = 200;  // not a program: the default guitar
    s.tracks[0] = track("Drop D", {64, 59, 55, 50, 45, 38}, 1, 2, 22, false, "Recti Lead - metal");
    s.tracks.push_back(track("Kit", kStandard, 10));  // channel 10 is percussion
    s.contents.push_back(barContents({beat(0, 0, "", 0x40, note(38))}));
    // Bar contents go bar by bar, track by track.
    s.contents = {s.contents[0], s.contents[1]};
    s.contents[0] = barContents({beat(0, 0, "", 0x02, note(0)), beat(0, 0, "", 0x40, note(3))});
    Imported im(s.bytes());
    ASSERT_EQ(im.result, kGuitarProImported);
    ASSERT_EQ(im.doc.tracks.count, 2u);
    const Track& g = im.doc.tracks[0];
    EXPECT_EQ(g.kind, kTrackStrings);
    EXPECT_EQ(g.tuning[5], 38);
    EXPECT_EQ(g.capo, 2);
    EXPECT_EQ(g.program, 25);
    EXPECT_EQ(g.volume, 104);  // 13 of 16 steps
    EXPECT_EQ(g.pan, 0);       // balance 8 is the middle
    EXPECT_EQ(im.doc.trackAmpPreset(g.id), ampPresetByName("Metal Boosted"));
    EXPECT_EQ(im.doc.tracks[1].kind, kTrackDrums);
    EXPECT_EQ(im.doc.trackAmpPreset(im.doc.tracks[1].id), -1);
    const auto notes = im.notes();
    ASSERT_EQ(notes.size(), 3u);
    // Open low D under a capo at 2 sounds E; fret 3 on the high string is G + 2.
    EXPECT_EQ(notes[0].pitch, 38u + 2);
    EXPECT_EQ(notes[1].pitch, 64u + 2 + 3);
    EXPECT_EQ(notes[2].pitch, 38u);  // the snare, General MIDI 38
}

TEST(GuitarProRead, LyricsMarkersAndDirections) {
    Song s = quarters(4);
    s.lyricsTrack = 1;
    s.lyrics = {{1, "Hel-lo  dear world"}, {3, "second"}};
    s.bars[1] = barHeader(0, 0, false, -1, "Verse", 0x00FF00);
    s.directions[2] = 1;   // segno on bar 1
    s.directions[10] = 3;  // D.S. al coda at bar 3
    s.directions[17] = 2;  // to coda at bar 2
    s.directions[0] = 4;   // coda on bar 4
    Imported im(s.bytes());
    ASSERT_EQ(im.result, kGuitarProImported);
    // 1 2 3 | 1 2 (to coda) | 4
    EXPECT_EQ(im.report.barsPlayed, 6);
    EXPECT_EQ(im.report.navigationBars, 4);
    // The marked bar plays twice, so its marker stands twice.
    ASSERT_EQ(im.doc.markers.count, 2u);
    EXPECT_STREQ(im.doc.markers[0].name, "Verse");
    EXPECT_EQ(im.doc.markers[0].tick, 3840);
    EXPECT_EQ(im.doc.markers[0].color, 0x00FF00u);
    EXPECT_EQ(im.doc.markers[1].tick, 4 * 3840);
    std::vector<std::string> sung;
    std::vector<std::string> second;
    for (const auto& n : im.notes()) {
        if (n.e.mask & ComponentBit::kLyric) sung.push_back(std::string(n.e.lyric.text) + (n.e.lyric.hyphen ? "-" : ""));
        if (n.e.mask & ComponentBit::kVerses) second.push_back(n.e.verses.text[0]);
    }
    ASSERT_GE(sung.size(), 4u);
    EXPECT_EQ(sung[0], "Hel-");
    EXPECT_EQ(sung[1], "lo");
    EXPECT_EQ(sung[2], "dear");
    EXPECT_EQ(sung[3], "world");
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second[0], "second");  // the second line begins in bar 3
    const auto notes = im.notes();
    uint32_t firstVerseBar = 99;
    for (const auto& n : notes)
        if ((n.e.mask & ComponentBit::kVerses) && firstVerseBar == 99) firstVerseBar = uint32_t(n.tick / 3840);
    EXPECT_EQ(firstVerseBar, 2u);

    // The song keeps all of it through the song file.
    packagetest::ReadSong back(packagetest::songFile(im.doc));
    ASSERT_EQ(back.result, 0);
    EXPECT_EQ(back.doc.contentHash(), im.doc.contentHash());
}

std::string mixTable(int instrument, int volume, int pan, int tempo, int volumeTransition, int tempoTransition) {
    Bytes m;
    m.u8(instrument).zeros(16).u8(volume).u8(pan).u8(-1).u8(-1).u8(-1).u8(-1).intText("").i32(tempo);
    if (volume >= 0) m.u8(volumeTransition);
    if (pan >= 0) m.u8(0);
    if (tempo >= 0) m.u8(tempoTransition).u8(0);
    m.u8(0).u8(0).intText("").intText("");
    return m.b;
}

TEST(GuitarProRead, MixTableChangesTempoAndMix) {
    Song s = quarters(2);
    // Bar 2, beat 2: tempo 90 reached over two quarters, volume to 8 of 16, program 30.
    std::vector<std::string> v;
    v.push_back(beat(0, 0, "", 0x40, note(1)));
    v.push_back(beat(0x10, 0, mixTable(30, 8, -1, 90, 0, 2), 0x40, note(1)));
    v.push_back(beat(0, 0, "", 0x40, note(1)));
    v.push_back(beat(0x10, 0, mixTable(-1, -1, -1, 2500, 0, 1), 0x40, note(1)));  // no such tempo
    s.contents[1] = barContents(v);
    Imported im(s.bytes());
    ASSERT_EQ(im.result, kGuitarProImported);
    const TempoMap& t = im.doc.tempo;
    ASSERT_EQ(t.points.count, 3u);
    EXPECT_EQ(t.points[1].tick, 3840 + 960);
    EXPECT_DOUBLE_EQ(t.points[1].bpm, 120);
    EXPECT_EQ(t.points[1].ramp, 1);
    EXPECT_EQ(t.points[2].tick, 3840 + 960 + 1920);
    EXPECT_DOUBLE_EQ(t.points[2].bpm, 90);
    uint32_t volumeLanes = 0, programLanes = 0;
    for (const StoredLane& l : im.doc.lanes) {
        volumeLanes += l.target == 4;
        programLanes += l.target == 3;
    }
    EXPECT_EQ(volumeLanes, 1u);
    EXPECT_EQ(programLanes, 1u);
    packagetest::ReadSong back(packagetest::songFile(im.doc));
    ASSERT_EQ(back.result, 0);
    EXPECT_EQ(back.doc.contentHash(), im.doc.contentHash());
}

TEST(GuitarProRead, TiesTupletsAndLegato) {
    Song s = quarters(2);
    // Bar 1: a half note tied into bar 2; quintuplet sixteenths; legato 5 -> 3.
    Bytes legato5;
    legato5.u8(0x20 | 0x08).u8(1).u8(5).u8(0).u8(0x02).u8(0);
    Bytes tiedNote;
    tiedNote.u8(0x20).u8(2).u8(0).u8(0);
    std::vector<std::string> bar1;
    bar1.push_back(beat(0, -1, "", 0x40, note(7)));  // half note
    Bytes five;
    five.i32(5);
    for (int i = 0; i < 5; ++i) bar1.push_back(beat(0x20, 2, five.b, 0x20, note(2)));
    bar1.push_back(beat(0, 2, "", 0x10, legato5.b));
    bar1.push_back(beat(0, 2, "", 0x10, note(3)));
    s.contents[0] = barContents(bar1);
    s.contents[1] = barContents({beat(0, 0, "", 0x40, tiedNote.b), beat(0, -1, "", 0x40, note(9))});
    Imported im(s.bytes());
    ASSERT_EQ(im.result, kGuitarProImported);
    const auto notes = im.notes();
    // The tie reaches back to the last note on its string, the half note at
    // the start of bar 1, which now sounds to the end of the tied quarter.
    ASSERT_GE(notes.size(), 1u);
    EXPECT_EQ(notes[0].string, 0u);
    EXPECT_EQ(notes[0].length, 3840 + 960);
    EXPECT_EQ(im.report.tuplets, 1);
    ASSERT_EQ(im.doc.tuplets.count, 1u);
    EXPECT_EQ(im.doc.tuplets[0].start, 1920);
    EXPECT_EQ(im.doc.tuplets[0].length, 960);
    EXPECT_EQ(im.doc.tuplets[0].count, 5);
    uint32_t pullOffs = 0;
    for (const auto& n : notes)
        if (n.fret == 5) pullOffs += (n.e.articulations.bits & ArticulationBit::kPullOff) != 0;
    EXPECT_EQ(pullOffs, 1u);
}

TEST(GuitarProRead, Gp3EndingNumbersBecomeEndingSets) {
    // A repeat of three passes with first ending 1 and a second alternative
    // marked 3: the second takes endings 2 and 3, so it plays on passes 2 and
    // 3; each alternative closes the repeat with the passes it still owes.
    Song s;
    s.version = 300;
    s.bars = {barHeader3(4, 4, true), barHeader3(0, 0, false, 2, 1), barHeader3(0, 0, false, 1, 3), barHeader3()};
    s.tracks = {track3("G", kStandard)};
    for (int b = 0; b < 4; ++b) s.contents.push_back(voice3({beat3(-2, 0x40, note3(b))}));
    Reader rd(s.bytes());
    ASSERT_TRUE(readGuitarProBinary(rd.r));
    EXPECT_EQ(rd.r->score.version, 300);
    EXPECT_EQ(rd.r->score.bars[1].endings, 0x1);
    EXPECT_EQ(rd.r->score.bars[2].endings, 0x6);
    EXPECT_EQ(rd.r->score.bars[1].repeatCount, 3);  // GP3 counts the repeats after the first pass
    Imported im(s.bytes());
    ASSERT_EQ(im.result, kGuitarProImported);
    std::vector<int32_t> frets;
    for (const auto& n : im.notes()) frets.push_back(n.fret);
    // Pass 1: bars 0, 1 (ending 1); pass 2: bar 0, ending bar 2; pass 3: bar 0,
    // ending bar 2 again; then bar 3.
    EXPECT_EQ(frets, (std::vector<int32_t>{0, 1, 0, 2, 0, 2, 3}));
}

TEST(GuitarProRead, ManyShortRunsWithTiedNotes) {
    // Every bar starts a repeat (a clip of its own) and holds a note tied
    // over from the bar before: one clip per bar, each with its carried note.
    const int bars = 20000;
    Song s;
    Bytes tied;
    tied.u8(0x20).u8(2).u8(0).u8(0);
    for (int i = 0; i < bars; ++i) {
        s.bars.push_back(barHeader(i == 0 ? 4 : 0, i == 0 ? 4 : 0, true));
        s.contents.push_back(barContents({i == 0 ? beat(0, -2, "", 0x40, note(3)) : beat(0, -2, "", 0x40, tied.b)}));
    }
    s.tracks.push_back(track("G", kStandard));
    Imported im(s.bytes());
    ASSERT_EQ(im.result, kGuitarProImported);
    EXPECT_EQ(im.report.barsPlayed, bars);
    EXPECT_EQ(im.report.carriedNotes, bars - 1);
    EXPECT_EQ(im.doc.contents.count, uint32_t(bars));
}

TEST(GuitarProRead, LyingCountsAndCutFilesAreRefusedInBoundedMemory) {
    Song manyBars = quarters(1);
    manyBars.barCount = 100000;  // only one bar follows
    Song tooManyBars = quarters(1);
    tooManyBars.barCount = 100001;
    Song tooManyTracks = quarters(1);
    tooManyTracks.trackCount = 129;
    Song manyBeats = quarters(1);
    manyBeats.contents[0] = Bytes().i32(4096).b;
    Song tooManyBeats = quarters(1);
    tooManyBeats.contents[0] = Bytes().i32(4097).b;
    Song longText = quarters(1);
    longText.title = "x";
    std::string lying = longText.bytes();
    lying[31] = '\x7F';  // the title's length now says 2 GB
    lying[32] = '\xFF';
    lying[33] = '\xFF';
    lying[34] = '\x7F';
    Song bendPoints = quarters(1);
    Bytes bend;
    bend.u8(0x20 | 0x08).u8(1).u8(3).u8(0).u8(0x01).u8(0).u8(1).i32(100).i32(1001);
    bendPoints.contents[0] = barContents({beat(0, 0, "", 0x40, bend.b)});
    Song lowestLyricsTrack = quarters(1);
    lowestLyricsTrack.lyricsTrack = INT32_MIN;  // no track; must not wrap when counted from 1
    lowestLyricsTrack.tracks[0] = track("G", kStandard, INT32_MIN);
    {
        Imported im(lowestLyricsTrack.bytes());
        EXPECT_EQ(im.result, kGuitarProImported);
        EXPECT_EQ(im.doc.tracks[0].program, 25);  // no channel: the default
    }
    Song badDuration = quarters(1);
    badDuration.contents[0] = barContents({beat(0, 7, "", 0, "")});
    const std::string cases[] = {manyBars.bytes(),     tooManyBars.bytes(), tooManyTracks.bytes(), manyBeats.bytes(),
                                 tooManyBeats.bytes(), lying,               bendPoints.bytes(),    badDuration.bytes()};
    for (const std::string& bytes : cases) {
        PeakAllocator counter;
        {
            Imported im(bytes, &counter.record);
            EXPECT_EQ(im.result, kGuitarProUnreadable);
            EXPECT_EQ(im.doc.tracks.count, 0u);
        }
        EXPECT_EQ(counter.live, 0u);
        EXPECT_LT(counter.peak, 4u << 20);
    }
    // Every cut of a real file is refused, never half-read.
    const std::string whole = gptest::fileBytes(gptest::testdata("guitarpro5/effects.gp5"));
    for (size_t n = 0; n < whole.size(); ++n) {
        Imported im(whole.substr(0, n));
        ASSERT_TRUE(im.result == kGuitarProUnreadable || im.result == kGuitarProNotGuitarPro) << n;
        ASSERT_EQ(im.doc.tracks.count, 0u) << n;
    }
}

}  // namespace
}  // namespace kv
