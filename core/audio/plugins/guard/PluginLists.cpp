#include "core/audio/plugins/guard/PluginLists.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/app/Preferences.h"
#include "core/audio/plugins/guard/PluginGuard.h"
#include "core/l10n/LocalText.h"
#include "core/l10n/TextCut.h"
#include "core/model/Document.h"
#include "core/plugin/PluginGate.h"

namespace kv {

namespace {

constexpr uint32_t kFieldCompare = 199;
constexpr uint32_t kLineBytes = 256;

// One line of a list (without its LF) or any other run of text.
struct Span {
    const char* text;
    size_t length;
};

// Field n of a span, cut to 199 bytes for comparison.
void fieldOf(Span line, uint32_t n, char out[kFieldCompare + 1]) {
    size_t start = 0;
    for (uint32_t f = 0; f < n; ++f) {
        while (start < line.length && line.text[start] != '\t') ++start;
        if (start >= line.length) {
            out[0] = 0;
            return;
        }
        ++start;
    }
    size_t end = start;
    while (end < line.length && line.text[end] != '\t') ++end;
    size_t take = end - start < kFieldCompare ? end - start : kFieldCompare;
    std::memcpy(out, line.text + start, take);
    out[take] = 0;
}

// field is already cut to 199 bytes; want is cut the same way.
bool sameField(const char* field, const char* want) {
    const size_t n = strnlen(want, kFieldCompare);
    return std::strlen(field) == n && std::memcmp(field, want, n) == 0;
}

// Calls fn(line, index) for every line (empty ones too, so indices match
// findPrefsLine); stops when fn answers true.
template <typename Fn>
void eachLine(const char* list, Fn fn) {
    int index = 0;
    for (const char* p = list; *p;) {
        const char* end = std::strchr(p, '\n');
        const size_t length = end ? size_t(end - p) : std::strlen(p);
        if (fn(Span{p, length}, index)) return;
        ++index;
        if (!end) return;
        p = end + 1;
    }
}

struct CrashLine {
    bool found;
    int index;
    int count;
    char day[kFieldCompare + 1];
    char name[kFieldCompare + 1];
};

CrashLine crashLineOf(const char* list, const PluginRef* plugin) {
    char key[kPluginKeyBytes];
    pluginKey(plugin, key, kPluginKeyBytes);
    CrashLine c{};
    c.index = findPrefsLine(list, key, nullptr);
    if (c.index < 0) return c;
    eachLine(list, [&](Span line, int i) {
        if (i != c.index) return false;
        char field[kFieldCompare + 1];
        fieldOf(line, 1, field);
        field[15] = 0;
        c.count = std::atoi(field);
        fieldOf(line, 2, c.day);
        fieldOf(line, 3, c.name);
        return true;
    });
    c.found = true;
    return c;
}

void keyOf(const PluginRef* plugin, char key[kPluginKeyBytes]) { pluginKey(plugin, key, kPluginKeyBytes); }

void storeAndBump(const Preferences& p) {
    setPreferences(&p);
    bumpPluginHostGeneration();
}

// The crash line of the plugin becomes count, day, name, on top.
void putCrashLine(Preferences& p, const PluginRef* plugin, int drop, int count, const char* day) {
    char key[kPluginKeyBytes];
    keyOf(plugin, key);
    char name[64];
    copyCut(name, sizeof name, plugin->name, false);
    for (char* c = name; *c; ++c)
        if (*c == '\t' || *c == '\n') *c = ' ';
    char line[kLineBytes];
    std::snprintf(line, sizeof line, "%s\t%d\t%s\t%s", key, count, day ? day : "", name);
    putPrefsLine(p.pluginCrashes, sizeof p.pluginCrashes, drop, line);
}

// Removes every line whose field n equals key; true when one went.
bool dropLinesWithField(char* list, uint32_t size, uint32_t n, const char* key) {
    bool changed = false;
    for (;;) {
        int hit = -1;
        eachLine(list, [&](Span line, int i) {
            char field[kFieldCompare + 1];
            fieldOf(line, n, field);
            if (line.length && sameField(field, key)) {
                hit = i;
                return true;
            }
            return false;
        });
        if (hit < 0) return changed;
        putPrefsLine(list, size, hit, "");
        changed = true;
    }
}

bool readableDate(const char* date, int* day, int* month) {
    if (!date) return false;
    int y = 0, m = 0, d = 0;
    char tail = 0;
    if (std::sscanf(date, "%d-%d-%d%c", &y, &m, &d, &tail) != 3) return false;
    if (m < 1 || m > 12 || d < 1 || d > 31) return false;
    *day = d;
    *month = m;
    return true;
}

const char* monthName(int month) {
    switch (month) {
        case 1: return tr<"January">();
        case 2: return tr<"February">();
        case 3: return tr<"March">();
        case 4: return tr<"April">();
        case 5: return tr<"May">();
        case 6: return tr<"June">();
        case 7: return tr<"July">();
        case 8: return tr<"August">();
        case 9: return tr<"September">();
        case 10: return tr<"October">();
        case 11: return tr<"November">();
        default: return tr<"December">();
    }
}

}  // namespace

void pluginKey(const PluginRef* plugin, char* out, uint32_t size) {
    if (!out || size == 0) return;
    if (!plugin) {
        out[0] = 0;
        return;
    }
    std::snprintf(out, size, "%s:%s", pluginFormatName(plugin->format), plugin->id);
}

int findPrefsLine(const char* list, const char* first, const char* second) {
    if (!list || !first) return -1;
    int found = -1;
    eachLine(list, [&](Span line, int i) {
        if (line.length == 0) return false;
        char field[kFieldCompare + 1];
        fieldOf(line, 0, field);
        if (!sameField(field, first)) return false;
        if (second) {
            fieldOf(line, 1, field);
            if (!sameField(field, second)) return false;
        }
        found = i;
        return true;
    });
    return found;
}

void putPrefsLine(char* list, uint32_t size, int drop, const char* line) {
    if (!list || size < 2) return;
    char rebuilt[2048];
    const size_t cap = size < sizeof rebuilt ? size : sizeof rebuilt;
    size_t n = 0;
    if (line && *line) {
        size_t len = std::strlen(line);
        if (len > cap - 2) len = cap - 2;
        std::memcpy(rebuilt, line, len);
        n = len;
        rebuilt[n++] = '\n';
    }
    eachLine(list, [&](Span old, int i) {
        if (old.length == 0 || i == drop) return false;
        if (n + old.length + 1 > cap - 2) return true;  // this line and all older ones are lost
        std::memcpy(rebuilt + n, old.text, old.length);
        n += old.length;
        rebuilt[n++] = '\n';
        return false;
    });
    if (n > size - 1) n = size - 1;
    std::memcpy(list, rebuilt, n);
    std::memset(list + n, 0, size - n);
}

int pluginCrashCount(const PluginRef* plugin, char* day, int daySize) {
    if (day && daySize > 0) day[0] = 0;
    if (!plugin) return 0;
    const CrashLine c = crashLineOf(preferences()->pluginCrashes, plugin);
    if (!c.found) return 0;
    if (day && daySize > 0) copyCut(day, uint32_t(daySize), c.day, false);
    return c.count;
}

void countPluginCrash(const PluginRef* plugin, const char* day) {
    if (!plugin) return;
    Preferences p;
    copyPreferences(&p);
    const CrashLine c = crashLineOf(p.pluginCrashes, plugin);
    putCrashLine(p, plugin, c.index, (c.found ? c.count : 0) + 1, day);
    storeAndBump(p);
}

void setPluginOffEverywhere(const PluginRef* plugin) {
    if (!plugin) return;
    Preferences p;
    copyPreferences(&p);
    const CrashLine c = crashLineOf(p.pluginCrashes, plugin);
    const int count = c.found && c.count >= 4 ? c.count : 3;
    putCrashLine(p, plugin, c.index, count, "chosen");
    storeAndBump(p);
}

bool isPluginOffByChoice(const PluginRef* plugin) {
    char day[16];
    return pluginCrashCount(plugin, day, sizeof day) >= 3 && std::strcmp(day, "chosen") == 0;
}

bool isPluginOffInSong(const SongId* song, const PluginRef* plugin) {
    static const SongId kNone{};
    if (!song || !plugin || songIdEquals(song, &kNone)) return false;
    char hex[33], key[kPluginKeyBytes];
    songIdHex(song, hex);
    keyOf(plugin, key);
    return findPrefsLine(preferences()->pluginsOff, hex, key) >= 0;
}

void setPluginOffInSong(const SongId* song, const PluginRef* plugin, bool off) {
    static const SongId kNone{};
    if (!song || !plugin || songIdEquals(song, &kNone)) return;
    if (isPluginOffInSong(song, plugin) == off) return;
    Preferences p;
    copyPreferences(&p);
    char hex[33], key[kPluginKeyBytes];
    songIdHex(song, hex);
    keyOf(plugin, key);
    if (off) {
        char line[kLineBytes];
        std::snprintf(line, sizeof line, "%s\t%s", hex, key);
        putPrefsLine(p.pluginsOff, sizeof p.pluginsOff, -1, line);
    } else {
        putPrefsLine(p.pluginsOff, sizeof p.pluginsOff, findPrefsLine(p.pluginsOff, hex, key), "");
    }
    storeAndBump(p);
}

bool isPluginBlocked(const Document* document, const PluginRef* plugin) {
    if (pluginCrashCount(plugin, nullptr, 0) >= 3) return true;
    if (!document) return false;
    SongId id;
    std::memcpy(id.bytes, document->songId, sizeof id.bytes);
    return isPluginOffInSong(&id, plugin);
}

void turnPluginOnAgain(const SongId* song, const PluginRef* plugin) {
    if (!plugin) return;
    if (song) {
        setPluginOffInSong(song, plugin, false);
        if (pluginCrashCount(plugin, nullptr, 0) <= 2) return;
    }
    Preferences p;
    copyPreferences(&p);
    char key[kPluginKeyBytes];
    keyOf(plugin, key);
    const int index = findPrefsLine(p.pluginCrashes, key, nullptr);
    if (index < 0) return;
    putPrefsLine(p.pluginCrashes, sizeof p.pluginCrashes, index, "");
    storeAndBump(p);
}

void allowPluginAgain(const char* key) {
    if (!key || !*key) return;
    Preferences p;
    copyPreferences(&p);
    const int index = findPrefsLine(p.pluginCrashes, key, nullptr);
    bool changed = index >= 0;
    if (changed) putPrefsLine(p.pluginCrashes, sizeof p.pluginCrashes, index, "");
    changed = dropLinesWithField(p.pluginsOff, sizeof p.pluginsOff, 1, key) || changed;
    if (changed) storeAndBump(p);
}

uint32_t turnedOffPluginsText(TurnedOffPluginRow* rows, uint32_t max) {
    if (!rows || max == 0) return 0;
    const Preferences* p = preferences();
    uint32_t filled = 0;
    eachLine(p->pluginCrashes, [&](Span line, int) {
        if (filled >= max) return true;
        char key[kFieldCompare + 1], count[kFieldCompare + 1], day[kFieldCompare + 1], name[kFieldCompare + 1];
        fieldOf(line, 0, key);
        if (line.length == 0 || !key[0]) return false;
        fieldOf(line, 1, count);
        count[15] = 0;
        fieldOf(line, 2, day);
        fieldOf(line, 3, name);
        const int n = std::atoi(count);
        uint32_t songs = 0;
        eachLine(p->pluginsOff, [&](Span off, int) {
            char field[kFieldCompare + 1];
            fieldOf(off, 1, field);
            if (off.length && sameField(field, key)) ++songs;
            return false;
        });
        if (n <= 2 && songs == 0) return false;
        TurnedOffPluginRow& row = rows[filled++];
        std::memset(&row, 0, sizeof row);
        copyCut(row.key, sizeof row.key, key, false);
        copyCut(row.name, sizeof row.name, name[0] ? name : key, false);
        row.count = n < 0 ? 0 : uint32_t(n);
        row.songs = songs;
        if (n <= 2) {
            row.state = 3;
            const FormatArg arg = argUnsigned("n", songs);
            formatCut(row.text, sizeof row.text,
                      trPlural<"Turned off in {n} song after it made Zarn quit; it loads in your others.",
                               "Turned off in {n} songs after it made Zarn quit; it loads in your others.">(songs),
                      &arg, 1);
        } else if (std::strcmp(day, "chosen") == 0) {
            row.state = 1;
            copyCut(row.text, sizeof row.text,
                    tr<"You chose not to load it. Songs keep its devices and their settings; they play through.">(),
                    false);
        } else {
            row.state = 2;
            char when[64];
            dayMonthText(day, when, sizeof when);
            const FormatArg args[] = {argInt("n", n), argText("day", when)};
            formatCut(row.text, sizeof row.text,
                      when[0] ? tr<"Made Zarn quit {n} times, last on {day}. Zarn doesn’t load it until you turn it "
                                   "on again.">()
                              : tr<"Made Zarn quit {n} times. Zarn doesn’t load it until you turn it on again.">(),
                      args, 2);
        }
        copyCut(row.buttonText, sizeof row.buttonText, tr<"Turn On Again">(), false);
        return false;
    });
    return filled;
}

void noPluginTurnedOffText(char* out, uint32_t size) { copyCut(out, size, tr<"No plugin is turned off.">(), false); }

void pluginOffSummary(const PluginRef* plugin, char* out, uint32_t size) {
    if (!out || size == 0) return;
    char day[kFieldCompare + 1];
    const int n = pluginCrashCount(plugin, day, sizeof day);
    char when[64];
    dayMonthText(day, when, sizeof when);
    const FormatArg args[] = {argInt("n", n), argText("day", when)};
    const char* text;
    if (n >= 3 && std::strcmp(day, "chosen") == 0)
        text = tr<"You chose not to load it. Turn it on again here or in Settings.">();
    else if (n >= 3 && when[0])
        text = tr<"Made Zarn quit {n} times, last on {day}. Not loaded until you try again.">();
    else if (n <= 2 && when[0])
        text = tr<"Turned off after it made Zarn quit on {day}.">();
    else
        text = tr<"Turned off after it made Zarn quit.">();
    formatCut(out, size, text, args, 2);
}

void dayMonthText(const char* date, char* out, int size) {
    if (!out || size <= 0) return;
    out[0] = 0;
    int day = 0, month = 0;
    if (!readableDate(date, &day, &month)) return;
    char text[96];
    std::snprintf(text, sizeof text, "%d %s", day, monthName(month));
    copyCut(out, uint32_t(size), text, false);
}

void localDateText(char* out, uint32_t size) {
    if (!out || size == 0) return;
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&t, &local)) {
        out[0] = 0;
        return;
    }
    std::snprintf(out, size, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace kv
