#include "core/io/text/TextTabRead.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <algorithm>
#include <vector>

#include "core/io/song/PackageTesting.h"
#include "core/io/text/TabLines.h"
#include "core/model/Document.h"

namespace kv {
namespace {

struct Read {
    Document doc;
    TextTabReport report;
    int answer;
    explicit Read(const std::string& text) {
        doc.init(nullptr);
        answer = readTextTab(text.data(), text.size(), &doc, &report);
    }
    ~Read() { doc.free(); }
    std::vector<EntitySnapshot> notes(uint32_t track = 0) const {
        std::vector<EntitySnapshot> out;
        for (const StoredClip& c : doc.contents) {
            if (c.trackId != doc.tracks[track].id) continue;
            for (uint64_t h : c.notes) {
                EntitySnapshot s;
                doc.entities.get(h, &s);
                out.push_back(s);
            }
        }
        return out;
    }
    // (song tick, pitch, length) of every note the track plays, each pass of a
    // repeated clip counted; drums give the lane in place of the pitch.
    std::vector<std::tuple<int64_t, int, int64_t>> played(uint32_t track = 0) const {
        std::vector<std::tuple<int64_t, int, int64_t>> out;
        const Track& t = doc.tracks[track];
        for (const Placement& p : doc.placements) {
            const StoredClip* c = doc.clipById(p.clip);
            if (!c || c->trackId != t.id) continue;
            for (uint64_t h : c->notes) {
                EntitySnapshot e;
                doc.entities.get(h, &e);
                const int pitch = t.kind == kTrackStrings ? t.tuning[e.stringFret.string] + e.stringFret.fret
                                                          : e.stringFret.string;
                out.emplace_back(p.start + e.noteCore.start, pitch, e.noteCore.length);
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::pair<int64_t, std::string>> markers() const {
        std::vector<std::pair<int64_t, std::string>> out;
        for (const Marker& m : doc.markers) out.emplace_back(m.tick, m.name);
        return out;
    }
    std::vector<std::pair<int64_t, std::string>> chords() const {
        std::vector<std::pair<int64_t, std::string>> out;
        for (const Placement& p : doc.placements) {
            const StoredClip* c = doc.clipById(p.clip);
            for (uint64_t h : c->chords) {
                EntitySnapshot e;
                doc.entities.get(h, &e);
                out.emplace_back(p.start + e.chord.start, e.chord.name);
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<uint8_t> tuning(uint32_t track = 0) const {
        const Track& t = doc.tracks[track];
        return std::vector<uint8_t>(t.tuning, t.tuning + t.count);
    }
};

std::string lines(const std::vector<std::string>& names, const std::string& body) {
    std::string out;
    for (const std::string& n : names) out += n + body + "\n";
    return out;
}

TEST(TextTabRead, TuningsFromLineNames) {
    const struct {
        std::vector<std::string> names;
        std::vector<uint8_t> tuning;
        uint8_t program;
        const char* why;
    } cases[] = {
        {{"e|", "B|", "G|", "D|", "A|", "E|"}, {64, 59, 55, 50, 45, 40}, 25, "standard guitar"},
        {{"|", "|", "|", "|", "|", "|"}, {64, 59, 55, 50, 45, 40}, 25, "unnamed six: guitar by default"},
        {{"e|", "B|", "G|", "D|", "A|", "D|"}, {64, 59, 55, 50, 45, 38}, 25, "drop D: the D below the A"},
        {{"|", "|", "|", "|"}, {43, 38, 33, 28}, 33, "unnamed four: bass"},
        {{"G|", "D|", "A|", "E|"}, {43, 38, 33, 28}, 33, "named bass: G and D on top"},
        {{"E4|", "B3|", "G3|", "D3|", "A2|", "E2|"}, {64, 59, 55, 50, 45, 40}, 25, "octaves written"},
        {{"Eb|", "Bb|", "Gb|", "Db|", "Ab|", "Eb|"}, {63, 58, 54, 49, 44, 39}, 25, "half a step down"},
    };
    for (const auto& c : cases) {
        Read r(lines(c.names, "--0--2--3--|"));
        ASSERT_EQ(r.answer, kTextTabRead) << c.why;
        ASSERT_EQ(r.doc.tracks.count, 1u) << c.why;
        EXPECT_EQ(r.tuning(), c.tuning) << c.why;
        EXPECT_EQ(r.doc.tracks[0].program, c.program) << c.why;
    }
    Read bass(lines({"|", "|", "|", "|"}, "--0--2--3--|"));
    EXPECT_STREQ(bass.doc.tracks[0].name, "Bass");
}

TEST(TextTabRead, WindowsLineEndsAndAByteOrderMarkReadAlike) {
    const std::string plain = lines({"e|", "B|", "G|", "D|", "A|", "E|"}, "--0--2--3--|");
    std::string windows = "\xef\xbb\xbf";
    for (char c : plain) {
        if (c == '\n') windows += '\r';
        windows += c;
    }
    Read a(plain), b(windows);
    ASSERT_EQ(a.answer, kTextTabRead);
    ASSERT_EQ(b.answer, kTextTabRead);
    EXPECT_EQ(a.doc.contentHash(), b.doc.contentHash());
}

TEST(TextTabRead, SystemsOfTheWrongSizeAreIgnored) {
    Read r(lines({"e|", "B|", "G|"}, "--0--2--3--|"));
    EXPECT_EQ(r.answer, kTextTabNoSystem);
    Read empty(lines({"e|", "B|", "G|", "D|", "A|", "E|"}, "-----------|"));
    EXPECT_EQ(empty.answer, kTextTabNoNotes);
    EXPECT_EQ(empty.report.systems, 1);
    Read prose("Nothing here.\nAt all.\n");
    EXPECT_EQ(prose.answer, kTextTabNoSystem);
}

TEST(TextTabRead, RhythmFromTheSpacing) {
    // Two bars; the chord stands after the leading dash on an eighth-triplet grid.
    Read twoBars(lines({"|", "|", "|", "|", "|", "|"}, "---0---|-------|"));
    ASSERT_EQ(twoBars.answer, kTextTabRead);
    const std::vector<EntitySnapshot> chord = twoBars.notes();
    ASSERT_EQ(chord.size(), 6u);
    for (const EntitySnapshot& s : chord) EXPECT_EQ(s.noteCore.start, 1280);
    EXPECT_EQ(twoBars.doc.contents[0].length, 2 * 3840);

    // No bar column and one token column: read as running eighths from 0.
    Read one(lines({"|", "|", "|", "|", "|", "|"}, "---0---|"));
    ASSERT_EQ(one.answer, kTextTabRead);
    for (const EntitySnapshot& s : one.notes()) EXPECT_EQ(s.noteCore.start, 0);

    // Evenly spaced notes without bar lines: running eighths.
    Read run(lines({"e|", "B|", "G|", "D|", "A|", "E|"}, "-0-2-3-5-"));
    ASSERT_EQ(run.answer, kTextTabRead);
    std::vector<int64_t> starts;
    for (const EntitySnapshot& s : run.notes()) starts.push_back(s.noteCore.start);
    EXPECT_EQ(starts, (std::vector<int64_t>{0, 0, 0, 0, 0, 0, 480, 480, 480, 480, 480, 480, 960, 960, 960, 960, 960,
                                            960, 1440, 1440, 1440, 1440, 1440, 1440}));
}

TEST(TextTabRead, TechniquesOnTheStrings) {
    const std::string text =
        "e|--7b9r7----7b----5h7----7p5----(3)--<12>--x--|\n"
        "B|---------------------------------------------|\n"
        "G|---------------------------------------------|\n"
        "D|---------------------------------------------|\n";
    Read r(text);
    ASSERT_EQ(r.answer, kTextTabRead);
    const std::vector<EntitySnapshot> n = r.notes();
    ASSERT_EQ(n.size(), 9u);
    EXPECT_EQ(n[0].stringFret.fret, 7);
    ASSERT_TRUE(n[0].has(ComponentBit::kBend));
    EXPECT_EQ(n[0].bend.count, 5);
    EXPECT_EQ(n[0].bend.points[1].cents, 200);
    EXPECT_EQ(n[0].bend.points[4].cents, 0);
    ASSERT_TRUE(n[1].has(ComponentBit::kBend));
    EXPECT_EQ(n[1].bend.count, 3);
    EXPECT_EQ(n[1].bend.points[2].cents, 200);
    EXPECT_TRUE(n[2].articulations.bits & ArticulationBit::kHammerOn) << "5h7";
    EXPECT_EQ(n[3].stringFret.fret, 7);
    EXPECT_TRUE(n[4].articulations.bits & ArticulationBit::kPullOff) << "7p5";
    EXPECT_EQ(n[5].stringFret.fret, 5);
    EXPECT_TRUE(n[6].articulations.bits & ArticulationBit::kGhost);
    EXPECT_EQ(n[6].noteCore.velocity, 60);
    EXPECT_TRUE(n[7].articulations.bits & ArticulationBit::kHarmonic);
    EXPECT_EQ(n[7].stringFret.fret, 12);
    EXPECT_TRUE(n[8].articulations.bits & ArticulationBit::kDeadNote);
}

TEST(TextTabRead, DrumLinesMakeADrumTrack) {
    Read r("HH|x-x-x-x-x-x-x-x-|\nSD|----o-------o---|\nBD|o-------o-------|\nZz|--x-------------|\n");
    ASSERT_EQ(r.answer, kTextTabRead);
    ASSERT_EQ(r.doc.tracks.count, 1u);
    EXPECT_EQ(r.doc.tracks[0].kind, kTrackDrums);
    EXPECT_EQ(r.report.drumHitsDropped, 1);
    EXPECT_EQ(r.notes().size(), 8u + 2u + 2u);
}

TEST(TextTabRead, WhatStandsAroundASystem) {
    const std::string text =
        "[Chorus]\n"
        "  Am      G\n"
        "  PM-----|\n"
        "e|-0-------3-----|\n"
        "B|-1-------0-----|\n"
        "G|-2-------0-----|\n"
        "D|-2-------0-----|\n"
        "  Hel- lo  world\n";
    Read r(text);
    ASSERT_EQ(r.answer, kTextTabRead);
    EXPECT_EQ(r.report.chords, 2);
    EXPECT_EQ(r.report.lyrics, 2) << "a word beyond the last note is dropped";
    ASSERT_EQ(r.doc.markers.count, 1u);
    EXPECT_STREQ(r.doc.markers[0].name, "Chorus");
    const StoredClip& clip = r.doc.contents[0];
    ASSERT_EQ(clip.chords.count, 2u);
    EntitySnapshot chord;
    r.doc.entities.get(clip.chords[0], &chord);
    EXPECT_STREQ(chord.chord.name, "Am");
    EXPECT_EQ(chord.chord.start, 0);
    r.doc.entities.get(clip.chords[1], &chord);
    EXPECT_STREQ(chord.chord.name, "G");
    const std::vector<EntitySnapshot> notes = r.notes();
    ASSERT_EQ(notes.size(), 8u);
    for (const EntitySnapshot& n : notes) {
        const bool first = n.noteCore.start == 0;
        EXPECT_EQ((n.articulations.bits & ArticulationBit::kPalmMute) != 0, first) << "the PM run covers the first chord";
        ASSERT_TRUE(n.has(ComponentBit::kLyric));
        EXPECT_STREQ(n.lyric.text, first ? "Hel" : "lo");
        EXPECT_EQ(n.lyric.hyphen, first ? 1 : 0);
    }
}

TEST(TextTabRead, PartNamesNameTracks) {
    const std::string body = "--0--2--|";
    Read r("Lead Guitar:\n" + lines({"e|", "B|", "G|", "D|", "A|", "E|"}, body) + "\nRhythm gtr\n" +
           lines({"e|", "B|", "G|", "D|", "A|", "E|"}, body));
    ASSERT_EQ(r.answer, kTextTabRead);
    ASSERT_EQ(r.doc.tracks.count, 2u);
    EXPECT_STREQ(r.doc.tracks[0].name, "Lead Guitar");
    EXPECT_STREQ(r.doc.tracks[1].name, "Rhythm gtr");
    Read two(lines({"e|", "B|", "G|", "D|", "A|", "E|"}, body) + "\n" + lines({"|", "|", "|", "|", "|", "|", "|"}, body));
    ASSERT_EQ(two.doc.tracks.count, 2u);
    EXPECT_STREQ(two.doc.tracks[1].name, "Guitar 2");
}

TEST(TextTabRead, SystemsOfOneInstrumentFollowEachOther) {
    const std::string guitar = lines({"e|", "B|", "G|", "D|", "A|", "E|"}, "--0--2--|");
    const std::string bass = lines({"G|", "D|", "A|", "E|"}, "--5--7--|");
    Read r(guitar + "\n" + bass + "\n" + guitar);
    ASSERT_EQ(r.answer, kTextTabRead);
    ASSERT_EQ(r.doc.tracks.count, 2u);
    std::vector<int64_t> guitarStarts, bassStarts;
    for (const EntitySnapshot& s : r.notes(0)) guitarStarts.push_back(s.noteCore.start);
    for (const EntitySnapshot& s : r.notes(1)) bassStarts.push_back(s.noteCore.start);
    EXPECT_LT(bassStarts.front(), 3840) << "the bass starts at bar 0";
    EXPECT_GE(guitarStarts.back(), 3840) << "the second guitar system follows the first";
}

// Tabs laid out as people post them; every time, pitch and count below was
// worked out by hand from the columns.
using N = std::tuple<int64_t, int, int64_t>;

TEST(TextTabRead, RealLookingTabs) {
    {
        SCOPED_TRACE("a section, a chord line and x2 after the last bar line");
        Read r("Song Title - Artist\n"
               "Tuning: standard\n"
               "\n"
               "[Intro]\n"
               "  Em      G\n"
               "e|-0---0---3---3---|x2\n"
               "B|-0---0---0---0---|\n"
               "G|-0---0---0---0---|\n"
               "D|-2---2---0---0---|\n"
               "A|-2---2---2---2---|\n"
               "E|-0---0---3---3---|\n"
               "\n");
        ASSERT_EQ(r.answer, kTextTabRead);
        // No bar line inside, gaps of 4 columns: read against the bar; the
        // leading dash is skipped, so columns 1, 5, 9, 13 are the four beats.
        EXPECT_EQ(r.report.notesPut, 24);
        EXPECT_EQ(r.report.repeats, 1);
        EXPECT_EQ(r.report.barsPlayed, 2);
        const std::vector<N> notes = r.played();
        ASSERT_EQ(notes.size(), 48u);  // the bar played twice
        EXPECT_EQ(notes[0], N(0, 40, 960));                // E string, open
        EXPECT_EQ(notes[6], N(960, 40, 960));
        EXPECT_EQ(notes[12], N(1920, 43, 960));            // G on the low E string
        EXPECT_EQ(notes[23], N(2880, 67, 960));
        EXPECT_EQ(notes[24], N(3840, 40, 960));            // the second pass
        EXPECT_EQ(r.chords(), (std::vector<std::pair<int64_t, std::string>>{
                                  {0, "Em"}, {1920, "G"}, {3840, "Em"}, {5760, "G"}}));
        EXPECT_EQ(r.markers(), (std::vector<std::pair<int64_t, std::string>>{{0, "Intro"}, {3840, "Intro"}}));
    }
    {
        SCOPED_TRACE("a named bass in two bars");
        Read r("G|-----------------|-----------------|\n"
               "D|-----------------|-----------------|\n"
               "A|-0-------3-------|-----------------|\n"
               "E|-----------------|-3-------5---5---|\n");
        ASSERT_EQ(r.answer, kTextTabRead);
        ASSERT_EQ(r.doc.tracks.count, 1u);
        EXPECT_STREQ(r.doc.tracks[0].name, "Bass");
        EXPECT_EQ(r.tuning(), (std::vector<uint8_t>{43, 38, 33, 28}));
        EXPECT_EQ(r.report.barsPlayed, 2);
        EXPECT_EQ(r.played(), (std::vector<N>{{0, 33, 1920}, {1920, 36, 1920}, {3840, 31, 1920}, {5760, 33, 960},
                                              {6720, 33, 960}}));
    }
    {
        SCOPED_TRACE("drums under a spoken repeat");
        Read r("HH|x-x-x-x-x-x-x-x-|\n"
               "SD|----o-------o---|\n"
               "BD|o-------o-------|\n"
               "Repeat 2 times\n");
        ASSERT_EQ(r.answer, kTextTabRead);
        EXPECT_EQ(r.doc.tracks[0].kind, kTrackDrums);
        EXPECT_EQ(r.report.repeats, 1);
        EXPECT_EQ(r.report.barsPlayed, 2);
        EXPECT_EQ(r.report.notesPut, 12);
        // Gaps of two columns: running eighths.
        std::vector<int64_t> starts;
        for (const N& n : r.played()) starts.push_back(std::get<0>(n));
        EXPECT_EQ(starts.size(), 24u);
        EXPECT_EQ(std::count(starts.begin(), starts.end(), 0), 2);     // hi-hat and kick
        EXPECT_EQ(std::count(starts.begin(), starts.end(), 960), 2);   // hi-hat and snare
        EXPECT_EQ(std::count(starts.begin(), starts.end(), 3360), 1);  // the last hi-hat
        EXPECT_EQ(std::count(starts.begin(), starts.end(), 3840 + 2880), 2);
    }
    {
        SCOPED_TRACE("repeat signs around the body");
        Read r("e||:---3---2---0---:||\n"
               "B||:---0---0---1---:||\n"
               "G||:---0---0---0---:||\n"
               "D||:---0---2---2---:||\n"
               "A||:---2---3---3---:||\n"
               "E||:---3---x---x---:||\n");
        ASSERT_EQ(r.answer, kTextTabRead);
        // Columns 3, 7, 11 of a 16-column body after one lead column lie at
        // 512, 1536 and 2560; the sixteenth grid fits them best.
        std::vector<int64_t> starts;
        for (const N& n : r.played()) starts.push_back(std::get<0>(n));
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        EXPECT_EQ(starts, (std::vector<int64_t>{480, 1600, 2560}));
        EXPECT_EQ(r.report.notesPut, 18);
        uint32_t dead = 0;
        for (const EntitySnapshot& e : r.notes()) dead += (e.articulations.bits & ArticulationBit::kDeadNote) != 0;
        EXPECT_EQ(dead, 2u);
    }
}

TEST(TextTabRead, ALineBetweenTwoSystems) {
    const std::string first = lines({"e|", "B|", "G|", "D|"}, "-0---2---3---5---|");
    const std::string second = lines({"e|", "B|", "G|", "D|"}, "-7---5---3---2---|");
    {
        SCOPED_TRACE("a plain word: lyrics of the first, section of the second");
        Read r(first + "Chorus\n" + second);
        ASSERT_EQ(r.answer, kTextTabRead);
        EXPECT_EQ(r.tuning(), (std::vector<uint8_t>{64, 59, 55, 50}));  // E and B on top: no bass
        EXPECT_EQ(r.report.lyrics, 1);
        EXPECT_EQ(r.markers(), (std::vector<std::pair<int64_t, std::string>>{{3840, "Chorus"}}));
        ASSERT_EQ(r.played().size(), 32u);
        EXPECT_EQ(std::get<0>(r.played()[16]), 3840);  // the second system follows the first
    }
    {
        SCOPED_TRACE("a bracketed name is only the section");
        Read r(first + "[Chorus]\n" + second);
        ASSERT_EQ(r.answer, kTextTabRead);
        EXPECT_EQ(r.report.lyrics, 0);
        EXPECT_EQ(r.markers(), (std::vector<std::pair<int64_t, std::string>>{{3840, "Chorus"}}));
    }
    {
        SCOPED_TRACE("x2 alone under a system repeats it");
        Read r(first + "x2\n\n" + second);
        ASSERT_EQ(r.answer, kTextTabRead);
        EXPECT_EQ(r.report.repeats, 1);
        EXPECT_EQ(r.report.barsPlayed, 3);
        std::vector<int64_t> starts;
        for (const N& n : r.played()) starts.push_back(std::get<0>(n));
        EXPECT_EQ(starts.size(), 48u);
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        EXPECT_EQ(starts, (std::vector<int64_t>{0, 960, 1920, 2880, 3840, 4800, 5760, 6720, 7680, 8640, 9600, 10560}));
    }
}

TEST(TextTabRead, SongsSaveAndReopenAlike) {
    const std::string guitar = "[Verse]\n  Am      G\n" + lines({"e|", "B|", "G|", "D|", "A|", "E|"}, "-0---5h7--7b9r7-|x2") +
                               "  la- la  la\n";
    const std::string bass = lines({"G|", "D|", "A|", "E|"}, "-3---5---7---(5)-|");
    const std::string drums = "HH|x-x-x-x-X-x-x-x-|\nSD|----o-------o---|\nBD|o-------o-------|\n";
    for (const std::string& text : {guitar, bass, drums, guitar + "\n" + bass + "\n" + drums}) {
        Read r(text);
        ASSERT_EQ(r.answer, kTextTabRead);
        const std::string saved = packagetest::songFile(r.doc);
        packagetest::ReadSong again(saved);
        ASSERT_EQ(again.result, 0);
        EXPECT_EQ(again.doc.contentHash(), r.doc.contentHash());
    }
}

TEST(TextTabRead, ChordWordsFindTheNextNote) {
    // D stands over column 3 where no note is: it goes to the note at column 5.
    Read r("     D\n"
           "e|-0---2---3---5---|\n"
           "B|-----------------|\n"
           "G|-----------------|\n"
           "D|-----------------|\n"
           "A|-----------------|\n"
           "E|-----------------|\n");
    ASSERT_EQ(r.answer, kTextTabRead);
    EXPECT_EQ(r.chords(), (std::vector<std::pair<int64_t, std::string>>{{960, "D"}}));
}

TEST(TextTabRead, PastedTextIsToldToBeTabOrNot) {
    const struct {
        const char* what;
        const char* text;
        bool tab;
    } cases[] = {
        {"a posted tab", "Intro\ne|---0---2---|\nB|---1---3---|\n", true},
        {"windows line ends", "e|---0---2---|\r\nB|---1---3---|\r\n", true},
        {"bass without names", "|--5--7--|\n|--5--7--|\n|--------|\n|--------|\n", true},
        {"drums", "HH|x-x-x-x-|\nSD|--o---o-|\n", true},
        {"tab in the middle of a message", "Hi all,\nhere it is:\n\n|--5h7--|\n|-------|\nCheers\n", true},
        {"a chord sheet", "[Verse]\nC       G\nSome words of a song\nAm      F\nmore words\n", false},
        {"one tab line only", "e|---0---2---|\nAnd then words\n", false},
        {"tab lines apart", "e|---0---2---|\n\nB|---1---3---|\n", false},
        {"a markdown table", "| a | b |\n|---|---|\n| 1 | 2 |\n", false},
        {"palm-mute lines are no tab", "PM------|\nPM------|\n", false},
        {"prose with dashes", "well -- I think -- so\nand -- more -- here\n", false},
        {"accented body", "e|--é--0--|\nB|--é--1--|\n", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(looksLikeTextTab(c.text, std::strlen(c.text)), c.tab);
    }
}

}  // namespace
}  // namespace kv
