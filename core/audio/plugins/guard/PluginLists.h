#pragma once

#include <cstdint>

#include "core/app/SongIds.h"
#include "core/audio/plugins/PluginRef.h"

namespace kv {

struct Document;

// The two plugin lists kept in the preferences: the crash list (key TAB count
// TAB day TAB name, newest first) and the per-song list (song-id hex TAB key).
// Every change goes through setPreferences, then bumps the plugin host
// generation so that plugin availability is worked out again.

constexpr uint32_t kPluginKeyBytes = 128;

// One Settings row for a crash-list line.
struct TurnedOffPluginRow {
    char key[128];
    char name[64];
    uint8_t state;  // 1 off by choice, 2 off everywhere after crashes, 3 off in some songs
    uint32_t count;
    uint32_t songs;
    char text[256];
    char buttonText[48];
};

// "format:id", cut to size - 1.
void pluginKey(const PluginRef* plugin, char* out, uint32_t size);
// The crash count (0 without a line); day, when given, receives the line's day.
int pluginCrashCount(const PluginRef* plugin, char* day, int daySize);
void countPluginCrash(const PluginRef* plugin, const char* day);
void setPluginOffEverywhere(const PluginRef* plugin);
bool isPluginOffByChoice(const PluginRef* plugin);
bool isPluginOffInSong(const SongId* song, const PluginRef* plugin);
void setPluginOffInSong(const SongId* song, const PluginRef* plugin, bool off);
// Three crashes or more, or turned off in this document's song.
bool isPluginBlocked(const Document* document, const PluginRef* plugin);
void turnPluginOnAgain(const SongId* song, const PluginRef* plugin);
// Removes the key's crash line and its per-song lines.
void allowPluginAgain(const char* key);

// 0-based index of the first line whose first field is first and, when
// second is given, whose second field is second; -1 when none.
int findPrefsLine(const char* list, const char* first, const char* second);
// Rebuilds list: line on top (unless empty), then the old lines but the one
// at index drop (-1 keeps all), as many as fit size - 2 bytes.
void putPrefsLine(char* list, uint32_t size, int drop, const char* line);

uint32_t turnedOffPluginsText(TurnedOffPluginRow* rows, uint32_t max);
void noPluginTurnedOffText(char* out, uint32_t size);
void pluginOffSummary(const PluginRef* plugin, char* out, uint32_t size);
// "{day} {month}" of a "yyyy-mm-dd" text; empty when it is not a readable date.
void dayMonthText(const char* date, char* out, int size);
// Today's local date as "yyyy-mm-dd" (out holds at least 16 bytes).
void localDateText(char* out, uint32_t size);

}  // namespace kv
