#include <cstring>

#include "core/io/song/MediaPath.h"
#include "core/io/song/SongJsonSections.h"
#include "core/model/Document.h"
#include "core/model/RowText.h"

namespace kv {

namespace {

bool modsEmpty(const ClipMods& m) {
    return m.gain == 0 && m.transpose == 0 && m.velocityStart == 0 && m.velocityEnd == 0 && m.fadeIn == 0 &&
           m.fadeOut == 0;
}

void integerIfSet(JsonWriter& w, const char* key, int64_t value) {
    if (value == 0) return;
    w.key(key);
    w.integer(value);
}

void writeMods(JsonWriter& w, const ClipMods& m) {
    w.key("mods");
    w.beginObject(true);
    integerIfSet(w, "gain", m.gain);
    integerIfSet(w, "transpose", m.transpose);
    integerIfSet(w, "velocityStart", m.velocityStart);
    integerIfSet(w, "velocityEnd", m.velocityEnd);
    integerIfSet(w, "fadeIn", m.fadeIn);
    integerIfSet(w, "fadeOut", m.fadeOut);
    w.endObject();
}

void writeRead(JsonWriter& w, const ClipRead& r) {
    w.key("read");
    w.beginObject(true);
    w.key("sheet");
    w.integer(r.sheet);
    w.key("page");
    w.integer(r.page);
    integerIfSet(w, "part", r.part);
    integerIfSet(w, "voice", r.voice);
    w.key("reads");
    w.integer(r.reads);
    if (r.region[2] > r.region[0]) {
        w.key("region");
        w.beginArray(true);
        for (float v : r.region) w.number(v);
        w.endArray();
    }
    w.endObject();
}

void writeClip(SongJsonOut& out, const StoredClip& c) {
    JsonWriter& w = *out.w;
    w.beginObject();
    w.key("id");
    w.integer(c.id);
    w.key("track");
    w.integer(c.trackId);
    w.key("length");
    w.integer(c.length);
    if (c.name[0]) {
        w.key("name");
        w.stringN(c.name, rowTextLength(c.name, sizeof c.name));
    }
    if (c.source) {
        w.key("audio");
        w.beginObject(true);
        w.key("source");
        w.integer(c.source);
        w.key("offset");
        w.number(c.offset);
        w.endObject();
    }
    if (!modsEmpty(c.mods)) writeMods(w, c.mods);
    if (c.read.sheet) writeRead(w, c.read);
    writeClipContents(out, c.id);
    out.keptMembers(kKeptClips, c.id);
    w.endObject();
}

}  // namespace

void writeSources(SongJsonOut& out) {
    const Document& d = *out.doc;
    KeySet used;
    used.init(d.allocator);
    for (const StoredClip& c : d.contents)
        if (c.source) used.add(c.source);
    if (!used.count) return;
    JsonWriter& w = *out.w;
    w.key("sources");
    w.beginArray();
    for (const MediaSource* s : d.media.items) {
        if (s->id <= 0 || !used.has(uint32_t(s->id))) continue;
        char path[sizeof s->path];
        relativeMediaPath(s->path, out.baseFolder, path, sizeof path);
        w.beginObject(true);
        w.key("id");
        w.integer(s->id);
        w.key("name");
        w.stringN(s->name, rowTextLength(s->name, sizeof s->name));
        w.key("path");
        w.string(path);
        if (std::strcmp(path, s->path) != 0) {
            w.key("at");
            w.stringN(s->path, rowTextLength(s->path, sizeof s->path));
        }
        if (s->take[0]) {
            w.key("take");
            w.stringN(s->take, rowTextLength(s->take, sizeof s->take));
            if (s->keptInSong) {
                w.key("in");
                w.string("song");
            }
        }
        w.endObject();
    }
    w.endArray();
    used.free();
}

void writeClips(SongJsonOut& out) {
    JsonWriter& w = *out.w;
    w.key("clips");
    w.beginArray();
    for (const StoredClip& c : out.doc->contents) writeClip(out, c);
    out.allKeptElements(kKeptClips);
    w.endArray();
}

void writePlacements(SongJsonOut& out) {
    JsonWriter& w = *out.w;
    w.key("placements");
    w.beginArray();
    for (const Placement& p : out.doc->placements) {
        w.beginObject(true);
        w.key("id");
        w.integer(p.id);
        w.key("voice");
        w.integer(p.voice);
        w.key("clip");
        w.integer(p.clip);
        w.key("start");
        w.integer(p.start);
        w.key("span");
        w.integer(p.span);
        if (p.flags & kPlacementMuted) {
            w.key("muted");
            w.boolean(true);
        }
        out.keptMembers(kKeptPlacements, p.id);
        w.endObject();
    }
    out.allKeptElements(kKeptPlacements);
    w.endArray();
}

}  // namespace kv
