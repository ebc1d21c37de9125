#include <gtest/gtest.h>

#include <cmath>

#include "core/audio/engine/EngineTesting.h"
#include "core/midi/MidiDevices.h"

namespace kv {
namespace {

// Pops what the UI thread posted, as the audio thread would.
std::vector<EngineCommand> drain(AudioEngine& e) {
    std::vector<EngineCommand> r;
    EngineCommand c;
    while (e.commands.pop(&c)) r.push_back(c);
    return r;
}

TEST(EngineCommands, AFullRingCostsNoSerial) {
    EngineRig rig;
    rig.start();
    for (uint32_t i = 1; i <= kEngineCommandSlots; ++i) ASSERT_EQ(rig.engine.seek(0.5), i);
    EXPECT_EQ(rig.engine.seek(1.0), 0u);
    EXPECT_EQ(rig.engine.stop(), 0u);
    rig.run(128);  // the audio thread applies all 256
    PlaybackStatus s;
    ASSERT_TRUE(rig.engine.status(&s));
    EXPECT_EQ(s.lastSerial, kEngineCommandSlots);
    EXPECT_EQ(rig.engine.seek(1.0), kEngineCommandSlots + 1);
}

TEST(EngineCommands, SerialZeroIsSkippedAtTheWrap) {
    EngineRig rig;
    rig.start();
    rig.engine.commandSerial = UINT32_MAX;
    EXPECT_EQ(rig.engine.stop(), 1u);
}

TEST(EngineCommands, PayloadsAreClampedAndPackedAsPosted) {
    EngineRig rig;
    rig.start();
    AudioEngine& e = rig.engine;
    e.setSpeed(3.0);
    EXPECT_EQ(e.speed, 2.0);
    e.setSpeed(0.1);
    e.playNote(7, 200, 90, 255, 255, 0, -1.0);
    e.play(2.0, 0.0, 2);  // a start time at or below 0 is posted as 1e-9
    std::vector<EngineCommand> c = drain(e);
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].kind, kCommandSpeed);
    EXPECT_EQ(c[0].a, 2.0);
    EXPECT_EQ(c[1].a, 0.25);
    EXPECT_EQ(c[2].kind, kCommandNoteNow);
    EXPECT_EQ(c[2].i0 & 0xFF, 72);  // 200 AND 0x7F
    EXPECT_EQ(c[2].i0 >> 8 & 0xFF, 255);
    EXPECT_EQ(c[2].i1, 7);
    EXPECT_EQ(c[2].c, 0.0);  // a negative duration becomes 0
    EXPECT_EQ(c[3].c, 1e-9);
    EXPECT_EQ(c[3].i0, 2);

    const uint32_t serial = e.commandSerial;
    e.setKeyShift(-20);
    EXPECT_EQ(e.options.keyShift, -12);
    EXPECT_TRUE(drain(e).empty());  // reaches the audio thread as a new performance
    EXPECT_EQ(e.commandSerial, serial);

    InputRoute routes[10];
    for (int i = 0; i < 10; ++i) routes[i] = {100 + i, int16_t(i - 1)};
    EXPECT_NE(e.setInputRoutes(routes, 10), 0u);
    c = drain(e);
    ASSERT_EQ(c.size(), 9u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(c[i].kind, kCommandStageRoute);
    EXPECT_EQ(c[8].kind, kCommandRoutes);
    EXPECT_EQ(c[8].i0, 8);
}

TEST(EngineCommands, InstallingIntoTheClipSlotIsRefusedAndTheInstrumentDestroyed) {
    SpyInstrument spy;
    EngineRig rig;
    rig.start();
    const uint32_t serial = rig.engine.commandSerial;
    EXPECT_FALSE(rig.engine.installInstrument(spy.device, kPlaceClips));
    EXPECT_EQ(spy.destroys, 1u);
    EXPECT_EQ(rig.engine.commandSerial, serial);
}

TEST(EngineCommands, ReplacedInstrumentsComeBackAndUnappliedOnesAreFreedOnce) {
    SpyInstrument first, second, pending;
    {
        EngineRig rig;
        rig.start();
        ASSERT_TRUE(rig.engine.installInstrument(first.device, kPlaceSpare));
        rig.run(128);
        ASSERT_TRUE(rig.engine.installInstrument(second.device, kPlaceSpare));
        rig.run(128);
        EXPECT_EQ(first.allOff, 1u);  // all notes off before it leaves
        EXPECT_EQ(first.destroys, 0u);
        rig.engine.update();  // the UI thread frees what came back
        EXPECT_EQ(first.destroys, 1u);
        ASSERT_TRUE(rig.engine.installInstrument(pending.device, kPlaceSpare));
    }  // destroyed with the command still in the ring
    EXPECT_EQ(first.destroys, 1u);
    EXPECT_EQ(second.destroys, 1u);
    EXPECT_EQ(pending.destroys, 1u);
}

TEST(EngineCommands, CreateRefusesBadRatesAndBlockSizesWithoutAllocating) {
    PerfSong s;
    for (auto [rate, block] : {std::pair{0.0, 128u}, {-48000.0, 128u}, {48000.0, 0u}, {std::nan(""), 64u}}) {
        const uint64_t before = defaultAllocatorStats().totalAllocations;
        EXPECT_EQ(engineCreate(&s.d, rate, block), nullptr);
        EXPECT_EQ(defaultAllocatorStats().totalAllocations, before);
    }
    AudioEngine* e = engineCreate(&s.d, 48000, 256);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->performanceCount, 1u);  // the first performance is posted before the first block
    EXPECT_NE(e->mailbox.load(), nullptr);
    engineDestroy(e);
}

TEST(EngineCommands, DestroyLetsGoOfTheLiveMidiTargetOnlyWhenItIsThisEngine) {
    PerfSong s;
    AudioEngine* a = engineCreate(&s.d, 48000, 128);
    AudioEngine* b = engineCreate(&s.d, 48000, 128);
    midiDevices()->targetEngine = a;
    engineDestroy(b);
    EXPECT_EQ(midiDevices()->targetEngine, a);
    engineDestroy(a);
    EXPECT_EQ(midiDevices()->targetEngine, nullptr);
}

TEST(EngineCommands, StatusGivesUpWhileTheWriterHoldsTheSequenceOdd) {
    EngineRig rig;
    rig.start();
    rig.run(128);
    PlaybackStatus s;
    EXPECT_TRUE(rig.engine.status(&s));
    const uint32_t seq = rig.engine.statusSequence.load();
    rig.engine.statusSequence.store(seq + 1);
    EXPECT_FALSE(rig.engine.status(&s));
    rig.engine.statusSequence.store(seq + 2);
    EXPECT_TRUE(rig.engine.status(&s));
}

TEST(EngineCommands, PlayedEventsAreTakenInOrderUpToTheLimit) {
    EngineRig rig;
    rig.start();
    for (uint32_t i = 0; i < 300; ++i) rig.engine.playedEvents[i & 255].pitch = uint8_t(i);
    rig.engine.playedRead = 0;
    rig.engine.playedWrite.store(300);
    PlayedEvent got[300];
    EXPECT_EQ(rig.engine.takePlayedEvents(got, 0), 0u);
    EXPECT_EQ(rig.engine.takePlayedEvents(got, 64), 64u);
    EXPECT_EQ(got[0].pitch, 0);
    EXPECT_EQ(got[63].pitch, 63);
    EXPECT_EQ(rig.engine.takePlayedEvents(got, 300), 236u);
    EXPECT_EQ(rig.engine.takePlayedEvents(got, 300), 0u);
}

TEST(EngineCommands, PeaksAreReportedOnceAndOutOfRangeMetersGiveZero) {
    EngineRig rig;
    rig.start();
    const uint32_t g = rig.song.strings();
    const uint32_t c = rig.song.clip(g, 1920);
    rig.song.fretted(c, 0, 960, 0, 0);
    rig.engine.update();
    rig.engine.seek(0.0);
    rig.run(4800);
    float l, r;
    rig.engine.takeMasterPeak(&l, &r);
    EXPECT_GT(l, 0.0f);
    EXPECT_GT(r, 0.0f);
    rig.engine.takeMasterPeak(&l, &r);
    EXPECT_EQ(l, 0.0f);
    rig.engine.trackPeak(64, &l, &r);
    EXPECT_EQ(l + r, 0.0f);
    rig.engine.busPeak(8, &l, &r);
    EXPECT_EQ(l + r, 0.0f);
}

// Performances replaced faster than the UI thread collects them wait in the
// overflow list and still come back, so every one of them is freed.
TEST(EngineCommands, ReleasesThatDoNotFitTheRingComeBackLater) {
    CountingAllocator counting;
    {
        EngineRig rig;
        rig.start(48000, 128, counting.get());
        const uint32_t g = rig.song.strings();
        const uint32_t c = rig.song.clip(g, 1920);
        for (uint32_t i = 0; i < kEngineReleaseSlots + 6; ++i) {
            // The UI thread's exchange, without its release pass.
            rig.song.fretted(c, int64_t(i), 10, 0, 0);
            Performance* p = buildPerformance(&rig.song.d, counting.get(), 100 + i, nullptr);
            Performance::free(rig.engine.mailbox.exchange(p));
            rig.run(128);
        }
        EXPECT_EQ(rig.engine.releaseOverflowCount, 5u);  // 69 replaced, 64 in the ring
        rig.engine.update();
        rig.run(128);
        EXPECT_EQ(rig.engine.releaseOverflowCount, 0u);
        rig.engine.update();
    }
    EXPECT_EQ(counting.live.load(), 0);
    EXPECT_GT(counting.made.load(), 70u);
}

}  // namespace
}  // namespace kv
