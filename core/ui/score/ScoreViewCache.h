#pragma once

#include <cstdint>

#include "core/base/Array.h"
#include "core/score/RepeatFold.h"
#include "core/score/ScoreGeometry.h"
#include "core/score/ScoreLayout.h"

namespace kv {

// Song ticks from songStart up to songEnd drawn at layoutStart onwards.
struct ScoreTimeSegment {
    int64_t songStart;
    int64_t songEnd;
    int64_t layoutStart;
};

constexpr uint32_t kScoreCacheSteps = 64;

// The score view's last engraving, kept while the song and the page settings
// stay the same. One block from the view's allocator.
struct ScoreViewCache {
    ScoreLayout layout;
    ScoreGeometry geometry;
    uint64_t layoutKey;
    uint64_t geometryKey;
    float fittedSpace;
    uint64_t fitKey;
    float rememberedFit;
    uint32_t stepCount;
    uint64_t stepOffset[kScoreCacheSteps];
    uint64_t stepStart[kScoreCacheSteps];
    uint64_t stepEnd[kScoreCacheSteps];
    int64_t endTick;
    RepeatFold fold;
    Array<ScoreTimeSegment> timeMap;
};

}  // namespace kv
