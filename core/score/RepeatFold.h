#pragma once

#include <cstdint>

#include "core/base/Array.h"
#include "core/score/ScoreLayout.h"

namespace kv {

// How a laid-out score folds its repeated passages.
struct RepeatFold {
    Array<uint32_t> songBarOf;    // per layout bar: the song bar it shows
    Array<uint32_t> layoutBarOf;  // per song bar: the layout bar that shows it
    Array<BarRun> runs;           // the folded measures, as runs of song bars
    Array<uint8_t> barFlags;      // per layout bar: barline and jump marks
    uint32_t folds;

    // An empty fold record on the allocator (null: the default one).
    void init(Allocator* allocator);
};

}  // namespace kv
