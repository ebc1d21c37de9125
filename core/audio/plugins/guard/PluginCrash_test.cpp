#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/audio/plugins/guard/GuardTesting.h"
#include "core/audio/plugins/guard/PluginLists.h"
#include "core/audio/plugins/guard/PluginMarker.h"

namespace kv {
namespace {

using PluginCrashTest = GuardTest;

std::string attribute(std::initializer_list<uint64_t> addresses) {
    char out[4096];
    const std::vector<uint64_t> list(addresses);
    const size_t n = PluginGuard::attributeCrash(out, sizeof out, list.data(), uint32_t(list.size()));
    EXPECT_EQ(std::strlen(out), n);
    return std::string(out, n);
}

PluginMarker parse(const std::string& text) {
    PluginMarker m;
    EXPECT_TRUE(parsePluginMarker(text.data(), text.size(), &m)) << text;
    return m;
}

// Three plugins loaded at known ranges; slots for two of them.
struct CrashScene {
    PluginRef amp = testPlugin(kPluginVst3, "com.acme.amp", "Amp");
    PluginRef verb = testPlugin(kPluginClap, "org.verb", "Verb", "Halls", "3");
    PluginRef lone = testPlugin(kPluginVst3, "com.lone", "Lone", "Solo", "0.9");
    SongId song = testSong(0x20);
    uint32_t ampSlot = 0, verbSlot = 0, verbSlot2 = 0;
    void build() {
        PluginGuard::addModule(&amp, 0x10000, 0x1000);
        PluginGuard::addModule(&verb, 0x20000, 0x1000);
        PluginGuard::addModule(&lone, 0x30000, 0x1000);
        ampSlot = PluginGuard::openSlot(&amp, &song, "/s/Song.zarn", "Gtr");
        verbSlot = PluginGuard::openSlot(&verb, &song, "/s/Song.zarn", "Bus");
        verbSlot2 = PluginGuard::openSlot(&verb, &song, "/s/Song.zarn", "Vox");
    }
};

TEST_F(PluginCrashTest, TheModuleOfTheCrashAddressWinsOverTimedCalls) {
    CrashScene s;
    s.build();
    PluginGuard::mark(s.ampSlot, kCallEditor);
    PluginGuard::enterAudioCall(s.verbSlot2, 1.0);
    // Inside verb's module: its slot in the audio call is chosen over its first
    // slot; then the marked call; the audio call is not repeated.
    const std::string text = attribute({0, 0x5, 0x20800, 0x10010});
    const std::string verb2 = "zarn-plugin\tplaying\tclap\torg.verb\tVerb\tHalls\t3\t"
                              "202122232425262728292a2b2c2d2e2f\tVox\t/s/Song.zarn\n";
    const std::string ampEditor = "zarn-plugin\teditor\tvst3\tcom.acme.amp\tAmp\tAcme\t1.0\t"
                                  "202122232425262728292a2b2c2d2e2f\tGtr\t/s/Song.zarn\n";
    EXPECT_EQ(text, verb2 + ampEditor);
    EXPECT_STREQ(parse(text).plugin.id, "org.verb");

    // Not in a timed call: the first slot of the plugin, then marked and audio lines.
    PluginGuard::enterAudioCall(s.ampSlot, 1.0);
    PluginGuard::mark(0, 0);
    const std::string verb1 = "zarn-plugin\tplaying\tclap\torg.verb\tVerb\tHalls\t3\t"
                              "202122232425262728292a2b2c2d2e2f\tBus\t/s/Song.zarn\n";
    const std::string ampPlaying = "zarn-plugin\tplaying\tvst3\tcom.acme.amp\tAmp\tAcme\t1.0\t"
                                   "202122232425262728292a2b2c2d2e2f\tGtr\t/s/Song.zarn\n";
    EXPECT_EQ(attribute({0x20fff}), verb1 + ampPlaying);
}

TEST_F(PluginCrashTest, AModuleWithoutOpenSlotIsNamedByItsDescription) {
    CrashScene s;
    s.build();
    const std::string text = attribute({0x30000});
    EXPECT_EQ(text, "zarn-plugin\tplaying\tvst3\tcom.lone\tLone\tSolo\t0.9\t\t\n");
    const PluginMarker m = parse(text);
    EXPECT_EQ(m.kind, kCallPlaying);
    EXPECT_STREQ(m.plugin.name, "Lone");
    EXPECT_STREQ(m.track, "");
    EXPECT_EQ(m.song.bytes[0], 0);
}

TEST_F(PluginCrashTest, NoAddressInAModuleLeavesTheTimedCalls) {
    CrashScene s;
    s.build();
    EXPECT_EQ(attribute({0x1, 0x30000 + 0x1000}), "");  // the end of a range is outside
    const PluginRef seventh = testPlugin(kPluginVst3, "seven", "Seven");
    for (uint32_t i = 4; i <= 7; ++i) ASSERT_EQ(PluginGuard::openSlot(&seventh, nullptr, nullptr, "Seven"), i);
    PluginGuard::enterAudioCall(7, 2.0);
    EXPECT_EQ(attribute({0x99999}), "zarn-plugin\tplaying\tvst3\tseven\tSeven\tAcme\t1.0\t"
                                    "00000000000000000000000000000000\tSeven\t\n");
    char tiny[8];
    const uint64_t address = 0x99999;
    EXPECT_EQ(PluginGuard::attributeCrash(tiny, sizeof tiny, &address, 1), 7u);
    EXPECT_STREQ(tiny, "zarn-pl");
    EXPECT_EQ(PluginGuard::attributeCrash(nullptr, 10, &address, 1), 0u);
}

TEST_F(PluginCrashTest, ModulesAreReusedByKeyAndZeroRangesIgnored) {
    const PluginRef a = testPlugin(kPluginVst3, "a", "A");
    PluginGuard::addModule(&a, 0, 10);
    PluginGuard::addModule(&a, 10, 0);
    EXPECT_EQ(pluginGuard()->moduleCount.load(), 0u);
    PluginGuard::addModule(&a, 0x1000, 0x100);
    PluginGuard::addModule(&a, 0x5000, 0x100);  // reloaded elsewhere
    EXPECT_EQ(pluginGuard()->moduleCount.load(), 1u);
    EXPECT_EQ(attribute({0x1010}), "");
    EXPECT_EQ(attribute({0x5010}), "zarn-plugin\tplaying\tvst3\ta\tA\tAcme\t1.0\t\t\n");
    for (int i = 0; i < 70; ++i) {
        const PluginRef p = testPlugin(kPluginVst3, std::to_string(i).c_str(), "P");
        PluginGuard::addModule(&p, 0x100000 + 0x100 * i, 0x100);
    }
    EXPECT_EQ(pluginGuard()->moduleCount.load(), 64u);
}

// A crash report as the platform writes it: header, marker lines, stack.
TEST_F(PluginCrashTest, ACrashReportIsReadBackAtTheNextStart) {
    CrashScene s;
    s.build();
    PluginGuard::mark(s.verbSlot, kCallLoading);
    const std::string markers = attribute({0x77});
    const std::string report = "Zarn crash report 1.4.2 access violation\n" + markers + "#0 0x77 in ???\n#1 ...\n";
    const std::string crash = folder.at("crash.txt");
    ASSERT_TRUE(writeAll(crash, report));

    resetPluginGuardForTest(true);
    const std::string read = readAll(crash);
    PluginMarker m = parse(read);
    EXPECT_EQ(m.kind, kCallLoading);
    EXPECT_EQ(m.hung, 0);
    EXPECT_TRUE(PluginRef::matches(m.plugin, s.verb));
    EXPECT_STREQ(m.track, "Bus");
    EXPECT_STREQ(m.songName, "Song");
    EXPECT_TRUE(songIdEquals(&m.song, &s.song));
    EXPECT_TRUE(isPluginMarkerText(markers.data(), markers.size()));
    EXPECT_FALSE(isPluginMarkerText(read.data(), read.size()));
    EXPECT_FALSE(isPluginMarkerText("zarn-plugin", 11));
}

TEST_F(PluginCrashTest, MarkerLinesAreCheckedAndTheFirstValidOneWins) {
    // An unknown format, an invalid plugin (empty name), then a valid line.
    const std::string text = "zarn-plugin\tplaying\tladspa\tx\tX\t\t\t\t\t\n"
                             "zarn-plugin\tplaying\tvst3\tx\t\t\t\t\t\t\n"
                             "zarn-hang\n"
                             "zarn-plugin\teditor\tVST3\tx\tX\n"
                             "zarn-plugin\tbogus\tau\tid.au\tAU Thing\tV\t7\t00112233445566778899AABBCCDDEEFF\tT\t/a/b/.hidden\n"
                             "zarn-plugin\tloading\tvst3\tlater\tLater\n";
    const PluginMarker m = parse(text);
    EXPECT_EQ(m.plugin.format, kPluginAudioUnit);
    EXPECT_EQ(m.kind, kCallPlaying);  // any other word plays
    EXPECT_EQ(m.hung, 1);             // the hang line came first
    const SongId want{{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}};
    EXPECT_TRUE(songIdEquals(&m.song, &want));
    EXPECT_STREQ(m.songName, ".hidden");

    struct Case {
        const char* songField;
        const char* path;
        uint8_t firstByte;
        uint8_t secondByte;
        const char* name;
    };
    const Case cases[] = {
        {"0011", "/x/A.B.zarn", 0, 0, "A.B"},                                 // not 32 digits
        {"0g112233445566778899aabbccddeeff", "rel.zarn", 0, 0, "rel"},        // stops at the first non-digit
        {"a1g12233445566778899aabbccddeeff", "C:\\d\\Q", 0xa1, 0, "Q"},       // bytes after it stay 0
        {"ffffffffffffffffffffffffffffffff", "", 0xff, 0xff, ""},
    };
    for (const Case& c : cases) {
        const std::string line = std::string("zarn-plugin\tplaying\tclap\tc\tC\t\t\t") + c.songField + "\tT\t" + c.path;
        const PluginMarker p = parse(line);  // no final LF
        EXPECT_EQ(p.song.bytes[0], c.firstByte) << c.songField;
        EXPECT_EQ(p.song.bytes[1], c.secondByte) << c.songField;
        EXPECT_STREQ(p.songName, c.name);
    }
    PluginMarker none;
    EXPECT_FALSE(parsePluginMarker("zarn-hang\nplain text\n", 21, &none));
    EXPECT_FALSE(parsePluginMarker(nullptr, 0, &none));
}

TEST_F(PluginCrashTest, DescribeLineForCrashReports) {
    PluginMarker m{};
    m.plugin = testPlugin(kPluginClap, "c", "Comp", "", "2.0");
    m.kind = kCallLoading;
    char out[128];
    EXPECT_EQ(PluginMarker::describe(&m, out, sizeof out), 41);
    EXPECT_STREQ(out, "plugin: Comp (?, CLAP 2.0), while loading");
    m.kind = kCallEditor;
    m.plugin = testPlugin(kPluginVst3, "v", "Amp", "Acme", "1.0");
    PluginMarker::describe(&m, out, sizeof out);
    EXPECT_STREQ(out, "plugin: Amp (Acme, VST3 1.0), while opening its editor");
    EXPECT_EQ(PluginMarker::describe(&m, out, 9), 8);
    EXPECT_STREQ(out, "plugin: ");
    EXPECT_EQ(PluginMarker::describe(&m, nullptr, 9), 0);
}

TEST_F(PluginCrashTest, StartUpNoticeTexts) {
    PluginMarker m{};
    m.plugin = testPlugin(kPluginVst3, "v", "Amp");
    CrashNotice n;
    pluginCrashNotice(&m, true, &n);  // no song id: the three-crash advice alone
    EXPECT_STREQ(n.title, "Zarn closed while Amp was working");
    EXPECT_STREQ(n.body, "If Amp makes Zarn quit three times, Zarn stops loading it until you try again in Settings.");
    EXPECT_STREQ(n.primary, "OK");
    EXPECT_STREQ(n.secondary, "");
    EXPECT_STREQ(n.dismiss, "Not Now");
    EXPECT_STREQ(n.sendReport, "Send the crash report to Morvane");
    pluginCrashNotice(&m, false, &n);
    EXPECT_STREQ(n.title, "Zarn quit while Amp was working");

    m.song = testSong(1);
    std::strcpy(m.songName, "Blues");
    m.kind = kCallLoading;
    m.hung = 1;
    pluginCrashNotice(&m, true, &n);
    EXPECT_STREQ(n.title, "Zarn was stopped while Amp wasn’t responding");
    EXPECT_STREQ(n.body, "It was loading in Blues, on a track. Open the song with Amp turned off? Its settings stay in "
                         "the song, and nothing else changes.");
    EXPECT_STREQ(n.primary, "Open with It Off");
    EXPECT_STREQ(n.secondary, "Open as It Was");
    std::strcpy(m.track, "Lead");
    m.kind = kCallEditor;
    pluginCrashNotice(&m, true, &n);
    EXPECT_EQ(std::string(n.body).substr(0, 40), "Its editor was opening in Blues, on Lead");
    m.kind = kCallPlaying;
    pluginCrashNotice(&m, true, &n);
    EXPECT_EQ(std::string(n.body).substr(0, 37), "It was playing in Blues, on Lead. Ope");
    m.songName[0] = 0;  // an id without a name is no known song
    pluginCrashNotice(&m, true, &n);
    EXPECT_STREQ(n.primary, "OK");
}

TEST_F(PluginCrashTest, TheAnswerIsCountedLoggedAndMayTurnThePluginOff) {
    PluginMarker m{};
    m.plugin = testPlugin(kPluginVst3, "v", "Amp");
    m.kind = kCallPlaying;
    recordPluginCrashAnswer(&m, kCrashAnswerOpenWithItOff, "2026-05-02");  // no song id
    EXPECT_EQ(pluginCrashCount(&m.plugin, nullptr, 0), 1);
    EXPECT_STREQ(preferences()->pluginsOff, "");
    ASSERT_EQ(pluginTroubleCount(), 1u);
    EXPECT_EQ(pluginTroubleAt(0)->kind, kTroubleCrashed);
    EXPECT_STREQ(pluginTroubleAt(0)->report, "plugin: Amp (Acme, VST3 1.0), while playing");

    m.song = testSong(0x30);
    std::strcpy(m.songName, "Blues");
    m.hung = 1;
    recordPluginCrashAnswer(&m, kCrashAnswerOpenWithItOff, "2026-05-03");
    EXPECT_EQ(pluginCrashCount(&m.plugin, nullptr, 0), 2);
    EXPECT_STREQ(preferences()->pluginsOff, "303132333435363738393a3b3c3d3e3f\tvst3:v\n");
    ASSERT_EQ(pluginTroubleCount(), 2u);
    EXPECT_EQ(pluginTroubleAt(0)->kind, kTroubleStoppedResponding);
    EXPECT_STREQ(pluginTroubleAt(0)->song, "Blues");

    recordPluginCrashAnswer(&m, kCrashAnswerOpenAsItWas, "2026-05-04");
    char day[16];
    EXPECT_EQ(pluginCrashCount(&m.plugin, day, sizeof day), 3);
    EXPECT_STREQ(day, "2026-05-04");
    EXPECT_EQ(pluginTroubleAt(0)->count, 2u);
}

TEST_F(PluginCrashTest, AWatchdogReportBecomesANoticeAndATooSlowEntry) {
    const PluginRef ref = testPlugin(kPluginVst3, "com.acme.delay", "Delay");
    const SongId song = testSong(1);
    const uint32_t slot = PluginGuard::openSlot(&ref, &song, "/s/Tune.zarn", "");
    PluginGuard::stopSlot(slot, 0.4);
    PluginGuard::watchdogTick(1.0);
    WatchdogReport r;
    ASSERT_TRUE(PluginGuard::takeReport(&r));
    HoldUpNotice notice;
    pluginHoldUpNotice(&r, &notice);
    EXPECT_STREQ(notice.title, "Plugins");
    EXPECT_STREQ(notice.body, "Delay held up the sound on a track and was bypassed. Its settings are kept in the song; "
                              "Try Again is on its device.");
    ASSERT_EQ(pluginTroubleCount(), 1u);
    const PluginTrouble* t = pluginTroubleAt(0);
    EXPECT_EQ(t->kind, kTroubleTooSlow);
    EXPECT_STREQ(t->song, "Tune");
    EXPECT_STREQ(t->report, "plugin: Delay (Acme, VST3 1.0), while playing\nstopped by the watchdog: its call took 400 ms");
    char today[16];
    localDateText(today, sizeof today);
    EXPECT_STREQ(t->day, today);
    EXPECT_EQ(pluginCrashCount(&ref, nullptr, 0), 0);  // reports are not crashes

    // A report whose text does not parse is consumed.
    PluginGuard* g = pluginGuard();
    std::strcpy(g->reports[g->reportsWritten.load() % kGuardReports].text, "garbage");
    g->reportsWritten.fetch_add(1);
    EXPECT_FALSE(PluginGuard::takeReport(&r));
    EXPECT_EQ(g->reportsRead.load(), g->reportsWritten.load());
    EXPECT_EQ(pluginTroubleCount(), 1u);
}

}  // namespace
}  // namespace kv
