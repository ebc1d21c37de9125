#include <gtest/gtest.h>

#include <string>

#include "core/io/gp/Gp5Testing.h"
#include "core/io/gp/Gp5Write.h"
#include "core/io/gp/GpTesting.h"

// The .gp5 file around the beats: bars, tracks, channels, song texts,
// markers, keys, tempo and the lyrics line, each read back by our own
// Guitar Pro reader or checked against the bytes the format puts there.

namespace kv {
namespace {

using gp5test::kBar;
using gp5test::kQuarter;
using gp5test::Model;
using gp5test::ReadBack;
using gp5test::Song;
using gp5test::Written;

// Lyric syllable and hyphen on a note.
std::function<void(EntitySnapshot&)> lyric(const char* text, bool hyphen = false) {
    return [text, hyphen](EntitySnapshot& s) {
        s.mask |= ComponentBit::kLyric;
        std::strncpy(s.lyric.text, text, sizeof s.lyric.text - 1);
        s.lyric.hyphen = hyphen ? 1 : 0;
    };
}

TEST(Gp5Writer, EmptySongIsOneBarOfItsMeter) {
    for (const auto& [numerator, denominator] : {std::pair{4, 4}, std::pair{3, 4}, std::pair{7, 8}}) {
        Song s;
        const uint32_t t = s.d.addStringTrack("Guitar", 0);
        s.d.addVoice(t);
        if (numerator != 4) s.d.meters.set(0, uint32_t(numerator), uint32_t(denominator), false);
        const Written w = gp5test::writeGp5(s.d);
        ASSERT_TRUE(w.ok);
        EXPECT_EQ(w.report.barsWritten, 1);
        EXPECT_EQ(w.report.tracksWritten, 1);
        Model m(w.bytes);
        ASSERT_TRUE(m.ok);
        EXPECT_EQ(m.r->cursor, m.r->end);
        ASSERT_EQ(m.score().bars.count, 1u);
        EXPECT_EQ(m.score().bars[0].numerator, numerator);
        EXPECT_EQ(m.score().bars[0].denominator, denominator);
        EXPECT_EQ(m.score().version, 510);
        // The first measure header: the separator is absent, flags 0x03 and the meter.
        const std::string head = std::string("\x03", 1) + char(numerator) + char(denominator) + "\x02\x02\x02\x02";
        EXPECT_NE(w.bytes.find(head), std::string::npos);
    }
}

TEST(Gp5Writer, MarkerAfterTheLastNoteLengthensTheSong) {
    Song s;
    const auto g = s.guitar();
    s.note(g, 0, kQuarter, 0, 3);
    Marker marker{};
    marker.id = s.d.takeNextId();
    marker.tick = 5 * kBar + 10;
    marker.color = 0x00FF00;
    Marker::setName(marker, "Outro");
    s.d.put(kRecordMarker, marker.id, &marker, nullptr, nullptr, UINT32_MAX);
    const Written w = gp5test::writeGp5(s.d);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.report.barsWritten, 6);
    Model m(w.bytes);
    ASSERT_TRUE(m.ok);
    ASSERT_EQ(m.score().bars.count, 6u);
    ASSERT_EQ(m.score().markers.count, 1u);
    EXPECT_EQ(m.score().markers[0].bar, 5u);
    EXPECT_STREQ(m.score().markers[0].name, "Outro");
    EXPECT_EQ(m.score().markers[0].color, 0x00FF00u);
}

TEST(Gp5Writer, KeysTracksAreNotWritten) {
    {
        Song s;
        const auto k = s.keys();
        (void)k;
        Written w = gp5test::writeGp5(s.d);
        EXPECT_FALSE(w.ok);
        EXPECT_TRUE(w.bytes.empty());
        EXPECT_EQ(w.report.tracksSkipped, 1);
        EXPECT_EQ(w.report.tracksWritten, 0);
        EXPECT_EQ(w.report.barsWritten, 0);
    }
    {
        Song s;
        s.keys();
        const auto g = s.guitar("Lead");
        s.note(g, 0, kQuarter, 1, 5);
        Written w = gp5test::writeGp5(s.d);
        ASSERT_TRUE(w.ok);
        EXPECT_EQ(w.report.tracksSkipped, 1);
        EXPECT_EQ(w.report.tracksWritten, 1);
        Model m(w.bytes);
        ASSERT_TRUE(m.ok);
        ASSERT_EQ(m.score().tracks.count, 1u);
        EXPECT_STREQ(m.score().tracks[0].name, "Lead");
    }
}

TEST(Gp5Writer, ChannelsSkipTheDrumChannelOfEachPort) {
    Song s;
    std::vector<int32_t> indices;
    for (int i = 0; i < 12; ++i) {
        if (i == 3) {
            s.drums();
        } else {
            s.guitar();
        }
        indices.push_back(i);
    }
    Gp5Channel table[kGp5Channels];
    uint8_t channel[12];
    assignGp5Channels(s.d, indices.data(), 12, table, channel);
    // Guitars 0..2, the drums, guitars on 3..6, then 7, 8 and, past 9, 10 and 11.
    const uint8_t want[12] = {0, 1, 2, 9, 3, 4, 5, 6, 7, 8, 10, 11};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(channel[i], want[i]) << i;
    EXPECT_EQ(table[9].program, 0);

    // Past channel 63 every further track shares it.
    Song many;
    std::vector<int32_t> all;
    for (int i = 0; i < 70; ++i) {
        many.guitar();
        all.push_back(i);
    }
    std::vector<uint8_t> got(70);
    assignGp5Channels(many.d, all.data(), 70, table, got.data());
    EXPECT_EQ(got[59], 63);  // 60 channels left once 9, 25, 41 and 57 are skipped
    EXPECT_EQ(got[58], 62);
    EXPECT_EQ(got[69], 63);
}

TEST(Gp5Writer, MixOfATrackReadsBack) {
    struct Case {
        uint8_t volume;
        int8_t pan;
        uint8_t program;
        uint8_t volumeBack;  // 8 x (volume + 4) / 8, 127 at the top
        int8_t panBack;
    };
    const Case cases[] = {{100, 0, 30, 104, 0}, {127, 63, 25, 127, 63}, {0, -64, 33, 0, -64}, {60, -20, 0, 64, -16}};
    Song s;
    for (const Case& c : cases) {
        const auto g = s.guitar();
        Track& t = s.track(g);
        t.volume = c.volume;
        t.pan = c.pan;
        t.program = c.program;
        s.note(g, 0, kQuarter, 0, 1);
    }
    const Written w = gp5test::writeGp5(s.d);
    Model m(w.bytes);
    ASSERT_TRUE(m.ok);
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.score().tracks[i].volume, cases[i].volumeBack);
        EXPECT_EQ(m.score().tracks[i].pan, cases[i].panBack);
        EXPECT_EQ(m.score().tracks[i].program, cases[i].program);
    }
}

TEST(Gp5Writer, TextsGoOutAsLatin1) {
    Song s;
    const auto g = s.guitar("Gu\xC3\xADtarra \xE2\x99\xAD");
    s.note(g, 0, kQuarter, 0, 1);
    SongInfo info{};
    info.id = 1;
    std::strcpy(info.artist, "Bj\xC3\xB6rk");
    std::strcpy(info.composer, "\xE6\x9D\xB1");
    s.d.put(kRecordSongInfo, 1, &info, nullptr, nullptr, UINT32_MAX);
    const Written w = gp5test::writeGp5(s.d, false, "Caf\xC3\xA9 F\xE2\x99\xAF \xF0\x9F\x8E\xB8");
    EXPECT_NE(w.bytes.find(std::string("\x0A\0\0\0\x09" "Caf\xE9 F# ?", 14)), std::string::npos);
    Model m(w.bytes);
    ASSERT_TRUE(m.ok);
    EXPECT_STREQ(m.score().title, "Caf\xC3\xA9 F# ?");
    EXPECT_STREQ(m.score().artist, "Bj\xC3\xB6rk");
    EXPECT_STREQ(m.score().composer, "?");
    EXPECT_STREQ(m.score().tracks[0].name, "Gu\xC3\xADtarra b");
}

TEST(Gp5Writer, LongNamesAndEightStringsAreCut) {
    Song s;
    const std::string name(45, 'N');
    const auto g = s.guitar(name.c_str(), 9);  // eight strings
    s.note(g, 0, kQuarter, 6, 2);
    s.note(g, kQuarter, kQuarter, 7, 2);  // the eighth string: no room in the file
    const Written w = gp5test::writeGp5(s.d);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.report.notesDropped, 1);
    EXPECT_EQ(w.report.notesWritten, 1);
    Model m(w.bytes);
    ASSERT_TRUE(m.ok);
    const ImportTrack& t = m.score().tracks[0];
    EXPECT_EQ(std::string(t.name), std::string(40, 'N'));
    ASSERT_EQ(t.stringCount, 7);
    const uint8_t tuning[7] = {64, 59, 55, 50, 45, 40, 35};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(t.tuning[i], tuning[i]) << i;
}

TEST(Gp5Writer, ThirdVoiceIsDroppedAndCounted) {
    Song s;
    const auto g = s.guitar();
    const auto v2 = s.secondVoice(g);
    const auto v3 = s.secondVoice(g);
    s.note(g, 0, kBar, 0, 1);
    s.note(v2, 0, kBar, 2, 2);
    s.note(v3, 0, kBar, 4, 3);
    const Written w = gp5test::writeGp5(s.d);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.report.voicesDropped, 1);
    ReadBack back(w.bytes);
    ASSERT_EQ(back.result, kGuitarProImported);
    EXPECT_EQ(back.report.notesPut, 2);
}

TEST(Gp5Writer, LyricsWithGapsAreDropped) {
    Song s;
    const auto g = s.guitar();
    s.note(g, 0, kQuarter, 0, 1);
    s.note(g, kQuarter, kQuarter, 0, 2, lyric("one"));
    s.note(g, 2 * kQuarter, kQuarter, 0, 3);
    s.note(g, 3 * kQuarter, kQuarter, 0, 4, lyric("two"));
    const Written w = gp5test::writeGp5(s.d);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.report.lyricsDropped, 1);
    EXPECT_EQ(w.report.lyricSyllables, 0);
    Model m(w.bytes);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.r->lyricsTrack, -1);
    EXPECT_EQ(m.r->lyricLineCount, 0u);
}

TEST(Gp5Writer, LyricsFromBarFiveReadBackOnTheirNotes) {
    Song s;
    s.guitar("Rhythm");
    const auto g = s.guitar("Melody", 0, 6 * kBar);
    for (int64_t i = 0; i < 4 * 4; ++i) s.note(g, i * kQuarter, kQuarter, 1, 1);
    const char* syllables[] = {"Hel", "lo", "my", "friend"};
    for (int64_t i = 0; i < 4; ++i)
        s.note(g, 4 * kBar + i * kQuarter, kQuarter, 0, int8_t(3 + i), lyric(syllables[i], i == 0));
    const Written w = gp5test::writeGp5(s.d);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.report.lyricsDropped, 0);
    EXPECT_EQ(w.report.lyricSyllables, 4);
    EXPECT_NE(w.bytes.find(std::string("\x02\0\0\0\x05\0\0\0\x10\0\0\0Hel-lo my friend", 28)), std::string::npos);
    Model m(w.bytes);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.r->lyricsTrack, 1);
    ASSERT_EQ(m.r->lyricLineCount, 1u);
    EXPECT_EQ(m.r->lyricStartBar[0], 4u);

    ReadBack back(w.bytes);
    ASSERT_EQ(back.result, kGuitarProImported);
    int found = 0;
    for (const auto& n : gptest::playedNotes(back.d)) {
        const bool inBar = n.tick >= 4 * kBar && n.tick < 5 * kBar;
        if (!inBar || n.track != 1) {
            EXPECT_FALSE(n.e.has(ComponentBit::kLyric)) << n.tick;
            continue;
        }
        const int64_t i = (n.tick - 4 * kBar) / kQuarter;
        bool hyphen = false;
        const char* text = n.e.lyricText(0, &hyphen);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, syllables[i]);
        EXPECT_EQ(hyphen, i == 0);
        ++found;
    }
    EXPECT_EQ(found, 4);
}

TEST(Gp5Writer, StartTempoIsRounded) {
    for (const auto& [bpm, want] : {std::pair{119.5, 120}, std::pair{119.49, 119}, std::pair{60.0, 60}}) {
        Song s;
        const auto g = s.guitar();
        s.note(g, 0, kQuarter, 0, 1);
        s.d.tempo.set(0, bpm, false);
        Model m(gp5test::writeGp5(s.d).bytes);
        ASSERT_TRUE(m.ok);
        EXPECT_EQ(m.score().tempo, want) << bpm;
    }
}

TEST(Gp5Writer, KeySignaturesAndMetersStandOnTheirBars) {
    Song s;
    const auto g = s.guitar("G", 0, 4 * kBar);
    s.note(g, 0, kQuarter, 0, 1);
    s.d.meters.set(2, 3, 4, false);
    KeySignature key{};
    key.bar = 1;
    key.fifths = -3;
    key.minor = 1;
    s.d.put(kRecordKeySignature, 1, &key, nullptr, nullptr, UINT32_MAX);
    const Written w = gp5test::writeGp5(s.d);
    Model m(w.bytes);
    ASSERT_TRUE(m.ok);
    const ImportScore& sc = m.score();
    // 4 bars of 4/4 then 3/4 from bar 2: 3840 * 2 + 2880 * ... up to the clip's end.
    ASSERT_GE(sc.bars.count, 4u);
    EXPECT_EQ(sc.bars[1].hasKey, 1);
    EXPECT_EQ(sc.bars[1].keyFifths, -3);
    EXPECT_EQ(sc.bars[1].keyMinor, 1);
    EXPECT_EQ(sc.bars[0].hasKey, 0);
    EXPECT_EQ(sc.bars[1].numerator, 4);
    EXPECT_EQ(sc.bars[2].numerator, 3);
    EXPECT_EQ(sc.bars[3].numerator, 3);
}

// Played-in notes cleaned for reading: a short note followed by silence is
// written as a longer note marked staccato, counted in the report; drum
// hits are never marked.
TEST(Gp5Writer, CleanRhythmAddsStaccato) {
    Song s;
    const auto g = s.guitar();
    const auto d = s.drums();
    s.note(g, 0, 100, 0, 3);
    s.note(g, kQuarter, kQuarter, 0, 5);
    s.note(d, 0, 100, 0, 0);
    s.note(d, kQuarter, kQuarter, 0, 0);
    const Written played = gp5test::writeGp5(s.d);
    EXPECT_EQ(played.report.staccatoAdded, 0);
    const Written clean = gp5test::writeGp5(s.d, true);
    EXPECT_EQ(clean.report.staccatoAdded, 1);
    EXPECT_GE(clean.report.rhythmAdjusted, 1);
    ReadBack back(clean.bytes);
    ASSERT_EQ(back.result, kGuitarProImported);
    const auto notes = gptest::playedNotes(back.d);
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0].length, kQuarter);
    EXPECT_TRUE(notes[0].e.articulations.bits & ArticulationBit::kStaccato);
    EXPECT_FALSE(notes[2].e.articulations.bits & ArticulationBit::kStaccato);
}

// A clip placed twice shows its base lyric on the first pass and its first
// verse on the second: the file's one line holds both, bar after bar.
TEST(Gp5Writer, VersesFollowThePasses) {
    Song s;
    const auto g = s.guitar();
    s.d.addPlacement(g.voice, g.clip, kBar);
    const char* base[] = {"one", "two", "three", "four"};
    const char* verse[] = {"five", "six", "se", "ven"};
    for (int64_t i = 0; i < 4; ++i)
        s.note(g, i * kQuarter, kQuarter, 0, int8_t(i + 1), [&](EntitySnapshot& e) {
            e.mask |= ComponentBit::kLyric | ComponentBit::kVerses;
            std::strcpy(e.lyric.text, base[i]);
            std::strcpy(e.verses.text[0], verse[i]);
            e.verses.hyphen[0] = i == 2 ? 1 : 0;
        });
    const Written w = gp5test::writeGp5(s.d);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.report.lyricSyllables, 8);
    EXPECT_NE(w.bytes.find("one two three four five six se-ven"), std::string::npos);
    ReadBack back(w.bytes);
    ASSERT_EQ(back.result, kGuitarProImported);
    const auto notes = gptest::playedNotes(back.d);
    ASSERT_EQ(notes.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        bool hyphen = false;
        const char* text = notes[i].e.lyricText(0, &hyphen);
        ASSERT_NE(text, nullptr) << i;
        EXPECT_STREQ(text, i < 4 ? base[i] : verse[i - 4]);
        EXPECT_EQ(hyphen, i == 6);
    }
}

}  // namespace
}  // namespace kv
