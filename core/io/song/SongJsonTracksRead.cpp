#include <cstring>

#include "core/io/song/SongJsonSections.h"
#include "core/model/Document.h"
#include "core/model/DrumPieces.h"
#include "core/model/RowText.h"

namespace kv {

namespace {

constexpr const char* kDefaultNames[kTrackKindCount] = {"Guitar", "Drums", "Keys", "Audio", "Chords"};
constexpr uint8_t kDefaultLow = 36;
constexpr uint8_t kDefaultHigh = 96;

int32_t kindOfName(const char* text) {
    for (uint8_t k = 0; k < kTrackKindCount; ++k)
        if (std::strcmp(trackKindKey(k), text) == 0) return k;
    return -1;
}

// The row as a new track of that kind starts; the file gives its id, so the
// maker's id is handed back.
void makeRow(Document& d, uint8_t kind, const char* name, Track* t) {
    uint32_t next = d.nextId;
    switch (kind) {
        case kTrackDrums: d.makeDrumTrack(t, name, 0); break;
        case kTrackKeys: d.makeKeysTrack(t, name, 0, kDefaultLow, kDefaultHigh); break;
        case kTrackAudio: d.makeAudioTrack(t, name); break;
        case kTrackChords: d.makeChordsTrack(t, name); break;
        default: d.makeStringTrack(t, name, 0); break;
    }
    d.nextId = next;
}

int64_t inRangeOr(int64_t v, int64_t low, int64_t high, int64_t fallback) { return v >= low && v <= high ? v : fallback; }

// A number of a drum piece, or -1.
int32_t pieceOfKey(const char* key) {
    int32_t p = parseDrumPieceKey(key);
    return p >= 0 && drumPiece(uint32_t(p)) ? p : -1;
}

// Any fault refuses the track: its strings are what its notes are played on.
bool readTuning(JsonNode* node, Track* t) {
    if (!node || node->type != kJsonArray || node->count < 1 || node->count > kMaxTrackStrings) return false;
    std::memset(t->tuning, 0, sizeof t->tuning);
    uint32_t i = 0;
    for (JsonNode* e = node->firstChild; e; e = e->next) {
        int64_t pitch;
        if (!truncatedIn(e, 0, 127, &pitch)) return false;
        t->tuning[i++] = uint8_t(pitch);
    }
    t->count = uint8_t(i);
    return true;
}

void readDrumLanes(SongJsonReader& r, JsonNode* element, Track* t) {
    JsonNode* lanes = element->member("lanes");
    if (lanes && lanes->type == kJsonArray) {
        uint8_t pieces[kMaxDrumLanes];
        char names[kMaxDrumLanes][12];
        uint32_t n = 0;
        for (JsonNode* e = lanes->firstChild; e; e = e->next) {
            int32_t piece = pieceOfKey(e->stringOr("element", ""));
            bool taken = false;
            for (uint32_t i = 0; i < n; ++i) taken = taken || pieces[i] == piece;
            if (piece < 0 || n == kMaxDrumLanes || taken) {
                r.drop();
                continue;
            }
            pieces[n] = uint8_t(piece);
            setRowText(names[n], e->stringOr("name", ""));
            ++n;
        }
        if (n > 0) {
            Track::setDrumLanes(*t, pieces, n);
            std::memcpy(t->laneName, names, sizeof names[0] * n);
        }
    }

    JsonNode* pads = element->member("pads");
    if (pads && pads->type == kJsonArray) {
        for (JsonNode* e = pads->firstChild; e; e = e->next) {
            int64_t digit = e->integerOr("digit", -1);
            int32_t piece = pieceOfKey(e->stringOr("element", ""));
            int64_t technique = e->integerOr("technique", 0);
            bool second = e->booleanOr("second", false);
            int64_t techniques = piece >= 0 ? drumPiece(uint32_t(piece))->techniqueCount : 0;
            if (digit < 0 || digit > 9 || piece < 0 || technique < 0 || technique > (techniques ? techniques - 1 : 0)) {
                r.drop();
                continue;
            }
            uint32_t pad = uint32_t(digit) + (second ? 10 : 0);
            t->padMask |= 1u << pad;
            t->padElement[pad] = uint8_t(piece);
            t->padTechnique[pad] = uint8_t(technique);
        }
    }

    // Out-of-range mix values are repaired, not counted.
    JsonNode* mix = element->member("mix");
    if (mix && mix->type == kJsonArray) {
        uint32_t lane = 0;
        for (JsonNode* e = mix->firstChild; e && lane < t->count && lane < kMaxDrumLanes; e = e->next, ++lane) {
            LaneMix& m = t->mix[lane];
            m.volume = uint8_t(inRangeOr(e->integerOr("volume", 100), 0, 127, 100));
            m.pan = int8_t(inRangeOr(e->integerOr("pan", 0), -64, 63, 0));
            m.tune = int8_t(inRangeOr(e->integerOr("tune", 0), -12, 12, 0));
            m.decay = uint8_t(inRangeOr(e->integerOr("decay", 64), 0, 127, 64));
            m.flags = uint8_t((e->booleanOr("muted", false) ? kLaneMuted : 0) | (e->booleanOr("solo", false) ? kLaneSolo : 0));
        }
    }
}

void readKeysFields(SongJsonReader& r, JsonNode* element, Track* t) {
    t->rangeLow = kDefaultLow;
    t->rangeHigh = kDefaultHigh;
    JsonNode* range = element->member("range");
    if (range && range->type == kJsonArray && range->count == 2 && range->firstChild->type == kJsonNumber &&
        range->firstChild->next->type == kJsonNumber) {
        int64_t low, high;
        if (truncatedIn(range->firstChild, 0, 127, &low) && truncatedIn(range->firstChild->next, 0, 127, &high) &&
            low <= high) {
            t->rangeLow = uint8_t(low);
            t->rangeHigh = uint8_t(high);
        } else {
            r.drop();
        }
    }
    t->viewFlags = uint8_t((element->booleanOr("hideUnusedRows", false) ? kTrackHideUnusedRows : 0) |
                           (element->booleanOr("collapsed", false) ? kTrackCollapsed : 0));
    t->leftHand = uint8_t(inRangeOr(element->integerOr("leftHand", 0), 1, 15, 0));
}

void readVoices(SongJsonReader& r, JsonNode* element, uint32_t trackId) {
    JsonNode* voices = element->member("voices");
    if (!voices || voices->type != kJsonArray) return;
    for (JsonNode* e = voices->firstChild; e; e = e->next) {
        int64_t id;
        if (!truncatedIn(e, 1, kMaxRowId, &id) || r.doc->voiceById(uint32_t(id))) {
            r.drop();
            continue;
        }
        Voice v{uint32_t(id), trackId};
        r.doc->put(kRecordVoice, v.id, &v, nullptr, nullptr, UINT32_MAX);
        r.raiseMaxId(v.id);
    }
}

void readTrack(SongJsonReader& r, JsonNode* e) {
    Document& d = *r.doc;
    int64_t id = e->integerOr("id", 0);
    if (!isRowId(id) || d.trackById(uint32_t(id))) {
        r.drop();
        return;
    }
    int32_t kindValue = kindOfName(e->stringOr("kind", "strings"));
    if (kindValue < 0) {
        // A kind of a newer build: kept whole, where it stood.
        if (r.hasKeptElement(kKeptTracks, uint32_t(id)))
            r.drop();
        else
            r.keepElement(kKeptTracks, e, uint32_t(id), r.lastTrackId);
        return;
    }
    uint8_t kind = uint8_t(kindValue);
    JsonNode* tuning = e->member("tuning");
    int64_t capo = e->integerOr("capo", 0);
    int64_t maxFret = e->integerOr("maxFret", 24);
    e->member("label");

    Track t;
    makeRow(d, kind, e->stringOr("name", kDefaultNames[kind]), &t);
    if (kind == kTrackStrings) {
        if (!readTuning(tuning, &t)) {
            r.drop();
            return;
        }
        t.capo = uint8_t(inRangeOr(capo, 0, 24, 0));
        t.maxFret = uint8_t(inRangeOr(maxFret, 1, 36, 24));
    } else if (kind == kTrackDrums) {
        readDrumLanes(r, e, &t);
        t.kit = uint8_t(inRangeOr(e->integerOr("kit", 0), 0, 1, 0));
    } else if (kind == kTrackKeys) {
        readKeysFields(r, e, &t);
    } else {
        // Audio and chords tracks carry a capo for the chord shapes they show.
        t.capo = uint8_t(inRangeOr(capo, 0, 24, 0));
    }

    t.id = uint32_t(id);
    t.program = uint8_t(inRangeOr(e->integerOr("program", t.program), 0, 127, 0));
    t.volume = uint8_t(inRangeOr(e->integerOr("volume", 100), 0, 127, 100));
    t.pan = int8_t(inRangeOr(e->integerOr("pan", 0), -64, 63, 0));
    // Only notes written on a staff of their own have a written transposition.
    int64_t written = e->integerOr("written", 0);
    t.written = 0;
    if (kind == kTrackStrings || kind == kTrackKeys) {
        if (written >= -31 && written <= 31)
            t.written = int8_t(written);
        else
            r.drop();
    }
    bool soundFont = e->booleanOr("soundFont", kind == kTrackKeys || kind == kTrackDrums);
    bool muted = e->booleanOr("muted", false);
    bool solo = e->booleanOr("solo", false);
    bool synth = e->booleanOr("synth", false) && kind != kTrackDrums;
    t.flags = uint8_t((muted ? kTrackMuted : 0) | (soundFont ? kTrackSoundFont : 0) | (solo ? kTrackSolo : 0) |
                      (synth ? kTrackSynth : 0));
    if (e->booleanOr("doubled", false)) r.doubled[r.doubledCount++ % kMaxDoubledTracks] = t.id;

    d.put(kRecordTrack, t.id, &t, nullptr, nullptr, UINT32_MAX);
    r.stored(e, t.id);
    r.lastTrackId = t.id;
    readVoices(r, e, t.id);
}

}  // namespace

void readTracks(SongJsonReader& r, JsonNode* node) {
    if (!node || node->type != kJsonArray) return;
    for (JsonNode* e = node->firstChild; e; e = e->next) readTrack(r, e);
}

void widenKeysRanges(SongJsonReader& r) {
    Document& d = *r.doc;
    for (uint32_t i = 0; i < d.tracks.count; ++i) {
        if (d.tracks[i].kind != kTrackKeys) continue;
        Track t = d.tracks[i];
        uint32_t low = t.rangeLow, high = t.rangeHigh;
        for (const StoredClip& c : d.contents) {
            if (c.trackId != t.id) continue;
            for (uint64_t h : c.notes) {
                if (!d.entities.isAlive(h)) continue;
                EntitySnapshot s;
                d.entities.get(h, &s);
                if (!s.has(ComponentBit::kNoteCore)) continue;
                uint32_t pitches[1 + 8];
                uint32_t n = 0;
                pitches[n++] = s.noteCore.pitch;
                if (s.has(ComponentBit::kGraces))
                    for (uint32_t g = 0; g < s.graces.count && g < 8; ++g) {
                        int32_t p = d.gracePitch(c.id, s.graces.notes[g]);
                        if (p >= 0) pitches[n++] = uint32_t(p);
                    }
                for (uint32_t k = 0; k < n; ++k) {
                    if (pitches[k] < low) low = pitches[k];
                    if (pitches[k] > high) high = pitches[k];
                }
            }
        }
        if (low == t.rangeLow && high == t.rangeHigh) continue;
        t.rangeLow = uint8_t(low);
        t.rangeHigh = uint8_t(high);
        d.put(kRecordTrack, t.id, &t, nullptr, nullptr, UINT32_MAX);
    }
}

}  // namespace kv
