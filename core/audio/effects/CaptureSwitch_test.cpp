#include "core/audio/effects/CaptureSwitch.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(CaptureSwitch, CanOnlyBeSwitchedOff) {
    EXPECT_FALSE(capturesOn());
    setCapturesOn(true);
    EXPECT_FALSE(capturesOn());
    setCapturesOn(false);
    EXPECT_FALSE(capturesOn());
}

}  // namespace
}  // namespace kv
