#include <cstring>

#include "core/edit/Editor.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"

// Chord symbols placed in a clip: entities made of exactly Chord and ChordClip.

namespace kv {

namespace {

using CB = ComponentBit;

bool readChord(const Document& d, uint64_t chord, EntitySnapshot* out) {
    if (!d.entities.isAlive(chord)) return false;
    d.entities.get(chord, out);
    return out->mask == (CB::kChord | CB::kChordClip);
}

int8_t clampOffset(int32_t v) { return int8_t(v < -127 ? -127 : v > 127 ? 127 : v); }

}  // namespace

EditResult Editor::addChord(uint32_t clip, int64_t tick, const char* symbol, uint64_t* out) {
    if (out) *out = 0;
    if (tick < 0 || !doc->clipById(clip)) return kEditBadArgument;
    EntitySnapshot s;
    s.clear();
    s.mask = CB::kChord | CB::kChordClip;
    s.chord.start = tick;
    s.chord.setName(symbol ? symbol : "");
    s.chordClip.clip = int32_t(clip);
    if (!isRecordValid(*doc, s)) return kEditBadArgument;

    uint64_t id = 0;
    doc->newEntityId(&id);
    history.begin(tr<"Add Chord">());
    history.recordEntity(doc, id, &s);
    history.end();
    if (out) *out = id;
    return kEditDone;
}

EditResult Editor::editChord(uint64_t chord, const Chord& value) {
    EntitySnapshot s;
    if (!readChord(*doc, chord, &s)) return kEditNoSuchThing;
    if (std::memcmp(&s.chord, &value, sizeof value) == 0) return kEditDone;
    s.chord = value;
    if (!isRecordValid(*doc, s)) return kEditBadArgument;
    history.begin(tr<"Edit Chord">());
    history.recordEntity(doc, chord, &s);
    history.end();
    return kEditDone;
}

EditResult Editor::deleteChord(uint64_t chord) {
    EntitySnapshot s;
    if (!readChord(*doc, chord, &s)) return kEditNoSuchThing;
    history.begin(tr<"Delete Chord">());
    history.recordEntity(doc, chord, nullptr);
    history.end();
    return kEditDone;
}

EditResult Editor::setChordOffset(uint64_t chord, int32_t dx, int32_t dy) {
    EntitySnapshot s;
    if (!readChord(*doc, chord, &s)) return kEditNoSuchThing;
    const int8_t x = clampOffset(dx), y = clampOffset(dy);
    if (s.chord.dx == x && s.chord.dy == y) return kEditDone;
    s.chord.dx = x;
    s.chord.dy = y;
    if (!isRecordValid(*doc, s)) return kEditRefused;
    history.recordEntity(doc, chord, &s);
    return kEditDone;
}

}  // namespace kv
