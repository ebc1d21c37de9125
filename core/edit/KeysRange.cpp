#include "core/edit/KeysRange.h"

#include <cstring>

#include "core/edit/Editor.h"
#include "core/model/Document.h"

namespace kv {

namespace {

// The range widened to the note's pitch and its grace notes' pitches.
void widenTo(const Document& d, const EntitySnapshot& s, uint32_t clip, Track* t) {
    auto widen = [t](int32_t pitch) {
        if (pitch < 0) return;
        if (uint32_t(pitch) < t->rangeLow) t->rangeLow = uint8_t(pitch);
        if (uint32_t(pitch) > t->rangeHigh) t->rangeHigh = uint8_t(pitch);
    };
    widen(s.noteCore.pitch);
    if (s.has(ComponentBit::kGraces))
        for (uint32_t g = 0; g < s.graces.count && g < 8; ++g) widen(d.gracePitch(clip, s.graces.notes[g]));
}

const Track* keysTrackOf(const Document& d, uint32_t clip) {
    const StoredClip* c = d.clipById(clip);
    const Track* t = c ? d.trackById(c->trackId) : nullptr;
    return t && t->kind == kTrackKeys ? t : nullptr;
}

void write(Editor& e, const Track& stored, const Track& t) {
    if (std::memcmp(&t, &stored, sizeof t) != 0 && isTrackRowValid(*e.doc, t))
        e.history.setRow(e.doc, kRecordTrack, int32_t(t.id), &t);
}

}  // namespace

void widenKeysRangeToNote(Editor& e, const EntitySnapshot& note) {
    if (!note.has(ComponentBit::kNoteClip) || note.has(ComponentBit::kStringFret)) return;
    const uint32_t clip = uint32_t(note.noteClip.clip);
    const Track* stored = keysTrackOf(*e.doc, clip);
    if (!stored) return;
    Track t = *stored;
    widenTo(*e.doc, note, clip, &t);
    write(e, *stored, t);
}

void widenKeysRangeToClip(Editor& e, uint32_t clip) {
    const Document& d = *e.doc;
    const Track* stored = keysTrackOf(d, clip);
    if (!stored) return;
    Track t = *stored;
    EntitySnapshot s;
    for (uint64_t h : d.clipById(clip)->notes) {
        d.entities.get(h, &s);
        widenTo(d, s, clip, &t);
    }
    write(e, *stored, t);
}

}  // namespace kv
