#pragma once

#include <cstdint>

#include "core/model/Components.h"

namespace kv {

// Semitones above the open string sounded by the natural harmonic at a fret
// (0 where there is none), and the fret stored for a harmonic of that many
// semitones (0 for any other interval).
uint32_t naturalHarmonicOffset(uint32_t fret);
uint32_t harmonicFretForOffset(uint32_t semitones);

// Short labels of the fingering and technique bytes; "" for values out of range.
const char* fingerLabel(uint32_t finger, bool thumb);
const char* pluckLabel(uint32_t pluck);
const char* handLabel(uint32_t hand);
const char* techniqueLabel(uint32_t choice);       // timeline: "S", "P"
const char* scoreTechniqueLabel(uint32_t choice);  // score: "T", "P"

// Note values allowed for tremolo picking and trills.
bool isStrokeValue(uint32_t value);

struct RasgueadoPattern {
    const char* fingers;  // finger letters, one stroke each
    const char* key;      // the name files store
    bool variant2;        // takes one more time slot than it has strokes
};

constexpr uint32_t kRasgueadoPatternCount = 18;

// Rows 1..18; null otherwise.
const RasgueadoPattern* rasgueadoPattern(uint32_t index);
// 1..18 for a key of the table, 0 for any other key or null.
uint32_t rasgueadoFromKey(const char* key);
// Strokes of a pattern, at most `maximum`: each one's time slot and whether it
// strikes down. total (when given) gets the slots the whole pattern fills.
uint32_t rasgueadoStrokes(uint32_t index, uint16_t* slots, uint8_t* down, uint32_t maximum, uint32_t* total);

constexpr uint32_t kPitchCurvePoints = 16;

// The note's pitch offset in cents over its length (positions in thousandths):
// bend, pitch curves and detune added at every position any of them names.
uint32_t notePitchCurve(const Bend* bend, const Mods* mods, int32_t detune, uint16_t positions[kPitchCurvePoints],
                        float values[kPitchCurvePoints]);

}  // namespace kv
