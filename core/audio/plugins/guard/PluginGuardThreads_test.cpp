#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/audio/plugins/guard/GuardTesting.h"
#include "core/audio/plugins/guard/PluginMarker.h"
#include "core/base/File.h"

namespace kv {
namespace {

using PluginGuardThreads = GuardTest;

// Waits for a condition with a cap far beyond any tick delay under load.
template <typename Fn>
bool waitFor(Fn done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The real watchdog thread against an audio thread whose plugin call blocks
// for 0.3 s (and on until the watchdog has seen it, so load cannot hide it).
TEST_F(PluginGuardThreads, TheWatchdogStopsABlockedCallOnce) {
    const std::string hang = folder.at("plugin-hang.txt");
    PluginGuard::setHangPath(hang.c_str());
    const PluginRef ref = testPlugin(kPluginVst3, "com.acme.stuck", "Stuck");
    const uint32_t slot = PluginGuard::openSlot(&ref, nullptr, nullptr, "Gtr");
    ASSERT_EQ(slot, 1u);

    std::atomic<bool> stop{false};
    std::thread watchdog(runGuardWatchdog, &stop);
    bool hangFileWhileStuck = false, caught = false;
    uint32_t callsAfter = 0;
    std::thread audio([&] {
        for (int block = 0; block < 10; ++block) {
            if (PluginGuard::isStopped(slot)) continue;
            PluginGuard::enterAudioCall(slot, guardNowSeconds());
            PluginGuard::enterAudioCall(0, 0);
        }
        PluginGuard::enterAudioCall(slot, guardNowSeconds());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        caught = waitFor([&] { return PluginGuard::isStopped(slot) && isFile(hang.c_str()); });
        hangFileWhileStuck = isFile(hang.c_str());
        PluginGuard::enterAudioCall(0, 0);
        for (int block = 0; block < 10; ++block)
            if (!PluginGuard::isStopped(slot)) ++callsAfter;  // bypassed from now on
    });
    audio.join();
    EXPECT_TRUE(caught);
    EXPECT_TRUE(hangFileWhileStuck);
    EXPECT_EQ(callsAfter, 0u);
    EXPECT_TRUE(waitFor([&] { return !isFile(hang.c_str()); }));
    EXPECT_TRUE(waitFor([&] { return pluginGuard()->reportsWritten.load() == 1; }));
    stop = true;
    watchdog.join();

    WatchdogReport report;
    ASSERT_TRUE(PluginGuard::takeReport(&report));
    EXPECT_GE(report.overrunMs, 250u);  // just over 0.25 s counts as 250 whole milliseconds
    EXPECT_STREQ(report.marker.plugin.id, "com.acme.stuck");
    EXPECT_FALSE(PluginGuard::takeReport(&report));
    EXPECT_EQ(pluginGuard()->stopState[0].load(), 2u);
}

}  // namespace
}  // namespace kv
