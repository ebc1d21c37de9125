#pragma once

#include <cstddef>
#include <cstdint>

#include "core/app/SongIds.h"
#include "core/audio/plugins/PluginRef.h"

namespace kv {

// What a marker line left by a crash or a hang says about the plugin to blame.
struct PluginMarker {
    uint8_t kind;  // 1 playing, 2 loading, 3 editor
    uint8_t hung;  // 1 when it came from a hang marker
    PluginRef plugin;
    SongId song;  // all zero when absent or unreadable
    char songPath[1024];
    char songName[128];  // file name of songPath without folder and extension
    char track[64];

    // "plugin: name (vendor, format version), while ..." for crash reports;
    // answers the length written, at most size - 1.
    static int describe(const PluginMarker* marker, char* out, size_t size);
};

struct WatchdogReport {
    PluginMarker marker;
    uint32_t overrunMs;
};

// The start-up notice after a crash or hang; texts cut at a character boundary.
struct CrashNotice {
    char title[192];
    char body[512];
    char primary[48];
    char secondary[48];
    char dismiss[48];
    char sendReport[64];
};

// The short notice after the watchdog bypassed a plugin.
struct HoldUpNotice {
    char title[48];
    char body[320];
};

// Answers to the crash notice.
constexpr uint8_t kCrashAnswerOther = 0;
constexpr uint8_t kCrashAnswerOpenWithItOff = 1;
constexpr uint8_t kCrashAnswerOpenAsItWas = 2;

// Zeroes out, then reads the first valid marker line of text; false when none.
bool parsePluginMarker(const char* text, size_t length, PluginMarker* out);
// Reads and deletes a hang marker file; true (with hung set) when it held a marker.
bool readPluginMarkerFile(const char* path, PluginMarker* out);
// Whether text starts a marker line.
bool isPluginMarkerText(const char* text, size_t length);

void pluginHoldUpNotice(const WatchdogReport* report, HoldUpNotice* out);
// closed picks "closed" over "quit" in the title of a crash.
void pluginCrashNotice(const PluginMarker* marker, bool closed, CrashNotice* out);
// Counts the crash, logs it and, for "Open with It Off", turns the plugin
// off in the marker's song. day is the local date text.
void recordPluginCrashAnswer(const PluginMarker* marker, uint8_t answer, const char* day);

}  // namespace kv
