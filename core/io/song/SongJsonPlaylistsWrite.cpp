#include <cstdio>

#include "core/io/song/SongJsonRecordings.h"
#include "core/io/song/SongJsonRowRead.h"
#include "core/io/song/SongJsonSections.h"
#include "core/model/Document.h"

namespace kv {

namespace {

const char* practiceName(uint8_t flags) {
    if (flags & kStepWait) return "wait";
    return flags & kStepFollow ? "follow" : "listen";
}

void writeStep(JsonWriter* w, const PlaylistStep& s, uint32_t place) {
    w->beginObject(true);
    keyInteger(w, "id", s.id);
    if (s.order != (place + 1) * kStepOrderGap) keyInteger(w, "order", s.order);
    if (s.marker) keyInteger(w, "marker", s.marker);
    keyInteger(w, "start", s.start);
    keyInteger(w, "end", s.end);
    keyInteger(w, "speed", s.speed);
    keyInteger(w, "repeats", s.repeats);
    keyTrueIf(w, "countIn", s.flags & kStepCountIn);
    keyTrueIf(w, "countInEach", s.flags & kStepCountInEach);
    if (s.flags & (kStepWait | kStepListen | kStepFollow)) keyString(w, "practice", practiceName(s.flags));
    keyTrueIf(w, "untilClean", s.flags & kStepUntilClean);
    if (s.muted[0] || s.muted[1] || s.muted[2] || s.muted[3]) {
        w->key("muted");
        w->beginArray(true);
        for (uint32_t track : s.muted)
            if (track) w->integer(track);
        w->endArray();
    }
    if (s.flags & (kStepClickOn | kStepClickOff)) keyBoolean(w, "click", (s.flags & kStepClickOn) != 0);
    w->endObject();
}

}  // namespace

void writePlaylists(SongJsonOut& out) {
    const Document& d = *out.doc;
    if (d.playlists.count == 0) return;
    JsonWriter* w = out.w;
    w->key("playlists");
    w->beginArray();
    for (const Playlist& p : d.playlists) {
        w->beginObject();
        keyInteger(w, "id", p.id);
        keyField(w, "name", p.name);
        keyTrueIf(w, "repeat", p.flags & kPlaylistRepeat);
        PlaylistStep steps[kMaxPlaylistSteps];
        uint32_t total = d.playlistStepsOf(p.id, steps, kMaxPlaylistSteps);
        w->key("steps");
        w->beginArray();
        for (uint32_t i = 0; i < total && i < kMaxPlaylistSteps; ++i) writeStep(w, steps[i], i);
        w->endArray();
        out.keptMembers(kKeptPlaylists, p.id);
        w->endObject();
    }
    w->endArray();
    if (d.playlistOn) keyInteger(w, "playlistOn", d.playlistOn);
}

void writeTakes(SongJsonOut& out) {
    const Document& d = *out.doc;
    if (d.takes.count == 0) return;
    JsonWriter* w = out.w;
    w->key("takes");
    w->beginArray();
    for (const Take& t : d.takes) {
        w->beginObject(true);
        keyInteger(w, "id", t.id);
        keyInteger(w, "instance", t.instance);
        keyInteger(w, "content", t.content);
        keyInteger(w, "number", t.number);
        w->endObject();
    }
    w->endArray();
}

void writeLayers(SongJsonOut& out) {
    const Document& d = *out.doc;
    if (d.layers.count == 0) return;
    JsonWriter* w = out.w;
    w->key("layers");
    w->beginArray();
    for (const Layer& l : d.layers) {
        w->beginObject(true);
        keyInteger(w, "id", l.id);
        keyField(w, "name", l.name);
        keyInteger(w, "order", l.order);
        keyInteger(w, "fade", l.fade);
        w->key("tracks");
        w->beginArray(true);
        for (uint32_t i = 0; i < l.count && i < kLayerTracks; ++i) {
            w->beginArray(true);
            w->integer(l.tracks[i]);
            w->integer(l.levels[i]);
            w->endArray();
        }
        w->endArray();
        w->endObject();
    }
    w->endArray();
}

uint32_t takeEntryName(const char* takeId, char* out, uint32_t size) {
    int n = std::snprintf(out, size, "takes/%s.wav", takeId ? takeId : "");
    return n < 0 ? 0 : uint32_t(n);
}

}  // namespace kv
