#include "core/io/text/TextTabRead.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace kv
