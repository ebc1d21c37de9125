#pragma once

// Test support: runs a processor over whole buffers in engine-sized blocks.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/audio/effects/Processor.h"

namespace kv {

// In place, 128 frames a call (the last call takes what is left); with one
// channel only `left` is handed over.
inline void runEffectBlocks(Processor* p, std::vector<float>& left, std::vector<float>& right, uint32_t channels) {
    for (uint32_t at = 0; at < left.size(); at += 128) {
        float* bufs[2] = {left.data() + at, right.data() + at};
        p->process(p->self, bufs, channels, std::min<uint32_t>(128, uint32_t(left.size()) - at));
    }
}

}  // namespace kv
