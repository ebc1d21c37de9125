#include "core/audio/plugins/guard/PluginGuard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/audio/plugins/guard/GuardTesting.h"
#include "core/audio/plugins/guard/PluginMarker.h"
#include "core/base/File.h"
#include "tests/support/GuardAllocator.h"

namespace kv {
namespace {

std::string lineOf(uint32_t slot, uint32_t kind) {
    char buf[kGuardLineBytes];
    const size_t n = PluginGuard::markerLine(buf, sizeof buf, 0, slot, kind);
    return std::string(buf, n);
}

uint32_t waitingReports() { return pluginGuard()->reportsWritten.load() - pluginGuard()->reportsRead.load(); }

using PluginGuardTest = GuardTest;

TEST(SongIdHex, HighNibbleFirstInByteOrder) {
    char out[33];
    songIdHex(nullptr, out);
    EXPECT_STREQ(out, "00000000000000000000000000000000");
    SongId id{{0x00, 0xff, 0xa5, 0x5a, 0x01, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0x7e, 0xe7}};
    songIdHex(&id, out);
    EXPECT_STREQ(out, "00ffa55a01100000000000000000" "7ee7");
}

// Fields in their order, TAB/LF/CR as spaces in fields, the song path read
// at writing time with TAB/LF/CR left out.
TEST_F(PluginGuardTest, MarkerLineNamesPluginSongTrackAndPath) {
    const PluginRef ref = testPlugin(kPluginVst3, "com.acme.delay", "Big\tDelay\nX");
    const SongId song = testSong(0x10);
    char path[64] = "/songs/Old.zarn";
    const uint32_t slot = PluginGuard::openSlot(&ref, &song, path, "Lead\rGtr");
    ASSERT_EQ(slot, 1u);
    std::strcpy(path, "/songs/My\tSong.zarn");
    EXPECT_EQ(lineOf(slot, kCallPlaying),
              "zarn-plugin\tplaying\tvst3\tcom.acme.delay\tBig Delay X\tAcme\t1.0\t"
              "101112131415161718191a1b1c1d1e1f\tLead Gtr\t/songs/MySong.zarn\n");
    EXPECT_EQ(lineOf(slot, 9).substr(0, 17), "zarn-plugin\tidle\t");

    // No song, no track, no path.
    const PluginRef clap = testPlugin(kPluginClap, "org.x", "X", "", "");
    const uint32_t bare = PluginGuard::openSlot(&clap, nullptr, nullptr, nullptr);
    EXPECT_EQ(lineOf(bare, kCallEditor), "zarn-plugin\teditor\tclap\torg.x\tX\t\t\t00000000000000000000000000000000\t\t\n");

    // Cut to size - 1 from the offset; free and unknown slots write nothing.
    char small[20];
    EXPECT_EQ(PluginGuard::markerLine(small, sizeof small, 0, slot, kCallPlaying), 19u);
    EXPECT_EQ(std::string(small, 19), "zarn-plugin\tplaying");
    EXPECT_EQ(PluginGuard::markerLine(small, sizeof small, 4, 7, kCallPlaying), 4u);
    EXPECT_EQ(PluginGuard::markerLine(small, sizeof small, 4, 0, kCallPlaying), 4u);
    EXPECT_EQ(PluginGuard::markerLine(small, sizeof small, 4, 65, kCallPlaying), 4u);
}

TEST_F(PluginGuardTest, SixtyFourSlotsThenNoneUntilOneIsFreed) {
    const PluginRef ref = testPlugin(kPluginVst3, "a", "A");
    for (uint32_t i = 1; i <= 64; ++i) ASSERT_EQ(PluginGuard::openSlot(&ref, nullptr, nullptr, "t"), i);
    EXPECT_EQ(PluginGuard::openSlot(&ref, nullptr, nullptr, "t"), 0u);
    PluginGuard::stopSlot(5, 1.0);
    PluginGuard::freeSlot(5);
    EXPECT_EQ(lineOf(5, kCallPlaying), "");
    EXPECT_EQ(PluginGuard::openSlot(&ref, nullptr, nullptr, "t"), 5u);
    EXPECT_FALSE(PluginGuard::isStopped(5));  // a new instance starts running
    EXPECT_EQ(pluginGuard()->overrunMs[4].load(), 0u);
}

TEST_F(PluginGuardTest, SlotNumbersOutsideTheRangeAreIgnored) {
    const PluginRef ref = testPlugin(kPluginVst3, "a", "A");
    ASSERT_EQ(PluginGuard::openSlot(&ref, nullptr, nullptr, nullptr), 1u);
    for (uint32_t slot : {0u, 65u, 1000u}) {
        PluginGuard::stopSlot(slot, 1.0);
        EXPECT_FALSE(PluginGuard::isStopped(slot));
        PluginGuard::freeSlot(slot);
    }
    EXPECT_EQ(pluginGuard()->inUse[0].load(), 1);
    // Stopping takes 0 -> 1 once; the first duration stays.
    PluginGuard::stopSlot(1, 0.4);
    PluginGuard::stopSlot(1, -2.0);
    EXPECT_TRUE(PluginGuard::isStopped(1));
    EXPECT_EQ(pluginGuard()->stopState[0].load(), 1u);
}

// The 0.3 s call, on ticks 25 ms apart: 0.25 s exactly is not over; the next
// tick stops the slot and writes the hang marker once; the first tick after
// the call returns deletes it; one report waits and is taken once.
TEST_F(PluginGuardTest, ABlockedAudioCallIsStoppedOnceAndMarked) {
    const std::string hang = folder.at("plugin-hang.txt");
    PluginGuard::setHangPath(hang.c_str());
    const PluginRef ref = testPlugin(kPluginVst3, "com.acme.delay", "Delay");
    const SongId song = testSong(1);
    const uint32_t slot = PluginGuard::openSlot(&ref, &song, "/s/Tune.zarn", "Gtr");
    ASSERT_EQ(slot, 1u);
    PluginGuard::enterAudioCall(slot, 100.0);
    for (int k = 0; k <= 10; ++k) PluginGuard::watchdogTick(100.0 + k / 40.0);  // the last at 100.25
    EXPECT_FALSE(PluginGuard::isStopped(slot));
    EXPECT_FALSE(isFile(hang.c_str()));

    PluginGuard::watchdogTick(100.275);
    EXPECT_TRUE(PluginGuard::isStopped(slot));
    EXPECT_EQ(pluginGuard()->overrunMs[0].load(), 275u);
    const std::string expected = "zarn-hang\nzarn-plugin\tplaying\tvst3\tcom.acme.delay\tDelay\tAcme\t1.0\t"
                                 "0102030405060708090a0b0c0d0e0f10\tGtr\t/s/Tune.zarn\n";
    EXPECT_EQ(readAll(hang), expected);
    ASSERT_TRUE(removeFile(hang.c_str()));
    PluginGuard::watchdogTick(100.3);  // same stuck value: nothing is written again
    EXPECT_FALSE(isFile(hang.c_str()));
    EXPECT_EQ(waitingReports(), 1u);

    ASSERT_TRUE(writeAll(hang, expected));
    PluginGuard::enterAudioCall(0, 0);
    PluginGuard::watchdogTick(100.325);
    EXPECT_FALSE(isFile(hang.c_str()));
    EXPECT_TRUE(PluginGuard::isStopped(slot));  // for good, until freed
    EXPECT_EQ(waitingReports(), 1u);

    WatchdogReport report;
    ASSERT_TRUE(PluginGuard::takeReport(&report));
    EXPECT_EQ(report.overrunMs, 275u);
    EXPECT_STREQ(report.marker.plugin.id, "com.acme.delay");
    EXPECT_STREQ(report.marker.track, "Gtr");
    EXPECT_FALSE(PluginGuard::takeReport(&report));
    for (int k = 14; k < 40; ++k) PluginGuard::watchdogTick(100.0 + k / 40.0);
    EXPECT_EQ(waitingReports(), 0u);
}

// A start of 0 makes the slot the current audio slot (crash lines name it)
// but is never timed.
TEST_F(PluginGuardTest, AnAudioCallWithoutStartIsNeverTimed) {
    const PluginRef ref = testPlugin(kPluginVst3, "a", "A");
    const uint32_t slot = PluginGuard::openSlot(&ref, nullptr, nullptr, "T");
    PluginGuard::enterAudioCall(slot, 0);
    PluginGuard::watchdogTick(1e6);
    EXPECT_FALSE(PluginGuard::isStopped(slot));
    char out[4096];
    const size_t n = PluginGuard::attributeCrash(out, sizeof out, nullptr, 0);
    EXPECT_EQ(std::string(out, n), lineOf(slot, kCallPlaying));
}

// A 12 s load: the hang marker says "loading" once 10 s have passed and goes
// when the mark is cleared; the plugin is neither stopped nor reported.
TEST_F(PluginGuardTest, ASlowLoadLeavesAHangMarkerButIsNotStopped) {
    const std::string hang = folder.at("plugin-hang.txt");
    PluginGuard::setHangPath(hang.c_str());
    const PluginRef ref = testPlugin(kPluginClap, "org.slow", "Slow");
    const uint32_t slot = PluginGuard::openSlot(&ref, nullptr, nullptr, "Keys");
    PluginGuard::mark(slot, kCallLoading);
    const double start = double(pluginGuard()->markStartNs.load()) / 1e9;
    ASSERT_GT(start, 0);
    PluginGuard::watchdogTick(start + 9.975);
    PluginGuard::watchdogTick(start + 10.0);
    EXPECT_FALSE(isFile(hang.c_str()));
    PluginGuard::watchdogTick(start + 10.025);
    EXPECT_EQ(readAll(hang), "zarn-hang\nzarn-plugin\tloading\tclap\torg.slow\tSlow\tAcme\t1.0\t"
                             "00000000000000000000000000000000\tKeys\t\n");
    PluginGuard::watchdogTick(start + 12.0);
    PluginGuard::mark(0, 0);
    PluginGuard::watchdogTick(start + 12.025);
    EXPECT_FALSE(isFile(hang.c_str()));
    EXPECT_FALSE(PluginGuard::isStopped(slot));
    EXPECT_EQ(waitingReports(), 0u);
}

TEST_F(PluginGuardTest, AStuckAudioCallIsNamedOverAStuckMarkedCall) {
    const std::string hang = folder.at("plugin-hang.txt");
    PluginGuard::setHangPath(hang.c_str());
    const PluginRef loading = testPlugin(kPluginVst3, "load", "Loader");
    const PluginRef playing = testPlugin(kPluginVst3, "play", "Player");
    const uint32_t a = PluginGuard::openSlot(&loading, nullptr, nullptr, "A");
    const uint32_t b = PluginGuard::openSlot(&playing, nullptr, nullptr, "B");
    PluginGuard::mark(a, kCallLoading);
    const double start = double(pluginGuard()->markStartNs.load()) / 1e9;
    PluginGuard::enterAudioCall(b, start + 19.5);
    PluginGuard::watchdogTick(start + 20.0);
    PluginMarker marker;
    ASSERT_TRUE(parsePluginMarker(readAll(hang).data(), readAll(hang).size(), &marker));
    EXPECT_STREQ(marker.plugin.id, "play");
    EXPECT_EQ(marker.kind, kCallPlaying);
    EXPECT_EQ(marker.hung, 1);
    EXPECT_TRUE(PluginGuard::isStopped(b));
    EXPECT_FALSE(PluginGuard::isStopped(a));
    // The audio call returns while the load is still stuck: the marker now names the load.
    PluginGuard::enterAudioCall(0, 0);
    PluginGuard::watchdogTick(start + 20.025);
    ASSERT_TRUE(parsePluginMarker(readAll(hang).data(), readAll(hang).size(), &marker));
    EXPECT_STREQ(marker.plugin.id, "load");
    EXPECT_EQ(marker.kind, kCallLoading);
}

TEST_F(PluginGuardTest, NineStoppedSlotsQueueEightReports) {
    const PluginRef ref = testPlugin(kPluginVst3, "a", "A");
    for (uint32_t i = 1; i <= 9; ++i) {
        ASSERT_EQ(PluginGuard::openSlot(&ref, nullptr, nullptr, "T"), i);
        PluginGuard::stopSlot(i, 0.3 + 0.1 * i);
    }
    PluginGuard::watchdogTick(1.0);
    EXPECT_EQ(waitingReports(), 8u);
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(pluginGuard()->stopState[i].load(), 2u) << i;
    uint32_t taken = 0;
    WatchdogReport report;
    while (PluginGuard::takeReport(&report)) {
        ++taken;
        EXPECT_EQ(report.overrunMs, 300u + 100u * taken);
    }
    EXPECT_EQ(taken, 8u);
    PluginGuard::watchdogTick(1.025);  // the ninth stays dropped
    EXPECT_FALSE(PluginGuard::takeReport(&report));
}

TEST_F(PluginGuardTest, FreeingTheAudioSlotClearsItFreeingAnotherDoesNot) {
    const PluginRef ref = testPlugin(kPluginVst3, "a", "A");
    const uint32_t a = PluginGuard::openSlot(&ref, nullptr, nullptr, "T");
    const uint32_t b = PluginGuard::openSlot(&ref, nullptr, nullptr, "T");
    PluginGuard::enterAudioCall(a, 5.0);
    PluginGuard::mark(b, kCallEditor);
    PluginGuard::freeSlot(b);
    EXPECT_EQ(pluginGuard()->audioSlot.load(), a);
    EXPECT_EQ(pluginGuard()->markSlot.load(), 0u);
    PluginGuard::freeSlot(a);
    EXPECT_EQ(pluginGuard()->audioSlot.load(), 0u);
}

TEST_F(PluginGuardTest, HangPathIsCutAtACharacterBoundary) {
    std::string path(1022, 'a');
    path += "\xc3\xa9";  // two bytes across the 1,023rd
    PluginGuard::setHangPath(path.c_str());
    EXPECT_EQ(std::strlen(pluginGuard()->hangPath), 1022u);
    PluginGuard::setHangPath(nullptr);
    EXPECT_EQ(pluginGuard()->hangPath[0], 0);
}

// What the audio thread calls is a few atomics: no allocator is touched.
TEST_F(PluginGuardTest, AudioThreadCallsNeverAllocate) {
    const PluginRef ref = testPlugin(kPluginVst3, "a", "A");
    const uint32_t slot = PluginGuard::openSlot(&ref, nullptr, nullptr, "T");
    GuardAllocator guard;
    guard.arm();
    for (int i = 0; i < 1000; ++i) {
        if (!PluginGuard::isStopped(slot)) {
            PluginGuard::enterAudioCall(slot, 1.0 + i);
            PluginGuard::enterAudioCall(0, 0);
        }
        if (i == 500) PluginGuard::stopSlot(slot, 0.3);
    }
    EXPECT_EQ(guard.disarm(), 0u);
    EXPECT_TRUE(PluginGuard::isStopped(slot));
}

// The process ends while the call hangs; the next start (a fresh guard)
// finds the file, reads it once and blames the plugin.
TEST_F(PluginGuardTest, TheHangFileIsReadBackAtTheNextStart) {
    const std::string hang = folder.at("plugin-hang.txt");
    PluginGuard::setHangPath(hang.c_str());
    const PluginRef ref = testPlugin(kPluginVst3, "com.acme.amp", "Amp Sim", "Acme", "2.1");
    const SongId song = testSong(0xa0);
    const uint32_t slot = PluginGuard::openSlot(&ref, &song, "C:\\Songs\\Blue.Moon.zarn", "Rhythm");
    PluginGuard::enterAudioCall(slot, 50.0);
    PluginGuard::watchdogTick(51.0);
    ASSERT_TRUE(isFile(hang.c_str()));

    resetPluginGuardForTest(true);
    PluginMarker marker;
    ASSERT_TRUE(readPluginMarkerFile(hang.c_str(), &marker));
    EXPECT_FALSE(isFile(hang.c_str()));
    EXPECT_EQ(marker.hung, 1);
    EXPECT_EQ(marker.kind, kCallPlaying);
    EXPECT_TRUE(PluginRef::matches(marker.plugin, ref));
    EXPECT_STREQ(marker.plugin.version, "2.1");
    EXPECT_TRUE(songIdEquals(&marker.song, &song));
    EXPECT_STREQ(marker.songName, "Blue.Moon");
    EXPECT_STREQ(marker.track, "Rhythm");
    EXPECT_FALSE(readPluginMarkerFile(hang.c_str(), &marker));  // reported once
}

}  // namespace
}  // namespace kv
