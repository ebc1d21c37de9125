#include "core/app/Preferences.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "core/model/NoteNames.h"
#include "core/plugin/PluginGate.h"

namespace kv {
namespace {

Preferences defaults(bool letter = false) {
    Preferences p;
    p.setDefaults(letter);
    return p;
}

bool same(const Preferences& a, const Preferences& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every test leaves the process-wide record as it found it (the defaults).
class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override { copyPreferences(&saved); }
    void TearDown() override { applyPreferences(&saved); }
    Preferences saved;
};

TEST_F(PreferencesTest, FirstUseHoldsTheA4Defaults) {
    EXPECT_TRUE(same(*preferences(), defaults()));
    const Preferences& p = *preferences();
    EXPECT_EQ(p.exportAudioFormat, 0);
    EXPECT_EQ(p.exportGuitarProClean, 0);
    EXPECT_EQ(p.clickVolume, 100);
    EXPECT_EQ(p.clickSound, 0);
    EXPECT_EQ(p.clickSubdivide, 1);
    EXPECT_EQ(p.clickAccent, 1);
    EXPECT_EQ(p.clickCompound, 1);
    EXPECT_EQ(p.countInClick, 1);
    EXPECT_EQ(p.pluginCrashes[0], 0);
    EXPECT_EQ(p.pluginsOff[0], 0);
    EXPECT_EQ(p.appearance, 2);
    EXPECT_EQ(p.newSongTemplate, 255);
    EXPECT_EQ(p.recordQuantise, 255);
    EXPECT_EQ(p.recordWindow, 40);
    EXPECT_EQ(p.historyDays, 7);
    EXPECT_EQ(p.improveSynced, 2);
    EXPECT_EQ(p.pageSize, 0);
    EXPECT_EQ(defaults(true).pageSize, 1);
}

TEST(Preferences, DefaultsAreAlreadyInRange) {
    for (bool letter : {false, true}) {
        Preferences p = defaults(letter);
        p.sanitize();
        EXPECT_TRUE(same(p, defaults(letter)));
    }
}

TEST(Preferences, SanitizeBringsEachFieldIntoRange) {
    enum Width { kByte, kSigned16, kUnsigned16 };
    struct Case {
        const char* field;
        size_t offset;
        Width width;
        int32_t value;
        int32_t expected;
    };
#define F(field) #field, offsetof(Preferences, field)
    const Case cases[] = {
        {F(appearance), kByte, 3, 2},
        {F(newSongTemplate), kByte, 7, 7},
        {F(newSongTemplate), kByte, 8, 255},
        {F(grid), kByte, 13, 0},
        {F(follow), kByte, 3, 1},
        {F(step), kByte, 7, 3},
        {F(scoreTheme), kByte, 8, 1},
        {F(scoreFont), kByte, 3, 0},
        {F(pageSize), kByte, 2, 0},
        {F(partNames), kByte, 4, 1},
        {F(countInBars), kByte, 0, 1},
        {F(countInBars), kByte, 4, 4},
        {F(countInBars), kByte, 5, 1},
        {F(clickVolume), kByte, 0, 0},
        {F(clickVolume), kByte, 101, 100},
        {F(clickSound), kByte, 4, 4},
        {F(clickSound), kByte, 5, 0},
        {F(clickSubdivide), kByte, 0, 1},
        {F(clickSubdivide), kByte, 4, 4},
        {F(clickSubdivide), kByte, 5, 1},
        {F(clickAccent), kByte, 0, 0},
        {F(clickAccent), kByte, 2, 1},
        {F(clickCompound), kByte, 255, 1},
        {F(countInClick), kByte, 7, 1},
        {F(recordQuantise), kByte, 0, 0},
        {F(recordQuantise), kByte, 1, 255},
        {F(recordQuantise), kByte, 2, 2},
        {F(recordQuantise), kByte, 12, 12},
        {F(recordQuantise), kByte, 13, 255},
        {F(recordStrength), kByte, 0, 100},
        {F(recordStrength), kByte, 1, 1},
        {F(recordWindow), kByte, 200, 200},
        {F(recordWindow), kByte, 201, 200},
        {F(joinersRole), kByte, 4, 0},
        {F(touchDrag), kByte, 3, 0},
        {F(readUnsure), kByte, 9, 1},
        {F(spare), kByte, 5, 0},
        {F(referenceOffsetMs), kSigned16, -500, -500},
        {F(referenceOffsetMs), kSigned16, -501, 0},
        {F(referenceOffsetMs), kSigned16, 501, 0},
        {F(exportGuitarProClean), kByte, 2, 1},
        {F(exportAudioFormat), kByte, 3, 3},
        {F(exportAudioFormat), kByte, 4, 0},
        {F(noteNames), kByte, 5, 0},
        {F(idLane), kUnsigned16, 2047, 2047},
        {F(idLane), kUnsigned16, 2048, 0},
        {F(audioBuffer), kUnsigned16, 256, 256},
        {F(audioBuffer), kUnsigned16, 1024, 1024},
        {F(audioBuffer), kUnsigned16, 300, 0},
        {F(audioBuffer), kUnsigned16, 2048, 0},
        {F(peerColour), kByte, 8, 8},
        {F(peerColour), kByte, 9, 0},
        {F(historyDays), kByte, 0, 7},
        {F(historyDays), kByte, 30, 30},
        {F(historyDays), kByte, 31, 7},
        {F(paletteUses), kByte, 255, 255},
        {F(language), kByte, 11, 11},
        {F(language), kByte, 12, 0},
        {F(soundsCellular), kByte, 3, 0},
        {F(improveSynced), kByte, 1, 1},
        {F(improveSynced), kByte, 3, 2},
        {F(assistantFirstRun), kByte, 0xFF, 7},
        {F(trayPosition), kByte, 3, 0},
        {F(instrumentSides), kByte, 3, 0},
        {F(saveIn), kByte, 3, 0},
    };
#undef F
    for (const Case& c : cases) {
        Preferences p = defaults();
        auto* at = reinterpret_cast<unsigned char*>(&p) + c.offset;
        int16_t s = int16_t(c.value);
        uint16_t u = uint16_t(c.value);
        if (c.width == kByte) *at = uint8_t(c.value);
        if (c.width == kSigned16) std::memcpy(at, &s, 2);
        if (c.width == kUnsigned16) std::memcpy(at, &u, 2);
        p.sanitize();
        int32_t got = *at;
        if (c.width == kSigned16) std::memcpy(&s, at, 2), got = s;
        if (c.width == kUnsigned16) std::memcpy(&u, at, 2), got = u;
        EXPECT_EQ(got, c.expected) << c.field << " = " << c.value;
    }
}

TEST(Preferences, TextsAreCutAndZeroFilled) {
    struct Case {
        const char* field;
        size_t offset;
        size_t size;
    };
#define T(field) #field, offsetof(Preferences, field), sizeof(Preferences::field)
    const Case cases[] = {{T(pluginCrashes)}, {T(pluginsOff)}, {T(lastSetup)}, {T(deviceRecent)}, {T(displayName)}};
#undef T
    for (const Case& c : cases) {
        Preferences p = defaults();
        char* text = reinterpret_cast<char*>(&p) + c.offset;
        std::memset(text, 'a', c.size);  // no NUL at all
        p.sanitize();
        EXPECT_EQ(std::strlen(text), c.size - 1) << c.field;

        std::memset(text, 'b', c.size);
        text[3] = 0;  // leftovers after the end
        p.sanitize();
        EXPECT_EQ(std::string(text, c.size), std::string("bbb") + std::string(c.size - 3, '\0')) << c.field;
    }
}

TEST(Preferences, DisplayNameKeepsOnlyWellFormedUtf8) {
    struct Case {
        const char* name;
        const char* expected;
    };
    const std::string ascii46(46, 'n');
    const std::string ascii47(47, 'n');
    const std::string long60(60, 'n');
    const std::string cutInside = ascii46 + "\xC3\xA9";
    const Case cases[] = {
        {"Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x8E\xB8", "Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x8E\xB8"},
        {"ab\xC0\xAFz", "ab"},         // overlong lead
        {"ab\x80z", "ab"},             // stray continuation
        {"ab\xF5\x80\x80\x80z", "ab"}, // above the Unicode range
        {"a\xE2\x82z", "a"},           // continuation missing
        {"a\xF0\x9F\x8E", "a"},        // cut short by the end
        {long60.c_str(), ascii47.c_str()},
        {cutInside.c_str(), ascii46.c_str()},  // cut inside the character
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        Preferences p = defaults();
        std::memset(p.displayName, 'q', sizeof p.displayName);
        setDisplayName(&p, c.name);
        EXPECT_STREQ(p.displayName, c.expected) << (c.name ? c.name : "(null)");
        size_t n = std::strlen(p.displayName);
        EXPECT_EQ(std::string(p.displayName + n, sizeof p.displayName - n), std::string(sizeof p.displayName - n, '\0'));
    }
}

TEST_F(PreferencesTest, SetPreferencesStoresSanitisedAndRaisesTheRevision) {
    Preferences p = saved;
    p.clickVolume = 150;
    p.clickSubdivide = 3;
    p.exportAudioFormat = 2;
    std::strcpy(p.pluginsOff, "com.example.synth");

    uint32_t before = preferencesRevision();
    applyPreferences(&p);
    setPreferencesFromShell(&p);
    EXPECT_EQ(preferencesRevision(), before);
    setPreferences(&p);
    EXPECT_EQ(preferencesRevision(), before + 1);

    const Preferences& now = *preferences();
    EXPECT_EQ(now.clickVolume, 100);
    EXPECT_EQ(now.clickSubdivide, 3);
    EXPECT_EQ(now.exportAudioFormat, 2);
    EXPECT_STREQ(now.pluginsOff, "com.example.synth");
    Preferences copy;
    copyPreferences(&copy);
    EXPECT_TRUE(same(copy, now));
}

TEST_F(PreferencesTest, ApplyingHandsOnTheCachedFields) {
    Preferences p = saved;
    p.noteNames = 2;
    p.chordNamesFollow = 1;
    uint32_t generation = pluginHostGeneration();
    applyPreferences(&p);
    EXPECT_EQ(pluginHostGeneration(), generation);  // plugins switch unchanged
    EXPECT_EQ(currentNoteNames(), kNoteNamesGerman);
    EXPECT_TRUE(chordSymbolsFollow());

    p.usePlugins = 0;
    applyPreferences(&p);
    EXPECT_NE(pluginHostGeneration(), generation);
    applyPreferences(&saved);
    EXPECT_FALSE(chordSymbolsFollow());
}

TEST(Preferences, ResetKeepsIdentityAndOtherModulesLists) {
    Preferences p = defaults();
    p.appearance = 0;
    p.clickVolume = 20;
    p.paletteUses = 9;
    p.paletteKeepOpen = 1;
    p.language = 3;
    std::strcpy(p.paletteHistory, "history");
    std::strcpy(p.displayName, "Ana");
    p.peerColour = 4;
    p.idLane = 77;
    std::strcpy(p.pluginCrashes, "crash");
    std::strcpy(p.pluginsOff, "off");
    std::strcpy(p.lastSetup, "{}");
    p.saveIn = 2;

    kv_preferences_reset(&p, true);
    Preferences expected = defaults(true);
    std::strcpy(expected.displayName, "Ana");
    expected.peerColour = 4;
    expected.idLane = 77;
    std::strcpy(expected.pluginCrashes, "crash");
    std::strcpy(expected.pluginsOff, "off");
    std::strcpy(expected.lastSetup, "{}");
    expected.saveIn = 2;
    EXPECT_TRUE(same(p, expected));
}

TEST_F(PreferencesTest, IdLaneIsDrawnOnceAndStored) {
    uint32_t before = preferencesRevision();
    uint32_t lane = idLane();
    EXPECT_GE(lane, 1u);
    EXPECT_LE(lane, 2047u);
    EXPECT_EQ(preferences()->idLane, lane);
    EXPECT_EQ(preferencesRevision(), before + 1);
    EXPECT_EQ(idLane(), lane);
    EXPECT_EQ(preferencesRevision(), before + 1);
}

}  // namespace
}  // namespace kv
