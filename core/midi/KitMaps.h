#pragma once

#include <cstdint>

namespace kv {

constexpr uint32_t kKitMaps = 4;

// Which drum piece and technique an electronic kit's pad note plays, by the
// kit's map: 0 General MIDI, 1 Roland V-Drums, 2 Yamaha DTX, 3 Alesis Strike and Nitro.
const char* kitMapName(uint32_t index);  // index 4 or more: row 0's
const char* kitMapKey(uint32_t index);   // index 4 or more: "gm"
int32_t kitMapIndex(const char* key);    // exact match, else -1
// Maps 1 to 3: the first override of the note; otherwise the General MIDI
// drum mapping of note & 127.
void kitMapNote(uint32_t index, uint8_t note, uint8_t* piece, uint8_t* technique);

}  // namespace kv
