#pragma once

#include <cstdint>

namespace kv {

struct ChangeSet;
struct Change;
struct Document;

// Two short texts for one change between two versions of a song, in the
// current language: what changed ("Note", "Clip", a track by its name) and
// how ("added", "fret 3 → 5"). Both buffers are cut at a character boundary.
void describeChange(const ChangeSet& set, const Change& change, const Document& before, const Document& after,
                    char* objectText, uint32_t objectSize, char* howText, uint32_t howSize);

// "added" (1), "removed" (2), "changed" (anything else), translated.
const char* changeVerb(uint8_t verb);

// A pitch class spelled for a key given in fifths: sharps from 3 sharps on,
// flats from 2 flats on, else C♯, E♭, F♯, A♭ and B♭.
const char* pitchClassName(int32_t pitchClass, int32_t fifths);

}  // namespace kv
