#pragma once

#include <cstdint>

namespace kv {

struct Document;

// Names the chord that notes sound, spelled in the key (fifths), with the
// lowest pitch as the bass. Takes up to 64 live notes in list order, leaving
// out dead notes and notes of drum tracks. Answers the length written; 0 and
// an empty `out` when they make no chord.
uint32_t nameChordOfNotes(const Document& doc, const uint64_t* notes, uint32_t count, int32_t keyFifths,
                          char* out, uint32_t size);

// Names the chord that the notes of a clip content sound at a tick of the clip.
uint32_t nameChordAt(const Document& doc, uint32_t clip, int64_t tick, int32_t keyFifths, char* out,
                     uint32_t size);

}  // namespace kv
