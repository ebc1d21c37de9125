#include "core/audio/effects/CaptureSwitch.h"

#include <atomic>

namespace kv {

namespace {

std::atomic<bool> gCapturesOn{false};

}  // namespace

bool capturesOn() { return gCapturesOn.load(std::memory_order_acquire); }

void setCapturesOn(bool on) {
    // Captures are not offered in this build: a request to turn them on
    // still leaves them off.
    (void)on;
    gCapturesOn.store(false, std::memory_order_release);
}

void setCapturesOnForTesting(bool on) { gCapturesOn.store(on, std::memory_order_release); }

}  // namespace kv
