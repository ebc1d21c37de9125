#include "core/ui/inspect/NoteProperty.h"

#include <cmath>

#include "core/edit/Editor.h"
#include "core/model/Document.h"
#include "core/ui/frame/KVView.h"

namespace kv {

namespace {

// Timing is the offset from the nearest sixteenth; staying inside half a
// sixteenth keeps that grid point the same while a stroke moves the note.
constexpr int64_t kTimingGrid = 240;
constexpr double kTimingReach = kTimingGrid / 2;
constexpr double kShortestLength = 30;
constexpr double kLongestLength = 3840;
constexpr double kNeutralLength = 960;

int64_t gridPoint(int64_t start) {
    return (start + kTimingGrid / 2) / kTimingGrid * kTimingGrid;
}

const NoteCore* noteCore(const KVView* v, uint64_t note) {
    const Document* d = v->document;
    if (!d || !d->entities.isAlive(note) || !(d->entities.mask(note) & ComponentBit::kNoteCore)) return nullptr;
    return &d->entities.component<NoteCore>(note);
}

}  // namespace

bool readNoteProperty(const KVView* v, uint32_t property, uint64_t note, NotePropertyValue* out) {
    const NoteCore* n = noteCore(v, note);
    if (!n) return false;
    switch (property) {
    case 1: *out = {double(n->velocity), 0, 127, 100}; return true;
    case 2: *out = {double(n->start - gridPoint(n->start)), -kTimingReach, kTimingReach, 0}; return true;
    case 3: *out = {double(n->length), kShortestLength, kLongestLength, kNeutralLength}; return true;
    case 4: *out = {double(n->detune), -100, 100, 0}; return true;
    default: return false;
    }
}

bool writeNoteProperty(KVView* v, uint32_t property, uint64_t note, double value) {
    const NoteCore* n = noteCore(v, note);
    if (!n || !v->editor) return false;
    const int64_t rounded = int64_t(std::llround(value));
    EditResult r;
    switch (property) {
    case 1: r = v->editor->setVelocity(note, int32_t(rounded)); break;
    case 2: {
        const int64_t start = gridPoint(n->start) + rounded;
        r = start == n->start ? kEditDone : v->editor->setNoteStart(note, start < 0 ? 0 : start);
        break;
    }
    case 3: r = rounded == n->length ? kEditDone : v->editor->setNoteLength(note, rounded); break;
    case 4: r = v->editor->setDetune(note, int32_t(rounded)); break;
    default: return false;
    }
    return r == kEditDone;
}

}  // namespace kv
