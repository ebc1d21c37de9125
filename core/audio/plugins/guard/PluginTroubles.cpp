#include "core/audio/plugins/guard/PluginTroubles.h"

#include <cstdio>
#include <cstring>

#include "core/audio/plugins/guard/PluginLists.h"
#include "core/base/Arena.h"
#include "core/base/File.h"
#include "core/io/json/Json.h"
#include "core/l10n/LocalText.h"
#include "core/l10n/TextCut.h"

namespace kv {

namespace {

constexpr uint64_t kMaxTroubleFileBytes = 1ull << 20;

struct TroubleLog {
    char path[1024];
    uint32_t count;
    PluginTrouble entries[kMaxPluginTroubles];
};

TroubleLog gLog;

void rowKey(const PluginTrouble& t, char* out, uint32_t size) {
    char key[kPluginKeyBytes];
    pluginKey(&t.plugin, key, sizeof key);
    std::snprintf(out, size, "%s#%u", key, unsigned(t.kind));
}

int findByRowKey(const char* key) {
    if (!key) return -1;
    for (uint32_t i = 0; i < gLog.count; ++i) {
        char k[136];
        rowKey(gLog.entries[i], k, sizeof k);
        if (std::strcmp(k, key) == 0) return int(i);
    }
    return -1;
}

void removeAt(uint32_t index) {
    std::memmove(&gLog.entries[index], &gLog.entries[index + 1],
                 (gLog.count - index - 1) * sizeof(PluginTrouble));
    --gLog.count;
}

bool readableDay(const char* day, char* when, int size) {
    dayMonthText(day, when, size);
    return when[0] != 0;
}

}  // namespace

uint32_t readPluginTroubles(const char* text, size_t length, PluginTrouble* out, uint32_t max) {
    if (!text || !out || length == 0 || length > kMaxTroubleFileBytes) return 0;
    Arena arena;
    arena.init(nullptr, 16384);
    uint32_t n = 0;
    JsonNode* root = jsonParse(text, length, &arena);
    JsonNode* list = root && root->type == kJsonObject ? root->member("troubles") : nullptr;
    if (list && list->type == kJsonArray) {
        for (JsonNode* e = list->firstChild; e && n < max; e = e->next) {
            if (e->type != kJsonObject) continue;
            const uint8_t format = pluginFormatByName(e->stringOr("format", ""));
            const int64_t kind = e->integerOr("kind", 0);
            if (format == 0 || kind < 1 || kind > 3) continue;
            PluginTrouble t;
            std::memset(&t, 0, sizeof t);
            makePluginRef(&t.plugin, format, e->stringOr("id", ""), e->stringOr("name", ""),
                          e->stringOr("vendor", ""), e->stringOr("version", ""));
            if (!PluginRef::isValid(t.plugin)) continue;
            t.kind = uint8_t(kind);
            const int64_t count = e->integerOr("count", 1);
            t.count = count < 1 ? 1 : count > kMaxTroubleCount ? kMaxTroubleCount : uint32_t(count);
            copyCut(t.day, sizeof t.day, e->stringOr("day", ""), false);
            copyCut(t.song, sizeof t.song, e->stringOr("song", ""), false);
            copyCut(t.report, sizeof t.report, e->stringOr("report", ""), false);
            out[n++] = t;
        }
    }
    arena.freeAll();
    return n;
}

void loadPluginTroubles(const char* path) {
    copyCut(gLog.path, sizeof gLog.path, path, false);
    gLog.count = 0;
    if (!gLog.path[0]) return;
    uint64_t size = 0;
    if (!fileInfo(gLog.path, &size, nullptr) || size == 0 || size > kMaxTroubleFileBytes) return;
    Allocator* a = defaultAllocator();
    void* block = readWholeFile(gLog.path, a, &size);
    if (!block) return;
    gLog.count = readPluginTroubles(static_cast<const char*>(block), size, gLog.entries, kMaxPluginTroubles);
    a->free(a->user, block, size);
}

void writePluginTroubles(const PluginTrouble* entries, uint32_t count, JsonWriter* writer) {
    JsonWriter& w = *writer;
    w.beginObject();
    w.key("version");
    w.integer(1);
    w.key("troubles");
    w.beginArray();
    for (uint32_t i = 0; i < count; ++i) {
        const PluginTrouble& t = entries[i];
        w.beginObject();
        w.key("format");
        w.string(pluginFormatName(t.plugin.format));
        w.key("id");
        w.string(t.plugin.id);
        w.key("name");
        w.string(t.plugin.name);
        w.key("vendor");
        w.string(t.plugin.vendor);
        w.key("version");
        w.string(t.plugin.version);
        w.key("kind");
        w.integer(t.kind);
        w.key("count");
        w.integer(t.count);
        w.key("day");
        w.string(t.day);
        w.key("song");
        w.string(t.song);
        w.key("report");
        w.string(t.report);
        w.endObject();
    }
    w.endArray();
    w.endObject();
}

void savePluginTroubles() {
    if (!gLog.path[0]) return;
    JsonWriter w;
    w.init(nullptr);
    writePluginTroubles(gLog.entries, gLog.count, &w);
    // A failed write keeps the change in memory only; the old file stays whole.
    writeFileAtomically(gLog.path, w.out.data, w.out.count);
    w.free();
}

void addPluginTrouble(const PluginRef* plugin, uint8_t kind, const char* day, const char* song, const char* report) {
    if (!plugin || kind < 1 || kind > 3) return;
    PluginTrouble t;
    std::memset(&t, 0, sizeof t);
    int found = -1;
    for (uint32_t i = 0; i < gLog.count && found < 0; ++i)
        if (gLog.entries[i].kind == kind && PluginRef::matches(gLog.entries[i].plugin, *plugin)) found = int(i);
    if (found >= 0) {
        t = gLog.entries[found];
        if (t.count < kMaxTroubleCount) ++t.count;
    } else {
        t.count = 1;
    }
    t.plugin = *plugin;
    t.kind = kind;
    if (day && *day)
        copyCut(t.day, sizeof t.day, day, false);
    else
        localDateText(t.day, sizeof t.day);
    copyCut(t.song, sizeof t.song, song, false);
    copyCut(t.report, sizeof t.report, report, false);
    if (found >= 0)
        removeAt(uint32_t(found));
    else if (gLog.count == kMaxPluginTroubles)
        --gLog.count;
    std::memmove(&gLog.entries[1], &gLog.entries[0], gLog.count * sizeof(PluginTrouble));
    gLog.entries[0] = t;
    ++gLog.count;
    savePluginTroubles();
}

uint32_t pluginTroubleLines(PluginTroubleRow* rows, uint32_t max) {
    if (!rows || max == 0) return 0;
    uint32_t n = 0;
    for (; n < gLog.count && n < max; ++n) {
        const PluginTrouble& t = gLog.entries[n];
        PluginTroubleRow& row = rows[n];
        std::memset(&row, 0, sizeof row);
        rowKey(t, row.key, sizeof row.key);
        copyCut(row.name, sizeof row.name, t.plugin.name, false);
        copyCut(row.vendor, sizeof row.vendor, t.plugin.vendor, false);
        copyCut(row.version, sizeof row.version, t.plugin.version, false);
        row.kind = t.kind;
        row.offByChoice = isPluginOffByChoice(&t.plugin) ? 1 : 0;
        row.count = t.count;
        copyCut(row.label, sizeof row.label,
                t.kind == kTroubleCrashed             ? tr<"Crashed">()
                : t.kind == kTroubleStoppedResponding ? tr<"Stopped responding">()
                                                      : tr<"Too slow">(),
                false);
        char when[64];
        const FormatArg args[] = {argUnsigned("n", t.count), argText("day", when), argText("song", t.song)};
        const char* text;
        if (!readableDay(t.day, when, sizeof when))
            text = trPlural<"{n} time.", "{n} times.">(t.count);
        else if (t.song[0])
            text = trPlural<"{n} time, last on {day}, in {song}.", "{n} times, last on {day}, in {song}.">(t.count);
        else
            text = trPlural<"{n} time, last on {day}.", "{n} times, last on {day}.">(t.count);
        formatCut(row.summary, sizeof row.summary, text, args, 3);
        copyCut(row.allowText, sizeof row.allowText, tr<"Allow Again">(), false);
        if (!row.offByChoice) copyCut(row.turnOffText, sizeof row.turnOffText, tr<"Turn Off Everywhere">(), false);
        if (t.report[0]) copyCut(row.reportText, sizeof row.reportText, tr<"Show Report">(), false);
    }
    return n;
}

void noPluginTroubleText(char* out, uint32_t size) { copyCut(out, size, tr<"No plugin has had trouble.">(), false); }

void pluginTroubleReport(const char* key, char* out, uint32_t size) {
    if (!out || size == 0) return;
    const int i = findByRowKey(key);
    copyCut(out, size, i >= 0 ? gLog.entries[i].report : "", false);
}

void forgetPluginTroubles(const char* key) {
    const int i = findByRowKey(key);
    if (i < 0) return;
    const PluginRef plugin = gLog.entries[i].plugin;
    for (uint32_t j = gLog.count; j-- > 0;)
        if (PluginRef::matches(gLog.entries[j].plugin, plugin)) removeAt(j);
    savePluginTroubles();
    char pk[kPluginKeyBytes];
    pluginKey(&plugin, pk, sizeof pk);
    allowPluginAgain(pk);
}

void turnOffPluginEverywhere(const char* key) {
    const int i = findByRowKey(key);
    if (i >= 0) setPluginOffEverywhere(&gLog.entries[i].plugin);
}

const PluginTrouble* pluginTroubleAt(uint32_t index) { return index < gLog.count ? &gLog.entries[index] : nullptr; }

uint32_t pluginTroubleCount() { return gLog.count; }

}  // namespace kv
