// Groove, swing, humanising, legato, slides, fret muting and fret noise,
// against values worked out by hand at 120 bpm (1920 ticks a second).

#include <gtest/gtest.h>

#include "core/audio/performance/PerformanceTesting.h"
#include "core/model/DrumPieces.h"

namespace kv {
namespace {

using A = ArticulationBit;

TEST(EventFeel, DrumGrooveMovesPiecesByTheirRole) {
    struct Case {
        const char* piece;
        double startSeconds;
        int64_t startTick, endTick;
    } cases[] = {
        {"snare", 0.518, 994, 1234},  // 18 ms late
        {"clap", 0.518, 994, 1234},
        {"kick", 0.492, 944, 1184},   // 8 ms early
        {"hihat", 0.509, 977, 1217},  // a timekeeper: 9 ms late
        {"crash", 0.5, 960, 1200},    // others stay
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.piece);
        PerfSong s;
        const uint32_t drums = s.drums();
        Track t = s.trackRow(drums);
        const int32_t piece = parseDrumPieceKey(k.piece);
        ASSERT_GE(piece, 0);
        const uint8_t pieces[1] = {uint8_t(piece)};
        Track::setDrumLanes(t, pieces, 1);
        s.setTrack(t);
        s.source(drums, {{SourceParam::kGroove, 3.0f}});
        const uint32_t c = s.clip(drums, 3840);
        s.fretted(c, 960, 240, 0, 0);
        Built b(build(s));
        ASSERT_EQ(b.count(), 1u);
        EXPECT_NEAR(b[0].startSeconds, k.startSeconds, 1e-9);
        EXPECT_NEAR(b[0].endSeconds, k.startSeconds + 0.125, 1e-9);
        EXPECT_EQ(b[0].startTick, k.startTick);
        EXPECT_EQ(b[0].endTick, k.endTick);
    }
}

TEST(EventFeel, SwingMovesOffBeatsOfItsGrid) {
    struct Case {
        float grid;
        int64_t start, end;
        int64_t swungStart, swungEnd;
    } cases[] = {
        // Eighth swing 66: the off-beat eighth moves to 2 x 0.66 x 480 = 634 (rounded).
        {0, 0, 240, 0, 317},       // 240 is half way into the first eighth: 0.66 x 480
        {0, 480, 720, 634, 797},   // 720: 1.32 + 0.5 x 0.68 = 1.66 eighths
        {0, 960, 1200, 960, 1277},
        {0, 1440, 1680, 1594, 1757},
        // Sixteenth swing: the same over 240-tick units.
        {1, 240, 480, 317, 480},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.grid << " " << k.start);
        PerfSong s;
        const uint32_t g = s.strings();
        s.source(g, {{SourceParam::kSwing, 66.0f}, {SourceParam::kSwingGrid, k.grid}});
        const uint32_t c = s.clip(g, 3840);
        s.fretted(c, k.start, k.end - k.start, 0, 0);
        Built b(build(s));
        ASSERT_EQ(b.count(), 1u);
        EXPECT_EQ(b[0].startTick, k.swungStart);
        EXPECT_NEAR(b[0].startSeconds, double(k.swungStart) * kTickSeconds, 1e-9);
        EXPECT_NEAR(b[0].endSeconds, double(k.swungEnd) * kTickSeconds, 1e-9);
        EXPECT_NEAR(double(b[0].endTick), double(k.swungEnd), 1.0);
    }
}

TEST(EventFeel, LegatoMovesToTheNextNoteOnTheString) {
    PerfSong s;
    const uint32_t c = s.clip(s.strings(), 30720);
    auto hammer = [](EntitySnapshot& e) {
        e.mask |= ComponentBit::kArticulations;
        e.articulations.bits = A::kHammerOn;
    };
    s.fretted(c, 0, 480, 0, 7, 100, hammer);  // B4 marked hammer-on
    s.fretted(c, 480, 480, 1, 0);             // another string: not its partner
    s.fretted(c, 960, 480, 0, 5);             // A4: lower, so pulled off
    s.fretted(c, 3840, 480, 0, 5, 100, hammer);
    s.fretted(c, 21600, 480, 0, 7);  // 9 s after the marked note's end: the mark is dropped
    Built b(build(s));
    ASSERT_EQ(b.count(), 5u);
    EXPECT_EQ(b[0].articulations, 0u);
    EXPECT_EQ(b[1].articulations, 0u);
    EXPECT_EQ(b[2].articulations, A::kPullOff);
    EXPECT_EQ(b[3].articulations, 0u);
    EXPECT_EQ(b[4].articulations, 0u);
}

TEST(EventFeel, SlidesDrawPitchCurves) {
    PerfSong s;
    const uint32_t c = s.clip(s.strings(), 7680);
    auto marks = [](uint32_t bits) {
        return [bits](EntitySnapshot& e) {
            e.mask |= ComponentBit::kArticulations;
            e.articulations.bits = bits;
        };
    };
    s.fretted(c, 0, 960, 0, 5, 100, marks(A::kSlideToNext));  // A4 sliding up a fifth
    s.fretted(c, 960, 960, 0, 12);                            // E5
    s.fretted(c, 2880, 20, 1, 5, 100, marks(A::kSlideOut));   // about 0.01 s
    s.fretted(c, 3840, 960, 2, 5, 100, marks(A::kSlideIn));
    Built b(build(s));
    ASSERT_EQ(b.count(), 4u);
    struct P {
        float seconds, cents;
    };
    auto expectCurve = [](const PerfEvent& e, std::initializer_list<P> want) {
        ASSERT_EQ(e.pitchPointCount, want.size());
        uint32_t i = 0;
        for (const P& p : want) {
            EXPECT_NEAR(e.pitchPoints[i].seconds, p.seconds, 1e-6) << i;
            EXPECT_NEAR(e.pitchPoints[i].value, p.cents, 1e-3) << i;
            ++i;
        }
    };
    // Up to +700 cents where the next note starts, over the note's last beat (0.25 s).
    expectCurve(b[0], {{0, 0}, {0.25f, 0}, {0.5f, 700}});
    EXPECT_EQ(b[1].articulations, kLegatoSlideTarget);
    // A note shorter than 0.02 s slides out over its whole length.
    expectCurve(b[2], {{0, 0}, {float(20 * kTickSeconds), -700}});
    // Slide in: from 500 cents below over min(0.25 x 0.5 s, 0.12 s).
    expectCurve(b[3], {{0, -500}, {0.12f, 0}});
}

TEST(EventFeel, KeysSlideToTheNearestNoteOfTheNextChord) {
    PerfSong s;
    const uint32_t c = s.clip(s.keys(), 3840);
    s.pitched(c, 0, 960, 60, 100, [](EntitySnapshot& e) {
        e.mask |= ComponentBit::kArticulations;
        e.articulations.bits = A::kSlideToNext;
    });
    s.pitched(c, 960, 960, 72);
    s.pitched(c, 960, 960, 64);  // the nearest: a major third up
    s.pitched(c, 960, 960, 67);
    Built b(build(s));
    ASSERT_EQ(b.count(), 4u);
    ASSERT_EQ(b[0].pitchPointCount, 3u);
    EXPECT_NEAR(b[0].pitchPoints[1].seconds, 0.25, 1e-6);
    EXPECT_NEAR(b[0].pitchPoints[2].seconds, 0.5, 1e-6);
    EXPECT_NEAR(b[0].pitchPoints[2].value, 400.0, 1e-3);
    for (uint32_t i = 1; i < 4; ++i) {
        const bool target = b[i].pitch == 64;
        EXPECT_EQ(b[i].articulations, target ? kLegatoSlideTarget : 0u) << i;
        EXPECT_EQ(b[i].velocity, target ? 75 : 100) << i;  // a sampled legato: 3/4
    }
}

TEST(EventFeel, FretMutingEndsNotesBeforeTheNextOne) {
    PerfSong s;
    const uint32_t g = s.strings();
    s.source(g, {{SourceParam::kFretMute, 100.0f}});
    const uint32_t c = s.clip(g, 15360);
    s.fretted(c, 0, 1920, 0, 3);    // 1 s
    s.fretted(c, 960, 480, 2, 2);   // 0.5 s later: the first ends 25 ms before it
    s.fretted(c, 7680, 1920, 0, 3);
    s.fretted(c, 7700, 480, 2, 2);  // about 0.01 s later: no cut
    Built b(build(s));
    ASSERT_EQ(b.count(), 4u);
    EXPECT_NEAR(b[0].endSeconds, 0.475, 1e-9);
    EXPECT_EQ(b[0].endTick, 912);
    EXPECT_NEAR(b[2].endSeconds, 5.0, 1e-9);
}

TEST(EventFeel, FretNoiseBetweenChordsAShiftApart) {
    PerfSong s;
    const uint32_t g = s.strings();
    s.source(g, {{SourceParam::kFretNoise, 100.0f}});
    const uint32_t c = s.clip(g, 7680);
    s.fretted(c, 0, 960, 5, 3);  // G2 and D3 at frets 3 and 5
    s.fretted(c, 0, 960, 4, 5);
    const uint64_t first = s.fretted(c, 1152, 960, 4, 10);  // 0.1 s after, five frets higher
    s.fretted(c, 1152, 960, 5, 8);
    Built b(build(s));
    ASSERT_EQ(b.count(), 5u);
    const PerfEvent& n = b[2];
    EXPECT_EQ(n.part, kPartFretNoise);
    EXPECT_EQ(n.articulations, kGeneratedEvent);
    EXPECT_EQ(n.string, 0x85);  // the low E string, marked
    EXPECT_EQ(n.fret, 5);
    EXPECT_NEAR(n.startSeconds, 0.535, 1e-9);  // 0.6 - (0.006 x 5 + 0.035)
    EXPECT_NEAR(n.endSeconds, 0.6, 1e-9);
    EXPECT_EQ(n.endTick, 1152);
    EXPECT_EQ(n.note, first);
    EXPECT_EQ(n.pitchPointCount, 0u);
    // 127 x (100 x 0.5 / 127 + 0.5) x 1 x (0.6 .. 1.0)
    EXPECT_GE(n.velocity, 68);
    EXPECT_LE(n.velocity, 114);
    EXPECT_EQ(Performance::findEvent(b.p, n.note, n.source, n.pass, kPartFretNoise, 0), 2);
}

TEST(EventFeel, HumanisingIsAPureFunctionOfTheEvent) {
    // Shift and velocity worked out apart from this code (SplitMix64 over the
    // event's track, tick, placement and note handle) for this exact song.
    PerfSong s;
    const uint32_t g = s.strings();
    s.source(g, {{SourceParam::kHumanize, 100.0f}});
    uint32_t placement = 0;
    const uint32_t c = s.clip(g, 3840, 0, 0, &placement);
    const uint64_t h = s.fretted(c, 960, 480, 0, 0);
    ASSERT_EQ(h, 4294967296ull);
    ASSERT_EQ(placement, 5u);
    Built b(build(s));
    ASSERT_EQ(b.count(), 1u);
    EXPECT_NEAR(b[0].startSeconds, 0.5003043458391315, 1e-12);
    EXPECT_NEAR(b[0].endSeconds, 0.7503043458391315, 1e-12);
    EXPECT_EQ(b[0].startTick, 960);  // 960.58 truncated
    EXPECT_EQ(b[0].endTick, 1440);
    EXPECT_EQ(b[0].velocity, 102);  // 101.76 rounded
}

}  // namespace
}  // namespace kv
