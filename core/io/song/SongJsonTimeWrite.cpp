#include "core/io/song/SongJson.h"
#include "core/io/song/SongJsonNames.h"
#include "core/io/song/SongJsonSections.h"
#include "core/model/Document.h"
#include "core/model/SongIdText.h"

namespace kv {

const char* coverKindName(uint8_t kind) {
    const char* name = kCoverKindNames.nameOf(kind);
    return name ? name : kCoverKindNames.names[0];
}

const char* coverSourceName(uint8_t source) {
    const char* name = kCoverSourceNames.nameOf(source);
    return name ? name : "";
}

void writeSongHeader(SongJsonOut& out) {
    const Document& d = *out.doc;
    JsonWriter& w = *out.w;
    if (d.hasSongId()) {
        char text[kSongIdTextLength + 1];
        songIdText(d.songId, text);
        w.key("songId");
        w.string(text);
    }
    w.key("ppq");
    w.integer(kSongJsonPpq);
    if (d.cover != 0 || d.from != 0) {
        w.key("cover");
        w.beginObject(true);
        w.key("kind");
        w.string(coverKindName(d.cover));
        if (d.from != 0) {
            w.key("from");
            w.string(coverSourceName(d.from));
        }
        w.endObject();
    }
}

void writeTimeLine(SongJsonOut& out) {
    const Document& d = *out.doc;
    JsonWriter& w = *out.w;

    w.key("tempo");
    w.beginArray();
    for (const TempoPoint& p : d.tempo.points) {
        w.beginObject(true);
        w.key("tick");
        w.integer(p.tick);
        w.key("bpm");
        w.number(p.bpm);
        if (p.ramp) {
            w.key("ramp");
            w.boolean(true);
        }
        w.endObject();
    }
    w.endArray();

    w.key("meter");
    w.beginArray();
    for (const Meter& m : d.meters.meters) {
        w.beginObject(true);
        w.key("bar");
        w.integer(m.bar);
        w.key("numerator");
        w.integer(m.numerator);
        w.key("denominator");
        w.integer(m.denominator);
        if (m.pickup) {
            w.key("pickup");
            w.boolean(true);
        }
        w.endObject();
    }
    w.endArray();

    w.key("keys");
    w.beginArray();
    for (const KeySignature& k : d.keys) {
        w.beginObject(true);
        w.key("bar");
        w.integer(k.bar);
        w.key("fifths");
        w.integer(k.fifths);
        if (k.minor) {
            w.key("minor");
            w.boolean(true);
        }
        w.endObject();
    }
    w.endArray();

    w.key("loop");
    w.beginObject(true);
    w.key("start");
    w.integer(d.loopStart);
    w.key("end");
    w.integer(d.loopEnd);
    w.key("enabled");
    w.boolean(d.loopEnabled != 0);
    w.endObject();
}

}  // namespace kv
