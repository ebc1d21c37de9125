#include "core/edit/Editor.h"

#include <bit>
#include <cstring>

#include "core/edit/KeysRange.h"
#include "core/model/Document.h"

namespace kv {

namespace {

// Values the Document takes but no edit of the field stores, and the song
// file refuses the note for: detune past -100..100 cents (its edit clamps
// it) and a mark nudged by -128 (its edit clamps to -127..127).
bool isKeptNote(const EntitySnapshot& s) {
    if (s.noteCore.detune < -100 || s.noteCore.detune > 100) return false;
    if (s.has(ComponentBit::kNudge))
        for (uint32_t i = 0; i < 4; ++i)
            if (s.nudge.x[i] == INT8_MIN || s.nudge.y[i] == INT8_MIN) return false;
    return true;
}

}  // namespace

void Editor::init(Document* d) {
    doc = d;
    history.init(d->allocator);
    chordWriteEnd = 0;
}

void Editor::free() { history.free(); }

void removeComponent(EntitySnapshot* s, uint32_t bit) {
    const uint32_t i = uint32_t(std::countr_zero(bit));
    s->mask &= ~bit;
    std::memset(s->component(i), 0, kComponentSizes[i]);
}

EditResult Editor::readNote(uint64_t note, EntitySnapshot* out) const {
    if (!doc->entities.isAlive(note)) return kEditNoSuchThing;
    doc->entities.get(note, out);
    if (!out->has(ComponentBit::kNoteCore | ComponentBit::kNoteClip)) return kEditNoSuchThing;
    return kEditDone;
}

EditResult Editor::writeNote(uint64_t note, const EntitySnapshot& s) {
    if (!isRecordValid(*doc, s) || !isKeptNote(s)) return kEditRefused;
    // Unnamed unless a caller's step is open: the note and a keys track's
    // widened range undo together.
    history.begin(nullptr);
    widenKeysRangeToNote(*this, s);
    history.recordEntity(doc, note, &s);
    history.end();
    return kEditDone;
}

EditResult Editor::addFrettedNote(uint32_t clip, int64_t start, int64_t length, int32_t string, int32_t fret,
                                  int32_t velocity, uint64_t* out) {
    if (out) *out = 0;
    if (velocity < 1 || velocity > 127 || length <= 0 || start < 0 || !doc->clipById(clip)) return kEditBadArgument;
    if (string < 0 || fret < -128 || fret > 127) return kEditRefused;
    const int32_t pitch = doc->playablePitch(clip, uint32_t(string), fret);
    if (pitch < 0) return kEditRefused;

    EntitySnapshot s;
    std::memset(&s, 0, sizeof s);
    s.mask = ComponentBit::kNoteCore | ComponentBit::kStringFret | ComponentBit::kNoteClip;
    s.noteCore.start = start;
    s.noteCore.length = length;
    s.noteCore.velocity = uint8_t(velocity);
    s.noteCore.pitch = uint8_t(pitch);
    s.stringFret.string = uint8_t(string);
    s.stringFret.fret = int8_t(fret);
    s.noteClip.clip = int32_t(clip);
    if (!isRecordValid(*doc, s)) return kEditRefused;

    uint64_t id = 0;
    doc->newEntityId(&id);
    history.recordEntity(doc, id, &s);
    if (out) *out = id;
    return kEditDone;
}

EditResult Editor::deleteNote(uint64_t note) {
    EntitySnapshot s;
    if (EditResult r = readNote(note, &s)) return r;
    history.recordEntity(doc, note, nullptr);
    return kEditDone;
}

}  // namespace kv
