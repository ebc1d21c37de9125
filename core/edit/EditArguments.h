#pragma once

// Argument records of edit operations that are not rows of the song.

#include <cstdint>

#include "core/model/PracticeRecords.h"
#include "core/model/ScoreRecords.h"
#include "core/model/TrackRecords.h"

namespace kv {

// A stretch of the song to practise: ticks [start, end), or the section that
// starts at a marker when `marker` names one.
struct PracticeRange {
    int64_t start;
    int64_t end;
    uint32_t marker;  // 0 for none
};

// Where the drum lanes of a track go: entry i is the new index of old lane i,
// negative when lane i goes away.
struct LaneMap {
    int32_t to[kMaxDrumLanes];
};

}  // namespace kv
