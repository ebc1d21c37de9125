#include "core/edit/Editor.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"

// Explicit rhythm groupings (tuplets) over stretches of a clip, and snapping
// the notes under one onto its grid.

namespace kv {

namespace {

// start + length without overflow, for a start of either sign.
int64_t endOf(int64_t start, int64_t length) {
    if (length > 0 && start > INT64_MAX - length) return INT64_MAX;
    if (length < 0 && start < INT64_MIN - length) return INT64_MIN;
    return start + length;
}

// Whether a tuplet overlaps [start, start + length).
bool overlaps(const Tuplet& t, int64_t start, int64_t length) {
    return t.start < endOf(start, length) && start < endOf(t.start, t.length);
}

// Deletes the clip's tuplets that overlap the stretch, from the last row to
// the first; answers how many went.
uint32_t deleteOverlapping(Editor& e, uint32_t clip, int64_t start, int64_t length) {
    uint32_t deleted = 0;
    for (uint32_t i = e.doc->tuplets.count; i-- > 0;) {
        const Tuplet& t = e.doc->tuplets[i];
        if (t.clip != clip || !overlaps(t, start, length)) continue;
        e.history.setRow(e.doc, kRecordTuplet, int32_t(t.id), nullptr);
        ++deleted;
    }
    return deleted;
}

// The nearest grid point to an offset from the tuplet's start (halves round
// up), counted in d points over c ticks. Wide arithmetic: c may be any length.
int64_t nearestSlot(__int128 offset, __int128 c, __int128 d) { return int64_t((c + offset * 2 * d) / (2 * c)); }

// Grid point k: start + k * c / d rounded to the nearest tick.
int64_t gridPoint(int64_t start, int64_t k, __int128 c, __int128 d) {
    const __int128 at = start + (k * 2 * c + d) / (2 * d);
    return at > INT64_MAX ? INT64_MAX : int64_t(at);
}

}  // namespace

EditResult Editor::setRhythm(uint32_t clip, int64_t start, int64_t length, uint32_t count, uint32_t normal,
                             uint32_t value, uint32_t* out) {
    if (out) *out = 0;
    Tuplet row{};
    row.id = doc->takeNextId();
    row.clip = clip;
    row.start = start;
    row.length = length;
    if (count > 255 || normal > 255 || value > 255) return kEditBadArgument;
    row.count = uint8_t(count);
    row.normal = uint8_t(normal);
    row.value = uint8_t(value);
    if (!doc->isRhythmValid(row, false)) return kEditBadArgument;

    history.begin(tr<"Set Rhythm">());
    deleteOverlapping(*this, clip, start, length);
    history.setRow(doc, kRecordTuplet, int32_t(row.id), &row);
    if (out) *out = row.id;
    history.end();
    return kEditDone;
}

EditResult Editor::automaticRhythm(uint32_t clip, int64_t start, int64_t length) {
    bool any = false;
    for (const Tuplet& t : doc->tuplets) any = any || (t.clip == clip && overlaps(t, start, length));
    if (!any) return kEditDone;
    history.begin(tr<"Automatic Rhythm">());
    deleteOverlapping(*this, clip, start, length);
    history.end();
    return kEditDone;
}

EditResult Editor::quantizeToRhythm(uint32_t tuplet) {
    const Tuplet* found = doc->tupletById(tuplet);
    if (!found) return kEditBadArgument;
    const Tuplet t = *found;
    const StoredClip* clip = doc->clipById(t.clip);
    if (!clip || t.length <= 0 || t.count == 0) return kEditBadArgument;

    const int64_t s = t.start, c = t.length, d = t.count;
    const int64_t end = endOf(s, c);
    Array<uint64_t> notes;
    notes.init(doc->allocator);
    for (uint32_t i = doc->noteIndexFrom(*clip, s); i < clip->notes.count; ++i) {
        const uint64_t h = clip->notes[i];
        if (doc->entities.component<NoteCore>(h).start >= end) break;
        notes.push(h);
    }

    history.begin(tr<"Quantize Notes to the Rhythm">());
    for (uint64_t h : notes) {
        const NoteCore core = doc->entities.component<NoteCore>(h);
        const int64_t from = core.start;
        const int64_t until = endOf(from, core.length);
        int64_t slot = nearestSlot(__int128(from) - s, c, d);
        if (slot > d - 1) slot = d - 1;
        if (slot < 0) slot = 0;
        int64_t newEnd = until;
        if (until < end) {
            int64_t endSlot = nearestSlot(__int128(until) - s, c, d);
            if (endSlot > d) endSlot = d;
            if (endSlot < 0) endSlot = 0;
            if (endSlot < slot + 1) endSlot = slot + 1;
            newEnd = gridPoint(s, endSlot, c, d);
        }
        const int64_t newStart = gridPoint(s, slot, c, d);
        // The nested note edits may refuse; the others still snap.
        if (newStart != from) setNoteStart(h, newStart);
        if (!doc->entities.isAlive(h)) continue;
        // From where the note now starts, so a refused move keeps the end on the grid.
        const int64_t length = newEnd - doc->entities.component<NoteCore>(h).start;
        if (length > 0 && length != doc->entities.component<NoteCore>(h).length) setNoteLength(h, length);
    }
    history.end();
    notes.free();
    return kEditDone;
}

}  // namespace kv
