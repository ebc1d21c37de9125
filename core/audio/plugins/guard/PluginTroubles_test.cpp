#include "core/audio/plugins/guard/PluginTroubles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/audio/plugins/guard/GuardTesting.h"
#include "core/audio/plugins/guard/PluginLists.h"
#include "core/base/File.h"

namespace kv {
namespace {

using PluginTroublesTest = GuardTest;

TEST_F(PluginTroublesTest, TheLogIsWrittenAndReadBackAtTheNextStart) {
    const std::string path = folder.at("plugin-troubles.json");
    loadPluginTroubles(path.c_str());  // no file yet: empty log
    EXPECT_EQ(pluginTroubleCount(), 0u);
    const PluginRef amp = testPlugin(kPluginVst3, "com.acme.amp", "Amp");
    const PluginRef verb = testPlugin(kPluginClap, "org.verb", "Verb \"Hall\"", "", "");
    addPluginTrouble(&amp, kTroubleCrashed, "2026-04-01", "Blues", "plugin: Amp\tx");
    addPluginTrouble(&verb, kTroubleTooSlow, "2026-04-02", nullptr, "line 1\nline 2");
    addPluginTrouble(&amp, kTroubleCrashed, "2026-04-03", "Jazz", nullptr);
    EXPECT_EQ(readAll(path),
              "{\n"
              "  \"version\": 1,\n"
              "  \"troubles\": [\n"
              "    {\n"
              "      \"format\": \"vst3\",\n"
              "      \"id\": \"com.acme.amp\",\n"
              "      \"name\": \"Amp\",\n"
              "      \"vendor\": \"Acme\",\n"
              "      \"version\": \"1.0\",\n"
              "      \"kind\": 1,\n"
              "      \"count\": 2,\n"
              "      \"day\": \"2026-04-03\",\n"
              "      \"song\": \"Jazz\",\n"
              "      \"report\": \"\"\n"
              "    },\n"
              "    {\n"
              "      \"format\": \"clap\",\n"
              "      \"id\": \"org.verb\",\n"
              "      \"name\": \"Verb \\\"Hall\\\"\",\n"
              "      \"vendor\": \"\",\n"
              "      \"version\": \"\",\n"
              "      \"kind\": 3,\n"
              "      \"count\": 1,\n"
              "      \"day\": \"2026-04-02\",\n"
              "      \"song\": \"\",\n"
              "      \"report\": \"line 1\\nline 2\"\n"
              "    }\n"
              "  ]\n"
              "}\n");
    EXPECT_FALSE(isFile((path + ".part").c_str()));

    loadPluginTroubles(nullptr);  // a fresh process...
    EXPECT_EQ(pluginTroubleCount(), 0u);
    loadPluginTroubles(path.c_str());  // ...reads it back
    ASSERT_EQ(pluginTroubleCount(), 2u);
    EXPECT_TRUE(PluginRef::matches(pluginTroubleAt(0)->plugin, amp));
    EXPECT_EQ(pluginTroubleAt(0)->count, 2u);
    EXPECT_STREQ(pluginTroubleAt(0)->song, "Jazz");
    EXPECT_STREQ(pluginTroubleAt(1)->plugin.name, "Verb \"Hall\"");
    EXPECT_STREQ(pluginTroubleAt(1)->report, "line 1\nline 2");
}

TEST_F(PluginTroublesTest, ThirtyThreeIncidentsDropTheOldest) {
    for (int i = 0; i < 33; ++i) {
        const PluginRef ref = testPlugin(kPluginVst3, std::to_string(i).c_str(), "P");
        addPluginTrouble(&ref, kTroubleCrashed, "2026-01-01", "", "");
    }
    ASSERT_EQ(pluginTroubleCount(), 32u);
    EXPECT_STREQ(pluginTroubleAt(0)->plugin.id, "32");
    EXPECT_STREQ(pluginTroubleAt(31)->plugin.id, "1");
    // A repeat moves to the top with count 2 and the names given now.
    const PluginRef again = testPlugin(kPluginVst3, "5", "Renamed", "New", "2");
    addPluginTrouble(&again, kTroubleCrashed, "2026-01-09", "S", "r");
    ASSERT_EQ(pluginTroubleCount(), 32u);
    EXPECT_STREQ(pluginTroubleAt(0)->plugin.name, "Renamed");
    EXPECT_EQ(pluginTroubleAt(0)->count, 2u);
    EXPECT_STREQ(pluginTroubleAt(1)->plugin.id, "32");
    EXPECT_STREQ(pluginTroubleAt(31)->plugin.id, "1");
    // Another kind of the same plugin is an entry of its own; unknown kinds are ignored.
    addPluginTrouble(&again, kTroubleTooSlow, "2026-01-09", "S", "r");
    addPluginTrouble(&again, 4, "2026-01-09", "S", "r");
    addPluginTrouble(&again, 0, "2026-01-09", "S", "r");
    EXPECT_EQ(pluginTroubleAt(0)->kind, kTroubleTooSlow);
    EXPECT_STREQ(pluginTroubleAt(31)->plugin.id, "2");
}

TEST(PluginTroubleFile, ElementsAreCheckedOneByOne) {
    const std::string text = R"({"version": 9, "troubles": [
      {"format": "vst3", "id": "a", "name": "A", "kind": 4},
      {"format": "vst3", "id": "b", "name": "B", "kind": 1, "count": 0},
      {"format": "clap", "id": "c", "name": "C", "kind": 2, "count": 1e9, "day": "2026-01-01-and-more-text"},
      {"format": "lv2", "id": "d", "name": "D", "kind": 1},
      {"format": "au", "id": "", "name": "E", "kind": 1},
      {"format": "au", "id": "f", "name": "", "kind": 1},
      7, "x", null,
      {"format": "au", "id": "g", "name": "G", "kind": 3, "count": 12.4, "song": 5, "report": "r"}
    ]})";
    PluginTrouble out[32];
    ASSERT_EQ(readPluginTroubles(text.data(), text.size(), out, 32), 3u);
    EXPECT_STREQ(out[0].plugin.id, "b");
    EXPECT_EQ(out[0].count, 1u);
    EXPECT_EQ(out[1].count, 100000u);
    EXPECT_STREQ(out[1].day, "2026-01-01-and-");  // 15 bytes
    EXPECT_EQ(out[2].count, 12u);
    EXPECT_STREQ(out[2].song, "");
    EXPECT_STREQ(out[2].report, "r");
    EXPECT_EQ(readPluginTroubles(text.data(), text.size(), out, 1), 1u);

    const char* bad[] = {"", "[]", "{}", "{\"troubles\": {}}", "{\"troubles\": [", "null"};
    for (const char* b : bad) EXPECT_EQ(readPluginTroubles(b, std::strlen(b), out, 32), 0u) << b;
}

TEST_F(PluginTroublesTest, UnreadableOrOversizedFilesGiveAnEmptyLogAndAreReplacedOnChange) {
    const std::string path = folder.at("plugin-troubles.json");
    const PluginRef ref = testPlugin(kPluginVst3, "a", "A");
    std::string big = "{\"troubles\": [{\"format\": \"vst3\", \"id\": \"a\", \"name\": \"A\", \"kind\": 1}]}";
    big += std::string((1u << 20) - big.size() + 1, ' ');
    const std::string inputs[] = {"", "not json", big};
    for (const std::string& input : inputs) {
        ASSERT_TRUE(writeAll(path, input));
        loadPluginTroubles(path.c_str());
        EXPECT_EQ(pluginTroubleCount(), 0u);
    }
    addPluginTrouble(&ref, kTroubleCrashed, nullptr, nullptr, nullptr);
    loadPluginTroubles(path.c_str());
    ASSERT_EQ(pluginTroubleCount(), 1u);
    char today[16];
    localDateText(today, sizeof today);
    EXPECT_STREQ(pluginTroubleAt(0)->day, today);
    EXPECT_EQ(std::strlen(today), 10u);
}

TEST_F(PluginTroublesTest, RowsAndTheirActions) {
    const PluginRef amp = testPlugin(kPluginVst3, "amp", "Amp", "Acme", "1.2");
    const PluginRef verb = testPlugin(kPluginClap, "verb", "Verb");
    addPluginTrouble(&amp, kTroubleCrashed, "2026-07-04", "Blues", "crash report");
    addPluginTrouble(&amp, kTroubleCrashed, "2026-07-05", "", "");
    addPluginTrouble(&amp, kTroubleStoppedResponding, "not a date", "", "");
    addPluginTrouble(&verb, kTroubleTooSlow, "2026-07-06", "Jazz", "");
    PluginTroubleRow rows[8];
    ASSERT_EQ(pluginTroubleLines(rows, 8), 3u);
    EXPECT_EQ(pluginTroubleLines(rows, 0), 0u);
    EXPECT_STREQ(rows[0].key, "clap:verb#3");
    EXPECT_STREQ(rows[0].label, "Too slow");
    EXPECT_STREQ(rows[0].summary, "1 time, last on 6 July, in Jazz.");
    EXPECT_STREQ(rows[0].reportText, "");
    EXPECT_STREQ(rows[1].key, "vst3:amp#2");
    EXPECT_STREQ(rows[1].label, "Stopped responding");
    EXPECT_STREQ(rows[1].summary, "1 time.");
    EXPECT_STREQ(rows[2].label, "Crashed");
    EXPECT_STREQ(rows[2].summary, "2 times, last on 5 July.");
    EXPECT_STREQ(rows[2].version, "1.2");
    EXPECT_STREQ(rows[2].allowText, "Allow Again");
    EXPECT_STREQ(rows[2].turnOffText, "Turn Off Everywhere");
    EXPECT_STREQ(rows[2].reportText, "");  // the repeat had no report

    char report[600];
    addPluginTrouble(&amp, kTroubleCrashed, "2026-07-07", "", "third");
    pluginTroubleReport("vst3:amp#1", report, sizeof report);
    EXPECT_STREQ(report, "third");
    pluginTroubleReport("vst3:amp#9", report, sizeof report);
    EXPECT_STREQ(report, "");

    turnOffPluginEverywhere("vst3:amp#1");
    EXPECT_TRUE(isPluginOffByChoice(&amp));
    pluginTroubleLines(rows, 8);
    EXPECT_EQ(rows[0].offByChoice, 1);
    EXPECT_STREQ(rows[0].turnOffText, "");
    EXPECT_STREQ(rows[0].reportText, "Show Report");

    const SongId song = testSong(3);
    setPluginOffInSong(&song, &amp, true);
    forgetPluginTroubles("vst3:amp#2");  // every kind of the plugin goes
    ASSERT_EQ(pluginTroubleCount(), 1u);
    EXPECT_STREQ(pluginTroubleAt(0)->plugin.id, "verb");
    EXPECT_STREQ(preferences()->pluginCrashes, "");
    EXPECT_STREQ(preferences()->pluginsOff, "");
    forgetPluginTroubles("nothing#1");
    EXPECT_EQ(pluginTroubleCount(), 1u);
    char text[64];
    noPluginTroubleText(text, sizeof text);
    EXPECT_STREQ(text, "No plugin has had trouble.");
}

}  // namespace
}  // namespace kv
