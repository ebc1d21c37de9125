#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "core/model/DrumPieces.h"
#include "core/smart/SmartStyles.h"
#include "core/smart/SmartTesting.h"

// Every style over a small progression: the notes keep the rules, checked
// against pitch classes worked out by hand, the tuning's frets and the drum
// pieces of the style's grooves as the data file lists them.

namespace kv {
namespace {

// C | A7 | Dm | G7, one chord a bar, in C major.
const std::vector<const char*> kProgression = {"C", "A7", "Dm", "G7"};
const uint32_t kChordClasses[4] = {
    (1u << 0) | (1u << 4) | (1u << 7),              // C E G
    (1u << 9) | (1u << 1) | (1u << 4) | (1u << 7),  // A C# E G
    (1u << 2) | (1u << 5) | (1u << 9),              // D F A
    (1u << 7) | (1u << 11) | (1u << 2) | (1u << 5), // G B D F
};
const uint32_t kCMajor = 0xAB5;
constexpr uint32_t kBars = 8;
constexpr int64_t kBar = 3840;
// A written clip on the guitar in bar 6 silences the part there.
constexpr int64_t kClipStart = 5 * kBar, kClipEnd = 6 * kBar;

uint32_t chordAt(int64_t tick) { return kChordClasses[(tick / kBar) % 4]; }
bool hasClass(uint32_t set, uint32_t pitch) { return (set >> (pitch % 12)) & 1; }

std::string dataPath() { return std::string(ZARN_SOURCE_DIR) + "/core/smart/testdata/band_tables.txt"; }

// Drum pieces of the patterns the data file gives each style (grooves and fills).
std::set<uint32_t> patternPieces(uint32_t style) {
    std::ifstream in(dataPath());
    std::string line;
    std::vector<std::string> names;
    std::vector<std::pair<std::string, std::string>> patterns;
    while (std::getline(in, line)) {
        if (line.rfind("style " + std::to_string(style) + "|", 0) == 0) {
            std::stringstream s(line);
            std::string field;
            std::getline(s, field, '|');
            std::getline(s, field, '|');
            for (int column = 0; column < 2 && std::getline(s, field, '|'); ++column) {
                std::stringstream list(field);
                std::string name;
                while (std::getline(list, name, ';'))
                    if (!name.empty()) names.push_back(name);
            }
        } else if (line.rfind("pattern ", 0) == 0) {
            std::stringstream s(line);
            std::string number, name, rest;
            std::getline(s, number, '|');
            std::getline(s, name, '|');
            for (int i = 0; i < 4; ++i) std::getline(s, rest, '|');
            std::getline(s, rest, '|');
            patterns.emplace_back(name, rest);
        }
    }
    std::set<uint32_t> pieces;
    for (const std::string& name : names)
        for (const auto& [pattern, lanes] : patterns) {
            if (pattern != name) continue;
            std::stringstream list(lanes);
            std::string lane;
            while (std::getline(list, lane, ';')) {
                const int32_t piece = parseDrumPieceKey(lane.substr(0, lane.find(':')).c_str());
                if (piece >= 0) pieces.insert(uint32_t(piece));
            }
        }
    return pieces;
}

struct BandFixture : BandSong {
    BandFixture() : BandSong(kProgression, kBars) {
        uint32_t voice = 0;
        for (const Voice& v : d.voices)
            if (v.trackId == guitar) voice = v.id;
        e.addClip(voice, kClipStart, kClipEnd - kClipStart, nullptr);
    }
};

void expectInsideSong(const std::vector<SmartNote>& notes, bool avoidsClip) {
    for (const SmartNote& n : notes) {
        EXPECT_GE(n.tick, 0);
        EXPECT_GE(n.length, 1);
        EXPECT_LE(n.tick + n.length, int64_t(kBars) * kBar) << n.tick;
        EXPECT_GE(n.velocity, 1);
        EXPECT_LE(n.velocity, 127);
        if (avoidsClip) {
            EXPECT_TRUE(n.tick + n.length <= kClipStart || n.tick >= kClipEnd) << n.tick;
        }
    }
}

void expectPlayable(const Track& t, const std::vector<SmartNote>& notes) {
    for (const SmartNote& n : notes) {
        ASSERT_LT(n.string, t.count) << n.tick;
        EXPECT_GE(n.fret, 0) << n.tick;
        EXPECT_LE(n.fret, 24) << n.tick;
        EXPECT_EQ(t.tuning[n.string] + n.fret, n.pitch) << "string " << int(n.string) << " at " << n.tick;
    }
}

TEST(SmartBand, EveryStyleKeepsTheRulesOverAProgression) {
    BandFixture f;
    const Track& drumsRow = *f.d.trackById(f.drums);
    const Track& bassRow = *f.d.trackById(f.bass);
    const Track& guitarRow = *f.d.trackById(f.guitar);
    ASSERT_EQ(bassRow.count, 4);
    for (uint32_t style = 1; style <= kSmartStyleCount; ++style) {
        SCOPED_TRACE(smartStyleEnglishName(style));
        const bool band = style < kFirstMelodicStyle;
        const bool chromatic = style == 3 || style == 22;

        if (band) {
            const std::vector<SmartNote> drums = f.generate(f.wholeSongPart(f.drums, style));
            EXPECT_FALSE(drums.empty());
            std::set<uint32_t> allowed = patternPieces(style);
            ASSERT_FALSE(allowed.empty());
            if (style == 1 || style == 2 || style == 8 || style == 9 || style == 14 || style == 15 || style == 20)
                allowed.insert(parseDrumPieceKey("ride"));
            const bool crashes = !(style == 3 || style == 4 || style == 7 || style == 12 || style == 18 ||
                                   style == 22 || style == 24 || style == 25);
            if (crashes) allowed.insert(parseDrumPieceKey("crash"));
            for (const SmartNote& n : drums) {
                ASSERT_LT(n.string, drumsRow.count);
                const uint32_t piece = drumsRow.laneElement[n.string];
                EXPECT_TRUE(allowed.count(piece)) << "piece " << piece << " at " << n.tick;
                const DrumPiece* row = drumPiece(piece);
                ASSERT_NE(row, nullptr);
                ASSERT_LT(uint32_t(n.fret), row->techniqueCount);
                EXPECT_EQ(n.pitch, row->techniques[n.fret].note);
            }
            expectInsideSong(drums, false);
        }

        const std::vector<SmartNote> bass = f.generate(f.wholeSongPart(f.bass, style));
        EXPECT_FALSE(bass.empty());
        expectPlayable(bassRow, bass);
        expectInsideSong(bass, false);
        for (const SmartNote& n : bass) {
            if (band) {
                EXPECT_GE(n.pitch, 28);  // the lowest open string
                EXPECT_LE(n.pitch, 52);  // and two octaves above it
            }
            const uint32_t allowedClasses = chordAt(n.tick) | kCMajor;
            if (hasClass(allowedClasses, n.pitch)) continue;
            // A chromatic approach lies a half step from a tone of the chord it leads to.
            const uint32_t next = chordAt(n.tick + n.length);
            EXPECT_TRUE(chromatic && (hasClass(next, n.pitch + 1) || hasClass(next, n.pitch + 11)))
                << "pitch " << int(n.pitch) << " at " << n.tick;
        }

        const std::vector<SmartNote> guitar = f.generate(f.wholeSongPart(f.guitar, style));
        EXPECT_FALSE(guitar.empty());
        expectPlayable(guitarRow, guitar);
        expectInsideSong(guitar, true);
        for (const SmartNote& n : guitar) {
            const uint32_t allowedClasses = band ? chordAt(n.tick) : (chordAt(n.tick) | kCMajor);
            EXPECT_TRUE(hasClass(allowedClasses, n.pitch)) << "pitch " << int(n.pitch) << " at " << n.tick;
        }

        const std::vector<SmartNote> keys = f.generate(f.wholeSongPart(f.keys, style));
        EXPECT_FALSE(keys.empty());
        expectInsideSong(keys, false);
        for (const SmartNote& n : keys) {
            EXPECT_GE(n.pitch, 21);
            EXPECT_LE(n.pitch, 108);
            EXPECT_EQ(n.string, 0);
            EXPECT_EQ(n.fret, 0);
            const uint32_t allowedClasses = band ? chordAt(n.tick) : (chordAt(n.tick) | kCMajor);
            EXPECT_TRUE(hasClass(allowedClasses, n.pitch)) << "pitch " << int(n.pitch) << " at " << n.tick;
        }
    }
}

TEST(SmartBand, PlayerStylesPlayNothingOnDrumsAndEverythingNeedsChordsButTheDrummer) {
    BandSong withChords(kProgression, 4);
    for (uint32_t style = kFirstMelodicStyle; style <= kSmartStyleCount; ++style)
        EXPECT_TRUE(withChords.generate(withChords.wholeSongPart(withChords.drums, style)).empty()) << style;

    BandSong silent({""}, 4, false);
    // Chords that cannot be read give no spans a player can use.
    for (uint32_t track : {silent.bass, silent.guitar, silent.keys})
        EXPECT_TRUE(silent.generate(silent.wholeSongPart(track, 1)).empty()) << track;
    SmartPart clip = silent.wholeSongPart(silent.drums, 1);
    clip.flags = 0;
    clip.start = 0;
    clip.end = 2 * kBar;
    EXPECT_FALSE(silent.generate(clip).empty());
}

TEST(SmartBand, TheSameInputsGiveTheSameBytes) {
    BandFixture a, b;
    for (uint32_t style = 1; style <= kSmartStyleCount; ++style) {
        for (auto track : {&BandSong::drums, &BandSong::bass, &BandSong::guitar, &BandSong::keys}) {
            SmartPart part = a.wholeSongPart(a.*track, style);
            part.complexity = uint8_t(1 + style % 5);
            part.density = uint8_t(style % 6);
            const std::vector<SmartNote> first = a.generate(part), again = a.generate(part);
            SmartPart other = part;
            other.track = b.*track;
            const std::vector<SmartNote> elsewhere = b.generate(other);
            ASSERT_EQ(first.size(), again.size()) << style;
            ASSERT_EQ(first.size(), elsewhere.size()) << style;
            if (first.empty()) continue;
            EXPECT_EQ(std::memcmp(first.data(), again.data(), first.size() * sizeof(SmartNote)), 0) << style;
            EXPECT_EQ(std::memcmp(first.data(), elsewhere.data(), first.size() * sizeof(SmartNote)), 0) << style;
        }
    }
}

}  // namespace
}  // namespace kv
