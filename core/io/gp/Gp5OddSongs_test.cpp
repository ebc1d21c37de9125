#include <gtest/gtest.h>

#include <string>

#include "core/io/gp/Gp5Testing.h"
#include "core/io/gp/GpTesting.h"

// Songs holding what a .gp5 file cannot say: the writer answers with the
// nearest value the format allows, counts what it leaves out, and never
// writes a file our own reader refuses.

namespace kv {
namespace {

using gp5test::kBar;
using gp5test::kQuarter;
using gp5test::Model;
using gp5test::ReadBack;
using gp5test::Song;
using gp5test::Written;

// The file reads to its last byte, and the song builds when it has notes.
void expectReadable(const Written& w) {
    ASSERT_TRUE(w.ok);
    Model m(w.bytes);
    EXPECT_TRUE(m.ok);
    EXPECT_EQ(m.r->cursor, m.r->end);
    ReadBack back(w.bytes);
    EXPECT_TRUE(back.result == kGuitarProImported || back.result == kGuitarProNothingToBuild)
        << guitarProResultText(back.result);
}

TEST(Gp5OddSongs, MoreTracksThanTheReaderTakes) {
    Song s;
    for (int i = 0; i < 130; ++i) {
        const auto g = s.guitar();
        s.note(g, 0, kQuarter, 0, int8_t(i % 20));
    }
    const Written w = gp5test::writeGp5(s.d);
    expectReadable(w);
    EXPECT_EQ(w.report.tracksWritten, 128);
    EXPECT_EQ(w.report.tracksSkipped, 2);
    Model m(w.bytes);
    EXPECT_EQ(m.score().tracks.count, 128u);
}

TEST(Gp5OddSongs, SixteenStringsBecomeSeven) {
    Song s;
    const auto g = s.guitar("Harp guitar", 9);
    Track& t = s.track(g);
    t.count = 16;
    for (int i = 0; i < 16; ++i) t.tuning[i] = uint8_t(70 - 2 * i);
    for (uint8_t str = 0; str < 16; ++str) s.note(g, str * 240, 240, str, 1);
    const Written w = gp5test::writeGp5(s.d);
    expectReadable(w);
    EXPECT_EQ(w.report.notesWritten, 7);
    EXPECT_EQ(w.report.notesDropped, 9);
    Model m(w.bytes);
    EXPECT_EQ(m.score().tracks[0].stringCount, 7);
}

TEST(Gp5OddSongs, TracksWithoutStringsGetOne) {
    Song s;
    const auto g = s.guitar();
    s.note(g, 0, kQuarter, 0, 1);
    Track audio;
    s.d.makeAudioTrack(&audio, "Vocals");
    s.d.put(kRecordTrack, audio.id, &audio, nullptr, nullptr, UINT32_MAX);
    s.d.addVoice(audio.id);
    const Written w = gp5test::writeGp5(s.d);
    expectReadable(w);
    Model m(w.bytes);
    ASSERT_EQ(m.score().tracks.count, 2u);
    EXPECT_EQ(m.score().tracks[1].stringCount, 1);
}

TEST(Gp5OddSongs, TuningsAndFretsOutsideTheFormat) {
    Song s;
    const auto g = s.guitar();
    Track& t = s.track(g);
    t.tuning[0] = 200;  // no MIDI pitch
    t.capo = 40;
    t.maxFret = 120;
    s.note(g, 0, kQuarter, 1, 1);
    const Written w = gp5test::writeGp5(s.d);
    expectReadable(w);
    // The nearest values the format takes.
    Model m(w.bytes);
    EXPECT_EQ(m.score().tracks[0].tuning[0], 127);
    EXPECT_EQ(m.score().tracks[0].tuning[1], 59);
    EXPECT_EQ(m.score().tracks[0].capo, 24);
    EXPECT_EQ(m.score().tracks[0].maxFret, 36);
}

TEST(Gp5OddSongs, LongTexts) {
    Song s;
    const std::string text(400, 'x');
    const auto g = s.guitar(text.c_str(), 0, 3000 * kQuarter);
    for (int64_t i = 0; i < 3000; ++i)
        s.note(g, i * kQuarter, kQuarter, 0, 1, [&](EntitySnapshot& e) {
            e.mask |= ComponentBit::kLyric | ComponentBit::kNoteText;
            std::memset(e.lyric.text, 'l', sizeof e.lyric.text - 1);
            std::memset(e.noteText.text, 't', sizeof e.noteText.text - 1);
        });
    Marker marker{};
    marker.id = s.d.takeNextId();
    Marker::setName(marker, text.c_str());
    s.d.put(kRecordMarker, marker.id, &marker, nullptr, nullptr, UINT32_MAX);
    SongInfo info{};
    info.id = 1;
    std::memset(info.artist, 'a', sizeof info.artist - 1);
    s.d.put(kRecordSongInfo, 1, &info, nullptr, nullptr, UINT32_MAX);
    const Written w = gp5test::writeGp5(s.d, false, text.c_str());
    expectReadable(w);
    Model m(w.bytes);
    // 3000 syllables of 22 letters and their blanks: cut at 8192 characters.
    EXPECT_EQ(w.report.lyricSyllables, 3000);
    EXPECT_NE(w.bytes.find(std::string("\x00\x20\0\0", 4) + "lll"), std::string::npos);
    EXPECT_EQ(std::string(m.score().title), std::string(63, 'x'));
}

TEST(Gp5OddSongs, TemposOutsideTheFormat) {
    for (double bpm : {0.2, 0.5, 3000.0, 1e7}) {
        SCOPED_TRACE(bpm);
        Song s;
        const auto g = s.guitar("G", 0, 2 * kBar);
        s.note(g, 0, 2 * kBar, 0, 1);
        s.d.tempo.set(0, bpm, false);
        s.d.tempo.set(kBar, bpm, false);
        expectReadable(gp5test::writeGp5(s.d));
    }
}

TEST(Gp5OddSongs, MoreBeatsInABarThanTheReaderTakes) {
    Song s;
    s.d.meters.set(0, 99, 1, false);
    const int64_t bar = 99 * 3840;
    const auto g = s.guitar("G", 0, bar);
    const int64_t notes = bar / 60;
    for (int64_t i = 0; i < notes; ++i) s.note(g, i * 60, 60, 0, 1);
    const Written w = gp5test::writeGp5(s.d);
    expectReadable(w);
    EXPECT_EQ(w.report.notesWritten + w.report.notesDropped, notes);
    EXPECT_EQ(w.report.notesWritten, 4096);
}

TEST(Gp5OddSongs, MoreBarsThanTheReaderTakes) {
    Song s;
    const auto g = s.guitar();
    s.note(g, 0, kQuarter, 0, 1);
    Marker marker{};
    marker.id = s.d.takeNextId();
    marker.tick = 150000 * kBar;
    Marker::setName(marker, "Far");
    s.d.put(kRecordMarker, marker.id, &marker, nullptr, nullptr, UINT32_MAX);
    const Written w = gp5test::writeGp5(s.d);
    expectReadable(w);
    EXPECT_EQ(w.report.barsWritten, 100000);
}

}  // namespace
}  // namespace kv
