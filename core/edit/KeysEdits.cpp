#include <cstring>

#include "core/edit/EditQueries.h"
#include "core/edit/Editor.h"
#include "core/edit/RowStep.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"

// Keys tracks: the keyboard range of pitch rows, how the rows show, which
// voices the left hand plays, and notes known by pitch alone.

namespace kv {

namespace {

using CB = ComponentBit;

// The row with its range widened to hold the pitch; false when it already does.
bool widenRange(Track* t, uint32_t pitch) {
    if (pitch >= t->rangeLow && pitch <= t->rangeHigh) return false;
    if (pitch < t->rangeLow) t->rangeLow = uint8_t(pitch);
    if (pitch > t->rangeHigh) t->rangeHigh = uint8_t(pitch);
    return true;
}

// Writes the widened row into the open step when the Document accepts it.
void widenTrackRange(Editor& e, uint32_t track, uint32_t pitch) {
    const Track* stored = trackOfKind(*e.doc, track, kTrackKeys);
    if (!stored) return;
    Track t = *stored;
    if (widenRange(&t, pitch) && isTrackRowValid(*e.doc, t))
        e.history.setRow(e.doc, kRecordTrack, int32_t(track), &t);
}

// One changed field of a keys track row in its own step; 2 when refused.
EditResult writeKeysRow(Editor& e, const Track& t, const char* name) {
    if (!isTrackRowValid(*e.doc, t)) return kEditRefused;
    rowStep(e, name, kRecordTrack, t.id, &t);
    return kEditDone;
}

}  // namespace

bool keysNoteRange(const Document& doc, uint32_t track, uint32_t* low, uint32_t* high) {
    uint32_t lo = 128, hi = 0;
    auto see = [&](int32_t pitch) {
        if (pitch < 0 || pitch > 127) return;
        if (uint32_t(pitch) < lo) lo = uint32_t(pitch);
        if (uint32_t(pitch) > hi) hi = uint32_t(pitch);
    };
    EntitySnapshot s;
    for (const StoredClip& c : doc.contents) {
        if (c.trackId != track) continue;
        for (uint64_t h : c.notes) {
            if (!doc.entities.isAlive(h)) continue;
            doc.entities.get(h, &s);
            if (!s.has(CB::kNoteCore)) continue;
            see(s.noteCore.pitch);
            if (!s.has(CB::kGraces)) continue;
            const uint32_t n = s.graces.count < 8 ? s.graces.count : 8;
            for (uint32_t i = 0; i < n; ++i) see(doc.gracePitch(c.id, s.graces.notes[i]));
        }
    }
    if (lo > hi) return false;
    *low = lo;
    *high = hi;
    return true;
}

EditResult Editor::setKeysRange(uint32_t track, uint8_t low, uint8_t high) {
    const Track* stored = trackOfKind(*doc, track, kTrackKeys);
    if (!stored || high < low || high > 127) return kEditBadArgument;
    uint32_t lowest = 0, highest = 0;
    if (keysNoteRange(*doc, track, &lowest, &highest) && (lowest < low || highest > high)) return kEditRefused;
    if (stored->rangeLow == low && stored->rangeHigh == high) return kEditDone;
    Track t = *stored;
    t.rangeLow = low;
    t.rangeHigh = high;
    return writeKeysRow(*this, t, tr<"Keys Range">());
}

EditResult Editor::fitKeysRangeToNotes(uint32_t track) {
    if (!trackOfKind(*doc, track, kTrackKeys)) return kEditBadArgument;
    uint32_t lowest = 0, highest = 0;
    if (!keysNoteRange(*doc, track, &lowest, &highest)) return kEditDone;
    const uint32_t low = lowest / 12 * 12;
    const uint32_t high = highest / 12 * 12 + 11;
    return setKeysRange(track, uint8_t(low), uint8_t(high < 127 ? high : 127));
}

EditResult Editor::setKeysRows(uint32_t track, uint8_t viewFlags) {
    const Track* stored = trackOfKind(*doc, track, kTrackKeys);
    if (!stored || (viewFlags & ~(kTrackHideUnusedRows | kTrackCollapsed))) return kEditBadArgument;
    const bool collapse = ((stored->viewFlags ^ viewFlags) & kTrackCollapsed) != 0;
    Track t = *stored;
    t.viewFlags = viewFlags;
    return writeKeysRow(*this, t, collapse ? tr<"Collapse Keys">() : tr<"Keys Rows">());
}

EditResult Editor::setHands(uint32_t track, uint8_t hands) {
    const Track* stored = trackOfKind(*doc, track, kTrackKeys);
    if (!stored || hands > 15) return kEditBadArgument;
    Track t = *stored;
    t.leftHand = hands;
    return writeKeysRow(*this, t, tr<"Hands">());
}

EditResult Editor::addKeysNote(uint32_t clip, int64_t start, int64_t length, uint8_t pitch, int32_t velocity,
                               uint64_t* out) {
    if (out) *out = 0;
    const StoredClip* c = doc->clipById(clip);
    const Track* t = c ? doc->trackById(c->trackId) : nullptr;
    if (!t || velocity < 1 || velocity > 127 || pitch > 127 || length <= 0 || start < 0 || t->kind != kTrackKeys)
        return kEditBadArgument;
    EntitySnapshot s;
    std::memset(&s, 0, sizeof s);
    s.mask = CB::kNoteCore | CB::kNoteClip;
    s.noteCore.start = start;
    s.noteCore.length = length;
    s.noteCore.velocity = uint8_t(velocity);
    s.noteCore.pitch = pitch;
    s.noteClip.clip = int32_t(clip);
    if (!isRecordValid(*doc, s)) return kEditBadArgument;

    history.begin(tr<"Add Note">());
    widenTrackRange(*this, t->id, pitch);
    uint64_t id = 0;
    doc->newEntityId(&id);
    history.recordEntity(doc, id, &s);
    history.end();
    if (out) *out = id;
    return kEditDone;
}

EditResult Editor::setPitch(uint64_t note, uint32_t pitch) {
    if (pitch > 127 || !doc->entities.isAlive(note)) return kEditBadArgument;
    EntitySnapshot before;
    doc->entities.get(note, &before);
    if (!before.has(CB::kNoteCore | CB::kNoteClip) || before.has(CB::kStringFret)) return kEditNoSuchThing;
    const StoredClip* clip = doc->clipById(uint32_t(before.noteClip.clip));
    if (!clip) return kEditNoSuchThing;
    if (before.noteCore.pitch == pitch) return kEditDone;

    EntitySnapshot after = before;
    after.noteCore.pitch = uint8_t(pitch);
    // Grace notes keep their intervals; those pushed out of 0..127 go.
    doc->followGraces(*doc, before, &after);
    if (!isRecordValid(*doc, after)) return kEditRefused;
    history.begin(tr<"Change Pitch">());
    widenTrackRange(*this, clip->trackId, pitch);
    history.recordEntity(doc, note, &after);
    history.end();
    return kEditDone;
}

}  // namespace kv
