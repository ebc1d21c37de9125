#include "core/net/EngineRegistry.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Engines are only ever compared by address here.
AudioEngine* fake(uintptr_t n) { return reinterpret_cast<AudioEngine*>(n * 16); }

uint32_t slotsHolding(AudioEngine* e) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < kEngineSlots; ++i) n += registeredEngine(i) == e;
    return n;
}

void clearAll() {
    for (uint32_t i = 0; i < kEngineSlots; ++i)
        if (AudioEngine* e = registeredEngine(i)) unregisterEngine(e);
}

TEST(EngineRegistry, TakesTheFirstFreeSlotAndIgnoresAFullTable) {
    clearAll();
    registerEngine(fake(1));
    registerEngine(fake(2));
    EXPECT_EQ(registeredEngine(0), fake(1));
    EXPECT_EQ(registeredEngine(1), fake(2));
    unregisterEngine(fake(1));
    registerEngine(fake(3));
    EXPECT_EQ(registeredEngine(0), fake(3)) << "the freed slot is reused first";

    for (uintptr_t n = 10; n < 10 + kEngineSlots; ++n) registerEngine(fake(n));
    // Two slots were taken, so the last two of these find the table full.
    EXPECT_EQ(slotsHolding(fake(10 + kEngineSlots - 3)), 1u);
    EXPECT_EQ(slotsHolding(fake(10 + kEngineSlots - 2)), 0u);
    EXPECT_EQ(slotsHolding(fake(10 + kEngineSlots - 1)), 0u);
    EXPECT_EQ(registeredEngine(kEngineSlots), nullptr);
    clearAll();
}

TEST(EngineRegistry, UnregisterClearsEverySlotOfTheEngineOnly) {
    clearAll();
    registerEngine(fake(5));
    registerEngine(fake(6));
    registerEngine(fake(5));
    unregisterEngine(fake(5));
    EXPECT_EQ(slotsHolding(fake(5)), 0u);
    EXPECT_EQ(slotsHolding(fake(6)), 1u);
    unregisterEngine(fake(7));  // never registered: nothing changes
    unregisterEngine(nullptr);
    EXPECT_EQ(slotsHolding(fake(6)), 1u);
    clearAll();
}

}  // namespace
}  // namespace kv
