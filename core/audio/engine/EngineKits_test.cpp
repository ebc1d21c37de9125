#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/audio/engine/EngineTesting.h"
#include "core/audio/instruments/kits/SampleKit.h"

namespace kv {
namespace {

SampleKit* kitOf(bool melodic, bool guitar, uint32_t frames) {
    SampleKit* k = SampleKit::create();
    k->melodic = melodic;
    k->guitar = guitar;
    std::vector<float> v(frames, 0.25f);
    SampleKit::addSample(k, v.data(), frames, 1, 48000);
    return k;
}

// The table holds a reference per entry, refuses id 0 and a 17th kit, and
// keeps the build options' kit lists in its order: removing the first of
// three moves the third into its place.
TEST(EngineKits, TheTableAndTheKitLists) {
    EngineRig rig;
    rig.start();
    AudioEngine& e = rig.engine;
    SampleKit* drums = kitOf(false, false, 1000);
    SampleKit* piano = kitOf(true, false, 2000);
    SampleKit* guitar = kitOf(true, true, 3000);
    EXPECT_FALSE(e.setKit(0, drums));
    EXPECT_TRUE(e.setKit(9, nullptr));
    EXPECT_EQ(e.kitCount, 0u);
    ASSERT_TRUE(e.setKit(1, drums));
    ASSERT_TRUE(e.setKit(2, piano));
    ASSERT_TRUE(e.setKit(3, guitar));
    EXPECT_EQ(drums->refs.load(), 2);
    EXPECT_EQ(e.options.drumKitIds[0], 1);
    EXPECT_EQ(e.options.instrumentKitIds[0], 2);
    EXPECT_EQ(e.options.instrumentKitIds[1], 3);
    EXPECT_EQ(e.options.kitBits, 2);
    ASSERT_TRUE(e.setKit(1, nullptr));
    EXPECT_EQ(drums->refs.load(), 1);
    EXPECT_EQ(e.kits[0].kitId, 3);
    EXPECT_EQ(e.options.drumKitIds[0], 0);
    EXPECT_EQ(e.options.instrumentKitIds[0], 3);
    EXPECT_EQ(e.options.instrumentKitIds[1], 2);
    EXPECT_EQ(e.options.kitBits, 1);
    EXPECT_FALSE(e.hasKit(1));
    EXPECT_TRUE(e.hasKit(2));
    // The same kit under two ids counts once.
    ASSERT_TRUE(e.setKit(4, piano));
    EXPECT_EQ(e.kitMemoryBytes(), SampleKit::memoryBytes(piano) + SampleKit::memoryBytes(guitar));
    for (int32_t id = 5; id <= 17; ++id) ASSERT_TRUE(e.setKit(id, drums));
    EXPECT_FALSE(e.setKit(18, drums));
    EXPECT_EQ(drums->refs.load(), 14);
    rig.engine.destroy();  // lets every reference go
    EXPECT_EQ(drums->refs.load(), 1);
    EXPECT_EQ(piano->refs.load(), 1);
    SampleKit::release(drums);
    SampleKit::release(piano);
    SampleKit::release(guitar);
}

TEST(EngineKits, TheNameKeepsItsFirst1023Bytes) {
    EngineRig rig;
    rig.start();
    rig.engine.setName(std::string(2000, 'x').c_str());
    EXPECT_EQ(std::string(rig.engine.name), std::string(1023, 'x'));
    rig.engine.setName(nullptr);
    EXPECT_EQ(rig.engine.name[0], 0);
}

}  // namespace
}  // namespace kv
