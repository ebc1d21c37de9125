#pragma once

#include <cstdint>

#include "core/model/TrackRecords.h"

namespace kv {

constexpr uint8_t kStringNotPlayed = 255;
constexpr uint32_t kBasicShapeStrings = 6;

// The default six-string guitar shape of a chord symbol without a diagram of
// its own: frets[0] is the highest string (255 = not played, 0 = open) and
// *baseFret the fret printed beside the diagram. Only for the seven basic
// qualities without a slash bass; false for any other symbol.
bool chordBasicShape(const char* text, uint8_t frets[kBasicShapeStrings], uint8_t* baseFret);

// Whether a track shows and plays those shapes: the chords track, or a six-string
// fretted track in standard tuning without capo.
bool usesBasicChordShapes(const Track& track);

}  // namespace kv
