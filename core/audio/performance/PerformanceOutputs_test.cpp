// Recordings, audio clips, automation and the MIDI output plan of a
// compiled song, against values worked out by hand at 120 bpm.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/audio/performance/PerformanceTesting.h"
#include "core/model/LaneTargets.h"

namespace kv {
namespace {

TEST(PerformanceOutputs, RecordingWithoutATimeMapAndNoAudio) {
    PerfSong s;
    std::vector<float> samples(2 * 48000, 0.25f);
    const int32_t source = MediaSources::addAudio(&s.d.media, "Take", samples.data(), 48000, 2, 48000.0);
    ASSERT_GT(source, 0);
    RecordingPlacement r{s.d.takeNextId(), uint32_t(source), 3.5, 50, 0, {}};
    putRow(&s.d, kRecordRecordingPlacement, r);
    RecordingPlacement missing{s.d.takeNextId(), 999, 0.0, 100, 0, {}};
    putRow(&s.d, kRecordRecordingPlacement, missing);  // no such media: skipped
    Built b(build(s));
    ASSERT_EQ(b->recordings.count, 1u);
    const RecordingPlay& play = b->recordings[0];
    EXPECT_EQ(play.frames, 48000u);
    EXPECT_FLOAT_EQ(play.gain, 0.25f);  // (50 / 100)^2
    EXPECT_EQ(play.pointCount, 1u);
    EXPECT_DOUBLE_EQ(b->recordingPoints[play.firstPoint].first, 3.5);
    EXPECT_DOUBLE_EQ(b->recordingPoints[play.firstPoint].second, 0.0);
    EXPECT_DOUBLE_EQ(play.offsetSeconds, 3.5);
    EXPECT_EQ(play.slopeBefore, 1.0);
    EXPECT_EQ(play.slopeAfter, 1.0);
    EXPECT_EQ(play.straight, 1);
    EXPECT_NEAR(b->songEndSeconds, 4.5, 1e-9);  // the recording ends the song

    PerformanceOptions o{};
    o.noAudio = 1;
    Built quiet(build(s, &o));
    EXPECT_EQ(quiet->recordings.count, 0u);
    EXPECT_EQ(quiet->songEndSeconds, 0.0);
}

TEST(PerformanceOutputs, AudioClipPassesWithTheirFades) {
    // A 4-bar clip (8 s) placed over 10 bars: passes of 4, 4 and 2 bars, each
    // with its own 0.5 s fade-in; the fade-out (1 s) stands against the full
    // clip end, so the cut last pass ends 3 s before its fade would start.
    PerfSong s;
    std::vector<float> samples(2 * 1000, 0.5f);
    const int32_t source = MediaSources::addAudio(&s.d.media, "Loop", samples.data(), 1000, 2, 44100.0);
    Track t;
    s.d.makeAudioTrack(&t, "Audio");
    putRow(&s.d, kRecordTrack, t);
    const uint32_t c = s.clip(t.id, 15360, 0, 38400);
    StoredClip row = *s.d.clipById(c);
    row.source = uint32_t(source);
    row.mods.fadeIn = 960;
    row.mods.fadeOut = 1920;
    row.mods.gain = -60;
    row.offset = 0.25;
    s.d.put(kRecordClipContent, c, static_cast<const ClipContent*>(&row), nullptr, nullptr, UINT32_MAX);
    Built b(build(s));
    ASSERT_EQ(b->audioClips.count, 3u);
    const double want[3][4] = {{0, 8, 0.5, 1.0}, {8, 16, 0.5, 1.0}, {16, 20, 0.5, -3.0}};
    for (uint32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const AudioClipPlay& a = b->audioClips[k];
        EXPECT_NEAR(a.startSeconds, want[k][0], 1e-9);
        EXPECT_NEAR(a.endSeconds, want[k][1], 1e-9);
        EXPECT_NEAR(a.fadeInSeconds, want[k][2], 1e-9);
        EXPECT_NEAR(a.fadeOutSeconds, want[k][3], 1e-9);
        EXPECT_NEAR(a.gain, 0.501187, 1e-6);  // -6 dB
        EXPECT_EQ(a.sourceOffset, 0.25);
    }
}

TEST(PerformanceOutputs, AutomationRunsMergeLanePointsAndNoteCurves) {
    PerfSong s;
    const uint32_t g = s.strings();
    const uint32_t c = s.clip(g, 3840);
    s.fretted(c, 0, 960, 0, 0, 100, [](EntitySnapshot& e) {
        e.mask |= ComponentBit::kMods;
        e.mods.count = 1;
        e.mods.curves[0].target = ModTarget::kCc;
        e.mods.curves[0].number = 7;
        e.mods.curves[0].pointCount = 2;
        e.mods.curves[0].points[0] = {0, 50};
        e.mods.curves[0].points[1] = {500, 60};
    });
    AutomationLane lane{s.d.takeNextId(), g, kTargetCc, 7, 0, kLaneRelease | kLaneWide, 0};
    putRow(&s.d, kRecordAutomationLane, lane);
    const uint32_t autoClip = s.d.newAutomation(lane.id, 3840, 3840);
    s.autoPoint(autoClip, 0, 100, kShapeLinear);
    s.autoPoint(autoClip, 1920, 200, kShapeHold);
    Built b(build(s));
    ASSERT_EQ(b->automationLanes.count, 1u);
    const AutomationLanePlay& l = b->automationLanes[0];
    EXPECT_EQ(l.track, 0);
    EXPECT_EQ(l.target, 0);
    EXPECT_EQ(l.number, 7);
    ASSERT_EQ(l.pointCount, 5u);
    // Note points first in time, then the lane at 2 s and 3 s, then the
    // release at the placement's end (4 s) with the value before it.
    const AutomationPointPlay want[5] = {
        {0.0, 50, 0, 0, {}}, {0.25, 60, 0, 0, {}}, {2.0, 100, 1, 0, {}}, {3.0, 200, 0, 0, {}}, {4.0, 200, 4, 0, {}}};
    for (uint32_t i = 0; i < 5; ++i) {
        const AutomationPointPlay& p = b->automationPoints[l.firstPoint + i];
        EXPECT_NEAR(p.seconds, want[i].seconds, 1e-9) << i;
        EXPECT_EQ(p.value, want[i].value) << i;
        EXPECT_EQ(p.shape, want[i].shape) << i;
    }
    double v = 0;
    ASSERT_TRUE(automationValueAt(&b->automationPoints[l.firstPoint], l.pointCount, 2.5, &v));
    EXPECT_DOUBLE_EQ(v, 150.0);
    EXPECT_FALSE(automationValueAt(&b->automationPoints[l.firstPoint], l.pointCount, 4.5, &v));
}

int32_t portOf(uint32_t destination) { return destination == 42 ? 3 : -1; }

TEST(PerformanceOutputs, MidiOutputPlan) {
    PerfSong s;
    const uint32_t g = s.strings();
    const uint32_t k = s.keys();
    const uint32_t d = s.drums();
    const uint32_t off = s.strings();
    s.d.outputs.push(MidiOutputRoute{g, 42, 2, 1, 1, 0});   // per string from channel 2
    s.d.outputs.push(MidiOutputRoute{k, 42, 16, 1, 0, 0});  // sent and still played inside; per string means nothing on keys
    s.d.outputs.push(MidiOutputRoute{d, 42, 10, 0, 1, 0});
    s.d.outputs.push(MidiOutputRoute{off, 7, 1, 0, 1, 0});  // a port that is not there
    const uint32_t gc = s.clip(g, 3840), kc = s.clip(k, 3840), dc = s.clip(d, 3840), oc = s.clip(off, 3840);
    s.fretted(gc, 0, 480, 3, 2);
    s.fretted(gc, 480, 480, 0, 0, 90, [](EntitySnapshot& e) {
        e.mask |= ComponentBit::kBend;
        e.bend.count = 2;
        e.bend.points[0] = {0, 0};
        e.bend.points[1] = {1000, 100};
    });
    s.pitched(kc, 240, 240, 60);
    s.fretted(dc, 960, 240, 0, 0);
    s.fretted(oc, 0, 240, 0, 0);
    AutomationLane lane{s.d.takeNextId(), g, kTargetCc, 1, 0, kLaneWide, 0};
    putRow(&s.d, kRecordAutomationLane, lane);
    const uint32_t autoClip = s.d.newAutomation(lane.id, 0, 3840);
    s.autoPoint(autoClip, 0, 300, kShapeHold);  // needs a 14-bit controller pair

    PerformanceOptions o{};
    o.realTime = 1;
    o.midiDeviceInfo = portOf;
    Built b(build(s, &o));
    EXPECT_EQ(b->tracks[0].midiOut, 1);
    EXPECT_EQ(b->tracks[3].midiOut, 0);
    EXPECT_EQ(b->tracks[1].midiOut, 0);
    for (uint32_t i = 0; i < b.count(); ++i) EXPECT_EQ(b[i].muted, b[i].track == 0 || b[i].track == 2) << i;
    struct WantNote {
        double start;
        uint8_t channel, pitch, velocity, perString;
        uint16_t bends;
    } want[4] = {
        {0.0, 4, 52, 100, 1, 0},    // D3 on string 3: channel 2 - 1 + 3
        {0.125, 15, 60, 100, 0, 0},  // channel 16
        {0.25, 1, 64, 90, 1, 2},     // string 0, with its bend
        {0.5, 9, 0, 100, 0, 0},      // the drum hit's pitch is its lane's note
    };
    want[3].pitch = s.d.trackById(d)->tuning[0];
    ASSERT_EQ(b->midiOutNotes.count, 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const MidiOutNote& m = b->midiOutNotes[i];
        EXPECT_NEAR(m.startSeconds, want[i].start, 1e-9);
        EXPECT_EQ(m.port, 3);
        EXPECT_EQ(m.channel, want[i].channel);
        EXPECT_EQ(m.pitch, want[i].pitch);
        EXPECT_EQ(m.velocity, want[i].velocity);
        EXPECT_EQ(m.perString, want[i].perString);
        EXPECT_EQ(m.pitchPointCount, want[i].bends);
    }
    ASSERT_EQ(b->midiOutPitchPoints.count, 2u);
    CurvePoint last;
    std::memcpy(&last, &b->midiOutPitchPoints[1], sizeof last);
    EXPECT_NEAR(last.seconds, 0.25, 1e-6);
    EXPECT_NEAR(last.value, 100.0, 1e-4);
    // One set-up per port and channel: program, volume and pan; none for drums' program.
    ASSERT_EQ(b->midiOutSetups.count, 4u);
    bool drumSetup = false;
    for (uint64_t setup : b->midiOutSetups) {
        EXPECT_EQ(setup & 0xFFFF, 3u);
        if (((setup >> 16) & 0xFF) == 9) {
            drumSetup = true;
            EXPECT_EQ((setup >> 24) & 0xFF, 0xFFu);
            EXPECT_EQ((setup >> 40) & 0xFF, 64u);  // centre pan
        }
    }
    EXPECT_TRUE(drumSetup);
    EXPECT_EQ(Performance::firstMidiOutAt(b.p, 0.125 + 0.5e-9), 1u);  // half a nanosecond late still finds it
    EXPECT_EQ(Performance::firstMidiOutAt(b.p, 0.126), 2u);
    // The cc lane follows the guitar's route: six strings from channel 2, wide values.
    ASSERT_EQ(b->midiControlRoutes.count, 1u);
    EXPECT_EQ(b->midiControlRoutes[0].firstChannel, 1);
    EXPECT_EQ(b->midiControlRoutes[0].channelCount, 6);
    EXPECT_EQ(b->midiControlRoutes[0].wide, 1);

    s.d.outputs[0].channel = 16;  // per string from the last channel: only one fits
    Built edge(build(s, &o));
    ASSERT_EQ(edge->midiControlRoutes.count, 1u);
    EXPECT_EQ(edge->midiControlRoutes[0].firstChannel, 15);
    EXPECT_EQ(edge->midiControlRoutes[0].channelCount, 1);

    Built offline(build(s));  // not real time: no plan at all
    EXPECT_EQ(offline->midiOutNotes.count, 0u);
    EXPECT_EQ(offline->tracks[0].midiOut, 0);
}

}  // namespace
}  // namespace kv
