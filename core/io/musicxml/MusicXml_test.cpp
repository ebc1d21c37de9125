#include "core/io/musicxml/MusicXml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/io/song/PackageTesting.h"
#include "core/model/DocumentTesting.h"

namespace kv {
namespace {

std::string testFile(const std::string& name) {
    std::ifstream in(std::string(ZARN_TESTDATA_DIR) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A file read into the import model.
struct Model {
    ImportScore s{};
    MusicXmlImportReport report{};
    int32_t result;
    explicit Model(const std::string& bytes) {
        initImportScore(&s, nullptr);
        result = readMusicXmlModel(bytes.data(), bytes.size(), nullptr, &s, &report);
    }
    ~Model() { freeImportScore(&s); }
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;
    std::vector<const ImportNote*> notesOf(uint32_t bar, bool graces = false) const {
        std::vector<const ImportNote*> out;
        for (const ImportNote& n : s.notes)
            if (n.startBar == bar && (graces || !n.isGrace)) out.push_back(&n);
        return out;
    }
};

// A partwise score of one part with the given part-list entry body and measures.
std::string score(const std::string& measures, const std::string& scorePart = "<part-name>Piano</part-name>",
                  const std::string& header = "") {
    return "<?xml version=\"1.0\"?><score-partwise version=\"4.0\">" + header +
           "<part-list><score-part id=\"P1\">" + scorePart + "</score-part></part-list><part id=\"P1\">" + measures +
           "</part></score-partwise>";
}

std::string note(const std::string& step, int octave, int duration, const std::string& extra = "") {
    return "<note><pitch><step>" + step + "</step><octave>" + std::to_string(octave) + "</octave></pitch><duration>" +
           std::to_string(duration) + "</duration>" + extra + "</note>";
}

// ---------------------------------------------------------------------------
// Features, read from the test suite files whose names say the feature; the
// expected values are read off each file by hand.

TEST(MusicXmlFeatures, TupletsTakeTheirPlayedDurations) {
    // 23a: divisions 84, quarter-note triplets of duration 56 = 640 ticks.
    Model m(testFile("musicxml-testsuite/23a-Tuplets.xml"));
    ASSERT_EQ(m.result, kMusicXmlImported);
    const auto bar0 = m.notesOf(0);
    ASSERT_GE(bar0.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(bar0[i]->start, 640.0 * i);
        EXPECT_DOUBLE_EQ(bar0[i]->length, 640.0);
    }
}

TEST(MusicXmlFeatures, TiesJoinIntoOneNote) {
    // tie-destination: C5 of 1440 ticks, then A4 480 tied to A4 960, then G4.
    Model m(testFile("musicxml3/tie-destination.musicxml"));
    ASSERT_EQ(m.result, kMusicXmlImported);
    const auto bar0 = m.notesOf(0);
    ASSERT_GE(bar0.size(), 3u);
    EXPECT_DOUBLE_EQ(bar0[1]->start, 1440.0);
    EXPECT_DOUBLE_EQ(bar0[1]->length, 480.0);
    EXPECT_EQ(bar0[1]->endBar, 0u);
    EXPECT_DOUBLE_EQ(bar0[1]->endOffset, 2880.0);
    EXPECT_DOUBLE_EQ(bar0[2]->start, 2880.0);  // the G4 follows the tied pair
}

TEST(MusicXmlFeatures, RepeatsAndEndings) {
    // 45b: bar 2 is ending 1 with a backward repeat, bar 3 ending 2.
    Model m(testFile("musicxml-testsuite/45b-RepeatWithAlternatives.xml"));
    ASSERT_EQ(m.result, kMusicXmlImported);
    ASSERT_EQ(m.s.bars.count, 4u);
    const struct {
        uint32_t bar;
        uint16_t endings;
        uint16_t repeatCount;
    } cases[] = {{0, 0, 0}, {1, 1, 2}, {2, 2, 0}, {3, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bar);
        EXPECT_EQ(m.s.bars.data[c.bar].endings, c.endings);
        EXPECT_EQ(m.s.bars.data[c.bar].repeatCount, c.repeatCount);
    }
}

TEST(MusicXmlFeatures, TempoFromMetronomeMarks) {
    // 31c: dotted quarter = 100 at the start (150 quarters a minute), dotted
    // quarter = 77 in the third bar; the metric modulations in between name
    // no number and change nothing.
    Model m(testFile("musicxml-testsuite/31c-MetronomeMarks.xml"));
    ASSERT_EQ(m.result, kMusicXmlImported);
    EXPECT_DOUBLE_EQ(m.s.tempo, 150.0);
    ASSERT_EQ(m.s.tempos.count, 1u);
    EXPECT_EQ(m.s.tempos.data[0].bar, 2u);
    EXPECT_DOUBLE_EQ(m.s.tempos.data[0].bpm, 115.5);
}

TEST(MusicXmlFeatures, KeysWithTheirModes) {
    // 13b: two sharps in every mode.
    Model m(testFile("musicxml-testsuite/13b-KeySignatures-ChurchModes.xml"));
    ASSERT_EQ(m.result, kMusicXmlImported);
    EXPECT_TRUE(m.s.bars.data[0].hasKey);
    for (const ImportBar& b : m.s.bars)
        if (b.hasKey) {
            EXPECT_EQ(b.keyFifths, 2);
        }
    const struct {
        const char* key;
        int8_t fifths;
        uint8_t minor;
    } cases[] = {{"<fifths>-3</fifths><mode>minor</mode>", -3, 1}, {"<fifths>4</fifths>", 4, 0},
                 {"<fifths>9</fifths>", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Model k(score("<measure><attributes><key>" + std::string(c.key) + "</key></attributes>" + note("C", 4, 4) +
                      "</measure>"));
        ASSERT_EQ(k.result, kMusicXmlImported);
        EXPECT_EQ(k.s.bars.data[0].hasKey, c.fifths != 0 || c.minor ? 1 : 0);
        EXPECT_EQ(k.s.bars.data[0].keyFifths, c.fifths);
        EXPECT_EQ(k.s.bars.data[0].keyMinor, c.minor);
    }
}

TEST(MusicXmlFeatures, ClefsDecideTheOctave) {
    // A guitar part in a plain G clef sounds an octave below the written note;
    // with an octave clef it sounds as written; a piano never moves.
    const struct {
        const char* what;
        std::string scorePart;
        std::string clef;
        int pitch;
    } cases[] = {
        {"guitar, G clef", "<part-name>Guitar</part-name>", "<clef><sign>G</sign><line>2</line></clef>", 52},
        {"guitar, octave clef", "<part-name>Guitar</part-name>",
         "<clef><sign>G</sign><line>2</line><clef-octave-change>-1</clef-octave-change></clef>", 64},
        {"piano", "<part-name>Piano</part-name>", "<clef><sign>G</sign><line>2</line></clef>", 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Model m(score("<measure><attributes><divisions>1</divisions>" + c.clef + "</attributes>" + note("E", 4, 4) +
                          "</measure>",
                      c.scorePart));
        ASSERT_EQ(m.result, kMusicXmlImported);
        ASSERT_EQ(m.s.notes.count, 1u);
        const ImportTrack& t = m.s.tracks.data[0];
        const ImportNote& n = m.s.notes.data[0];
        const int pitch = n.string == kImportNoString ? n.fret : t.tuning[n.string] + t.capo + n.fret;
        EXPECT_EQ(pitch, c.pitch);
    }
}

TEST(MusicXmlFeatures, Lyrics) {
    // 61a: Tra- la- li, Ja!
    Model m(testFile("musicxml-testsuite/61a-Lyrics.xml"));
    ASSERT_EQ(m.result, kMusicXmlImported);
    const struct {
        const char* text;
        uint8_t hyphen;
    } expected[] = {{"Tra", 1}, {"la", 1}, {"li", 0}, {"Ja!", 0}};
    std::vector<const ImportNote*> sung;
    for (const ImportNote& n : m.s.notes)
        if (n.lyric[0]) sung.push_back(&n);
    ASSERT_GE(sung.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(sung[i]->lyric, expected[i].text);
        EXPECT_EQ(sung[i]->lyricHyphen, expected[i].hyphen);
    }
}

TEST(MusicXmlFeatures, ChordNames) {
    Model m(testFile("musicxml-testsuite/71g-MultipleChordnames.xml"));
    ASSERT_EQ(m.result, kMusicXmlImported);
    std::vector<std::string> names;
    for (const ImportChord& c : m.s.chords) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"C", "F#m6", "Dm7", "G7"}));
}

TEST(MusicXmlFeatures, ChordDiagramsWithFrets) {
    Model m(testFile("musicxml-testsuite/71c-ChordsFrets.xml"));
    ASSERT_EQ(m.result, kMusicXmlImported);
    ASSERT_GT(m.s.chords.count, 0u);
    uint32_t diagrams = 0;
    for (const ImportChord& c : m.s.chords) diagrams += c.hasDiagram;
    EXPECT_GT(diagrams, 0u);
}

TEST(MusicXmlFeatures, GraceNotesBeforeTheirMainNote) {
    // 24a: a single grace D before the first main note C.
    Model m(testFile("musicxml-testsuite/24a-GraceNotes.xml"));
    ASSERT_EQ(m.result, kMusicXmlImported);
    const auto all = m.notesOf(0, true);
    ASSERT_GE(all.size(), 2u);
    const ImportNote& grace = *all[0];
    EXPECT_EQ(grace.isGrace, 1);
    EXPECT_DOUBLE_EQ(grace.length, 120.0);
    EXPECT_DOUBLE_EQ(grace.start, grace.graceTarget - 120.0);
    uint32_t graces = 0;
    for (const ImportNote& n : m.s.notes) graces += n.isGrace != 0;
    EXPECT_GE(graces, 10u);
}

TEST(MusicXmlFeatures, TabStringsAndFrets) {
    // 71e: a six-line tab staff in standard tuning; the first notes sit on
    // string 4 fret 5, string 2 fret 17, string 2 fret 1.
    Model m(testFile("musicxml-testsuite/71e-TabStaves.xml"));
    ASSERT_EQ(m.result, kMusicXmlImported);
    ASSERT_GE(m.s.tracks.count, 1u);
    const ImportTrack* tab = &m.s.tracks.data[0];
    EXPECT_EQ(tab->stringCount, 6);
    const uint8_t standard[] = {64, 59, 55, 50, 45, 40};
    EXPECT_EQ(std::memcmp(tab->tuning, standard, 6), 0);
    std::vector<std::pair<int, int>> first;
    for (const ImportNote& n : m.s.notes)
        if (&m.s.tracks.data[n.track] == tab && first.size() < 3) first.push_back({n.string + 1, n.fret});
    EXPECT_EQ(first, (std::vector<std::pair<int, int>>{{4, 5}, {2, 17}, {2, 1}}));
}

// ---------------------------------------------------------------------------
// Reading rules, on small scores written here.

TEST(MusicXmlRules, GraceGroupsBeforeAndOnTheBeat) {
    const auto graces = [](const std::string& graceTag) {
        std::string g = "<note>" + graceTag + "<pitch><step>D</step><octave>5</octave></pitch></note>";
        return score("<measure><attributes><divisions>1</divisions></attributes>" + note("C", 5, 1) + g + g + g +
                     note("C", 5, 1) + "</measure>");
    };
    const struct {
        const char* what;
        std::string grace;
        double starts[3];
        uint8_t kind;
    } cases[] = {
        {"before the beat", "<grace/>", {870, 900, 930}, 1},
        {"on the beat", "<grace steal-time-following=\"20\"/>", {960, 990, 1020}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Model m(graces(c.grace));
        ASSERT_EQ(m.result, kMusicXmlImported);
        std::vector<const ImportNote*> g;
        for (const ImportNote& n : m.s.notes)
            if (n.isGrace) g.push_back(&n);
        ASSERT_EQ(g.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(g[i]->start, c.starts[i]);
            EXPECT_DOUBLE_EQ(g[i]->length, 30.0);
            EXPECT_EQ(g[i]->isGrace, c.kind);
        }
    }
}

TEST(MusicXmlRules, HarmonyNames) {
    const struct {
        std::string harmony;
        const char* name;
    } cases[] = {
        {"<root><root-step>C</root-step><root-alter>1</root-alter></root><kind>minor-seventh</kind>"
         "<bass><bass-step>G</bass-step></bass>",
         "C#m7/G"},
        {"<kind>none</kind>", "N.C."},
        {"<root><root-step>B</root-step><root-alter>-1</root-alter></root><kind>half-diminished</kind>", "Bbm7b5"},
        {"<root><root-step>E</root-step></root><kind>suspended-fourth</kind>", "Esus4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Model m(score("<measure><harmony>" + c.harmony + "</harmony>" + note("C", 4, 4) + "</measure>"));
        ASSERT_EQ(m.result, kMusicXmlImported);
        ASSERT_EQ(m.s.chords.count, 1u);
        EXPECT_STREQ(m.s.chords.data[0].name, c.name);
    }
}

TEST(MusicXmlRules, EndingsAndRepeatCounts) {
    const struct {
        std::string barline;
        uint16_t endings;
        uint16_t repeatCount;
    } cases[] = {
        {"<barline location=\"left\"><ending number=\"1, 2\" type=\"start\"/></barline>", 3, 0},
        {"<barline location=\"left\"><ending number=\"1-3\" type=\"start\"/></barline>", 7, 0},
        {"<barline><repeat direction=\"backward\"/></barline>", 0, 2},
        {"<barline><repeat direction=\"backward\" times=\"100\"/></barline>", 0, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.barline);
        Model m(score("<measure>" + note("C", 4, 4) + c.barline + "</measure>"));
        ASSERT_EQ(m.result, kMusicXmlImported);
        EXPECT_EQ(m.s.bars.data[0].endings, c.endings);
        EXPECT_EQ(m.s.bars.data[0].repeatCount, c.repeatCount);
    }
}

TEST(MusicXmlRules, TemposFromDirections) {
    const struct {
        const char* what;
        std::string direction;
        double tempo;
    } cases[] = {
        {"dotted quarter at 60", "<direction><direction-type><metronome><beat-unit>quarter</beat-unit><beat-unit-dot/>"
                                 "<per-minute>60</per-minute></metronome></direction-type></direction>",
         90},
        {"sound wins", "<direction><direction-type><metronome><beat-unit>quarter</beat-unit><per-minute>60</per-minute>"
                       "</metronome></direction-type><sound tempo=\"72\"/></direction>",
         72},
        {"none", "", 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Model m(score("<measure>" + c.direction + note("C", 4, 4) + "</measure>"));
        ASSERT_EQ(m.result, kMusicXmlImported);
        EXPECT_DOUBLE_EQ(m.s.tempo, c.tempo);
    }
}

TEST(MusicXmlRules, DynamicsAccentAndPedal) {
    Model m(score("<measure><attributes><divisions>1</divisions></attributes>"
                  "<direction><direction-type><dynamics><fz/></dynamics></direction-type>"
                  "<direction-type><pedal type=\"start\"/></direction-type></direction>" +
                  note("C", 4, 1) + note("D", 4, 1) +
                  "<direction><direction-type><dynamics><ppp/></dynamics></direction-type>"
                  "<direction-type><pedal type=\"change\"/></direction-type></direction>" +
                  note("E", 4, 1) +
                  "<direction><direction-type><dynamics><mf/></dynamics></direction-type>"
                  "<direction-type><pedal type=\"stop\"/></direction-type></direction>" +
                  note("F", 4, 1) + "</measure>"));
    ASSERT_EQ(m.result, kMusicXmlImported);
    ASSERT_EQ(m.s.notes.count, 4u);
    EXPECT_TRUE(m.s.notes.data[0].articulations & 0x1000);
    EXPECT_FALSE(m.s.notes.data[1].articulations & 0x1000);
    EXPECT_EQ(m.s.notes.data[0].velocity, 79);  // fz leaves the level
    EXPECT_EQ(m.s.notes.data[2].velocity, 15);
    EXPECT_EQ(m.s.notes.data[3].velocity, 79);
    std::vector<std::pair<double, int>> points;
    for (const ImportAutomation& a : m.s.automations) {
        EXPECT_EQ(a.number, 64);
        points.push_back({a.offset, a.value});
    }
    EXPECT_EQ(points, (std::vector<std::pair<double, int>>{{0, 127}, {1920, 0}, {1980, 127}, {2880, 0}}));
}

TEST(MusicXmlRules, NotePitches) {
    const struct {
        const char* what;
        std::string scorePart;
        std::string note;
        int pitch;
    } cases[] = {
        {"C4", "<part-name>Piano</part-name>", note("C", 4, 1), 60},
        {"C#4", "<part-name>Piano</part-name>",
         "<note><pitch><step>C</step><alter>1</alter><octave>4</octave></pitch><duration>1</duration></note>", 61},
        {"tab string 6 fret 3", "<part-name>Guitar</part-name>",
         note("A", 5, 1, "<notations><technical><string>6</string><fret>3</fret></technical></notations>"), 43},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Model m(score("<measure>" + c.note + "</measure>", c.scorePart));
        ASSERT_EQ(m.result, kMusicXmlImported);
        ASSERT_EQ(m.s.notes.count, 1u);
        const ImportTrack& t = m.s.tracks.data[0];
        const ImportNote& n = m.s.notes.data[0];
        EXPECT_EQ(n.string == kImportNoString ? n.fret : t.tuning[n.string] + t.capo + n.fret, c.pitch);
    }
}

TEST(MusicXmlRules, UnpitchedByStaffPosition) {
    const struct {
        const char* step;
        int octave;
        const char* head;
        int drum;
    } cases[] = {{"F", 5, "<notehead>x</notehead>", 51}, {"F", 5, "", 48}, {"C", 5, "", 38}, {"G", 5, "", 50},
                 {"G", 5, "<notehead>circle-x</notehead>", 46}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.step) + c.head);
        Model m(score("<measure><note><unpitched><display-step>" + std::string(c.step) + "</display-step>"
                      "<display-octave>" + std::to_string(c.octave) + "</display-octave></unpitched>"
                      "<duration>1</duration>" + c.head + "</note></measure>",
                      "<part-name>Drums</part-name>"));
        ASSERT_EQ(m.result, kMusicXmlImported);
        ASSERT_EQ(m.s.notes.count, 1u);
        EXPECT_TRUE(m.s.tracks.data[0].isDrums);
        EXPECT_EQ(m.s.notes.data[0].fret, c.drum);
    }
}

TEST(MusicXmlRules, SlursBendsAndTrills) {
    Model m(score("<measure><attributes><divisions>1</divisions></attributes>" +
                      note("C", 4, 1, "<notations><slur type=\"start\" placement=\"below\"/></notations>") +
                      note("E", 4, 1, "<notations><ornaments><trill-mark/></ornaments></notations>") +
                      note("D", 4, 1, "<notations><slur type=\"stop\"/><technical><bend><bend-alter>1</bend-alter>"
                                      "</bend></technical></notations>") +
                      "</measure>",
                  "<part-name>Piano</part-name>"));
    ASSERT_EQ(m.result, kMusicXmlImported);
    ASSERT_EQ(m.s.slurs.count, 1u);
    EXPECT_EQ(m.s.slurs.data[0].first, 0);
    EXPECT_EQ(m.s.slurs.data[0].last, 2);
    EXPECT_EQ(m.s.slurs.data[0].placement, 2);
    const ImportNote& e = m.s.notes.data[1];
    EXPECT_EQ(e.trillSpeed, 16);
    EXPECT_EQ(e.trillTo, 64 + 1);  // E to F in C major
    const Bend& b = m.s.notes.data[2].bend;
    ASSERT_EQ(b.count, 3);
    EXPECT_EQ(b.points[1].position, 500);
    EXPECT_EQ(b.points[1].cents, 100);
    EXPECT_EQ(b.points[2].position, 1000);
    EXPECT_EQ(b.points[2].cents, 100);
}

TEST(MusicXmlRules, PartsBecomeTracks) {
    const struct {
        const char* what;
        std::string scorePart;
        uint8_t drums, keys, strings, program, volume;
        int8_t pan;
        const char* name;
    } cases[] = {
        {"channel 10 drums", "<part-name>Thing</part-name><midi-instrument id=\"I\"><midi-channel>10</midi-channel>"
                             "</midi-instrument>",
         1, 0, 0, 0, 100, 0, "Thing"},
        {"violin on a guitar program", "<part-name>Solo Violin</part-name><midi-instrument id=\"I\">"
                                       "<midi-program>26</midi-program></midi-instrument>",
         0, 1, 0, 25, 100, 0, "Solo Violin"},
        {"unnamed bass program", "<midi-instrument id=\"I\"><midi-program>34</midi-program></midi-instrument>", 0, 0,
         4, 33, 100, 0, "Part 1"},
        {"electric bass", "<part-name>Electric Bass</part-name>", 0, 0, 4, 33, 100, 0, "Electric Bass"},
        {"volume and pan", "<part-name>Guitar</part-name><midi-instrument id=\"I\"><volume>50</volume>"
                           "<pan>-90</pan></midi-instrument>",
         0, 0, 6, 24, 64, -64, "Guitar"},
        {"abbreviation", "<part-name>MusicXML Part</part-name><part-abbreviation>Pno.</part-abbreviation>", 0, 1, 0,
         0, 100, 0, "Pno."},
        {"spaces and a tab", "<part-name>  Lead\tVox  </part-name>", 0, 1, 0, 0, 100, 0, "Lead Vox"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Model m(score("<measure>" + note("C", 3, 4) + "</measure>", c.scorePart));
        ASSERT_EQ(m.result, kMusicXmlImported);
        const ImportTrack& t = m.s.tracks.data[0];
        EXPECT_EQ(t.isDrums, c.drums);
        EXPECT_EQ(t.isKeys, c.keys);
        EXPECT_EQ(t.stringCount, c.strings);
        EXPECT_EQ(t.program, c.program);
        EXPECT_EQ(t.volume, c.volume);
        EXPECT_EQ(t.pan, c.pan);
        EXPECT_STREQ(t.name, c.name);
        if (c.strings == 4) {
            EXPECT_EQ(std::vector<int>(t.tuning, t.tuning + 4), (std::vector<int>{43, 38, 33, 28}));
        }
    }
}

TEST(MusicXmlRules, TitlesAndPickup) {
    const struct {
        const char* what;
        std::string header;
        const char* title;
        const char* subtitle;
    } cases[] = {
        {"file name movement", "<work><work-title>Work</work-title></work><movement-title>a.mxl</movement-title>",
         "Work", ""},
        {"numbered movement",
         "<work><work-title>Suite</work-title></work><movement-number>2</movement-number>"
         "<movement-title>Gigue</movement-title>",
         "Gigue", "Suite, No. 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Model m(score("<measure>" + note("C", 4, 4) + "</measure>", "<part-name>P</part-name>", c.header));
        ASSERT_EQ(m.result, kMusicXmlImported);
        EXPECT_STREQ(m.s.title, c.title);
        EXPECT_STREQ(m.s.subtitle, c.subtitle);
    }
    Model pickup(score("<measure implicit=\"yes\"><attributes><divisions>1</divisions><time><beats>4</beats>"
                       "<beat-type>4</beat-type></time></attributes>" +
                       note("G", 4, 1) + "</measure><measure>" + note("C", 5, 4) + "</measure>"));
    ASSERT_EQ(pickup.result, kMusicXmlImported);
    EXPECT_EQ(pickup.s.pickup, 1);
    EXPECT_EQ(pickup.s.bars.data[0].numerator, 1);
    EXPECT_EQ(pickup.s.bars.data[0].denominator, 4);
    EXPECT_EQ(pickup.s.bars.data[1].numerator, 4);
}

TEST(MusicXmlRules, TwoCodaSignsMakeToCodaAndCoda) {
    const std::string coda = "<direction><direction-type><coda/></direction-type></direction>";
    Model m(score("<measure>" + note("C", 4, 4) + "</measure><measure>" + coda + note("D", 4, 4) +
                  "</measure><measure>" + coda + note("E", 4, 4) + "</measure>"));
    ASSERT_EQ(m.result, kMusicXmlImported);
    EXPECT_EQ(m.s.bars.data[1].toCoda & 1, 1);
    EXPECT_EQ(m.s.bars.data[2].marks & 4, 4);
}

// ---------------------------------------------------------------------------
// Containers, encodings and bad input.

std::string utf16(const std::string& utf8, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (size_t i = 0; i < utf8.size();) {
        uint32_t c = uint8_t(utf8[i]);
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (n > 1) c &= 0xFF >> (n + 1);
        for (int k = 1; k < n; ++k) c = c << 6 | (uint8_t(utf8[i + k]) & 0x3F);
        i += n;
        auto unit = [&](uint32_t u) {
            out += char(bigEndian ? u >> 8 : u & 0xFF);
            out += char(bigEndian ? u & 0xFF : u >> 8);
        };
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

TEST(MusicXmlInput, Utf16ReadsLikeItsUtf8Twin) {
    const std::string text = score("<measure>" + note("C", 4, 2) + note("D", 4, 2) + "</measure>",
                                   "<part-name>Piano</part-name>",
                                   "<movement-title>Caf\xC3\xA9 \xF0\x9F\x8E\xB9</movement-title>");
    for (bool big : {false, true}) {
        Model m(utf16(text, big));
        ASSERT_EQ(m.result, kMusicXmlImported);
        EXPECT_STREQ(m.s.title, "Caf\xC3\xA9 \xF0\x9F\x8E\xB9");
        EXPECT_EQ(m.s.notes.count, 2u);
    }
}

TEST(MusicXmlInput, Packages) {
    const std::string xml = score("<measure>" + note("C", 4, 4) + "</measure>", "<part-name>Piano</part-name>",
                                  "<movement-title>Packed</movement-title>");
    const std::string container =
        "<container><rootfiles><rootfile full-path=\"%s\" media-type=\"application/vnd.recordare.musicxml+xml\"/>"
        "</rootfiles></container>";
    auto containerFor = [&](const std::string& path) {
        std::string c = container;
        c.replace(c.find("%s"), 2, path);
        return c;
    };
    const struct {
        const char* what;
        packagetest::Entries entries;
        int32_t result;
    } cases[] = {
        {"container names the score", {{"META-INF/container.xml", containerFor("music/score.xml")}, {"music/score.xml", xml}},
         kMusicXmlImported},
        {"no container", {{"META-INF/other.xml", "<x/>"}, {"notes.txt", "hi"}, {"s.musicxml", xml}}, kMusicXmlImported},
        {"container names a missing entry",
         {{"META-INF/container.xml", containerFor("gone.xml")}, {"score.xml", xml}},
         kMusicXmlBadPackage},
        {"no score entry", {{"readme.txt", "nothing"}}, kMusicXmlBadPackage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string zip = packagetest::zipOf(c.entries);
        ASSERT_FALSE(zip.empty());
        Model m(zip);
        EXPECT_EQ(m.result, c.result);
        if (c.result == kMusicXmlImported) {
            EXPECT_STREQ(m.s.title, "Packed");
        }
    }
}

TEST(MusicXmlInput, AnswersForWhatCannotBeRead) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    std::string manyBars = "<measure/>";
    std::string bars;
    for (int i = 0; i < 100001; ++i) bars += manyBars;
    const struct {
        const char* what;
        std::string bytes;
        int32_t result;
    } cases[] = {
        {"empty", "", kMusicXmlNotMusicXml},
        {"PK and no archive", "PK\x03\x04 this is no zip archive at all", kMusicXmlBadPackage},
        {"no < at the start", std::string(100, 'x'), kMusicXmlNotMusicXml},
        {"broken XML", "<score-partwise><part></score-partwise>" + std::string(60, ' '), kMusicXmlUnreadable},
        {"time-wise", "<score-timewise><part-list/></score-timewise>", kMusicXmlBadPackage},
        {"another root", "<html><body/></html>", kMusicXmlNotMusicXml},
        {"no part matches", "<score-partwise><part-list><score-part id=\"A\"/></part-list><part id=\"B\"><measure>" +
                                note("C", 4, 1) + "</measure></part></score-partwise>",
         kMusicXmlUnreadable},
        {"no measure", score(""), kMusicXmlUnreadable},
        {"deep nesting", "<score-partwise>" + deep, kMusicXmlUnreadable},
        {"more bars than allowed", score(bars), kMusicXmlUnreadable},
        {"only rests", score("<measure><note><rest/><duration>4</duration></note></measure>"), kMusicXmlNothingBuilt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestDocument doc;
        MusicXmlImportReport report{};
        EXPECT_EQ(readMusicXml(c.bytes.data(), c.bytes.size(), &doc.d, &report), c.result);
        EXPECT_NE(std::string(musicXmlResultText(c.result)), "");
        if (c.result != kMusicXmlImported) {
            EXPECT_EQ(doc.d.tracks.count, 0u);
            EXPECT_EQ(report.notesPut, 0);
        }
    }
    // Every answer has its own text.
    for (int32_t a = 1; a <= 4; ++a)
        for (int32_t b = a + 1; b <= 4; ++b) EXPECT_STRNE(musicXmlResultText(a), musicXmlResultText(b));
}

TEST(MusicXmlInput, EntityBombStaysSmall) {
    // Entities declared in the document type are never expanded.
    std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE score-partwise [<!ENTITY a \"aaaaaaaaaaaaaaaa\">";
    char previous = 'a';
    for (char e = 'b'; e <= 'k'; ++e) {
        bomb += std::string("<!ENTITY ") + e + " \"";
        for (int i = 0; i < 16; ++i) bomb += std::string("&") + previous + ";";
        bomb += "\">";
        previous = e;
    }
    bomb += "]>";
    bomb += score("<measure>" + note("C", 4, 4) + "</measure>", "<part-name>&k;</part-name>").substr(21);
    const AllocatorStats before = defaultAllocatorStats();
    Model m(bomb);
    EXPECT_EQ(m.result, kMusicXmlImported);
    ASSERT_EQ(m.s.tracks.count, 1u);
    EXPECT_LT(std::strlen(m.s.tracks.data[0].name), 48u);
    EXPECT_LT(defaultAllocatorStats().bytesInUse - before.bytesInUse, 64u << 20);
}

TEST(MusicXmlInput, TruncatedFilesAnswerAndFreeEverything) {
    const std::string full = testFile("musicxml-testsuite/45b-RepeatWithAlternatives.xml");
    ASSERT_FALSE(full.empty());
    const AllocatorStats before = defaultAllocatorStats();
    for (size_t cut = 0; cut < full.size(); cut += 97) {
        SCOPED_TRACE(cut);
        TestDocument doc;
        const int32_t r = readMusicXml(full.data(), cut, &doc.d, nullptr);
        EXPECT_TRUE(r == kMusicXmlNotMusicXml || r == kMusicXmlUnreadable) << r;
    }
    EXPECT_EQ(defaultAllocatorStats().bytesInUse, before.bytesInUse);
}

TEST(MusicXmlInput, HugeNumbersStayBounded) {
    // Durations and divisions far outside music still give a song.
    Model m(score("<measure><attributes><divisions>0.000000001</divisions></attributes>" +
                  note("C", 4, 1000000000) + "<backup><duration>1e300</duration></backup>" +
                  note("D", 4, 1) + "</measure>"));
    ASSERT_EQ(m.result, kMusicXmlImported);
    ASSERT_EQ(m.s.notes.count, 2u);
    EXPECT_LE(m.s.notes.data[0].length, 1e9);
    TestDocument doc;
    const std::string bytes = score("<measure><attributes><divisions>1</divisions></attributes>" +
                                    note("C", 4, 99999999) + "</measure>");
    EXPECT_EQ(readMusicXml(bytes.data(), bytes.size(), &doc.d, nullptr), kMusicXmlImported);
}

}  // namespace
}  // namespace kv
