#include "core/smart/SmartChords.h"

#include "core/edit/harmony/ChordsFromNotes.h"
#include "core/model/Document.h"

namespace kv {

void SmartChordArray::add(const SmartChord& chord) {
    // Walk back from the end: chords mostly arrive in time order.
    uint32_t at = items.count;
    while (at > 0 && items[at - 1].tick > chord.tick) --at;
    if (at > 0 && items[at - 1].tick == chord.tick) return;
    reserve(items.count + 1);
    items.insert(at, chord);
}

void chordsFromAllTracks(const Document& doc, SmartChordArray* out) {
    uint32_t indices[256];
    const uint32_t n = doc.tracks.count < 256 ? doc.tracks.count : 256;
    for (uint32_t i = 0; i < n; ++i) indices[i] = i;
    chordsFromNotes(doc, indices, n, true, out);
}

}  // namespace kv
