#pragma once

#include <cstddef>
#include <cstdint>

#include "core/audio/plugins/PluginRef.h"

namespace kv {

// The trouble log: up to 32 plugin incidents, newest first, at most one per
// plugin and kind, kept in a JSON file and rewritten after each change.

constexpr uint8_t kTroubleCrashed = 1;
constexpr uint8_t kTroubleStoppedResponding = 2;
constexpr uint8_t kTroubleTooSlow = 3;
constexpr uint32_t kMaxPluginTroubles = 32;
constexpr uint32_t kMaxTroubleCount = 100000;

struct PluginTrouble {
    PluginRef plugin;
    uint8_t kind;
    uint32_t count;  // 1..100,000
    char day[16];
    char song[128];
    char report[600];
};

// One Settings row of the log.
struct PluginTroubleRow {
    char key[136];  // "format:id#kind"
    char name[64];
    char vendor[64];
    char version[32];
    uint8_t kind;
    uint8_t offByChoice;
    uint32_t count;
    char label[48];
    char summary[320];
    char allowText[48];
    char turnOffText[48];
    char reportText[48];
};

// Remembers path (null: not saved), empties the log and reads the file.
void loadPluginTroubles(const char* path);
void savePluginTroubles();
// Records one incident; a null or empty day means today.
void addPluginTrouble(const PluginRef* plugin, uint8_t kind, const char* day, const char* song, const char* report);
uint32_t pluginTroubleLines(PluginTroubleRow* rows, uint32_t max);
void noPluginTroubleText(char* out, uint32_t size);
void pluginTroubleReport(const char* key, char* out, uint32_t size);
// "Allow Again": forgets every entry of the row's plugin and turns it on again.
void forgetPluginTroubles(const char* key);
// "Turn Off Everywhere" for the row's plugin.
void turnOffPluginEverywhere(const char* key);

// The entries in log order; count through pluginTroubleCount.
const PluginTrouble* pluginTroubleAt(uint32_t index);
uint32_t pluginTroubleCount();

// The log's JSON text of these entries, appended to writer.
void writePluginTroubles(const PluginTrouble* entries, uint32_t count, struct JsonWriter* writer);

// Reads a trouble-log text into out (at most max entries); answers how many.
// Whatever the text, every entry comes out valid.
uint32_t readPluginTroubles(const char* text, size_t length, PluginTrouble* out, uint32_t max);

}  // namespace kv
