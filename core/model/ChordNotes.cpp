#include "core/model/ChordNotes.h"

#include "core/model/ChordNaming.h"
#include "core/model/Document.h"

namespace kv {

namespace {

constexpr uint32_t kMaxChordNotes = 64;

}  // namespace

uint32_t nameChordOfNotes(const Document& doc, const uint64_t* notes, uint32_t count, int32_t keyFifths,
                          char* out, uint32_t size) {
    if (out && size) out[0] = 0;
    if (!notes) count = 0;
    int32_t pitches[kMaxChordNotes];
    uint32_t n = 0;
    EntitySnapshot note;
    for (uint32_t i = 0; i < count && n < kMaxChordNotes; ++i) {
        if (!doc.entities.isAlive(notes[i])) continue;
        doc.entities.get(notes[i], &note);
        if (!note.has(NoteCore::kBit | NoteClip::kBit)) continue;
        if (note.has(Articulations::kBit) && (note.articulations.bits & ArticulationBit::kDeadNote)) continue;
        const Track* track = doc.trackOfClip(uint32_t(note.noteClip.clip));
        if (!track || track->kind == kTrackDrums) continue;
        pitches[n++] = note.noteCore.pitch;
    }
    return nameChordOfPitches(pitches, n, -1, keyFifths, out, size);
}

uint32_t nameChordAt(const Document& doc, uint32_t clip, int64_t tick, int32_t keyFifths, char* out,
                     uint32_t size) {
    if (out && size) out[0] = 0;
    const StoredClip* content = doc.clipById(clip);
    if (!content) return 0;
    uint64_t sounding[kMaxChordNotes];
    uint32_t n = 0;
    EntitySnapshot note;
    for (uint32_t i = 0; i < content->notes.count && n < kMaxChordNotes; ++i) {
        uint64_t id = content->notes.data[i];
        if (!doc.entities.isAlive(id)) continue;
        doc.entities.get(id, &note);
        const NoteCore& core = note.noteCore;
        if (core.start > tick) break;  // the list is sorted by start
        if (tick < core.start + core.length) sounding[n++] = id;
    }
    return nameChordOfNotes(doc, sounding, n, keyFifths, out, size);
}

}  // namespace kv
