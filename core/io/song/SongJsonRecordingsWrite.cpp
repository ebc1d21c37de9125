#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/io/song/MediaPath.h"
#include "core/io/song/SongJsonRecordings.h"
#include "core/io/song/SongJsonRowRead.h"
#include "core/io/song/SongJsonSections.h"
#include "core/model/Document.h"

namespace kv {

namespace {

constexpr uint32_t kColorBits = 0xFFFFFF;

void keyDurationIfSet(JsonWriter* w, const MediaSource& s) {
    if (s.duration > 0.0) keyNumber(w, "duration", s.duration);
}

// What a recording's source is: its name and path, and what kind of source.
void writeSource(SongJsonOut& out, const MediaSource* s) {
    JsonWriter* w = out.w;
    char path[sizeof s->path];
    relativeMediaPath(s ? s->path : nullptr, out.baseFolder, path, sizeof path);
    if (s)
        keyField(w, "name", s->name);
    else
        keyString(w, "name", "");
    keyString(w, "path", path);
    if (!s) return;
    if (std::strcmp(path, s->path) != 0) keyField(w, "at", s->path);
    if (MediaSources::isYouTubePath(s->path)) {
        keyDurationIfSet(w, *s);
    } else if (s->picture) {
        keyBoolean(w, "picture", true);
        keyDurationIfSet(w, *s);
    } else if (s->videoId[0]) {
        keyField(w, "youtube", s->videoId);
        keyNumber(w, "youtubeShift", s->videoShift);
        keyDurationIfSet(w, *s);
    }
}

}  // namespace

void writeRecordings(SongJsonOut& out) {
    const Document& d = *out.doc;
    JsonWriter* w = out.w;
    w->key("recordings");
    w->beginArray();
    for (const RecordingPlacement& p : d.recordings) {
        w->beginObject();
        keyInteger(w, "id", p.id);
        writeSource(out, MediaSources::byId(&d.media, int32_t(p.source)));
        keyNumber(w, "start", p.start);
        keyInteger(w, "volume", p.volume);
        keyBoolean(w, "muted", (p.flags & kRecordingMuted) != 0);
        w->endObject();
    }
    w->endArray();
}

void writeSync(SongJsonOut& out) {
    const Document& d = *out.doc;
    JsonWriter* w = out.w;
    w->key("sync");
    w->beginObject();
    keyString(w, "leader", d.syncLeader == kSyncLeaderTab ? "tab" : "recording");
    w->key("pins");
    w->beginArray();
    for (const SyncPin& p : d.syncPins) {
        w->beginObject(true);
        keyInteger(w, "id", p.id);
        keyInteger(w, "recording", p.recording);
        keyInteger(w, "tick", p.tick);
        keyNumber(w, "seconds", p.seconds);
        keyString(w, "kind", p.kind == kSyncPinTap ? "tap" : "anchor");
        w->endObject();
    }
    w->endArray();
    w->endObject();
}

void writeMarkers(SongJsonOut& out) {
    const Document& d = *out.doc;
    JsonWriter* w = out.w;
    w->key("markers");
    w->beginArray();
    for (const Marker& m : d.markers) {
        w->beginObject(true);
        keyInteger(w, "id", m.id);
        keyInteger(w, "tick", m.tick);
        keyField(w, "name", m.name);
        if (m.cue[0]) keyField(w, "cue", m.cue);
        if (m.color & kColorBits) {
            char color[16];
            std::snprintf(color, sizeof color, "#%06" PRIx32, m.color & kColorBits);
            keyString(w, "color", color);
        }
        out.keptMembers(kKeptMarkers, m.id);
        w->endObject();
    }
    w->endArray();
}

void writeInfo(SongJsonOut& out) {
    const Document& d = *out.doc;
    if (d.songInfos.count == 0) return;
    const SongInfo& info = *d.songInfo();
    JsonWriter* w = out.w;
    w->key("info");
    w->beginObject(true);
    if (info.subtitle[0]) keyField(w, "subtitle", info.subtitle);
    if (info.artist[0]) keyField(w, "artist", info.artist);
    if (info.composer[0]) keyField(w, "composer", info.composer);
    if (info.arranger[0]) keyField(w, "arranger", info.arranger);
    w->endObject();
}

}  // namespace kv
