#include "core/model/DrumPieces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/l10n/L10nTesting.h"
#include "core/model/DocumentTesting.h"

namespace kv {
namespace {

TEST(DrumPieces, NumbersAndKeys) {
    EXPECT_STREQ(drumPiece(0)->key, "crash");
    EXPECT_STREQ(drumPiece(51)->key, "darbuka");
    EXPECT_EQ(drumPiece(52), nullptr);
    EXPECT_EQ(drumPiece(127), nullptr);
    EXPECT_EQ(drumPiece(256), nullptr);
    const DrumPiece* raw = drumPiece(188);
    ASSERT_NE(raw, nullptr);
    EXPECT_STREQ(raw->key, "note-60");
    EXPECT_STREQ(raw->label, "60");
    EXPECT_STREQ(raw->name, "Note 60 (C4)");
    EXPECT_EQ(raw->family, kRawNoteFamily);
    EXPECT_STREQ(drumPiece(129)->name, "Note 1 (C\u266F-1)");
    EXPECT_STREQ(drumPiece(255)->name, "Note 127 (G9)");
    EXPECT_FLOAT_EQ(drumPiece(128 + 69)->tone, 440.0f);
    EXPECT_FLOAT_EQ(drumPiece(128)->tone, 150.0f);   // limited below
    EXPECT_FLOAT_EQ(drumPiece(255)->tone, 4000.0f);  // and above

    EXPECT_EQ(parseDrumPieceKey("note-0"), 128);
    EXPECT_EQ(parseDrumPieceKey("note-127"), 255);
    EXPECT_EQ(parseDrumPieceKey("note-128"), -1);
    EXPECT_EQ(parseDrumPieceKey("note-12x"), -1);
    EXPECT_EQ(parseDrumPieceKey("note-"), -1);
    EXPECT_EQ(parseDrumPieceKey("note--1"), -1);
    EXPECT_EQ(parseDrumPieceKey("note-99999999999999999999"), -1);
    EXPECT_EQ(parseDrumPieceKey("Kick"), -1);
    EXPECT_EQ(parseDrumPieceKey(nullptr), -1);
    // Every piece's key reads back as its number.
    for (uint32_t n = 0; n < 256; ++n) {
        const DrumPiece* p = drumPiece(n);
        if (p) {
            EXPECT_EQ(parseDrumPieceKey(p->key), int32_t(n)) << n;
        }
    }
}

TEST(DrumPieces, TableShape) {
    std::set<std::string> keys, labels;
    for (uint32_t n = 0; n < kNamedDrumPieces; ++n) {
        const DrumPiece& p = *drumPiece(n);
        EXPECT_TRUE(keys.insert(p.key).second) << p.key;
        EXPECT_TRUE(labels.insert(p.label).second) << p.label;
        EXPECT_LT(p.family, kRawNoteFamily) << p.key;
        EXPECT_GE(p.techniqueCount, 1) << p.key;
        EXPECT_LE(p.techniqueCount, kMaxDrumTechniques) << p.key;
        // Only the two hi-hat pieces choke each other.
        EXPECT_EQ(p.chokeGroup, n == 2 || n == 8 ? 1 : 0) << p.key;
        for (uint32_t t = 0; t < kMaxDrumTechniques; ++t) {
            const DrumTechnique& dt = p.techniques[t];
            if (t >= p.techniqueCount) {
                EXPECT_EQ(dt.name, nullptr) << p.key;
                continue;
            }
            EXPECT_LE(dt.notehead, 7) << p.key << " " << dt.name;
            EXPECT_LE(dt.voice, 26) << p.key << " " << dt.name;
            EXPECT_NE(std::strchr("xo#bchrfmsz", dt.letter), nullptr) << p.key << " " << dt.name;
        }
    }
    // Spot checks across the columns.
    const DrumPiece& hihat = *drumPiece(2);
    EXPECT_STREQ(hihat.name, "Hi-Hat");
    EXPECT_EQ(hihat.techniques[1].voice, 6);  // the open hi-hat
    EXPECT_EQ(hihat.techniques[2].notehead, 6);
    const DrumPiece& snare = *drumPiece(3);
    EXPECT_FLOAT_EQ(snare.tone, 190.0f);
    EXPECT_EQ(snare.techniques[3].flam, 1);
    EXPECT_EQ(snare.techniques[3].letter, 'f');
    EXPECT_EQ(drumPiece(0)->techniques[1].voice, 11);  // choke
    EXPECT_STREQ(drumPiece(50)->name, "Caj\u00F3n");
    EXPECT_EQ(drumPiece(50)->family, 2);
    EXPECT_FLOAT_EQ(drumPiece(38)->tone, 4200.0f);
    EXPECT_STREQ(drumPiece(20)->label, "CBH");
}

std::vector<std::string> splitOn(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

// Every named piece, field by field and technique by technique, against the
// reference table kept beside the tests (tests/model/data/drum_pieces.tsv).
TEST(DrumPieces, EveryPieceMatchesTheReferenceTable) {
    std::ifstream file(std::string(ZARN_SOURCE_DIR) + "/tests/model/data/drum_pieces.tsv");
    ASSERT_TRUE(file.good());
    std::string line;
    uint32_t rows = 0;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = splitOn(line, '\t');
        ASSERT_GE(f.size(), 8u) << line;
        const uint32_t n = uint32_t(std::stoul(f[0]));
        ASSERT_EQ(n, rows) << "the table lists the pieces in number order";
        ++rows;
        const DrumPiece* p = drumPiece(n);
        ASSERT_NE(p, nullptr) << line;
        SCOPED_TRACE(f[1]);
        EXPECT_EQ(p->key, f[1]);
        EXPECT_EQ(p->label, f[2]);
        EXPECT_EQ(p->name, f[3]);
        EXPECT_EQ(p->family, std::stoi(f[4]));
        EXPECT_EQ(p->chokeGroup, std::stoi(f[5]));
        EXPECT_FLOAT_EQ(p->tone, std::stof(f[6]));
        ASSERT_EQ(p->techniqueCount, f.size() - 7);
        for (uint32_t t = 0; t < p->techniqueCount; ++t) {
            const std::vector<std::string> v = splitOn(f[7 + t], '/');
            ASSERT_EQ(v.size(), 6u) << f[7 + t];
            const DrumTechnique& dt = p->techniques[t];
            SCOPED_TRACE(v[0]);
            EXPECT_EQ(dt.name, v[0]);
            EXPECT_EQ(dt.letter, v[1][0]);
            EXPECT_EQ(dt.note, std::stoi(v[2]));
            EXPECT_EQ(dt.notehead, std::stoi(v[3]));
            EXPECT_EQ(dt.voice, std::stoi(v[4]));
            EXPECT_EQ(dt.flam, std::stoi(v[5]));
        }
    }
    EXPECT_EQ(rows, kNamedDrumPieces);
}

TEST(DrumPieces, NoteOfEveryPiece) {
    struct Case {
        uint32_t note, piece, technique;
    };
    // Every note a named piece answers; all others are raw note pieces.
    const Case named[] = {
        {31, 3, 1},  // snare Cross-stick
        {35, 7, 0},  // kick Hit
        {36, 7, 0},  // kick Hit
        {37, 3, 1},  // snare Cross-stick
        {38, 3, 0},  // snare Hit
        {39, 17, 0},  // clap Clap
        {40, 3, 2},  // snare Rimshot
        {41, 14, 0},  // floor-tom-low Hit
        {42, 2, 0},  // hihat Closed
        {43, 6, 0},  // floor-tom Hit
        {44, 8, 0},  // hihat-foot Pedal
        {45, 5, 0},  // tom-mid Hit
        {46, 2, 1},  // hihat Open
        {47, 15, 0},  // tom-low-mid Hit
        {48, 4, 0},  // tom-high Hit
        {49, 0, 0},  // crash Hit
        {50, 13, 0},  // tom-very-high Hit
        {51, 1, 0},  // ride Bow
        {52, 9, 0},  // china Hit
        {53, 1, 1},  // ride Bell
        {54, 35, 0},  // tambourine Hit
        {55, 10, 0},  // splash Hit
        {56, 18, 0},  // cowbell-low Hit
        {57, 11, 0},  // crash-2 Hit
        {58, 37, 0},  // vibraslap Hit
        {59, 12, 0},  // ride-2 Bow
        {60, 23, 0},  // bongo-high Hit
        {61, 24, 0},  // bongo-low Hit
        {62, 29, 2},  // conga-high Mute
        {63, 29, 0},  // conga-high Hit
        {64, 30, 0},  // conga-low Hit
        {65, 25, 0},  // timbale-high Hit
        {66, 26, 0},  // timbale-low Hit
        {67, 27, 0},  // agogo-high Hit
        {68, 28, 0},  // agogo-low Hit
        {69, 41, 0},  // cabasa Hit
        {70, 44, 0},  // maraca-left Hit
        {71, 31, 0},  // whistle-high Short
        {72, 32, 0},  // whistle-low Long
        {73, 33, 0},  // guiro Hit
        {74, 33, 1},  // guiro Scrape
        {75, 43, 0},  // claves Hit
        {76, 22, 0},  // woodblock-high Hit
        {77, 21, 0},  // woodblock-low Hit
        {78, 36, 1},  // cuica Mute
        {79, 36, 0},  // cuica Open
        {80, 38, 1},  // triangle Mute
        {81, 38, 0},  // triangle Hit
        {82, 46, 0},  // shaker Hit
        {83, 48, 0},  // jingle-bell Hit
        {84, 47, 0},  // bell-tree Hit
        {85, 42, 0},  // castanets Hit
        {86, 34, 1},  // surdo Mute
        {87, 34, 0},  // surdo Hit
    };
    std::set<uint32_t> seen;
    for (const Case& c : named) {
        uint32_t piece = 999, technique = 999;
        drumPieceOfNote(c.note, &piece, &technique);
        EXPECT_EQ(piece, c.piece) << c.note;
        EXPECT_EQ(technique, c.technique) << c.note;
        seen.insert(c.note);
    }
    for (uint32_t note = 0; note < 128; ++note) {
        uint32_t piece = 999, technique = 999;
        drumPieceOfNote(note, &piece, &technique);
        if (!seen.count(note)) {
            EXPECT_EQ(piece, 128 + note) << note;
            EXPECT_EQ(technique, 0u) << note;
        }
        // The other way: the answer plays that very note, but for the two
        // notes that stand in for another (31 the cross-stick, 35 the kick).
        if (note != 31 && note != 35) {
            EXPECT_EQ(drumPiece(piece)->techniques[technique].note, note) << note;
        }
        EXPECT_FALSE(drumPiece(piece)->techniques[technique].flam) << note;
        EXPECT_EQ(drumPiece(128 + note)->techniques[0].note, note);
    }
    // Every technique's note leads back to a technique sounding that note.
    for (uint32_t n = 0; n < kNamedDrumPieces; ++n)
        for (uint32_t t = 0; t < drumPiece(n)->techniqueCount; ++t) {
            uint32_t note = drumPiece(n)->techniques[t].note;
            uint32_t piece, technique;
            drumPieceOfNote(note, &piece, &technique);
            uint32_t played = drumPiece(piece)->techniques[technique].note;
            EXPECT_EQ(played, note == 35 ? 36u : note) << n << " " << t;  // the grancassa plays as the kick
        }
}

TEST(DrumPieces, Letters) {
    const DrumPiece& crash = *drumPiece(0);
    EXPECT_EQ(DrumPiece::techniqueOfLetter(crash, 'X'), 0);
    EXPECT_EQ(DrumPiece::techniqueOfLetter(crash, '#'), 1);
    EXPECT_EQ(DrumPiece::techniqueOfLetter(crash, 'o'), 0);  // fallback
    EXPECT_EQ(DrumPiece::techniqueOfLetter(crash, 'q'), -1);
    EXPECT_EQ(DrumPiece::techniqueOfLetter(*drumPiece(3), 'x'), 1);  // snare cross-stick
    EXPECT_EQ(DrumPiece::techniqueOfLetter(*drumPiece(3), 'F'), 3);
    EXPECT_EQ(DrumPiece::techniqueOfLetter(*drumPiece(2), 'h'), 2);
}

TEST(DrumPieces, Articulations) {
    struct Case {
        uint32_t number;
        const char* key;
        uint32_t technique;
    };
    const Case cases[] = {
        {38, "snare", 0},          {37, "snare", 1},         {91, "snare", 2},       {31, "snare", 1},
        {121, "snare", 0},         {92, "hihat", 2},         {44, "hihat-foot", 0},  {35, "kick", 0},
        {93, "ride", 2},           {94, "ride", 3},          {29, "ride-2", 3},      {126, "ride-2", 0},
        {30, "reverse-cymbal", 0}, {100, "cowbell-low", 1},  {103, "cowbell-high", 1}, {109, "conga-low", 2},
        {62, "conga-high", 2},     {86, "surdo", 0},         {87, "surdo", 1},       {113, "tambourine", 3},
        {114, "grancassa", 0},     {116, "piatti", 1},       {119, "maraca-right", 0}, {122, "shaker", 1},
        {124, "golpe", 0},         {125, "golpe", 1},        {39, "clap", 0},        {123, "bell-tree", 1},
    };
    for (const Case& c : cases) {
        uint32_t piece = 999, technique = 999;
        ASSERT_TRUE(drumPieceOfArticulation(c.number, &piece, &technique)) << c.number;
        EXPECT_EQ(int32_t(piece), parseDrumPieceKey(c.key)) << c.number;
        EXPECT_EQ(technique, c.technique) << c.number;
    }
    uint32_t known = 0;
    for (uint32_t number = 0; number < 300; ++number) {
        uint32_t piece = 999, technique = 999;
        if (!drumPieceOfArticulation(number, &piece, &technique)) {
            EXPECT_EQ(piece, 999u);  // untouched
            continue;
        }
        ++known;
        ASSERT_NE(drumPiece(piece), nullptr) << number;
        EXPECT_LT(technique, drumPiece(piece)->techniqueCount) << number;
    }
    EXPECT_EQ(known, 93u);
    uint32_t piece, technique;
    EXPECT_FALSE(drumPieceOfArticulation(28, &piece, &technique));
    EXPECT_FALSE(drumPieceOfArticulation(90, &piece, &technique));
    EXPECT_FALSE(drumPieceOfArticulation(128, &piece, &technique));
}

std::vector<uint32_t> lanes(std::initializer_list<uint32_t> usedPieces, uint32_t capacity, uint32_t* overflow) {
    bool used[256] = {};
    for (uint32_t p : usedPieces) used[p] = true;
    uint8_t out[32];
    std::memset(out, 0xEE, sizeof out);
    uint32_t n = lanesForPieces(used, out, capacity, overflow);
    EXPECT_EQ(out[n], 0xEE) << "wrote past the answer";
    return std::vector<uint32_t>(out, out + n);
}

TEST(DrumPieces, LanesForPieces) {
    using V = std::vector<uint32_t>;
    uint32_t overflow = 0;
    // The kit and one conga.
    EXPECT_EQ(lanes({7, 29}, 16, &overflow), (V{0, 1, 2, 3, 4, 5, 6, 7, 8, 29}));
    EXPECT_EQ(overflow, 0u);
    // Raw notes count as pieces; numbers that are no piece do not.
    EXPECT_EQ(lanes({3, 200, 60, 52}, 16, &overflow), (V{0, 1, 2, 3, 4, 5, 6, 7, 8, 200}));
    // No kit piece used: just the used pieces.
    EXPECT_EQ(lanes({30, 19, 140}, 16, &overflow), (V{19, 30, 140}));
    // The kit does not fit beside the others: the used pieces in order.
    EXPECT_EQ(lanes({7, 20, 21, 22}, 11, &overflow), (V{7, 20, 21, 22}));
    EXPECT_EQ(overflow, 0u);
    // More used pieces than lanes: the rest are counted.
    EXPECT_EQ(lanes({1, 2, 3, 40, 41}, 3, &overflow), (V{1, 2, 3}));
    EXPECT_EQ(overflow, 2u);
    overflow = 0;
    // Nothing used: the crash.
    EXPECT_EQ(lanes({}, 16, &overflow), (V{0}));
    EXPECT_EQ(lanes({60, 100}, 16, &overflow), (V{0}));
    EXPECT_EQ(overflow, 0u);
    EXPECT_EQ(lanes({}, 0, &overflow), V{});
    EXPECT_EQ(overflow, 1u);
    // The count grows; it is not reset.
    EXPECT_EQ(lanes({9, 10}, 1, &overflow), (V{9}));
    EXPECT_EQ(overflow, 2u);
    EXPECT_EQ(lanes({9, 10}, 1, nullptr), (V{9}));
}

TEST(DrumPieces, TemplatesAndPads) {
    EXPECT_STREQ(drumKitTemplate(0).name, "Standard Kit");
    EXPECT_EQ(drumKitTemplate(0).count, 9u);
    EXPECT_STREQ(drumKitTemplate(1).name, "Percussion");
    EXPECT_EQ(drumKitTemplate(1).count, 12u);
    EXPECT_EQ(drumKitTemplate(1).pieces[0], 19);
    EXPECT_EQ(drumKitTemplate(1).pieces[11], 35);
    EXPECT_EQ(drumKitTemplate(5).count, 9u);
    auto hit = [](const char* key, uint32_t technique) { return uint32_t(parseDrumPieceKey(key)) | technique << 8; };
    const uint32_t first[10] = {hit("kick", 0),  hit("hihat", 0),     hit("snare", 0),  hit("ride", 0),
                                hit("hihat", 1), hit("snare", 1),     hit("floor-tom", 0), hit("crash", 0),
                                hit("tom-high", 0), hit("tom-mid", 0)};
    const uint32_t second[10] = {hit("hihat-foot", 0), hit("hihat", 2),   hit("snare", 2),     hit("ride", 1),
                                 hit("splash", 0),     hit("china", 0),   hit("floor-tom-low", 0), hit("crash-2", 0),
                                 hit("tom-very-high", 0), hit("tom-low-mid", 0)};
    for (uint32_t d = 0; d < 10; ++d) {
        EXPECT_EQ(defaultPadHit(d, false), first[d]) << d;
        EXPECT_EQ(defaultPadHit(d, true), second[d]) << d;
    }
    EXPECT_EQ(defaultPadHit(13, false), hit("ride", 0));
}

class DrumPieceNames : public L10nTest {};

TEST_F(DrumPieceNames, DisplayAndTechniqueNames) {
    EXPECT_STREQ(DrumPiece::displayName(nullptr), "");
    EXPECT_STREQ(DrumPiece::displayName(drumPiece(2)), "Hi-Hat");
    EXPECT_STREQ(DrumPiece::displayName(drumPiece(188)), "Note 60 (C4)");
    EXPECT_STREQ(DrumPiece::techniqueName(drumPiece(3), 1), "Cross-stick");
    EXPECT_STREQ(DrumPiece::techniqueName(drumPiece(3), 4), "");
    EXPECT_STREQ(DrumPiece::techniqueName(drumPiece(200), 0), "Hit");
    EXPECT_STREQ(DrumPiece::techniqueName(nullptr, 0), "");

    ASSERT_TRUE(loadTestCatalog("fr-FR", R"json(
        "a drum kit\u2019s piece\u0004Snare": {"source": "Snare", "text": "Caisse claire"},
        "a drum hit\u2019s technique\u0004Hit": {"source": "Hit", "text": "Frappe"},
        "Hi-Hat": {"source": "Hi-Hat", "text": "wrong context"},
        "Note {n} ({pitch})": {"source": "Note {n} ({pitch})", "text": "Note MIDI num\u00E9ro {n} hauteur {pitch}"})json"));
    EXPECT_STREQ(DrumPiece::displayName(drumPiece(3)), "Caisse claire");
    EXPECT_STREQ(DrumPiece::displayName(drumPiece(2)), "Hi-Hat");
    EXPECT_STREQ(DrumPiece::techniqueName(drumPiece(3), 0), "Frappe");
    EXPECT_STREQ(DrumPiece::techniqueName(drumPiece(7), 0), "Frappe");
    // Cut to at most 31 bytes, never inside a character: the sharp sign
    // would end at byte 32.
    EXPECT_STREQ(DrumPiece::displayName(drumPiece(189)), "Note MIDI num\u00E9ro 61 hauteur C");
    EXPECT_STREQ(DrumPiece::displayName(drumPiece(188)), "Note MIDI num\u00E9ro 60 hauteur C4");
    // Back to English: the cached raw name follows.
    reset();
    EXPECT_STREQ(DrumPiece::displayName(drumPiece(189)), "Note 61 (C\u266F4)");
}

TEST_F(DrumPieceNames, LaneDisplayName) {
    TestDocument doc;
    Track drums;
    doc->makeDrumTrack(&drums, "Drums", 0);
    std::memcpy(drums.laneName[3], "Piccolo", 8);
    EXPECT_STREQ(Track::laneDisplayName(drums, 3), "Piccolo");
    EXPECT_STREQ(Track::laneDisplayName(drums, 7), "Kick");
    EXPECT_STREQ(Track::laneNameOf(drums, 7), "BD");
    EXPECT_STREQ(Track::laneDisplayName(drums, 9), "");  // past the lanes
    EXPECT_STREQ(Track::laneDisplayName(drums, 16), "");
    // A name that fills its field without an end is not read past it.
    std::memset(drums.laneName[2], 'a', sizeof drums.laneName[2]);
    EXPECT_STREQ(Track::laneDisplayName(drums, 2), "Hi-Hat");
    Track guitar;
    doc->makeStringTrack(&guitar, "Guitar", 0);
    EXPECT_STREQ(Track::laneDisplayName(guitar, 0), "");
    std::memcpy(guitar.laneName[0], "Low", 4);
    EXPECT_STREQ(Track::laneDisplayName(guitar, 0), "Low");

    ASSERT_TRUE(loadTestCatalog("fr-FR", R"("a drum kit\u2019s piece\u0004Kick": {"source": "Kick", "text": "Grosse caisse"})"));
    EXPECT_STREQ(Track::laneDisplayName(drums, 7), "Grosse caisse");
    EXPECT_STREQ(Track::laneDisplayName(drums, 3), "Piccolo");
}

}  // namespace
}  // namespace kv
