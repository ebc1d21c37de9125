#include <cstring>

#include "core/model/Document.h"
#include "core/model/DocumentTables.h"
#include "core/model/DrumPieces.h"
#include "core/model/RowText.h"
#include "core/model/Tuning.h"

namespace kv {

namespace {

constexpr LaneMix kDefaultLaneMix = {100, 0, 0, 64, 0};

Track* freshTrack(Document& d, Track* out, const char* name, uint8_t kind) {
    std::memset(out, 0, sizeof *out);
    // No id-block check, as in the direct appenders: building a row never
    // stops the program once a live session's block is used up.
    out->id = d.nextId++;
    setRowText(out->name, name);
    out->kind = kind;
    out->volume = 100;
    return out;
}

template <class T>
void appendRow(Document& d, uint32_t kind, Array<T>& table, const T& row) {
    uint32_t before = table.count;
    table.push(row);
    d.index[kind].inserted(rowKey(&row), before, before);
}

}  // namespace

Track* Document::makeStringTrack(Track* out, const char* name, uint32_t preset) {
    Tuning tuning;
    tuningPreset(&tuning, preset);
    freshTrack(*this, out, name, kTrackStrings);
    out->count = tuning.stringCount;
    std::memcpy(out->tuning, tuning.pitches, sizeof out->tuning);
    out->maxFret = 24;
    out->program = preset == 3 || preset == 4 ? 33 : 27;  // the bass tunings sound as a bass
    return out;
}

Track* Document::makeDrumTrack(Track* out, const char* name, uint32_t kit) {
    const DrumKitTemplate& layout = drumKitTemplate(kit);
    freshTrack(*this, out, name, kTrackDrums);
    out->kit = kit == 1 ? 1 : 0;
    out->count = uint8_t(layout.count);
    for (uint32_t i = 0; i < layout.count; ++i) {
        out->laneElement[i] = layout.pieces[i];
        out->tuning[i] = drumPiece(layout.pieces[i])->techniques[0].note;
        out->mix[i] = kDefaultLaneMix;
    }
    out->flags = kTrackSoundFont;
    return out;
}

Track* Document::makeKeysTrack(Track* out, const char* name, uint32_t program, uint32_t low, uint32_t high) {
    freshTrack(*this, out, name, kTrackKeys);
    out->program = uint8_t(program & 127);
    out->flags = kTrackSoundFont;
    uint32_t lo = low < high ? low : high;
    uint32_t hi = low < high ? high : low;
    // Both ends are notes: a range given wholly above 127 would not fit a byte.
    out->rangeLow = uint8_t(lo < 127 ? lo : 127);
    out->rangeHigh = uint8_t(hi < 127 ? hi : 127);
    return out;
}

Track* Document::makeAudioTrack(Track* out, const char* name) { return freshTrack(*this, out, name, kTrackAudio); }

Track* Document::makeChordsTrack(Track* out, const char* name) { return freshTrack(*this, out, name, kTrackChords); }

uint32_t Document::addStringTrack(const char* name, uint32_t preset) {
    Track t;
    makeStringTrack(&t, name, preset);
    appendRow(*this, kRecordTrack, tracks, t);
    return t.id;
}

uint32_t Document::addDrumTrack(const char* name, uint32_t kit) {
    Track t;
    makeDrumTrack(&t, name, kit);
    appendRow(*this, kRecordTrack, tracks, t);
    return t.id;
}

uint32_t Document::addVoice(uint32_t trackId) {
    KV_CHECK_MSG(trackById(trackId), "track(trackId)");
    Voice v{nextId++, trackId};
    appendRow(*this, kRecordVoice, voices, v);
    return v.id;
}

uint32_t Document::addClip(uint32_t trackId, int64_t length) {
    KV_CHECK_MSG(trackById(trackId) && length > 0, "track(trackId) && length > 0");
    StoredClip c;
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    c.id = nextId++;
    c.trackId = trackId;
    c.length = length;
    c.notes.init(allocator);
    c.chords.init(allocator);
    appendRow(*this, kRecordClipContent, contents, c);
    return c.id;
}

uint32_t Document::addPlacement(uint32_t voiceId, uint32_t clipId, int64_t start) {
    const Voice* v = voiceById(voiceId);
    const StoredClip* c = clipById(clipId);
    KV_CHECK_MSG(v && c && v->trackId == c->trackId && start >= 0, "v && c && v->trackId == c->trackId && start >= 0");
    Placement p{nextId++, voiceId, clipId, 0, start, 0};
    appendRow(*this, kRecordPlacement, placements, p);
    return p.id;
}

uint32_t Document::newAutomation(uint32_t laneId, int64_t start, int64_t length) {
    AutoContent clip{takeNextId(), laneId, length};
    put(kRecordAutoContent, clip.id, &clip, nullptr, nullptr, UINT32_MAX);
    AutoPlacement placement{takeNextId(), clip.id, start, 0};
    put(kRecordAutoPlacement, placement.id, &placement, nullptr, nullptr, UINT32_MAX);
    return clip.id;
}

// Track accessors that need the drum piece table.

const DrumPiece* Track::lanePiece(const Track& t, uint32_t lane) {
    if (t.kind != kTrackDrums || lane >= kMaxDrumLanes || lane >= t.count) return nullptr;
    return drumPiece(t.laneElement[lane]);
}

void Track::setDrumLanes(Track& t, const uint8_t* pieces, uint32_t n) {
    uint32_t count = n < kMaxDrumLanes ? n : kMaxDrumLanes;
    t.count = uint8_t(count);
    // Lanes past the new count hold nothing, as in a fresh row.
    std::memset(t.laneElement, 0, sizeof t.laneElement);
    std::memset(t.tuning, 0, sizeof t.tuning);
    for (uint32_t i = 0; i < count; ++i) {
        t.laneElement[i] = pieces[i];
        const DrumPiece* p = drumPiece(pieces[i]);
        t.tuning[i] = p ? p->techniques[0].note : 0;
    }
    for (uint32_t i = 0; i < kMaxDrumLanes; ++i) t.mix[i] = i < n ? kDefaultLaneMix : LaneMix{};
    std::memset(t.laneName, 0, sizeof t.laneName);
}

const char* Track::laneNameOf(const Track& t, uint32_t lane) {
    if (lane <= 15 && t.laneName[lane][0]) return t.laneName[lane];
    const DrumPiece* p = lanePiece(t, lane);
    return p ? p->label : "";
}

const char* Track::laneDisplayName(const Track& t, uint32_t lane) {
    // An unterminated name (a row never validated) is not read past its field.
    if (lane <= 15 && t.laneName[lane][0] && std::memchr(t.laneName[lane], 0, sizeof t.laneName[lane]))
        return t.laneName[lane];
    const DrumPiece* p = lanePiece(t, lane);
    return p ? DrumPiece::displayName(p) : "";
}

uint32_t Track::padHit(const Track& t, uint32_t digit, bool second) {
    if (!hasPad(t, digit, second)) return defaultPadHit(digit, second);
    uint32_t pad = digit % 10 + (second ? 10 : 0);
    return t.padElement[pad] | uint32_t(t.padTechnique[pad]) << 8;
}

int32_t Document::drumTechniqueOnLane(const Track& t, uint32_t fromLane, uint32_t technique, uint32_t toLane) {
    const DrumPiece* to = Track::lanePiece(t, toLane);
    if (!to) return -1;
    const DrumPiece* from = Track::lanePiece(t, fromLane);
    if (!from || technique >= from->techniqueCount || technique >= kMaxDrumTechniques) return 0;
    char letter = from->techniques[technique].letter;
    for (uint32_t i = 0; i < to->techniqueCount && i < kMaxDrumTechniques; ++i)
        if (to->techniques[i].letter == letter) return int32_t(i);
    return 0;
}

}  // namespace kv
