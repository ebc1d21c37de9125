#pragma once

#include <cstdint>

#include "core/base/Array.h"
#include "core/smart/SmartChords.h"

namespace kv {

struct Document;
struct SmartPart;
struct Track;

// The player styles 26..31 (Fingerpicking ... Drone) on a strings or keys
// track: appends the part's notes to out, sorted by compareSmartNotesByPitch.
void generatePitchedSmartPart(const Document& doc, const SmartPart& part, const SmartChordArray& spans,
                              Array<SmartNote>* out);

// The density a part plays at a tick: its own when set, else the level there.
uint8_t smartDensityAt(const Document& doc, const SmartPart& part, int64_t tick);

struct PitchWindow {
    int32_t start;
    int32_t end;
};
// The part's pitch window inside the instrument range lo..hi by its register.
PitchWindow smartRegisterWindow(const SmartPart& part, int32_t lo, int32_t hi, int32_t width, int32_t preferred);

// tick, pitch, string, length, fret, velocity, flags, curve.
int compareSmartNotesByPitch(const SmartNote& a, const SmartNote& b);

// The playable range of a keys track by its General MIDI program.
void instrumentRangeOfProgram(uint32_t program, int32_t* lo, int32_t* hi);

// Which line of a string section the track plays: 0 the whole section,
// 1 first violins, 2 second violins, 3 violas, 4 cellos, 5 basses.
uint32_t stringSectionRole(const Track& track);

}  // namespace kv
