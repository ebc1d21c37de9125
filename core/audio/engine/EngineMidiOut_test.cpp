#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/audio/engine/EngineTesting.h"
#include "core/midi/MidiDevices.h"
#include "tests/support/GuardAllocator.h"

// MIDI output during playback, read back as the timed records the registry's
// output queue holds. At 120 bpm a tick is 1/1920 s, so a clock (40 ticks)
// is 1/48 s, 1,000 frames at 48 kHz.

namespace kv {
namespace {

struct Sent {
    double time;
    uint16_t port;
    uint8_t length, status, d1, d2;
};

struct MidiOutRig : EngineRig {
    Performance *perf = nullptr;

    MidiOutRig(bool clock = true, bool active = true) {
        resetMidiDevices(midiDevices());
        const int32_t out = midiDevices()->connectOutput("synth", "Synth");
        midiDevices()->setOutputClock(uint32_t(out), clock);
        if (active) std::atomic_ref<AudioEngine *>(midiDevices()->targetEngine).store(&engine);
    }
    ~MidiOutRig() { std::atomic_ref<AudioEngine *>(midiDevices()->targetEngine).store(nullptr); }
    // A performance of the song as it stands, for the test to add to before
    // install.
    void begin(Allocator *a = nullptr) {
        start(48000, 128, a);
        perf = buildPerformance(&song.d, nullptr, 50, nullptr);
        perf->songEndSeconds = 1e6;
    }
    void install() {
        Performance::free(engine.mailbox.exchange(perf));
        run(128);
        (void)drain();
    }
    void note(double start, double end, uint8_t channel, uint8_t pitch, std::vector<CurvePoint> bends = {}) {
        MidiOutNote m{};
        m.startSeconds = start;
        m.endSeconds = end;
        m.port = 3;
        m.channel = channel;
        m.pitch = pitch;
        m.velocity = 100;
        m.firstPitchPoint = perf->midiOutPitchPoints.count;
        m.pitchPointCount = uint16_t(bends.size());
        for (const CurvePoint &c : bends) {
            uint64_t packed;
            std::memcpy(&packed, &c, sizeof packed);
            perf->midiOutPitchPoints.push(packed);
        }
        perf->midiOutNotes.push(m);
    }
    std::vector<Sent> drain() {
        MidiDevices *d = midiDevices();
        std::vector<Sent> v;
        while (d->sendRead != d->sendWrite) {
            const MidiOutEvent &e = d->sendQueue[d->sendRead++ % kMidiSendQueue];
            v.push_back(Sent{e.time, e.output, e.length, e.status, e.data1, e.data2});
        }
        return v;
    }
    std::vector<Sent> runAndDrain(uint64_t frames) {
        std::vector<Sent> all;
        while (frames > 0) {
            const uint64_t n = std::min<uint64_t>(frames, 48000);
            run(n);
            const std::vector<Sent> part = drain();
            all.insert(all.end(), part.begin(), part.end());
            frames -= n;
        }
        return all;
    }
};

std::vector<Sent> only(const std::vector<Sent> &v, uint8_t status) {
    std::vector<Sent> r;
    for (const Sent &s : v)
        if (s.status == status) r.push_back(s);
    return r;
}

// The clock and its transport messages for starts at several ticks, each
// stamped with the host time of its frame.
TEST(EngineMidiOut, ClockStartsWithStartOrSongPositionAndContinue) {
    struct Case {
        double tick;
        bool start;
        uint32_t songPosition;
        double firstClockTick;
    } cases[] = {
        {0, true, 0, 0},
        {960, false, 4, 960},
        {970, false, 4, 1000},
        {16383.0 * 240 + 5000, false, 16383, 16383.0 * 240 + 5000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tick);
        MidiOutRig rig;
        rig.begin();
        rig.install();
        const double startHost = 1000.0 / 48000;  // frame 1000, inside the eighth block
        const double startSeconds = c.tick / 1920.0;
        rig.engine.play(startSeconds, startHost, 0);
        const std::vector<Sent> sent = rig.runAndDrain(9000);
        ASSERT_GE(sent.size(), 3u);
        size_t i = 0;
        if (c.start) {
            EXPECT_EQ(sent[0].status, 0xFA);
            EXPECT_EQ(sent[0].length, 1);
            i = 1;
        } else {
            EXPECT_EQ(sent[0].status, 0xF2);
            EXPECT_EQ(uint32_t(sent[0].d1) | uint32_t(sent[0].d2) << 7, c.songPosition);
            EXPECT_EQ(sent[1].status, 0xFB);
            i = 2;
        }
        for (size_t k = 0; k < i; ++k) {
            EXPECT_EQ(sent[k].port, kEveryClockOutput);
            EXPECT_NEAR(sent[k].time, startHost, 1e-9);
        }
        const std::vector<Sent> clocks = only(sent, 0xF8);
        ASSERT_GE(clocks.size(), 7u);
        for (size_t k = 0; k < clocks.size(); ++k) {
            const double tick = c.firstClockTick + 40.0 * double(k);
            EXPECT_NEAR(clocks[k].time, startHost + (tick - c.tick) / 1920.0, 1e-9) << k;
        }
    }
}

// Clocks through a tempo ramp (120 to 60 bpm over two quarters, then 60)
// fall where the ramp's closed form puts their ticks.
TEST(EngineMidiOut, ClocksFollowTheTempoMap) {
    MidiOutRig rig;
    rig.tempo(0, 120, true);
    rig.tempo(1920, 60);
    rig.begin();
    rig.install();
    rig.engine.seek(0.0);
    const double host0 = double(rig.frame) / 48000;
    const std::vector<Sent> clocks = only(rig.runAndDrain(48000 * 3), 0xF8);
    HandTempo hand{{{0, 120, true}, {1920, 60, false}}};
    ASSERT_GE(clocks.size(), 60u);
    for (size_t k = 0; k < clocks.size(); ++k)
        EXPECT_NEAR(clocks[k].time, host0 + hand.seconds(40.0 * double(k)), 1e-7) << k;
}

// The chase sets every port and channel up, then each note goes out on its
// frame; a bend curve is sampled every 10 ms and sent when its 14-bit value
// changes; the note's end resets the bend after the note-off.
TEST(EngineMidiOut, NotesBendsAndTheChase) {
    MidiOutRig rig(false);
    rig.begin();
    rig.perf->midiOutSetups.push(uint64_t(3) | uint64_t(2) << 16 | uint64_t(25) << 24 | uint64_t(100) << 32 |
                                 uint64_t(64) << 40);
    rig.note(0.25, 0.75, 2, 60, {{0.0f, 0.0f}, {0.1f, 100.0f}});
    rig.install();
    rig.engine.seek(0.0);
    const double host0 = double(rig.frame) / 48000;
    const std::vector<Sent> sent = rig.runAndDrain(48000);
    const uint8_t chase[][3] = {{0xC2, 25, 0}, {0xB2, 7, 100}, {0xB2, 10, 64},   {0xB2, 101, 0},   {0xB2, 100, 0},
                                {0xB2, 6, 24}, {0xB2, 38, 0},  {0xB2, 101, 127}, {0xB2, 100, 127}, {0xE2, 0, 64}};
    ASSERT_GE(sent.size(), 10u);
    for (size_t k = 0; k < 10; ++k) {
        EXPECT_EQ(sent[k].status, chase[k][0]) << k;
        EXPECT_EQ(sent[k].d1, chase[k][1]) << k;
        if (k > 0) {
            EXPECT_EQ(sent[k].d2, chase[k][2]) << k;
        }
        EXPECT_EQ(sent[k].port, 3);
        EXPECT_NEAR(sent[k].time, host0, 1e-12);
    }
    EXPECT_EQ(sent[0].length, 2);
    std::vector<Sent> rest(sent.begin() + 10, sent.end());
    ASSERT_EQ(rest.size(), 1u + 10u + 2u);
    EXPECT_EQ(rest[0].status, 0x92);
    EXPECT_EQ(rest[0].d1, 60);
    EXPECT_EQ(rest[0].d2, 100);
    EXPECT_NEAR(rest[0].time, host0 + 0.25, 1e-9);
    // k x 10 cents after k x 10 ms: round(k x 10 / 2400 x 8192) + 8192; 100 cents
    // is 8533.
    for (int k = 1; k <= 10; ++k) {
        const Sent &b = rest[size_t(k)];
        const int expected = int(std::lround(k * 10.0 / 2400.0 * 8192.0)) + 8192;
        EXPECT_EQ(b.status, 0xE2);
        EXPECT_EQ(int(b.d1) | int(b.d2) << 7, expected) << k;
        EXPECT_NEAR(b.time, host0 + 0.25 + 0.01 * k, 1e-9);
    }
    EXPECT_EQ(int(rest[10].d1) | int(rest[10].d2) << 7, 8533);
    EXPECT_EQ(rest[11].status, 0x82);
    EXPECT_EQ(rest[11].d1, 60);
    EXPECT_EQ(rest[11].d2, 0);
    EXPECT_NEAR(rest[11].time, host0 + 0.75, 1e-9);
    EXPECT_EQ(rest[12].status, 0xE2);
    EXPECT_EQ(rest[12].d1, 0x00);
    EXPECT_EQ(rest[12].d2, 0x40);
}

// Two overlapping notes on one port and channel go out without bends; on
// their own channel each keeps its curve.
TEST(EngineMidiOut, OverlappingNotesOnAChannelGoWithoutBends) {
    for (uint8_t second : {uint8_t(2), uint8_t(5)}) {
        MidiOutRig rig(false);
        rig.begin();
        rig.note(0.1, 0.5, 2, 60, {{0.0f, 50.0f}});
        rig.note(0.3, 0.6, second, 64, {{0.0f, 50.0f}});
        rig.install();
        rig.engine.seek(0.0);
        const std::vector<Sent> sent = rig.runAndDrain(48000);
        const size_t bends = only(sent, 0xE2).size() + only(sent, 0xE5).size();
        // Alone: a bend before each note-on and a reset after each note-off.
        EXPECT_EQ(bends, second == 2 ? 0u : 4u) << int(second);
        EXPECT_EQ(only(sent, 0x92).size(), 1u + (second == 2));
    }
}

// Automation lanes routed to MIDI, sent at the chase and again only when
// the rounded value changes.
TEST(EngineMidiOut, AutomationToControllers) {
    struct Case {
        uint8_t target, number, wide;
        int32_t value;
        std::vector<std::array<uint8_t, 3>> expect;
    } cases[] = {
        {5, 0, 0, -64, {{0xB1, 10, 0}}},
        {5, 0, 0, 80, {{0xB1, 10, 127}}},
        {0, 7, 1, 10000, {{0xB1, 7, 78}, {0xB1, 39, 16}}},
        {0, 74, 0, 300, {{0xB1, 74, 127}}},
        {1, 0, 0, -9000, {{0xE1, 0, 0}}},
        {2, 0, 0, 64, {{0xD1, 64, 0}}},
        {3, 0, 0, 5, {{0xC1, 5, 0}}},
        {4, 0, 0, -3, {{0xB1, 7, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.target) * 1000 + c.value);
        MidiOutRig rig(false);
        rig.begin();
        AutomationLanePlay lane{};
        lane.target = c.target;
        lane.number = c.number;
        lane.firstPoint = rig.perf->automationPoints.count;
        lane.pointCount = 1;
        rig.perf->automationPoints.push(AutomationPointPlay{0.0, c.value, 0, 0, {}});
        rig.perf->automationLanes.push(lane);
        rig.perf->midiControlRoutes.push(MidiControlRoute{0, 3, 1, 1, c.wide, {}});
        rig.install();
        rig.engine.seek(0.0);
        const std::vector<Sent> sent = rig.runAndDrain(24000);
        ASSERT_EQ(sent.size(), c.expect.size());
        for (size_t k = 0; k < sent.size(); ++k) {
            EXPECT_EQ(sent[k].status, c.expect[k][0]);
            EXPECT_EQ(sent[k].d1, c.expect[k][1]);
            if (sent[k].length == 3) {
                EXPECT_EQ(sent[k].d2, c.expect[k][2]);
            }
        }
    }
}

// A loop wrap ends the sounding notes and stops the clock at the loop end's
// frame, then chases again from the loop start; a stop ends everything.
TEST(EngineMidiOut, LoopWrapsAndStopsSilenceAndChaseAgain) {
    MidiOutRig rig;
    ASSERT_TRUE(rig.song.d.setLoop(0, 1920, true));  // the first second
    rig.begin();
    rig.note(0.5, 2.0, 0, 40);
    rig.install();
    rig.engine.seek(0.0);
    const double host0 = double(rig.frame) / 48000;
    std::vector<Sent> sent = rig.runAndDrain(48000 + 6000);
    std::vector<Sent> transport;
    for (const Sent &s : sent)
        if (s.status != 0xF8) transport.push_back(s);
    ASSERT_EQ(transport.size(), 5u);
    EXPECT_EQ(transport[0].status, 0xFA);
    EXPECT_EQ(transport[1].status, 0x90);
    EXPECT_NEAR(transport[1].time, host0 + 0.5, 1e-9);
    EXPECT_EQ(transport[2].status, 0x80);  // cut at the wrap, not at its own end
    EXPECT_EQ(transport[3].status, 0xFC);
    EXPECT_EQ(transport[4].status, 0xFA);
    for (size_t k = 2; k < 5; ++k) EXPECT_NEAR(transport[k].time, host0 + 1.0, 1e-9);
    // 48 clocks in the first second (the one at the loop end belongs to the next
    // pass), 7 after it.
    EXPECT_EQ(only(sent, 0xF8).size(), 48u + 6u);
    rig.run(30000);  // into the note again
    (void)rig.drain();
    rig.engine.stop();
    sent = rig.runAndDrain(128);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].status, 0x80);
    EXPECT_EQ(sent[1].status, 0xFC);
}

// Only the engine the registry names runs the clock; notes go out anyway.
TEST(EngineMidiOut, OnlyTheActiveEngineRunsTheClock) {
    MidiOutRig rig(true, false);
    rig.begin();
    rig.note(0.1, 0.2, 0, 40);
    rig.install();
    rig.engine.seek(0.0);
    const std::vector<Sent> sent = rig.runAndDrain(24000);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].status, 0x90);
    EXPECT_EQ(sent[1].status, 0x80);
}

// Notes, bends, automation, clock, wraps and stops with the allocators armed;
// the queue overflows (nobody empties it) and drops instead of waiting.
TEST(EngineMidiOut, SendingNeverAllocates) {
    GuardAllocator guard;
    MidiOutRig rig;
    ASSERT_TRUE(rig.song.d.setLoop(0, 3840, true));
    rig.begin(guard.get());
    for (int i = 0; i < 400; ++i)
        rig.note(i * 0.005, i * 0.005 + 0.3, uint8_t(i % 16), uint8_t(i % 128), {{0.0f, 0.0f}, {0.2f, float(i)}});
    AutomationLanePlay lane{};
    lane.pointCount = 2;
    rig.perf->automationPoints.push(AutomationPointPlay{0.0, 0, 0, 0, {}});
    rig.perf->automationPoints.push(AutomationPointPlay{2.0, 127, 0, 0, {}});
    rig.perf->automationLanes.push(lane);
    rig.perf->midiControlRoutes.push(MidiControlRoute{0, 3, 0, 16, 1, {}});
    rig.install();
    rig.engine.seek(0.0);
    guard.arm();
    rig.run(48000 * 5);
    rig.engine.stop();
    rig.run(256);
    EXPECT_EQ(guard.disarm(), 0u);
    EXPECT_EQ(rig.engine.midiOutNoteCount, 0u);
}

}  // namespace
}  // namespace kv
