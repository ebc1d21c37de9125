#include <gtest/gtest.h>

#include "core/midi/HiHatPedal.h"

namespace kv {
namespace {

TEST(HiHatPedal, TechniqueByPedalPosition) {
    struct Case {
        uint32_t value;
        uint32_t want;
    };
    const Case cases[] = {{0, kHiHatOpen},    {29, kHiHatOpen},    {30, kHiHatHalf},     {64, kHiHatHalf},
                          {89, kHiHatHalf},   {90, kHiHatClosed},  {127, kHiHatClosed}, {1000, kHiHatClosed}};
    for (const Case& c : cases) EXPECT_EQ(hiHatTechniqueOfPedal(c.value), c.want) << c.value;
}

}  // namespace
}  // namespace kv
