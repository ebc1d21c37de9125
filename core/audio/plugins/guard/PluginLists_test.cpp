#include "core/audio/plugins/guard/PluginLists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/audio/plugins/guard/GuardTesting.h"
#include "core/model/Document.h"
#include "core/plugin/PluginGate.h"

namespace kv {
namespace {

using PluginListsTest = GuardTest;

TurnedOffPluginRow onlyRow() {
    TurnedOffPluginRow rows[4];
    EXPECT_EQ(turnedOffPluginsText(rows, 4), 1u);
    return rows[0];
}

TEST(PluginKey, FormatColonId) {
    const PluginRef ref = testPlugin(kPluginClap, "org.x.verb", "Verb");
    char key[128];
    pluginKey(&ref, key, sizeof key);
    EXPECT_STREQ(key, "clap:org.x.verb");
    pluginKey(&ref, key, 6);
    EXPECT_STREQ(key, "clap:");
}

TEST(PrefsLines, PutOnTopDropsTheOldLineAndTheOldestThatDoNotFit) {
    char list[32] = "b\t1\nc\t2\nd\t3\n";
    putPrefsLine(list, sizeof list, 1, "c\t9");
    EXPECT_STREQ(list, "c\t9\nb\t1\nd\t3\n");
    // At most 30 bytes of content: 8 for the new line and 5 for each old one
    // make 28; the fifth old line would pass 30 and ends the copy.
    std::strcpy(list, "aa\t1\nbb\t2\ncc\t3\ndd\t4\nee\t5\n");
    putPrefsLine(list, sizeof list, -1, "zzzzzzz");
    EXPECT_STREQ(list, "zzzzzzz\naa\t1\nbb\t2\ncc\t3\ndd\t4\n");
    putPrefsLine(list, sizeof list, 0, "");  // removal keeps order
    EXPECT_STREQ(list, "aa\t1\nbb\t2\ncc\t3\ndd\t4\n");
    for (size_t i = std::strlen(list); i < sizeof list; ++i) EXPECT_EQ(list[i], 0);
}

TEST(PrefsLines, WholeFieldsAreCompared) {
    const char* list = "vst3:abc\t1\n\nvst3:ab\t2\nf00\tvst3:ab\n";
    EXPECT_EQ(findPrefsLine(list, "vst3:ab", nullptr), 2);
    EXPECT_EQ(findPrefsLine(list, "vst3:a", nullptr), -1);
    EXPECT_EQ(findPrefsLine(list, "f00", "vst3:ab"), 3);
    EXPECT_EQ(findPrefsLine(list, "f00", "vst3:abc"), -1);
    EXPECT_EQ(findPrefsLine(nullptr, "x", nullptr), -1);
}

TEST(DayMonth, ReadableDatesOnly) {
    struct Case {
        const char* date;
        const char* text;
    };
    const Case cases[] = {{"2026-03-14", "14 March"}, {"2025-12-01", "1 December"}, {"2026-13-01", ""},
                          {"2026-00-10", ""},          {"2026-01-32", ""},          {"chosen", ""},
                          {"", ""},                    {"2026-1", ""}};
    for (const Case& c : cases) {
        char out[64] = "x";
        dayMonthText(c.date, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.date;
    }
}

TEST_F(PluginListsTest, ThreeCrashesOnThreeDaysBlockThePluginEverywhere) {
    const PluginRef ref = testPlugin(kPluginVst3, "com.acme.amp", "Amp\tSim");
    const uint32_t revision = preferencesRevision();
    const uint32_t generation = pluginHostGeneration();
    countPluginCrash(&ref, "2026-03-01");
    countPluginCrash(&ref, "2026-03-07");
    Document doc{};
    EXPECT_FALSE(isPluginBlocked(&doc, &ref));
    countPluginCrash(&ref, "2026-03-14");
    EXPECT_STREQ(preferences()->pluginCrashes, "vst3:com.acme.amp\t3\t2026-03-14\tAmp Sim\n");
    EXPECT_EQ(preferencesRevision(), revision + 3);  // each change is stored
    EXPECT_EQ(pluginHostGeneration(), generation + 3);
    EXPECT_TRUE(isPluginBlocked(&doc, &ref));
    doc.songId[0] = 7;
    EXPECT_TRUE(isPluginBlocked(&doc, &ref));
    const TurnedOffPluginRow row = onlyRow();
    EXPECT_STREQ(row.key, "vst3:com.acme.amp");
    EXPECT_STREQ(row.name, "Amp Sim");
    EXPECT_EQ(row.state, 2);
    EXPECT_EQ(row.count, 3u);
    EXPECT_STREQ(row.text, "Made Zarn quit 3 times, last on 14 March. Zarn doesn’t load it until you turn it on again.");
    EXPECT_STREQ(row.buttonText, "Turn On Again");
    char summary[256];
    pluginOffSummary(&ref, summary, sizeof summary);
    EXPECT_STREQ(summary, "Made Zarn quit 3 times, last on 14 March. Not loaded until you try again.");
}

TEST_F(PluginListsTest, TurnOffEverywhereKeepsHigherCountsAndRaisesLowOnesToThree) {
    const PluginRef many = testPlugin(kPluginVst3, "many", "Many");
    const PluginRef once = testPlugin(kPluginClap, "once", "Once");
    for (int i = 0; i < 5; ++i) countPluginCrash(&many, "2026-01-02");
    countPluginCrash(&once, nullptr);
    EXPECT_FALSE(isPluginOffByChoice(&once));
    setPluginOffEverywhere(&many);
    setPluginOffEverywhere(&once);
    EXPECT_STREQ(preferences()->pluginCrashes, "clap:once\t3\tchosen\tOnce\nvst3:many\t5\tchosen\tMany\n");
    EXPECT_TRUE(isPluginOffByChoice(&once));
    EXPECT_TRUE(isPluginOffByChoice(&many));
    TurnedOffPluginRow rows[4];
    ASSERT_EQ(turnedOffPluginsText(rows, 4), 2u);
    EXPECT_EQ(rows[0].state, 1);
    EXPECT_STREQ(rows[0].text, "You chose not to load it. Songs keep its devices and their settings; they play through.");
    char summary[256];
    pluginOffSummary(&many, summary, sizeof summary);
    EXPECT_STREQ(summary, "You chose not to load it. Turn it on again here or in Settings.");
    EXPECT_EQ(turnedOffPluginsText(rows, 1), 1u);
}

TEST_F(PluginListsTest, OffInOneSongAfterTheFirstCrash) {
    const PluginRef ref = testPlugin(kPluginVst3, "v", "Verb");
    const SongId song = testSong(0x40);
    const SongId other = testSong(0x50);
    const SongId none{};
    countPluginCrash(&ref, "2026-06-09");
    setPluginOffInSong(&song, &ref, true);
    setPluginOffInSong(&song, &ref, true);  // already off: no second line
    setPluginOffInSong(&none, &ref, true);  // no id: nothing
    EXPECT_STREQ(preferences()->pluginsOff, "404142434445464748494a4b4c4d4e4f\tvst3:v\n");
    EXPECT_TRUE(isPluginOffInSong(&song, &ref));
    EXPECT_FALSE(isPluginOffInSong(&other, &ref));
    EXPECT_FALSE(isPluginOffInSong(&none, &ref));
    Document doc{};
    std::memcpy(doc.songId, song.bytes, 16);
    EXPECT_TRUE(isPluginBlocked(&doc, &ref));
    std::memcpy(doc.songId, other.bytes, 16);
    EXPECT_FALSE(isPluginBlocked(&doc, &ref));
    const TurnedOffPluginRow row = onlyRow();
    EXPECT_EQ(row.state, 3);
    EXPECT_EQ(row.songs, 1u);
    EXPECT_STREQ(row.text, "Turned off in 1 song after it made Zarn quit; it loads in your others.");
    char summary[256];
    pluginOffSummary(&ref, summary, sizeof summary);
    EXPECT_STREQ(summary, "Turned off after it made Zarn quit on 9 June.");

    turnPluginOnAgain(&song, &ref);  // count 1: the song's line goes, the crash line stays
    EXPECT_STREQ(preferences()->pluginsOff, "");
    EXPECT_EQ(pluginCrashCount(&ref, nullptr, 0), 1);
    TurnedOffPluginRow rows[2];
    EXPECT_EQ(turnedOffPluginsText(rows, 2), 0u);
}

TEST_F(PluginListsTest, TurningOnAgainAfterThreeCrashesStartsTheCountAgain) {
    const PluginRef ref = testPlugin(kPluginVst3, "v", "Verb");
    const PluginRef keep = testPlugin(kPluginVst3, "k", "Keep");
    const SongId song = testSong(0x40);
    for (int i = 0; i < 3; ++i) countPluginCrash(&ref, "");
    countPluginCrash(&keep, "");
    setPluginOffInSong(&song, &ref, true);
    char summary[256];
    pluginOffSummary(&ref, summary, sizeof summary);
    EXPECT_STREQ(summary, "Turned off after it made Zarn quit.");
    EXPECT_STREQ(onlyRow().text, "Made Zarn quit 3 times. Zarn doesn’t load it until you turn it on again.");
    turnPluginOnAgain(&song, &ref);
    EXPECT_EQ(pluginCrashCount(&ref, nullptr, 0), 0);
    EXPECT_STREQ(preferences()->pluginsOff, "");
    EXPECT_STREQ(preferences()->pluginCrashes, "vst3:k\t1\t\tKeep\n");
    turnPluginOnAgain(nullptr, &keep);
    EXPECT_STREQ(preferences()->pluginCrashes, "");
}

TEST_F(PluginListsTest, AllowAgainClearsBothLists) {
    const PluginRef ref = testPlugin(kPluginVst3, "v", "Verb");
    const PluginRef other = testPlugin(kPluginVst3, "w", "W");
    for (uint8_t s = 1; s <= 3; ++s) {
        const SongId song = testSong(s);
        setPluginOffInSong(&song, &ref, true);
    }
    const SongId song = testSong(9);
    setPluginOffInSong(&song, &other, true);
    countPluginCrash(&ref, "2026-02-02");
    EXPECT_EQ(onlyRow().songs, 3u);
    EXPECT_STREQ(onlyRow().text, "Turned off in 3 songs after it made Zarn quit; it loads in your others.");
    allowPluginAgain("vst3:v");
    EXPECT_STREQ(preferences()->pluginCrashes, "");
    EXPECT_STREQ(preferences()->pluginsOff, "090a0b0c0d0e0f101112131415161718\tvst3:w\n");
    const uint32_t revision = preferencesRevision();
    allowPluginAgain("");
    allowPluginAgain(nullptr);
    allowPluginAgain("vst3:none");
    EXPECT_EQ(preferencesRevision(), revision);
    char text[64];
    noPluginTurnedOffText(text, sizeof text);
    EXPECT_STREQ(text, "No plugin is turned off.");
}

TEST_F(PluginListsTest, AFullCrashListLosesItsOldestLines) {
    // 1,024 bytes hold 1,022 of content: 40 lines of 25 bytes.
    for (int i = 0; i < 60; ++i) {
        char id[8];
        std::snprintf(id, sizeof id, "p%03d", i);
        const PluginRef ref = testPlugin(kPluginVst3, id, "N");
        countPluginCrash(&ref, "2026-01-01");
    }
    const std::string list = preferences()->pluginCrashes;
    EXPECT_EQ(list.substr(0, 25), "vst3:p059\t1\t2026-01-01\tN\n");
    EXPECT_EQ(list.size(), 40u * 25u);
    EXPECT_EQ(list.substr(list.size() - 25), "vst3:p020\t1\t2026-01-01\tN\n");
}

}  // namespace
}  // namespace kv
