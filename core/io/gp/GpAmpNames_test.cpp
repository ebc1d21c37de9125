#include "core/io/gp/GpAmpNames.h"

#include <gtest/gtest.h>

#include "core/edit/AmpPresets.h"

namespace kv {
namespace {

TEST(GpAmpNames, SoundEffectNamesChooseFamilyAndGain) {
    struct Case {
        const char* name;
        bool bass;
        const char* preset;  // null: no amp
    } cases[] = {
        {"Recti Lead - Modern METAL riffs", false, "Metal Boosted"},
        {"Recti Lead - metal", false, "Metal Boosted"},
        {"American Clean", false, "Clean"},
        {"American Clean - warm Overdrive", false, "Blues Lead"},
        {"British Stack Distortion - heavy", false, "Rock Rhythm"},  // row 6 by its prefix
        {"Top 30 - ratatat", false, "Chime"},                          // no whole word rat
        {"Top 30 - a rat pedal", false, "Rock Rhythm"},
        {"Eddie Lead - metalcore", false, "Hi-Gain Rhythm"},  // metalcore is no METAL
        {"Eddie Lead - hard  rock", false, "Hi-Gain Rhythm"},  // two spaces: no HARD ROCK
        {"Eddie Lead - Hard Rock", false, "Metal"},
        {"Unknown Amp - metal", false, nullptr},
        {"", false, nullptr},
        {nullptr, false, nullptr},
        {"Bass Amp - clean", true, nullptr},
        {"Bass Amp - crunch", true, "Bass Drive"},
        {"Basses - crunch", true, nullptr},  // no whole word bass
        {"Recti Lead - metal", true, nullptr},
    };
    for (const Case& c : cases) {
        const int32_t want = c.preset ? ampPresetByName(c.preset) : kNoImportAmp;
        ASSERT_TRUE(!c.preset || want >= 0) << c.preset;
        EXPECT_EQ(ampPresetForGuitarProName(c.name, c.bass), want) << (c.name ? c.name : "null");
    }
}

TEST(GpAmpNames, EffectCodes) {
    struct Case {
        const char* code;
        uint8_t gain;
        bool bass;
        const char* preset;
    } cases[] = {
        {"A07", 3, false, "Metal Boosted"}, {"A14", 7, false, "Crunch"},    {"A01", 0, false, "Chime"},
        {"A10", 0, false, nullptr},         {"A11", 1, false, nullptr},     {"A12", 1, false, nullptr},
        {"A00", 0, false, nullptr},         {"E07", 0, false, nullptr},     {"A7", 0, false, nullptr},
        {"", 0, false, nullptr},            {"A02", 2, true, "Bass Drive"}, {"A02", 0, true, nullptr},
        // Files label their ids behind an underscore; other tails are no id.
        {"A05_StackBritishVintage", 1, false, "Blues Lead"}, {"A01_ComboTop30", 0, false, "Chime"},
        {"A10_StackClassic", 0, false, nullptr}, {"A05x", 1, false, nullptr}, {"A051", 1, false, nullptr},
    };
    for (const Case& c : cases) {
        const int32_t want = c.preset ? ampPresetByName(c.preset) : kNoImportAmp;
        EXPECT_EQ(ampPresetForGuitarProCode(c.code, c.gain, c.bass), want) << c.code << " " << int(c.gain);
    }
}

TEST(GpAmpNames, GainColumns) {
    struct Case {
        const char* id;
        uint8_t column;
    } cases[] = {{"E01", 1}, {"E05", 1}, {"E06", 2}, {"E09", 2}, {"E10", 3}, {"E11", 4},
                 {"E14", 4}, {"E15", 0}, {"E00", 0}, {"E1", 0},  {"A10", 0}, {"", 0},
                 {"E03_OverdriveScreamer", 1}, {"E30_EqGEq", 0}, {"E1_", 0}, {"E031", 0}};
    for (const Case& c : cases) EXPECT_EQ(guitarProGainColumn(c.id), c.column) << c.id;
}

}  // namespace
}  // namespace kv
