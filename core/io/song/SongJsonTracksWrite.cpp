#include "core/io/song/SongJsonSections.h"
#include "core/model/Document.h"
#include "core/model/DrumPieces.h"
#include "core/model/RowText.h"

namespace kv {

namespace {

const char* pieceKey(uint32_t number) {
    const DrumPiece* p = drumPiece(number);
    return p ? p->key : "";
}

void writeRowText(JsonWriter& w, const char* field, uint32_t width) { w.stringN(field, rowTextLength(field, width)); }

void writeDrumLanes(JsonWriter& w, const Track& t) {
    uint32_t lanes = t.count < kMaxDrumLanes ? t.count : kMaxDrumLanes;
    w.key("lanes");
    w.beginArray();
    for (uint32_t i = 0; i < lanes; ++i) {
        w.beginObject(true);
        w.key("element");
        w.string(pieceKey(t.laneElement[i]));
        if (t.laneName[i][0]) {
            w.key("name");
            writeRowText(w, t.laneName[i], sizeof t.laneName[i]);
        }
        w.endObject();
    }
    w.endArray();
    if (t.padMask & ((1u << kDrumPads) - 1)) {
        w.key("pads");
        w.beginArray();
        for (uint32_t pad = 0; pad < kDrumPads; ++pad) {
            if (!((t.padMask >> pad) & 1)) continue;
            w.beginObject(true);
            w.key("digit");
            w.integer(pad % 10);
            if (pad >= 10) {
                w.key("second");
                w.boolean(true);
            }
            w.key("element");
            w.string(pieceKey(t.padElement[pad]));
            w.key("technique");
            w.integer(t.padTechnique[pad]);
            w.endObject();
        }
        w.endArray();
    }
}

void writeLaneMixes(JsonWriter& w, const Track& t) {
    uint32_t lanes = t.count < kMaxDrumLanes ? t.count : kMaxDrumLanes;
    w.key("mix");
    w.beginArray();
    for (uint32_t i = 0; i < lanes; ++i) {
        const LaneMix& m = t.mix[i];
        w.beginObject(true);
        w.key("volume");
        w.integer(m.volume);
        w.key("pan");
        w.integer(m.pan);
        w.key("tune");
        w.integer(m.tune);
        w.key("decay");
        w.integer(m.decay);
        w.key("muted");
        w.boolean(m.flags & kLaneMuted);
        w.key("solo");
        w.boolean(m.flags & kLaneSolo);
        w.endObject();
    }
    w.endArray();
}

void writeTrack(SongJsonOut& out, const Track& t) {
    JsonWriter& w = *out.w;
    uint8_t kind = t.kind < kTrackKindCount ? t.kind : uint8_t(kTrackStrings);
    w.beginObject();
    w.key("id");
    w.integer(t.id);
    w.key("name");
    writeRowText(w, t.name, sizeof t.name);
    w.key("kind");
    w.string(trackKindKey(kind));
    w.key("label");
    w.string(trackKindLabel(kind));
    if (kind == kTrackDrums) {
        writeDrumLanes(w, t);
        // The built-in layout the lanes came from; 0 is the default.
        if (t.kit) {
            w.key("kit");
            w.integer(t.kit);
        }
    }
    if (kind == kTrackKeys) {
        w.key("range");
        w.beginArray(true);
        w.integer(t.rangeLow);
        w.integer(t.rangeHigh);
        w.endArray();
        w.key("hideUnusedRows");
        w.boolean(t.viewFlags & kTrackHideUnusedRows);
        w.key("collapsed");
        w.boolean(t.viewFlags & kTrackCollapsed);
        if (t.leftHand) {
            w.key("leftHand");
            w.integer(t.leftHand);
        }
    }
    if (kind == kTrackStrings || kind == kTrackAudio || kind == kTrackChords) {
        uint32_t strings = t.count < kMaxTrackStrings ? t.count : kMaxTrackStrings;
        if (kind != kTrackStrings) strings = 0;
        w.key("tuning");
        w.beginArray(true);
        for (uint32_t i = 0; i < strings; ++i) w.integer(t.tuning[i]);
        w.endArray();
        w.key("capo");
        w.integer(t.capo);
        w.key("maxFret");
        w.integer(t.maxFret);
    }
    w.key("program");
    w.integer(t.program);
    if (t.written) {
        w.key("written");
        w.integer(t.written);
    }
    w.key("soundFont");
    w.boolean(t.flags & kTrackSoundFont);
    if (t.flags & kTrackSynth) {
        w.key("synth");
        w.boolean(true);
    }
    w.key("muted");
    w.boolean(t.flags & kTrackMuted);
    w.key("solo");
    w.boolean(t.flags & kTrackSolo);
    w.key("volume");
    w.integer(t.volume);
    w.key("pan");
    w.integer(t.pan);
    if (kind == kTrackDrums) writeLaneMixes(w, t);
    w.key("voices");
    w.beginArray(true);
    uint32_t voices;
    for (uint32_t i = out.voicesByTrack.find(t.id, &voices), end = i + voices; i < end; ++i)
        w.integer(out.doc->voices[out.voicesByTrack.refs[i].row].id);
    w.endArray();
    out.keptMembers(kKeptTracks, t.id);
    w.endObject();
}

}  // namespace

void writeTracks(SongJsonOut& out) {
    const Document& d = *out.doc;
    JsonWriter& w = *out.w;
    w.key("tracks");
    w.beginArray();
    // Tracks of kinds this build does not know stand where they stood.
    out.keptElements(kKeptTracks, 0);
    for (const Track& t : d.tracks) {
        writeTrack(out, t);
        out.keptElements(kKeptTracks, t.id);
    }
    for (const KeptJsonEntry& e : d.kept.entries)
        if (e.isElement && e.kind == kKeptTracks && e.anchor != 0 && !d.trackById(e.anchor))
            w.raw(d.kept.text.data + e.valueOffset, e.valueLength);
    w.endArray();
}

}  // namespace kv
