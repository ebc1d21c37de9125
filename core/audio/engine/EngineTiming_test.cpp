#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "core/app/Preferences.h"
#include "core/audio/engine/EngineTesting.h"

namespace kv {
namespace {

struct TempoCase {
    const char* why;
    std::vector<HandTempo::Point> tempo;
    double speed;
    double rate;
};

// The frame on which song time t is first reached when playing from 0 at a speed.
uint64_t frameOf(double seconds, double speed, double rate) {
    return uint64_t(std::ceil(seconds / (speed / rate) - 1e-9));
}

TEST(EngineTiming, EveryNoteStartsAndEndsOnTheFrameItsTickGives) {
    const TempoCase cases[] = {
        {"one tempo", {{0, 120, false}}, 1.0, 48000},
        {"steps and a ramp, quarter speed", {{0, 100, false}, {1920, 160, false}, {3840, 90, true}, {7680, 200, false}},
         0.25, 48000},
        {"steps and a ramp, double speed at 44.1 kHz",
         {{0, 100, false}, {1920, 160, false}, {3840, 90, true}, {7680, 200, false}}, 2.0, 44100},
        {"ramp down from the start, speed 0.7", {{0, 180, true}, {5000, 70, false}}, 0.7, 44100},
    };
    for (const TempoCase& k : cases) {
        SCOPED_TRACE(k.why);
        SpyInstrument strings, drums;
        EngineRig rig;
        for (const auto& p : k.tempo) rig.tempo(int64_t(p.tick), p.bpm, p.ramp);
        rig.meter(0, 4, 4);
        rig.meter(1, 3, 4);
        rig.meter(3, 7, 8);
        const uint32_t guitar = rig.song.strings(0), bass = rig.song.strings(3), kit = rig.song.drums();
        const uint32_t gc = rig.song.clip(guitar, 9600), bc = rig.song.clip(bass, 9600), dc = rig.song.clip(kit, 9600);
        struct Note {
            int64_t tick, length;
            uint8_t track, string;
        };
        // Each note on a string (lane) of its own, so none chokes another.
        const Note notes[] = {{0, 960, 0, 0},    {960, 480, 0, 1},  {2880, 1000, 0, 2}, {5000, 777, 0, 3},
                              {7777, 300, 0, 4}, {480, 2000, 1, 0}, {3840, 960, 1, 1},  {6000, 1500, 1, 2},
                              {0, 240, 2, 0},    {1920, 240, 2, 1}, {4321, 240, 2, 2}};
        for (const Note& n : notes) {
            const uint32_t clip = n.track == 0 ? gc : n.track == 1 ? bc : dc;
            rig.song.fretted(clip, n.tick, n.length, n.string, n.track == 2 ? 0 : 3);
        }
        rig.start(k.rate);
        rig.spyOn(&strings, kPlaceStrings);
        rig.spyOn(&drums, kPlaceDrumSynth);
        rig.engine.setSpeed(k.speed);
        rig.engine.seek(0.0);
        HandTempo hand{k.tempo};
        const double end = hand.seconds(9600);
        rig.run(frameOf(end, k.speed, k.rate) + 1000);

        std::map<std::pair<int, int>, uint64_t> on, off;
        for (const SpyInstrument* spy : {&strings, &drums}) {
            for (const auto& c : spy->ons()) on[{c.track, c.string}] = c.frame;
            for (const auto& c : spy->offs()) off[{c.track, c.string}] = c.frame;
        }
        ASSERT_EQ(on.size(), std::size(notes));
        for (const Note& n : notes) {
            SCOPED_TRACE(testing::Message() << "track " << int(n.track) << " tick " << n.tick);
            EXPECT_EQ((on[{n.track, n.string}]), frameOf(hand.seconds(double(n.tick)), k.speed, k.rate));
            EXPECT_EQ((off[{n.track, n.string}]), frameOf(hand.seconds(double(n.tick + n.length)), k.speed, k.rate));
        }
        // Durations reach the instruments in real seconds: song seconds over the speed.
        const auto first = strings.ons()[0];
        EXPECT_NEAR(first.duration, hand.seconds(960) / k.speed, 1e-5);
    }
}

// A loop plays as if it were unrolled: an event at song time t in pass k
// starts on frame ceil((t + k x loop length) x rate), the fraction of a frame
// left at each wrap carried into the next pass rather than lost.
TEST(EngineTiming, LoopWrapsAreSampleExact) {
    struct Case {
        const char* why;
        double rate;
        int64_t loopEnd;
    };
    const Case cases[] = {{"whole frames", 48000, 2880}, {"a loop of 44122.97 frames", 44100, 2881}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        SpyInstrument strings;
        EngineRig rig;
        const uint32_t g = rig.song.strings();
        const uint32_t c = rig.song.clip(g, 7680);
        rig.song.fretted(c, 960, 240, 0, 0);
        rig.song.fretted(c, 1920, 240, 1, 0);
        ASSERT_TRUE(rig.song.d.setLoop(960, k.loopEnd, true));
        rig.start(k.rate, 100);
        rig.spyOn(&strings, kPlaceStrings);
        rig.engine.seek(0.0);
        rig.run(uint64_t(12 * k.rate));
        const double loopStart = 0.5, length = double(k.loopEnd - 960) / 1920.0;
        std::vector<uint64_t> first, second;
        for (const auto& o : strings.ons()) (o.string == 0 ? first : second).push_back(o.frame);
        ASSERT_GE(first.size(), 10u);
        for (size_t p = 0; p < first.size(); ++p) {
            EXPECT_EQ(first[p], uint64_t(std::ceil((loopStart + double(p) * length) * k.rate - 1e-6))) << p;
        }
        for (size_t p = 0; p < second.size(); ++p) {
            EXPECT_EQ(second[p], uint64_t(std::ceil((1.0 + double(p) * length) * k.rate - 1e-6))) << p;
        }
    }
}

TEST(EngineTiming, SeekAndLocateMoveThePlayheadSampleExact) {
    SpyInstrument strings;
    EngineRig rig;
    const uint32_t g = rig.song.strings();
    const uint32_t c = rig.song.clip(g, 7680);
    rig.song.fretted(c, 2880, 480, 0, 0);  // 1.5 s
    rig.start(48000, 128);
    rig.spyOn(&strings, kPlaceStrings);
    rig.engine.seek(0.0);
    rig.run(128 * 40);
    const uint64_t at = rig.frame;
    rig.engine.seek(1.2345);
    rig.run(128);
    PlaybackStatus s;
    ASSERT_TRUE(rig.engine.status(&s));
    EXPECT_EQ(s.state, kPlaying);
    EXPECT_DOUBLE_EQ(s.songSeconds, 1.2345);  // the status is written at the block's start
    rig.run(48000);
    ASSERT_EQ(strings.ons().size(), 1u);
    EXPECT_EQ(strings.ons()[0].frame, at + uint64_t(std::ceil((1.5 - 1.2345) * 48000 - 1e-9)));

    // Locate while stopped moves the position only; the next seek starts there.
    rig.engine.stop();
    rig.engine.locate(1.4);
    rig.run(128);
    ASSERT_TRUE(rig.engine.status(&s));
    EXPECT_EQ(s.state, kStopped);
    EXPECT_DOUBLE_EQ(s.songSeconds, 1.4);
}

struct ClickPrefs {
    Preferences saved;
    explicit ClickPrefs(uint8_t subdivide, bool compound, uint8_t sound = 1) {
        copyPreferences(&saved);
        Preferences p = saved;
        p.clickSound = sound;  // woodblock: its first sample is already a noise burst
        p.clickSubdivide = subdivide;
        p.clickCompound = compound;
        p.clickAccent = 1;
        p.clickVolume = 100;
        p.countInClick = 1;
        applyPreferences(&p);
    }
    ~ClickPrefs() { applyPreferences(&saved); }
};

// Frames where sound begins after at least `gap` frames of exact silence.
std::vector<uint64_t> onsets(const std::vector<float>& stereo, uint64_t gap) {
    std::vector<uint64_t> r;
    uint64_t quiet = gap;
    for (uint64_t f = 0; f < stereo.size() / 2; ++f) {
        const bool sound = stereo[2 * f] != 0.0f || stereo[2 * f + 1] != 0.0f;
        if (sound && quiet >= gap) r.push_back(f);
        quiet = sound ? 0 : quiet + 1;
    }
    return r;
}

TEST(EngineTiming, MetronomeClicksFallOnTheBeatsOfTheBeatGrid) {
    ClickPrefs prefs(1, false);
    struct Case {
        double speed;
        double rate;
    };
    for (const Case k : {Case{1.0, 48000}, Case{0.5, 44100}, Case{1.75, 48000}}) {
        SCOPED_TRACE(k.speed);
        SpyInstrument a, b, c;  // silent instruments, so the clicks are all there is
        EngineRig rig;
        rig.tempo(0, 120);
        rig.tempo(3840, 90);
        rig.meter(0, 4, 4);
        rig.meter(1, 3, 4);
        rig.meter(3, 6, 8);
        rig.start(k.rate);
        rig.spyOn(&a, kPlaceStrings);
        rig.spyOn(&b, kPlaceDrumSynth);
        rig.spyOn(&c, kPlacePatchSynth);
        rig.engine.setSpeed(k.speed);
        rig.engine.setMetronome(true);
        rig.engine.setRunOn(true);
        rig.engine.seek(0.0);
        rig.keep = true;
        HandTempo hand{{{0, 120, false}, {3840, 90, false}}};
        // 4/4 bar 0, 3/4 bars 1 and 2 (from 3840 and 6720), 6/8 in eighths from 9600.
        std::vector<double> ticks = {0, 960, 1920, 2880, 3840, 4800, 5760, 6720, 7680, 8640};
        for (int i = 0; i < 6; ++i) ticks.push_back(9600 + 480.0 * i);
        rig.run(frameOf(hand.seconds(12480), k.speed, k.rate));
        const std::vector<uint64_t> got = onsets(rig.all, 200);
        ASSERT_EQ(got.size(), ticks.size());
        for (size_t i = 0; i < ticks.size(); ++i)
            EXPECT_EQ(got[i], frameOf(hand.seconds(ticks[i]), k.speed, k.rate)) << ticks[i];
    }
}

TEST(EngineTiming, CountInClicksThenTheSongStartsOnTheGivenHostTime) {
    ClickPrefs prefs(1, false);
    struct Case {
        const char* why;
        double bpm;
        uint8_t numerator;
        double speed;
        int32_t bars;
        double hostStart;
        std::vector<double> clickHostTimes;
    };
    const Case cases[] = {
        {"one bar of 4/4 at 120", 120, 4, 1.0, 1, 3.0, {1.0, 1.5, 2.0, 2.5}},
        // 3/4 at 100 at half speed: beats of 0.6 s last 1.2 s, six of them.
        {"two bars of 3/4 at 100, half speed", 100, 3, 0.5, 2, 8.0, {0.8, 2.0, 3.2, 4.4, 5.6, 6.8}},
        // The start lies 100.4 frames into a block of 128.
        {"a start inside a block", 120, 4, 1.0, 1, 2.0 + 100.4 / 48000, {0.0 + 100.4 / 48000, 0.5 + 100.4 / 48000,
                                                                         1.0 + 100.4 / 48000, 1.5 + 100.4 / 48000}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        SpyInstrument strings, b, c;
        EngineRig rig;
        rig.tempo(0, k.bpm);
        rig.meter(0, k.numerator, 4);
        const uint32_t g = rig.song.strings();
        const uint32_t clip = rig.song.clip(g, 3840);
        rig.song.fretted(clip, 0, 480, 0, 0);
        rig.start(48000);
        rig.spyOn(&strings, kPlaceStrings);
        rig.spyOn(&b, kPlaceDrumSynth);
        rig.spyOn(&c, kPlacePatchSynth);
        rig.engine.setSpeed(k.speed);
        rig.engine.play(0.0, k.hostStart, k.bars);
        rig.keep = true;
        rig.run(128);
        PlaybackStatus s;
        ASSERT_TRUE(rig.engine.status(&s));
        EXPECT_EQ(s.state, kCountingIn);
        EXPECT_EQ(s.countInBars, uint32_t(k.bars));
        EXPECT_DOUBLE_EQ(s.pendingStartTime, k.hostStart);
        rig.run(uint64_t(k.hostStart * 48000) + 4800);
        const std::vector<uint64_t> got = onsets(rig.all, 200);
        ASSERT_EQ(got.size(), k.clickHostTimes.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], uint64_t(std::floor(k.clickHostTimes[i] * 48000 + 0.5))) << i;
        ASSERT_EQ(strings.ons().size(), 1u);
        EXPECT_EQ(strings.ons()[0].frame, uint64_t(std::floor(k.hostStart * 48000 + 0.5)));
        ASSERT_TRUE(rig.engine.status(&s));
        EXPECT_EQ(s.state, kPlaying);
    }
}

// Mid-playback edits reach the audio thread as whole new performances; the
// playhead goes on and every sounding note is matched to its event again.
TEST(EngineTiming, NewPerformanceKeepsThePlayheadAndCarriesNotesOver) {
    SpyInstrument strings;
    EngineRig rig;
    const uint32_t g = rig.song.strings();
    const uint32_t c = rig.song.clip(g, 9600);
    rig.song.fretted(c, 0, 7680, 0, 0);                           // 0 to 4 s, held throughout
    const uint64_t moved = rig.song.fretted(c, 960, 3840, 1, 0);  // 0.5 to 2.5 s
    const uint64_t gone = rig.song.fretted(c, 960, 3840, 2, 0);   // 0.5 to 2.5 s
    rig.start(48000, 128);
    rig.spyOn(&strings, kPlaceStrings);
    rig.engine.seek(0.0);
    rig.run(128 * 375);  // 1 s
    PlaybackStatus s;

    auto edit = [&](uint64_t handle, int8_t fret, bool remove) {
        EntitySnapshot e;
        e.clear();
        e.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip | ComponentBit::kStringFret;
        e.noteCore.start = 960;
        e.noteCore.length = 3840;
        e.noteCore.velocity = 100;
        e.noteClip.clip = int32_t(c);
        e.stringFret.string = 1;
        e.stringFret.fret = fret;
        rig.song.d.putEntity(handle, remove ? nullptr : &e, nullptr);
    };
    edit(moved, 5, false);
    edit(gone, 0, true);
    rig.song.fretted(c, 3840, 480, 3, 0);  // a new note at 2 s
    const uint64_t generation = rig.engine.performanceCount;
    rig.engine.update();
    EXPECT_EQ(rig.engine.performanceCount, generation + 1);
    const uint32_t callsBefore = strings.count;
    const uint64_t takeover = rig.frame;
    for (int b = 0; b < 375 * 4; ++b) {
        rig.run(128);
        ASSERT_TRUE(rig.engine.status(&s));
        ASSERT_DOUBLE_EQ(s.songSeconds, double(rig.frame - 128) / 48000) << b;
        rig.engine.update();  // frees the old performance handed back
    }
    std::vector<SpyInstrument::Call> after(strings.calls + callsBefore, strings.calls + strings.count);
    ASSERT_GE(after.size(), 4u);
    // At the takeover: the removed note ends, the moved one restarts at its new pitch.
    EXPECT_EQ(after[0].frame, takeover);
    EXPECT_EQ(after[1].frame, takeover);
    EXPECT_EQ(after[2].frame, takeover);
    int heldOns = 0;
    for (const auto& o : strings.ons()) heldOns += o.string == 0;
    EXPECT_EQ(heldOns, 1);  // carried over, never started again
    uint64_t heldOff = 0, newOn = 0, movedOff = 0;
    uint8_t movedPitch = 0;
    for (const auto& x : after) {
        if (!x.on && x.string == 0) heldOff = x.frame;
        if (x.on && x.string == 3) newOn = x.frame;
        if (x.on && x.string == 1) movedPitch = x.pitch;
        if (!x.on && x.string == 1 && x.pitch != 59) movedOff = x.frame;
    }
    EXPECT_EQ(heldOff, 4u * 48000);
    EXPECT_EQ(newOn, 2u * 48000);
    EXPECT_EQ(movedPitch, 59 + 5);  // B string, fret 5
    EXPECT_EQ(movedOff, uint64_t(2.5 * 48000));
}

TEST(EngineTiming, HoldStopsThePlayheadAndResumes) {
    SpyInstrument strings;
    EngineRig rig;
    const uint32_t g = rig.song.strings();
    const uint32_t c = rig.song.clip(g, 9600);
    rig.song.fretted(c, 1920, 480, 0, 0);  // 1 s
    rig.start(48000, 128);
    rig.spyOn(&strings, kPlaceStrings);
    rig.engine.holdAt(0.75, 0.0, false);
    rig.engine.seek(0.0);
    rig.run(48000);
    PlaybackStatus s;
    ASSERT_TRUE(rig.engine.status(&s));
    EXPECT_DOUBLE_EQ(s.songSeconds, 0.75);
    EXPECT_TRUE(strings.ons().empty());
    // Resume at host time 1.5 s: 0.25 s of song later the note starts.
    rig.engine.holdAt(std::numeric_limits<double>::infinity(), 1.5, false);
    rig.run(48000);
    ASSERT_EQ(strings.ons().size(), 1u);
    EXPECT_EQ(strings.ons()[0].frame, uint64_t(1.75 * 48000));
}

}  // namespace
}  // namespace kv
