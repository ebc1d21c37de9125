#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/audio/engine/EngineTesting.h"
#include "core/audio/instruments/kits/KitTesting.h"
#include "core/audio/instruments/kits/SampleKit.h"
#include "core/audio/instruments/streamer/SampleStreamer.h"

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

// A kit whose one sample streams from a WAV file beyond its first frames.
SampleKit* streamedKit(SampleStreamer* source, const std::string& path, const std::vector<float>& values) {
    SampleKit* k = SampleKit::create();
    k->streamer = source;
    KitStream stream{};
    std::snprintf(stream.path, sizeof stream.path, "%s", path.c_str());
    stream.byteLength = 44 + values.size() * 2;
    stream.channel = 255;
    stream.fileChannels = 1;
    SampleKit::addStreamedSample(k, values.data(), uint32_t(values.size()), 1, 48000, 100, stream, 0);
    return k;
}

// Offline, each block first reads what the streams asked for: once per
// stream source, however many table entries and kits share it, and not at
// all once the engine is no longer offline.
TEST(EngineKits, PendingKitsDecodeOncePerSourceOnlyOffline) {
    kittest::Fixture fx;
    const std::vector<float> values = kittest::tone(20000, 1, 0.5f, 4);
    fx.write({kittest::FixtureFile{"long.wav", kittest::wav16(values, 1, 48000)}}, "pending");
    const std::string path = fx.folder + "/long.wav";
    SampleStreamer* first = SampleStreamer::create(nullptr);
    SampleStreamer* second = SampleStreamer::create(nullptr);
    SampleKit* a = streamedKit(first, path, values);
    SampleKit* b = streamedKit(first, path, values);  // another kit from the same source
    SampleKit* c = streamedKit(second, path, values);
    SampleKit* memory = kitOf(false, false, 1000);
    memory->streamer = second;  // nothing of it streams: nothing pending
    ASSERT_EQ(a->streams.count, 1u);
    ASSERT_EQ(memory->streams.count, 0u);

    EngineRig rig;
    rig.start();
    AudioEngine& e = rig.engine;
    ASSERT_TRUE(e.setKit(1, memory));
    ASSERT_TRUE(e.setKit(2, a));
    ASSERT_TRUE(e.setKit(3, a));  // one kit under two ids
    ASSERT_TRUE(e.setKit(4, b));
    ASSERT_TRUE(e.setKit(5, c));
    const uint32_t s1 = SampleStreamer::open(first, &a->streams[0], 100, 5000, 1);
    const uint32_t s2 = SampleStreamer::open(second, &c->streams[0], 100, 5000, 1);

    EXPECT_EQ(e.decodePendingKits(), 0u);  // not offline: the streaming thread's job
    EXPECT_EQ(SampleStreamer::written(first, s1), 100u);
    e.offline = 1;
    EXPECT_EQ(e.decodePendingKits(), 2u);
    EXPECT_EQ(SampleStreamer::written(first, s1), 5100u);
    EXPECT_EQ(SampleStreamer::written(second, s2), 5100u);
    EXPECT_EQ(decodeSampleFileAll(first), 0);  // nothing left pending
    EXPECT_EQ(decodeSampleFileAll(nullptr), 0);
    uint32_t ringFrames = 0;
    const int16_t* ring = SampleStreamer::ring(first, s1, &ringFrames);
    // Frame 100 + i of the file, scaled by the kit's factor into the ring.
    for (uint32_t i : {0u, 1234u, 4999u})
        EXPECT_NEAR(ring[i] / a->streams[0].toPcm, std::lrint(values[100 + i] * 32767.0f) / 32768.0f, 2e-4) << i;
    // A block renders the same way.
    SampleStreamer::cancel(first, s1);
    rig.run(128);
    EXPECT_EQ(SampleStreamer::open(first, &a->streams[0], 0, 10, 1), s1);  // the cancelled slot was freed

    rig.engine.destroy();
    for (SampleKit* k : {a, b, c, memory}) SampleKit::release(k);
    SampleStreamer::destroy(first);
    SampleStreamer::destroy(second);
}

// The first track of a channel chooses its kit by the id its Source asks
// for: a drum track a drum kit (slot 5), another track a melodic kit (slot
// 6). A new player comes only when a channel's kit changed.
TEST(EngineKits, SamplePlayersFollowTheChannelsKits) {
    EngineRig rig;
    const uint32_t drums = rig.song.drums(), guitar = rig.song.strings(0), bass = rig.song.strings(3);
    rig.song.source(drums, {{SourceParam::kKit, 7.0f}});
    rig.song.source(guitar, {{SourceParam::kKit, 8.0f}});
    rig.song.source(bass, {{SourceParam::kKit, 7.0f}});  // a drum kit: a melodic track does not take it
    rig.start();
    AudioEngine& e = rig.engine;
    SampleKit* kit = kitOf(false, false, 1000);
    SampleKit* piano = kitOf(true, false, 1000);
    ASSERT_TRUE(e.setKit(7, kit));
    e.update();
    rig.run(128);
    EXPECT_NE(e.instruments[kPlaceDrumKit], nullptr);
    EXPECT_EQ(e.instruments[kPlaceMelodicKit], nullptr);
    EXPECT_EQ(e.postedDrumKits[0], kit);
    EXPECT_EQ(kit->refs.load(), 3);  // the caller, the table and the player
    const InstrumentDevice* player = e.instruments[kPlaceDrumKit];

    ASSERT_TRUE(e.setKit(8, piano));
    e.update();
    rig.run(128);
    EXPECT_EQ(e.instruments[kPlaceDrumKit], player);  // its row did not change
    ASSERT_NE(e.instruments[kPlaceMelodicKit], nullptr);
    EXPECT_EQ(e.postedInstrumentKits[1], piano);
    EXPECT_EQ(e.postedInstrumentKits[2], nullptr);
    EXPECT_EQ(piano->refs.load(), 3);

    // The drum kit goes: a player without kits replaces the old one, which lets its kit go.
    ASSERT_TRUE(e.setKit(7, nullptr));
    e.update();
    rig.run(128);
    e.update();  // frees what the audio thread handed back
    EXPECT_NE(e.instruments[kPlaceDrumKit], player);
    EXPECT_EQ(e.postedDrumKits[0], nullptr);
    EXPECT_EQ(kit->refs.load(), 1);
    rig.engine.destroy();
    EXPECT_EQ(piano->refs.load(), 1);
    SampleKit::release(kit);
    SampleKit::release(piano);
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
