#pragma once

#include <cstdint>

#include "core/model/MeterMap.h"
#include "core/model/TempoMap.h"

namespace kv {

// The metronome's count-in grid at a time: how many clicks, how many make a
// bar and the real seconds between two clicks.
struct BeatGrid {
    uint32_t beats;
    uint32_t beatsPerBar;
    double beatSeconds;
};

// Fills out for a count-in of `bars` bars at song `seconds` and answers out.
// The beat is the meter's note value at the bar holding that time; with
// dottedBeats a compound meter (denominator 8 or more, numerator 6, 9, 12 ...)
// counts dotted beats. A speed that is not positive counts as 1. Null maps
// read as 120 bpm and 4/4.
BeatGrid* beatGridAt(BeatGrid* out, const TempoMap* tempo, const MeterMap* meters, double seconds, uint32_t bars,
                     double speed, bool dottedBeats);

}  // namespace kv
