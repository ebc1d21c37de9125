#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/io/song/SongJsonRowRead.h"
#include "core/io/song/SongJsonScore.h"
#include "core/io/song/SongJsonSections.h"
#include "core/model/Document.h"
#include "core/ui/score/ScoreThemes.h"

namespace kv {

namespace {

constexpr const char* kClefs[] = {"auto", "treble", "treble8vb", "bass", "bass8vb"};

void writeBreaks(JsonWriter* w, const char* key, const Presentation& p, uint32_t kind) {
    bool any = false;
    for (uint32_t bar = 1; bar < kPresentationBreakBars && !any; ++bar) any = Presentation::breakAt(p, bar) == kind;
    if (!any) return;
    w->key(key);
    w->beginArray(true);
    for (uint32_t bar = 1; bar < kPresentationBreakBars; ++bar)
        if (Presentation::breakAt(p, bar) == kind) w->integer(bar);
    w->endArray();
}

void writePresentation(SongJsonOut& out, const Presentation& p) {
    JsonWriter* w = out.w;
    w->beginObject();
    keyInteger(w, "id", p.id);
    keyField(w, "name", p.name);
    w->key("tracks");
    w->beginArray(true);
    for (uint32_t i = 0; i < p.count && i < kPresentationTracks; ++i) w->integer(p.tracks[i]);
    w->endArray();
    keyTrueIf(w, "tab", p.flags & kPresentationTab);
    keyTrueIf(w, "concert", p.flags & kPresentationConcert);
    keyTrueIf(w, "printed", p.flags & kPresentationPrinted);
    writeBreaks(w, "systemBreaks", p, 1);
    writeBreaks(w, "pageBreaks", p, 2);
    if (p.theme) keyString(w, "theme", scoreTheme(p.theme).id);
    if (p.styleMask) {
        w->key("style");
        w->beginObject(true);
        scoreStyleToJson(w, p.style, p.styleMask, false);
        w->endObject();
    }
    out.keptMembers(kKeptPresentations, p.id);
    w->endObject();
}

void writeSmartPart(SongJsonOut& out, const SmartPart& p) {
    JsonWriter* w = out.w;
    w->beginObject(true);
    keyInteger(w, "id", p.id);
    keyInteger(w, "track", p.track);
    if (p.flags & kSmartWholeSong) {
        keyBoolean(w, "wholeSong", true);
    } else {
        keyInteger(w, "start", p.start);
        keyInteger(w, "end", p.end);
    }
    keyTrueIf(w, "intro", p.flags & kSmartIntro);
    keyTrueIf(w, "ending", p.flags & kSmartEnding);
    keyTrueIf(w, "drone", p.flags & kSmartDrone);
    keyInteger(w, "style", p.style);
    keyInteger(w, "intensity", p.intensity);
    keyInteger(w, "complexity", p.complexity);
    keyInteger(w, "fills", p.fills);
    if (p.feel) keyInteger(w, "feel", p.feel);
    if (p.pitchRegister) {
        keyInteger(w, "register", p.pitchRegister);
        if (p.pitchRegister == 4) {
            keyInteger(w, "lowest", p.lowest);
            keyInteger(w, "highest", p.highest);
        }
    }
    if (p.density) keyInteger(w, "density", p.density);
    keyInteger(w, "seed", p.seed);
    out.keptMembers(kKeptSmart, p.id);
    w->endObject();
}

}  // namespace

void writeStyle(SongJsonOut& out) {
    const Document& d = *out.doc;
    if (d.styles.count == 0) return;
    ScoreStyle def;
    ScoreStyle::initDefaults(def);
    const ScoreStyle& s = *d.style();
    if (std::memcmp(&s, &def, sizeof s) == 0) return;
    out.w->key("style");
    out.w->beginObject(true);
    scoreStyleToJson(out.w, s, kStyleAllGroups, true);
    out.w->endObject();
}

void writePresentations(SongJsonOut& out) {
    if (out.doc->presentations.count == 0) return;
    out.w->key("presentations");
    out.w->beginArray();
    for (const Presentation& p : out.doc->presentations) writePresentation(out, p);
    out.w->endArray();
}

void writeSmartParts(SongJsonOut& out) {
    if (out.doc->smartParts.count == 0) return;
    out.w->key("smart");
    out.w->beginArray();
    for (const SmartPart& p : out.doc->smartParts) writeSmartPart(out, p);
    out.w->endArray();
}

void writeClefs(SongJsonOut& out) {
    const Document& d = *out.doc;
    if (d.clefs.count == 0) return;
    JsonWriter* w = out.w;
    w->key("clefs");
    w->beginArray();
    for (const Clef& c : d.clefs) {
        w->beginObject(true);
        keyInteger(w, "id", c.id);
        keyInteger(w, "track", c.track);
        if (c.staff) keyInteger(w, "staff", c.staff);
        keyInteger(w, "bar", c.bar);
        keyString(w, "clef", c.clef >= -1 && c.clef <= 3 ? kClefs[c.clef + 1] : "treble");
        w->endObject();
    }
    w->endArray();
}

void writeReadBars(SongJsonOut& out) {
    const Document& d = *out.doc;
    if (d.readBars.count == 0) return;
    JsonWriter* w = out.w;
    w->key("readBars");
    w->beginArray();
    for (const ReadBar& b : d.readBars) {
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016" PRIx64, b.hash);
        w->beginArray(true);
        w->integer(b.id);
        w->integer(b.clip);
        w->integer(b.start);
        w->integer(b.length);
        w->integer(b.bar);
        w->integer(b.tag);
        w->string(hash);
        w->integer(b.linkedClip);
        w->endArray();
    }
    w->endArray();
}

void writeIgnoreZones(SongJsonOut& out) {
    const Document& d = *out.doc;
    if (d.ignoreZones.count == 0) return;
    JsonWriter* w = out.w;
    w->key("ignoreZones");
    w->beginArray();
    for (const IgnoreZone& z : d.ignoreZones) {
        w->beginObject(true);
        keyInteger(w, "id", z.id);
        keyInteger(w, "sheet", z.sheet);
        keyInteger(w, "page", z.page);
        w->key("box");
        w->beginArray(true);
        w->number(z.x0);
        w->number(z.y0);
        w->number(z.x1);
        w->number(z.y1);
        w->endArray();
        w->endObject();
    }
    w->endArray();
}

int32_t clefFromName(const char* name) {
    for (int32_t i = 0; i < 5; ++i)
        if (std::strcmp(kClefs[i], name) == 0) return i - 1;
    return -2;
}

}  // namespace kv
