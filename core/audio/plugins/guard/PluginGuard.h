#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/app/SongIds.h"
#include "core/audio/plugins/PluginRef.h"

namespace kv {

// Keeps an eye on every plugin instance the engines create: each gets a call
// slot, the audio thread announces its calls into the plugin, loading and
// editor calls are marked, and a watchdog thread bypasses a plugin whose
// audio call hangs and leaves a hang marker file naming it while a call is
// stuck. One process-wide record in static storage; no locks, no allocation.

constexpr uint32_t kGuardSlots = 64;
constexpr uint32_t kGuardSlotTextBytes = 1400;
constexpr uint32_t kGuardReports = 8;
constexpr uint32_t kGuardModules = 64;
constexpr uint32_t kGuardLineBytes = 2500;
constexpr uint32_t kGuardHangPathBytes = 1024;

// Kinds of a timed call, as the marker lines name them.
constexpr uint32_t kCallPlaying = 1;
constexpr uint32_t kCallLoading = 2;
constexpr uint32_t kCallEditor = 3;

struct PendingReport {
    char text[kGuardLineBytes];  // one marker line, NUL-terminated
    uint32_t overrunMs;
};

// A loaded plugin module and its address range. base and size are 0 while
// the entry is being rewritten, so a crash handler never matches half an entry.
struct PluginModule {
    std::atomic<uint64_t> base;
    std::atomic<uint64_t> size;
    PluginRef plugin;
    char key[200];          // format TAB id TAB: how every slot text of the plugin starts
    char description[600];  // format, id, name, vendor, version each + TAB, then one more TAB
};

struct PluginGuard {
    std::atomic<uint8_t> inUse[kGuardSlots];
    std::atomic<uint32_t> stopState[kGuardSlots];  // 0 running, 1 stopped, 2 stopped and reported
    std::atomic<uint32_t> overrunMs[kGuardSlots];
    char slotText[kGuardSlots][kGuardSlotTextBytes];
    std::atomic<const char*> songPath[kGuardSlots];  // owned by the caller
    PluginModule modules[kGuardModules];
    std::atomic<uint32_t> moduleCount;
    std::atomic<uint32_t> audioSlot;
    std::atomic<uint64_t> audioStartNs;
    std::atomic<uint32_t> markSlot;
    std::atomic<uint32_t> markKind;
    std::atomic<uint64_t> markStartNs;
    uint32_t lastHang;  // the watchdog's own
    PendingReport reports[kGuardReports];
    std::atomic<uint32_t> reportsWritten;
    std::atomic<uint32_t> reportsRead;
    char hangPath[kGuardHangPathBytes];
    char hangText[kGuardLineBytes];
    std::atomic<uint8_t> watchdogStarted;

    // Slots are 1..64; 0 is an unguarded plugin. Anything else is ignored.

    // Takes the lowest free slot for a plugin about to be created for a
    // song's track (song and track may be null); 0 when all are taken.
    // Starts the watchdog on first use.
    static uint32_t openSlot(const PluginRef* plugin, const SongId* song, const char* songPath, const char* track);
    static void freeSlot(uint32_t slot);
    // Audio thread: the slot and the monotonic time before a call, 0 after it.
    static void enterAudioCall(uint32_t slot, double startSeconds);
    // Loading (2) and editor (3) calls; kind 0 clears the mark.
    static void mark(uint32_t slot, uint8_t kind);
    static bool isStopped(uint32_t slot);
    static void stopSlot(uint32_t slot, double seconds);
    // Writes the marker line of slot from offset at, never past size - 1
    // bytes in all; answers the new length (no NUL). A slot not in use writes nothing.
    static size_t markerLine(char* buf, size_t size, size_t at, uint32_t slot, uint32_t kind);
    // Null or empty turns the hang marker off.
    static void setHangPath(const char* path);
    // One look at the calls at time now (seconds of the monotonic clock).
    static void watchdogTick(double now);
    // Sleeps and ticks every 25 ms until the process ends.
    static void watchdogLoop();

    // Crash side: modules the host loads, and the marker lines of a crash.
    static void addModule(const PluginRef* plugin, uint64_t base, uint64_t size);
    // Safe inside a crash handler: no allocation, no files, bounded loops.
    static size_t attributeCrash(char* out, size_t size, const uint64_t* addresses, uint32_t count);
    // UI thread: the oldest watchdog report, logged as a "too slow" incident;
    // false when none waits or the report does not parse.
    static bool takeReport(struct WatchdogReport* out);
};

// The one guard.
PluginGuard* pluginGuard();

// Seconds of the clock the audio thread, the marks and the watchdog share.
double guardNowSeconds();

// Ticks every 25 ms until *stop turns true (null: never). watchdogLoop runs it
// with null; tests run it on a thread of their own.
void runGuardWatchdog(const std::atomic<bool>* stop);

// 32 lower-case hex digits of the id (all "0" for null) and a NUL.
void songIdHex(const SongId* id, char out[33]);

// Tests only: back to the zero-filled start; with noWatchdog set, openSlot
// will not start the thread (the test ticks by hand).
void resetPluginGuardForTest(bool noWatchdog);

}  // namespace kv
