#pragma once

#include <cstdint>

namespace kv {

// What the transcription needs of a track to place pitches on it: its kind,
// its strings with their open pitches (capo included), or for drums which
// lane plays each kit element.
struct StringLayout {
    uint8_t kind;       // TrackKind
    uint8_t count;      // strings or lanes, at most 16
    uint8_t fretCount;  // the track's maxFret
    uint8_t openPitch[16];
    uint8_t laneOfElement[256];  // 0xFF where no lane plays the element

    // The string (0-based) to play the pitch on, or -1. Strings whose bit is
    // set in usedStrings are taken. Without a preferred fret (<= 0) the
    // lowest fret wins; with one the nearest fret, an open string counting
    // as nearest of all. Ties go to the lower fret, then the lower string.
    static int32_t pickString(const StringLayout* layout, uint8_t pitch, uint32_t usedStrings, int32_t preferredFret);
};

constexpr uint8_t kNoLane = 0xFF;

}  // namespace kv
