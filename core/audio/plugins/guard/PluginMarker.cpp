#include "core/audio/plugins/guard/PluginMarker.h"

#include <cstdio>
#include <cstring>

#include "core/audio/plugins/guard/PluginGuard.h"
#include "core/audio/plugins/guard/PluginLists.h"
#include "core/audio/plugins/guard/PluginTroubles.h"
#include "core/base/File.h"
#include "core/l10n/LocalText.h"
#include "core/l10n/TextCut.h"

namespace kv {

namespace {

constexpr char kMarkerPrefix[] = "zarn-plugin\t";
constexpr size_t kMarkerPrefixLength = 12;
constexpr size_t kMarkerLineLimit = 4096;

// Field n of a TAB-separated span, cut to limit bytes, into out (NUL-terminated).
void spanField(const char* line, size_t length, uint32_t n, char* out, size_t limit) {
    size_t start = 0;
    for (uint32_t f = 0; f < n; ++f) {
        while (start < length && line[start] != '\t') ++start;
        if (start >= length) {
            out[0] = 0;
            return;
        }
        ++start;
    }
    size_t end = start;
    while (end < length && line[end] != '\t') ++end;
    size_t take = end - start < limit ? end - start : limit;
    std::memcpy(out, line + start, take);
    out[take] = 0;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void readSongIdField(const char* field, SongId* out) {
    if (std::strlen(field) != 32) return;
    for (int i = 0; i < 32; ++i) {
        const int v = hexValue(field[i]);
        if (v < 0) return;
        out->bytes[i / 2] = uint8_t(out->bytes[i / 2] | (i % 2 ? v : v << 4));
    }
}

void songNameOf(const char* path, char* out, size_t size) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    copyCut(out, uint32_t(size), name, false);
    char* dot = std::strrchr(out, '.');
    if (dot && dot != out) *dot = 0;
}

bool readMarkerLine(const char* line, size_t length, PluginMarker* out) {
    if (length > kMarkerLineLimit) length = kMarkerLineLimit;
    const char* rest = line + kMarkerPrefixLength;
    const size_t restLength = length - kMarkerPrefixLength;
    char kind[16], format[16], id[96], name[64], vendor[64], version[32], song[64], track[64], path[1024];
    spanField(rest, restLength, 0, kind, 15);
    spanField(rest, restLength, 1, format, 15);
    spanField(rest, restLength, 2, id, 95);
    spanField(rest, restLength, 3, name, 63);
    spanField(rest, restLength, 4, vendor, 63);
    spanField(rest, restLength, 5, version, 31);
    spanField(rest, restLength, 6, song, 63);
    spanField(rest, restLength, 7, track, 63);
    spanField(rest, restLength, 8, path, 1023);
    const uint8_t f = pluginFormatByName(format);
    if (f == 0) return false;
    PluginRef ref;
    makePluginRef(&ref, f, id, name, vendor, version);
    if (!PluginRef::isValid(ref)) return false;
    out->plugin = ref;
    out->kind = std::strcmp(kind, "loading") == 0 ? kCallLoading : std::strcmp(kind, "editor") == 0 ? kCallEditor
                                                                                                      : kCallPlaying;
    readSongIdField(song, &out->song);
    std::memcpy(out->track, track, sizeof out->track);
    std::memcpy(out->songPath, path, sizeof out->songPath);
    songNameOf(path, out->songName, sizeof out->songName);
    return true;
}

bool songIsZero(const SongId& id) {
    for (uint8_t b : id.bytes)
        if (b) return false;
    return true;
}

// The describe line for a report, cut to limit bytes.
void describeLine(const PluginMarker* marker, char* out, size_t size) {
    if (PluginMarker::describe(marker, out, size) <= 0) out[0] = 0;
}

}  // namespace

bool isPluginMarkerText(const char* text, size_t length) {
    return text && length >= kMarkerPrefixLength && std::memcmp(text, kMarkerPrefix, kMarkerPrefixLength) == 0;
}

bool parsePluginMarker(const char* text, size_t length, PluginMarker* out) {
    if (!out) return false;
    std::memset(out, 0, sizeof *out);
    if (!text) return false;
    bool hung = false;
    size_t start = 0;
    while (start < length) {
        size_t end = start;
        while (end < length && text[end] != '\n') ++end;
        const size_t lineLength = end - start;
        const char* line = text + start;
        if (lineLength == 9 && std::memcmp(line, "zarn-hang", 9) == 0) {
            hung = true;
        } else if (isPluginMarkerText(line, lineLength)) {
            if (readMarkerLine(line, lineLength, out)) {
                out->hung = hung ? 1 : 0;
                return true;
            }
            std::memset(out, 0, sizeof *out);
        }
        start = end + 1;
    }
    return false;
}

bool readPluginMarkerFile(const char* path, PluginMarker* out) {
    if (out) std::memset(out, 0, sizeof *out);
    if (!path || !*path || !out) return false;
    FILE* f = openFile(path, "rb");
    if (!f) return false;
    char text[kGuardLineBytes];
    const size_t n = std::fread(text, 1, kGuardLineBytes - 1, f);
    std::fclose(f);
    removeFile(path);
    if (!parsePluginMarker(text, n, out)) return false;
    out->hung = 1;
    return true;
}

int PluginMarker::describe(const PluginMarker* marker, char* out, size_t size) {
    if (!marker || !out || size == 0) return 0;
    const char* when = marker->kind == kCallEditor   ? tr<"while opening its editor">()
                       : marker->kind == kCallLoading ? tr<"while loading">()
                                                      : tr<"while playing">();
    const int n = std::snprintf(out, size, "plugin: %s (%s, %s %s), %s", marker->plugin.name,
                                marker->plugin.vendor[0] ? marker->plugin.vendor : "?",
                                pluginFormatLabel(marker->plugin.format), marker->plugin.version, when);
    if (n < 0) {
        out[0] = 0;
        return 0;
    }
    return size_t(n) < size ? n : int(size - 1);
}

bool PluginGuard::takeReport(WatchdogReport* out) {
    PluginGuard* g = pluginGuard();
    const uint32_t read = g->reportsRead.load(std::memory_order_relaxed);
    if (read == g->reportsWritten.load(std::memory_order_acquire)) return false;
    WatchdogReport report;
    std::memset(&report, 0, sizeof report);
    const PendingReport& entry = g->reports[read % kGuardReports];
    const bool parsed = parsePluginMarker(entry.text, strnlen(entry.text, sizeof entry.text), &report.marker);
    report.overrunMs = entry.overrunMs;
    g->reportsRead.store(read + 1, std::memory_order_release);
    if (out) *out = report;
    if (!parsed) return false;
    char line[200];
    describeLine(&report.marker, line, sizeof line);
    char text[600];
    std::snprintf(text, sizeof text, "%s\nstopped by the watchdog: its call took %u ms", line, report.overrunMs);
    addPluginTrouble(&report.marker.plugin, kTroubleTooSlow, nullptr, report.marker.songName, text);
    return true;
}

void pluginHoldUpNotice(const WatchdogReport* report, HoldUpNotice* out) {
    if (!out) return;
    std::memset(out, 0, sizeof *out);
    copyCut(out->title, sizeof out->title, tr<"Plugins">(), false);
    if (!report) return;
    const char* track = report->marker.track[0] ? report->marker.track : tr<"a track">();
    const FormatArg args[] = {argText("plugin", report->marker.plugin.name), argText("track", track)};
    formatCut(out->body, sizeof out->body,
              tr<"{plugin} held up the sound on {track} and was bypassed. Its settings are kept in the song; Try "
                 "Again is on its device.">(),
              args, 2);
}

void pluginCrashNotice(const PluginMarker* marker, bool closed, CrashNotice* out) {
    if (!out) return;
    std::memset(out, 0, sizeof *out);
    if (!marker) return;
    const FormatArg plugin = argText("plugin", marker->plugin.name);
    const char* title = marker->hung ? tr<"Zarn was stopped while {plugin} wasn’t responding">()
                        : closed     ? tr<"Zarn closed while {plugin} was working">()
                                     : tr<"Zarn quit while {plugin} was working">();
    formatCut(out->title, sizeof out->title, title, &plugin, 1);
    const bool songKnown = !songIsZero(marker->song) && marker->songName[0];
    char advice[512];
    if (songKnown) {
        const FormatArg where[] = {argText("song", marker->songName),
                                   argText("track", marker->track[0] ? marker->track : tr<"a track">())};
        const char* sentence = marker->kind == kCallEditor    ? tr<"Its editor was opening in {song}, on {track}.">()
                               : marker->kind == kCallLoading ? tr<"It was loading in {song}, on {track}.">()
                                                              : tr<"It was playing in {song}, on {track}.">();
        char whereText[512];
        formatCut(whereText, sizeof whereText, sentence, where, 2);
        formatCut(advice, sizeof advice,
                  tr<"Open the song with {plugin} turned off? Its settings stay in the song, and nothing else "
                     "changes.">(),
                  &plugin, 1);
        const FormatArg both[] = {argText("where", whereText), argText("advice", advice)};
        formatCut(out->body, sizeof out->body, "{where} {advice}", both, 2);
        copyCut(out->primary, sizeof out->primary, tr<"Open with It Off">(), false);
        copyCut(out->secondary, sizeof out->secondary, tr<"Open as It Was">(), false);
    } else {
        formatCut(out->body, sizeof out->body,
                  tr<"If {plugin} makes Zarn quit three times, Zarn stops loading it until you try again in "
                     "Settings.">(),
                  &plugin, 1);
        copyCut(out->primary, sizeof out->primary, tr<"OK">(), false);
    }
    copyCut(out->dismiss, sizeof out->dismiss, tr<"Not Now">(), false);
    copyCut(out->sendReport, sizeof out->sendReport, tr<"Send the crash report to Morvane">(), false);
}

void recordPluginCrashAnswer(const PluginMarker* marker, uint8_t answer, const char* day) {
    if (!marker) return;
    countPluginCrash(&marker->plugin, day);
    char report[600];
    describeLine(marker, report, sizeof report);
    addPluginTrouble(&marker->plugin, marker->hung == 1 ? kTroubleStoppedResponding : kTroubleCrashed, day,
                     marker->songName, report);
    if (answer == kCrashAnswerOpenWithItOff && !songIsZero(marker->song))
        setPluginOffInSong(&marker->song, &marker->plugin, true);
}

}  // namespace kv
