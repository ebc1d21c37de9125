// The compiled song as a whole: lookups, track records, the mix, the loop
// and end, repeatable builds, the fingerprint, the audio-side reads and
// songs from outside that ask for absurd things.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/audio/performance/PerformanceBuild.h"
#include "core/audio/performance/PerformanceTesting.h"

namespace kv {
namespace {

TEST(Performance, EmptySong) {
    PerfSong s;
    s.strings();
    s.drums();
    Built b(build(s));
    EXPECT_EQ(b.count(), 0u);
    EXPECT_EQ(b->tracks.count, 2u);
    EXPECT_EQ(b->layouts.count, 2u);
    ASSERT_EQ(b->eventIndex.count, 16u);
    for (uint32_t v : b->eventIndex) EXPECT_EQ(v, 0u);
    EXPECT_EQ(Performance::firstEventAt(b.p, 0.0), 0u);
    EXPECT_EQ(Performance::firstEventAt(b.p, 100.0), 0u);
    EXPECT_EQ(Performance::findEvent(b.p, 1, 1, 0, 0, 0), -1);
    EXPECT_FLOAT_EQ(b->masterGain, 1.0f);
    Performance::free(nullptr);
}

TEST(Performance, ChannelsSkipTheDrumChannel) {
    PerfSong s;
    for (int i = 0; i < 17; ++i) s.strings();
    Built b(build(s));
    const uint8_t want[17] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 15, 15};
    for (uint32_t n = 0; n < 17; ++n) EXPECT_EQ(b->tracks[n].channel, want[n]) << n;
}

TEST(Performance, InstrumentClassesAndSource) {
    PerfSong s;
    const uint32_t g = s.strings();
    const uint32_t k = s.keys();
    const uint32_t d = s.drums();
    const uint32_t synth = s.strings();
    Track t = s.trackRow(synth);
    t.flags = kTrackSynth;
    s.setTrack(t);
    const uint32_t sampled = s.strings();
    s.source(sampled, {{SourceParam::kKit, 77.0f}, {SourceParam::kWidth, 80.0f}, {SourceParam::kTakes, 2.0f}});
    const uint32_t kit = s.drums();
    s.source(kit, {{SourceParam::kKit, 5.0f}});
    PerformanceOptions o{};
    o.instrumentKitIds[3] = 77;
    o.drumKitIds[0] = 5;
    Built b(build(s, &o));
    const uint8_t want[6] = {kClassStringModel, kClassSoundFont,         kClassSoundFontDrums,
                             kClassPatchSynth,  kClassSampledInstrument, kClassDrumKit};
    for (uint32_t n = 0; n < 6; ++n) EXPECT_EQ(b->tracks[n].instrumentClass, want[n]) << n;
    EXPECT_EQ(b->tracks[0].width, 100);  // no Source node
    EXPECT_EQ(b->tracks[0].attack, 12);
    EXPECT_EQ(b->tracks[4].width, 80);
    EXPECT_EQ(b->tracks[4].doubled, 1);
    (void)g, (void)k, (void)d;
}

TEST(Performance, WhoIsSilenced) {
    PerfSong s;
    const uint32_t a = s.strings(), bb = s.strings(), c = s.strings(), d = s.strings();
    auto flags = [&](uint32_t id, uint8_t f) {
        Track t = s.trackRow(id);
        t.flags = f;
        s.setTrack(t);
    };
    flags(a, kTrackSolo);
    flags(bb, kTrackMuted);
    flags(d, kTrackMuted | kTrackSolo);  // muted wins over solo
    struct Case {
        const char* what;
        PerformanceOptions o;
        uint8_t silenced[4];
    } cases[4] = {};
    cases[0] = {"solo and mute", {}, {0, 1, 1, 1}};
    cases[1].what = "only track C";
    cases[1].o.onlyTrack = int32_t(c);
    cases[1].o.audibleCount = 1;
    cases[1].o.audible[0] = int32_t(a);
    for (uint32_t n = 0; n < 4; ++n) cases[1].silenced[n] = uint8_t((1 << 0 | 1 << 1 | 0 << 2 | 1 << 3) >> n & 1);
    cases[2].what = "a focus track is silenced even as the only track";
    cases[2].o.onlyTrack = int32_t(c);
    cases[2].o.focusTracks[5] = int32_t(c);
    for (uint32_t n = 0; n < 4; ++n) cases[2].silenced[n] = uint8_t((1 << 0 | 1 << 1 | 1 << 2 | 1 << 3) >> n & 1);
    cases[3].what = "the audible list replaces solo and mute";
    cases[3].o.audibleCount = 1;
    cases[3].o.audible[0] = int32_t(bb);
    for (uint32_t n = 0; n < 4; ++n) cases[3].silenced[n] = uint8_t((1 << 0 | 0 << 1 | 1 << 2 | 1 << 3) >> n & 1);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Built b(build(s, &k.o));
        for (uint32_t n = 0; n < 4; ++n) EXPECT_EQ(b->tracks[n].silenced, k.silenced[n]) << n;
    }
}

TEST(Performance, KeyShiftMutingAndLookups) {
    PerfSong s;
    const uint32_t k = s.keys();
    const uint32_t d = s.drums();
    const uint32_t m = s.keys();
    Track mt = s.trackRow(m);
    mt.flags |= kTrackMuted;
    s.setTrack(mt);
    const uint32_t kc = s.clip(k, 3840), dc = s.clip(d, 3840), mc = s.clip(m, 3840);
    s.pitched(kc, 0, 480, 120);
    s.pitched(kc, 960, 480, 60);
    s.fretted(dc, 960, 240, 0, 0);
    s.pitched(mc, 1920, 480, 60);  // muted track: no events at all
    PerformanceOptions o{};
    o.keyShift = 12;
    Built b(build(s, &o));
    ASSERT_EQ(b.count(), 3u);
    EXPECT_EQ(b[0].pitch, 127);  // 120 + 12 held at 127
    EXPECT_EQ(b[1].pitch, 72);
    EXPECT_EQ(b[2].pitch, s.d.trackById(d)->tuning[0]);  // drums untouched
    EXPECT_EQ(b->keyShift, 12);
    // Lookups: an event starting exactly at the time is found, not skipped.
    EXPECT_EQ(Performance::firstEventAt(b.p, 0.5), 1u);
    EXPECT_EQ(Performance::firstEventAt(b.p, 0.5000001), 3u);
    EXPECT_EQ(Performance::firstEventAt(b.p, -1.0), 0u);
}

TEST(Performance, LoopEndAndOverride) {
    PerfSong s;
    const uint32_t c = s.clip(s.strings(), 3840);
    s.fretted(c, 0, 480, 0, 0);
    ASSERT_TRUE(s.d.setLoop(0, 7680, false));
    Built b(build(s));
    EXPECT_EQ(b->loopOn, 0);
    EXPECT_NEAR(b->loopEndSeconds, 4.0, 1e-12);
    EXPECT_NEAR(b->songEndSeconds, 4.0, 1e-12);  // the loop end, loop off or not
    PerformanceOptions o{};
    o.endOverride = 12.5;
    Built over(build(s, &o));
    EXPECT_EQ(over->songEndSeconds, 12.5);
    ASSERT_TRUE(s.d.setLoop(960, 1920, true));
    Built looped(build(s));
    EXPECT_EQ(looped->loopOn, 1);
    EXPECT_NEAR(looped->songEndSeconds, 2.0, 1e-12);  // the clip's end
    o.noLoopNoPlaylist = 1;
    Built plain(build(s, &o));
    EXPECT_EQ(plain->loopOn, 0);
}

TEST(Performance, BusesAndSends) {
    PerfSong s;
    uint32_t tracks[16];
    for (uint32_t& t : tracks) t = s.strings();
    uint32_t buses[9];
    for (uint32_t i = 0; i < 9; ++i) {
        Bus bus{};
        bus.id = s.d.takeNextId();
        Bus::setName(bus, "Bus");
        bus.volume = 50;
        bus.pan = -32;
        putRow(&s.d, kRecordBus, bus);
        ASSERT_NE(s.d.busById(bus.id), nullptr);
        buses[i] = bus.id;
    }
    auto send = [&](uint32_t track, uint32_t bus) {
        Send row{s.d.takeNextId(), track, bus, 100, {}};
        putRow(&s.d, kRecordSend, row);
        ASSERT_NE(s.d.sendOf(track, bus), nullptr);
    };
    send(tracks[0], buses[1]);
    send(tracks[14], buses[0]);  // channel 15: the first track there owns it
    send(tracks[15], buses[2]);  // channel 15 again: dropped
    send(tracks[1], buses[8]);   // the ninth bus is not kept
    Built b(build(s));
    EXPECT_EQ(b->busCount, 8u);
    EXPECT_FLOAT_EQ(b->buses[0].gain, 0.25f);
    EXPECT_FLOAT_EQ(b->buses[0].pan, -0.5f);
    ASSERT_EQ(b->sendCount, 2u);
    EXPECT_EQ(b->sends[0].channel, 0);
    EXPECT_EQ(b->sends[0].bus, 1);
    EXPECT_EQ(b->sends[1].channel, 15);
    EXPECT_EQ(b->sends[1].bus, 0);
    EXPECT_EQ(b->channelsWithSends, (1u << 0) | (1u << 15));
}

TEST(Performance, PlaylistStepsAndLayers) {
    PerfSong s;
    const uint32_t a = s.strings(), bb = s.strings();
    Playlist list{};
    list.id = s.d.takeNextId();
    std::strcpy(list.name, "Practice");
    list.flags = kPlaylistRepeat;
    putRow(&s.d, kRecordPlaylist, list);
    for (uint32_t i = 0; i < 70; ++i) {
        PlaylistStep step{};
        step.id = s.d.takeNextId();
        step.playlist = list.id;
        step.order = i;
        step.start = int64_t(i) * 960;
        step.end = step.start + 960;
        step.speed = 750;
        step.repeats = 3;
        step.muted[2] = bb;
        putRow(&s.d, kRecordPlaylistStep, step);
    }
    s.d.playlistOn = list.id;
    Layer layer{};
    layer.id = s.d.takeNextId();
    layer.order = 1;
    layer.count = 2;
    layer.fade = 250;
    std::strcpy(layer.name, "Quiet");
    layer.tracks[0] = a;
    layer.levels[0] = 500;
    layer.tracks[1] = bb;
    layer.levels[1] = 1500;
    putRow(&s.d, kRecordLayer, layer);
    Built b(build(s));
    ASSERT_EQ(b->stepCount, 64u);  // 70 steps: the first 64
    EXPECT_EQ(b->playlistRepeats, 1);
    EXPECT_NEAR(b->steps[63].startSeconds, 63 * 0.5, 1e-9);
    EXPECT_NEAR(b->steps[63].endSeconds, 64 * 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(b->steps[0].speed, 0.75);
    EXPECT_EQ(b->steps[0].repeats, 3u);
    EXPECT_EQ(b->steps[0].mutedTracks, 2u);
    ASSERT_EQ(b->layerCount, 1u);
    EXPECT_FLOAT_EQ(b->layers[0].fadeSeconds, 0.25f);
    EXPECT_FLOAT_EQ(b->layers[0].level[0], 0.5f);
    EXPECT_FLOAT_EQ(b->layers[0].level[1], 1.5f);
    EXPECT_FLOAT_EQ(b->layers[0].level[2], 0.0f);
    PerformanceOptions o{};
    o.noLoopNoPlaylist = 1;
    Built plain(build(s, &o));
    EXPECT_EQ(plain->stepCount, 0u);
}

TEST(Performance, AutomationValueAt) {
    const AutomationPointPlay pts[4] = {
        {1.0, 10, 1, 0, {}}, {2.0, 30, 0, 0, {}}, {3.0, 50, 4, 0, {}}, {4.0, 70, 1, 0, {}}};
    double v = 0;
    EXPECT_FALSE(automationValueAt(pts, 0, 1.0, &v));    // empty run
    EXPECT_FALSE(automationValueAt(pts, 4, 0.5, &v));    // before the first point
    EXPECT_FALSE(automationValueAt(pts, 4, 3.5, &v));    // a point that lets go
    ASSERT_TRUE(automationValueAt(pts, 4, 1.5, &v));
    EXPECT_DOUBLE_EQ(v, 20.0);                           // linear half way
    ASSERT_TRUE(automationValueAt(pts, 4, 2.5, &v));
    EXPECT_DOUBLE_EQ(v, 30.0);                           // held
    ASSERT_TRUE(automationValueAt(pts, 4, 9.0, &v));
    EXPECT_DOUBLE_EQ(v, 70.0);                           // the last point's value
    EXPECT_STREQ(stemName(0), "Drums");
    EXPECT_STREQ(stemName(3), "Vocals");
    EXPECT_STREQ(stemName(4), "");
}

// A song with a bit of everything, for whole-build properties.
void busySong(PerfSong* s) {
    const uint32_t g = s->strings();
    s->source(g, {{SourceParam::kHumanize, 60.0f}, {SourceParam::kSwing, 60.0f}, {SourceParam::kFretNoise, 80.0f}});
    const uint32_t c = s->clip(g, 3840, 0, 7680);
    for (int i = 0; i < 8; ++i) s->fretted(c, i * 480, 480, uint8_t(i % 6), int8_t(1 + (i * 3) % 12));
    const uint32_t d = s->drums();
    s->source(d, {{SourceParam::kGroove, 2.0f}});
    const uint32_t dc = s->clip(d, 3840);
    for (int i = 0; i < 8; ++i) s->fretted(dc, i * 480, 240, uint8_t(i % 3), 0);
}

TEST(Performance, BuildingTwiceGivesTheSameBytes) {
    PerfSong s;
    busySong(&s);
    Built a(buildPerformance(&s.d, nullptr, 1, nullptr)), b(buildPerformance(&s.d, nullptr, 2, nullptr));
    ASSERT_GT(a.count(), 20u);
    ASSERT_EQ(a.count(), b.count());
    EXPECT_EQ(std::memcmp(a->events.data, b->events.data, sizeof(PerfEvent) * a.count()), 0);
    ASSERT_EQ(a->eventIndex.count, b->eventIndex.count);
    EXPECT_EQ(std::memcmp(a->eventIndex.data, b->eventIndex.data, 4 * a->eventIndex.count), 0);
    EXPECT_EQ(std::memcmp(a->tracks.data, b->tracks.data, sizeof(TrackPlay) * a->tracks.count), 0);
    EXPECT_EQ(a->generation, 1u);
    EXPECT_EQ(b->generation, 2u);
    for (uint32_t i = 1; i < a.count(); ++i) EXPECT_FALSE(eventBefore(a[i], a[i - 1])) << i;
    for (uint32_t i = 0; i < a.count(); ++i) {
        const PerfEvent& e = a[i];
        const int32_t found = Performance::findEvent(a.p, e.note, e.source, e.pass, e.part, e.copy);
        // Fret noise borrows the identity of the note it leads into.
        if (e.part != kPartFretNoise) EXPECT_EQ(found, int32_t(i)) << i;
        else EXPECT_GE(found, 0);
    }
}

TEST(Performance, FingerprintFollowsTheSongAndTheSettings) {
    PerfSong s;
    busySong(&s);
    const uint64_t before = performanceFingerprint(&s.d, nullptr);
    EXPECT_EQ(performanceFingerprint(&s.d, nullptr), before);
    PerformanceOptions o{};
    EXPECT_EQ(performanceFingerprint(&s.d, &o), before);  // null options are all zero
    o.keyShift = 1;
    EXPECT_NE(performanceFingerprint(&s.d, &o), before);
    const uint32_t c = s.d.contents[0].id;
    s.fretted(c, 60, 120, 0, 5);  // any change of the Document raises its revision
    EXPECT_NE(performanceFingerprint(&s.d, nullptr), before);
    const uint64_t afterNote = performanceFingerprint(&s.d, nullptr);
    ASSERT_TRUE(s.d.setLoop(0, 960, true));
    EXPECT_NE(performanceFingerprint(&s.d, nullptr), afterNote);
}

// Counts blocks and refuses every request while `refuse` is set.
struct GuardedHeap {
    Allocator allocator{alloc, release, this};
    bool refuse = false;
    uint64_t calls = 0;
    static void* alloc(void* user, uint64_t size, uint64_t alignment) {
        auto* h = static_cast<GuardedHeap*>(user);
        ++h->calls;
        if (h->refuse) {
            ADD_FAILURE() << "allocation on the audio side";
            return nullptr;
        }
        return defaultAlloc(nullptr, size, alignment);
    }
    static void release(void* user, void* p, uint64_t size) {
        auto* h = static_cast<GuardedHeap*>(user);
        ++h->calls;
        if (h->refuse) ADD_FAILURE() << "free on the audio side";
        defaultFree(nullptr, p, size);
    }
};

TEST(Performance, AudioSideReadsNeverAllocate) {
    PerfSong s;
    busySong(&s);
    GuardedHeap heap;
    Performance* p = buildPerformance(&s.d, &heap.allocator, 0, nullptr);
    const uint64_t calls = heap.calls;
    heap.refuse = true;
    uint64_t seen = 0;
    for (double t = -0.5; t < 5.0; t += 0.01) seen += Performance::firstEventAt(p, t) + Performance::firstMidiOutAt(p, t);
    for (const PerfEvent& e : p->events)
        seen += uint32_t(Performance::findEvent(p, e.note, e.source, e.pass, e.part, e.copy));
    double v = 0;
    seen += automationValueAt(p->automationPoints.data, p->automationPoints.count, 1.0, &v);
    heap.refuse = false;
    EXPECT_EQ(heap.calls, calls);
    EXPECT_GT(seen, 0u);
    Performance::free(p);
}

TEST(Performance, AbsurdTemposKeepTimesFinite) {
    for (double bpm : {1e-300, 1e-9, 1e12, 1e300}) {
        SCOPED_TRACE(bpm);
        PerfSong s;
        s.d.tempo.set(0, bpm, false);
        s.d.tempo.set(1920, 120.0, true);
        const uint32_t c = s.clip(s.strings(), 3840, 0, 38400);
        s.fretted(c, 0, 960, 0, 0);
        s.fretted(c, 1920, 960, 1, 0, 100, [](EntitySnapshot& e) {
            e.mask |= ComponentBit::kArticulations;
            e.articulations.bits = ArticulationBit::kSlideToNext | ArticulationBit::kLetRing;
        });
        Built b(build(s));
        ASSERT_EQ(b.count(), 20u);
        for (uint32_t i = 0; i < b.count(); ++i) {
            EXPECT_TRUE(std::isfinite(b[i].startSeconds) && std::isfinite(b[i].endSeconds)) << i;
            EXPECT_LE(b[i].startSeconds, b[i].endSeconds) << i;
            if (i) {
                EXPECT_FALSE(eventBefore(b[i], b[i - 1])) << i;
            }
        }
        EXPECT_TRUE(std::isfinite(b->songEndSeconds));
    }
}

TEST(Performance, NotesPastTheClipAndHugeRepeatCounts) {
    PerfSong s;
    const uint32_t g = s.strings();
    const uint32_t c = s.clip(g, 1, 0, int64_t(1) << 50);  // a one-tick clip over an absurd span
    s.fretted(c, 0, 5000, 0, 0);
    const uint32_t far = s.clip(g, 960, 0);
    s.fretted(far, 500, 100000, 1, 0);   // rings far past its clip: cut there
    s.fretted(far, 2000, 240, 2, 0);     // starts past its clip: never played
    Built b(build(s));
    ASSERT_EQ(b.count(), kMaxPassesPerPlacement + 1);  // passes stop at 65535
    uint32_t cut = 0;
    for (uint32_t i = 0; i < b.count(); ++i) {
        EXPECT_LE(b[i].endTick - b[i].startTick, 460) << i;
        if (b[i].string == 1) {
            EXPECT_EQ(b[i].endTick, 960);
            ++cut;
        }
        if (b[i].string == 0) {
            EXPECT_EQ(b[i].endTick - b[i].startTick, 1);
        }
    }
    EXPECT_EQ(cut, 1u);
    EXPECT_EQ(b[b.count() - 1].pass, 65534);
}

TEST(Performance, ThousandsOfTracks) {
    PerfSong s;
    for (int i = 0; i < 3000; ++i) {
        const uint32_t t = s.strings();
        s.fretted(s.clip(t, 960), 0, 240, 0, 0);
    }
    Built b(build(s));
    EXPECT_EQ(b->tracks.count, 3000u);
    EXPECT_EQ(b->tracks[2999].channel, 15);
    // Events name their track in one byte: tracks past 256 make none.
    EXPECT_EQ(b.count(), kMaxEventTracks);
    for (uint32_t i = 0; i < b.count(); ++i) EXPECT_EQ(b[i].track, i);
}

TEST(Performance, EventLimitStopsCleanly) {
    PerfSong s;
    const uint32_t c = s.clip(s.strings(), 3840, 0, 3840 * 100);
    for (int i = 0; i < 16; ++i) s.fretted(c, i * 240, 240, uint8_t(i % 6), 1);
    Performance* p = buildPerformanceLimited(&s.d, nullptr, 0, nullptr, 1000);
    EXPECT_EQ(p->events.count, 1000u);
    EXPECT_EQ(p->truncated, 1);
    for (uint32_t i = 0; i < p->events.count; ++i) {
        const PerfEvent& e = p->events[i];
        EXPECT_EQ(Performance::findEvent(p, e.note, e.source, e.pass, e.part, e.copy), int32_t(i));
    }
    Performance::free(p);
}

TEST(Performance, NotesThatMakeNothingStillCountAgainstTheTime) {
    // A muted drum lane repeated 65535 times makes no events; looking at its
    // notes stops at four per allowed event.
    PerfSong s;
    const uint32_t d = s.drums();
    Track t = s.trackRow(d);
    t.mix[0].flags = kLaneMuted;
    s.setTrack(t);
    const uint32_t c = s.clip(d, 960, 0, int64_t(960) * 65535);
    for (int i = 0; i < 64; ++i) s.fretted(c, i * 15, 15, 0, 0);
    Performance* p = buildPerformanceLimited(&s.d, nullptr, 0, nullptr, 1000);
    EXPECT_EQ(p->events.count, 0u);
    EXPECT_EQ(p->truncated, 1);
    Performance::free(p);
}

}  // namespace
}  // namespace kv
