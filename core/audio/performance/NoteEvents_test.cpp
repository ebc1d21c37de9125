// Note events checked one by one against lists worked out by hand at 120 bpm
// (960 ticks = 0.5 s).

#include <gtest/gtest.h>

#include <vector>

#include "core/audio/performance/PerformanceTesting.h"

namespace kv {
namespace {

using A = ArticulationBit;

struct Want {
    int64_t startTick, endTick;
    uint8_t pitch, velocity, string;
    uint32_t articulations;
    uint16_t pass = 0;
    int16_t copy = 0;
    uint8_t part = 0;
};

void expectEvents(const Built& b, const std::vector<Want>& want) {
    ASSERT_EQ(b.count(), want.size());
    for (uint32_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "event " << i);
        const PerfEvent& e = b[i];
        const Want& w = want[i];
        EXPECT_EQ(e.startTick, w.startTick);
        EXPECT_EQ(e.endTick, w.endTick);
        EXPECT_NEAR(e.startSeconds, double(w.startTick) * kTickSeconds, 1e-9);
        EXPECT_NEAR(e.endSeconds, double(w.endTick) * kTickSeconds, 1e-9);
        EXPECT_EQ(e.pitch, w.pitch);
        EXPECT_EQ(e.velocity, w.velocity);
        EXPECT_EQ(e.string, w.string);
        EXPECT_EQ(e.articulations, w.articulations);
        EXPECT_EQ(e.pass, w.pass);
        EXPECT_EQ(e.copy, w.copy);
        EXPECT_EQ(e.part, w.part);
    }
}

TEST(NoteEvents, PlainNotesTiesTupletsAndAlternatePicking) {
    PerfSong s;
    const uint32_t g = s.strings();
    const uint32_t c = s.clip(g, 7680);
    s.fretted(c, 0, 480, 0, 3);                       // G4
    s.fretted(c, 240, 240, 1, 0);                     // B3 on the off-beat sixteenth: picked up
    s.fretted(c, 480, 240, 5, 2);                     // F#2 on the beat's eighth: no pick mark
    s.fretted(c, 720, 240, 2, 1, 80, [](EntitySnapshot& e) {  // a written pick mark stays alone
        e.mask |= ComponentBit::kArticulations;
        e.articulations.bits = A::kPickDown;
    });
    s.fretted(c, 1280, 320, 3, 2);                    // second note of an eighth triplet
    s.fretted(c, 3360, 960, 4, 3);                    // tied over the bar line: one long note
    Built b(build(s));
    expectEvents(b, {
                        {0, 480, 67, 100, 0, 0},
                        {240, 480, 59, 100, 1, A::kPickUp},
                        {480, 720, 42, 100, 5, 0},
                        {720, 960, 56, 80, 2, A::kPickDown},
                        {1280, 1600, 52, 100, 3, 0},
                        {3360, 4320, 48, 100, 4, 0},  // 3360 / 240 = 14: on a beat
                    });
}

TEST(NoteEvents, PassesOfAPlacementLongerThanItsClip) {
    // A bar-long clip placed at beat 3 over 2.5 bars: three passes, the
    // third half a bar long; its note at 2400 is past that half and the note
    // at 1440 is cut at the placement's end (11520).
    PerfSong s;
    const uint32_t g = s.strings();
    const uint32_t c = s.clip(g, 3840, 1920, 9600);
    s.fretted(c, 0, 960, 0, 0);
    s.fretted(c, 1440, 960, 1, 0);
    s.fretted(c, 2400, 960, 2, 0);
    Built b(build(s));
    expectEvents(b, {
                        {1920, 2880, 64, 100, 0, 0, 0},
                        {3360, 4320, 59, 100, 1, 0, 0},
                        {4320, 5280, 55, 100, 2, 0, 0},
                        {5760, 6720, 64, 100, 0, 0, 1},
                        {7200, 8160, 59, 100, 1, 0, 1},
                        {8160, 9120, 55, 100, 2, 0, 1},
                        {9600, 10560, 64, 100, 0, 0, 2},
                        {11040, 11520, 59, 100, 1, 0, 2},
                    });
}

TEST(NoteEvents, StrumsDelayStringsFromTheFirstStruck) {
    struct Case {
        uint8_t strum;
        std::vector<Want> want;
    } cases[] = {
        // Down: from the lowest-sounding string (G3 on string 2), span 120 over three notes.
        {1, {{0, 960, 55, 100, 2, 0}, {60, 960, 59, 100, 1, 0}, {120, 960, 64, 100, 0, 0}}},
        // Up: from the highest.
        {2, {{0, 960, 64, 100, 0, 0}, {60, 960, 59, 100, 1, 0}, {120, 960, 55, 100, 2, 0}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.strum));
        PerfSong s;
        const uint32_t c = s.clip(s.strings(), 3840);
        for (uint8_t str = 0; str < 3; ++str)
            s.fretted(c, 0, 960, str, 0, 100, [&](EntitySnapshot& e) {
                e.mask |= ComponentBit::kOrnament;
                e.ornament.strum = k.strum;
                e.ornament.strumSpan = 120;
            });
        Built b(build(s));
        expectEvents(b, k.want);
    }
}

TEST(NoteEvents, TremoloAndTrillCopies) {
    PerfSong s;
    const uint32_t c = s.clip(s.strings(), 7680);
    s.fretted(c, 0, 960, 0, 5, 100, [](EntitySnapshot& e) {  // sixteenth tremolo on a quarter
        e.mask |= ComponentBit::kOrnament;
        e.ornament.tremolo = 16;
    });
    s.fretted(c, 960, 960, 1, 5, 100, [](EntitySnapshot& e) {  // trill a whole step up
        e.mask |= ComponentBit::kOrnament;
        e.ornament.trill = 16;
        e.ornament.trillStep = 2;
    });
    Built b(build(s));
    // Odd tremolo strokes at 100 x 29493 / 32768 = 90; the trill alternates
    // 64 and 66 with hammer-ons up and pull-offs back.
    expectEvents(b, {
                        {0, 240, 69, 100, 0, 0, 0, 0},
                        {240, 480, 69, 90, 0, 0, 0, 1},
                        {480, 720, 69, 100, 0, 0, 0, 2},
                        {720, 960, 69, 90, 0, 0, 0, 3},
                        {960, 1200, 64, 100, 1, 0, 0, 0},
                        {1200, 1440, 66, 100, 1, A::kHammerOn, 0, 1},
                        {1440, 1680, 64, 100, 1, A::kPullOff, 0, 2},
                        {1680, 1920, 66, 100, 1, A::kHammerOn, 0, 3},
                    });
    for (uint32_t i = 0; i < b.count(); ++i)
        EXPECT_EQ(Performance::findEvent(b.p, b[i].note, b[i].source, b[i].pass, b[i].part, b[i].copy), int32_t(i));

    PerfSong whole;
    const uint32_t wc = whole.clip(whole.strings(), 3840);
    whole.fretted(wc, 0, 3840, 0, 5, 100, [](EntitySnapshot& e) {
        e.mask |= ComponentBit::kOrnament;
        e.ornament.tremolo = 32;
    });
    Built w(build(whole));
    EXPECT_EQ(w.count(), 32u);  // a 32nd tremolo on a whole note
    EXPECT_EQ(w[31].startTick, 31 * 120);
    EXPECT_EQ(w[31].endTick, 3840);
}

TEST(NoteEvents, SlursJoinNotesAndLiftTheLast) {
    // A slur over three notes: the first two ring on to the next note, the
    // last is lifted by min(480 / 8, 120) = 60 ticks. Sampled sounds play the
    // inner notes at 7/8 velocity; strings get hammer-ons and pull-offs by fret.
    for (bool keys : {true, false}) {
        SCOPED_TRACE(keys ? "keys" : "strings");
        PerfSong s;
        const uint32_t c = s.clip(keys ? s.keys() : s.strings(), 3840);
        uint64_t first = 0, last = 0;
        if (keys) {
            first = s.pitched(c, 0, 240, 60);
            s.pitched(c, 480, 240, 62);
            last = s.pitched(c, 960, 480, 64);
        } else {
            first = s.fretted(c, 0, 240, 0, 5);
            s.fretted(c, 480, 240, 0, 7);
            last = s.fretted(c, 960, 480, 0, 5);
        }
        Slur slur{s.d.takeNextId(), c, first, last, 0, 0, {}};
        putRow(&s.d, kRecordSlur, slur);
        Built b(build(s));
        if (keys)
            expectEvents(b, {
                                {0, 480, 60, 100, kNoString, 0},
                                {480, 960, 62, 87, kNoString, 0},
                                {960, 1380, 64, 87, kNoString, 0},
                            });
        else
            expectEvents(b, {
                                {0, 480, 69, 100, 0, 0},
                                {480, 960, 71, 100, 0, A::kHammerOn},
                                {960, 1380, 69, 100, 0, A::kPullOff},
                            });
    }
}

TEST(NoteEvents, RasgueadoStrokesStaggerTheStrings) {
    auto rasgueado = [](uint8_t pattern) {
        return [pattern](EntitySnapshot& e) {
            e.mask |= ComponentBit::kOrnament;
            e.ornament.rasgueado = pattern;
        };
    };
    {
        // "ii" on a two-note chord: a down stroke from G3 and an up stroke
        // from B3, each half the note; strings 120 ticks apart.
        PerfSong s;
        const uint32_t c = s.clip(s.strings(), 3840);
        s.fretted(c, 0, 960, 1, 0, 100, rasgueado(1));
        s.fretted(c, 0, 960, 2, 0, 100, rasgueado(1));
        Built b(build(s));
        expectEvents(b, {
                            {0, 480, 55, 100, 2, A::kPickDown, 0, 0},
                            {120, 480, 59, 100, 1, A::kPickDown, 0, 0},
                            {480, 960, 59, 90, 1, A::kPickUp, 0, 1},
                            {600, 960, 55, 90, 2, A::kPickUp, 0, 1},
                        });
    }
    {
        // "mii" with a free last share: strokes at quarters of the note,
        // the last one ringing to its end.
        PerfSong s;
        const uint32_t c = s.clip(s.strings(), 3840);
        s.fretted(c, 0, 960, 0, 0, 100, rasgueado(4));
        Built b(build(s));
        expectEvents(b, {
                            {0, 240, 64, 100, 0, A::kPickDown, 0, 0},
                            {240, 480, 64, 100, 0, A::kPickDown, 0, 1},
                            {480, 960, 64, 90, 0, A::kPickUp, 0, 2},
                        });
    }
}

TEST(NoteEvents, DrumHitsLastAQuarterBeatWithTheirOwnVelocityRules) {
    PerfSong s;
    const uint32_t drums = s.drums();
    Track t = s.trackRow(drums);
    ASSERT_GE(t.count, 3);
    t.mix[2].flags = kLaneMuted;
    s.setTrack(t);
    const uint32_t c = s.clip(drums, 3840);
    auto hit = [&](int64_t at, uint8_t lane, uint32_t bits) {
        s.fretted(c, at, 960, lane, 0, 100, [&](EntitySnapshot& e) {
            e.mask |= ComponentBit::kArticulations;
            e.articulations.bits = bits;
        });
    };
    hit(0, 0, 0);
    hit(480, 0, A::kAccent);                // 100 + 100 / 4
    hit(960, 1, A::kGhost);                 // 100 x 26215 / 65536 = 40
    hit(1440, 1, A::kMarcato);              // 137, held at 127
    hit(1920, 0, A::kAccent | A::kGhost);   // 125 x 0.4 = 50
    hit(2400, 2, 0);                        // muted lane: nothing
    Built b(build(s));
    ASSERT_EQ(b.count(), 5u);
    const uint8_t want[5] = {100, 125, 40, 127, 50};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(b[i].velocity, want[i]) << i;
        EXPECT_EQ(b[i].endTick - b[i].startTick, 240) << i;
        EXPECT_EQ(b[i].kitElement, t.laneElement[b[i].string]) << i;
    }
    EXPECT_EQ(b[0].string, 0);
    EXPECT_EQ(b[2].string, 1);

    t.mix[1].flags = kLaneSolo;  // with a soloed lane only it sounds
    s.setTrack(t);
    Built solo(build(s));
    ASSERT_EQ(solo.count(), 2u);
    EXPECT_EQ(solo[0].string, 1);
    EXPECT_EQ(solo[1].string, 1);
}

TEST(NoteEvents, ArticulationsEmulatedOnTheSoundFontAndFlagsOnTheStringModel) {
    struct Case {
        const char* what;
        uint32_t bits;
        int64_t keysEnd;
        uint8_t keysVelocity;
        int64_t stringsEnd;  // velocity stays 100 there
    } cases[] = {
        {"dead note", A::kDeadNote, 60, 60, 960},
        {"palm mute", A::kPalmMute, 320, 85, 960},
        {"ghost", A::kGhost, 960, 45, 960},
        {"accent", A::kAccent, 960, 125, 960},
        {"marcato", A::kMarcato, 960, 127, 960},
        {"staccato", A::kStaccato, 480, 100, 480},
        {"let ring: two whole notes more, held at the pass end", A::kLetRing, 3840, 100, 3840},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        PerfSong keys, strings;
        const uint32_t kc = keys.clip(keys.keys(), 3840);
        const uint32_t sc = strings.clip(strings.strings(), 3840);
        auto marks = [&](EntitySnapshot& e) {
            e.mask |= ComponentBit::kArticulations;
            e.articulations.bits = k.bits;
        };
        keys.pitched(kc, 0, 960, 60, 100, marks);
        strings.fretted(sc, 0, 960, 1, 1, 100, marks);
        Built kb(build(keys)), sb(build(strings));
        ASSERT_EQ(kb.count(), 1u);
        ASSERT_EQ(sb.count(), 1u);
        EXPECT_EQ(kb->tracks[0].instrumentClass, kClassSoundFont);
        EXPECT_EQ(sb->tracks[0].instrumentClass, kClassStringModel);
        EXPECT_EQ(kb[0].endTick, k.keysEnd);
        EXPECT_EQ(kb[0].velocity, k.keysVelocity);
        EXPECT_EQ(kb[0].string, kNoString);
        EXPECT_EQ(sb[0].endTick, k.stringsEnd);
        EXPECT_EQ(sb[0].velocity, 100);
        EXPECT_EQ(sb[0].articulations, k.bits);
    }
}

TEST(NoteEvents, HarmonicsSoundAboveTheFret) {
    struct Case {
        uint8_t string;
        int8_t fret;
        uint32_t bits;
        uint8_t pitch;
    } cases[] = {
        {5, 7, A::kHarmonic, 59},   // E2 string: the fifth above the octave
        {5, 6, A::kHarmonic, 46},   // no natural harmonic at fret 6: the fretted pitch
        {5, 12, A::kHarmonic, 52},  // the octave
        {5, 5, A::kPinchHarmonic, 64},  // A2 + 19
        {5, 2, A::kArtificialHarmonic, 54},  // F#2 + an octave
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << int(k.fret) << " " << k.bits);
        PerfSong s;
        const uint32_t c = s.clip(s.strings(), 3840);
        s.fretted(c, 0, 960, k.string, k.fret, 100, [&](EntitySnapshot& e) {
            e.mask |= ComponentBit::kArticulations;
            e.articulations.bits = k.bits;
        });
        Built b(build(s));
        ASSERT_EQ(b.count(), 1u);
        EXPECT_EQ(b[0].pitch, k.pitch);
    }
}

TEST(NoteEvents, LegatoGraceBeforeTheBeat) {
    PerfSong s;
    const uint32_t c = s.clip(s.strings(), 3840);
    s.fretted(c, 960, 960, 0, 5, 100, [](EntitySnapshot& e) {
        e.mask |= ComponentBit::kGraces;
        e.graces.count = 1;
        e.graces.notes[0] = {-120, 120, 0, 3, 70, GraceFlag::kLegato};
    });
    Built b(build(s));
    // The grace G4 sounds before the beat; the A4 it leads into is hammered.
    expectEvents(b, {
                        {840, 960, 67, 70, 0, 0, 0, 0, 1},
                        {960, 1920, 69, 100, 0, A::kHammerOn},
                    });
}

TEST(NoteEvents, BendBecomesAPitchCurveInSeconds) {
    PerfSong s;
    const uint32_t c = s.clip(s.strings(), 3840);
    s.fretted(c, 960, 960, 2, 7, 100, [](EntitySnapshot& e) {
        e.mask |= ComponentBit::kBend;
        e.bend.count = 3;
        e.bend.points[0] = {0, 0};
        e.bend.points[1] = {500, 200};
        e.bend.points[2] = {1000, 200};
    });
    Built b(build(s));
    ASSERT_EQ(b.count(), 1u);
    ASSERT_EQ(b[0].pitchPointCount, 3u);
    const float want[3][2] = {{0.0f, 0.0f}, {0.25f, 200.0f}, {0.5f, 200.0f}};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(b[0].pitchPoints[i].seconds, want[i][0], 1e-6);
        EXPECT_NEAR(b[0].pitchPoints[i].value, want[i][1], 1e-4);
    }
}

TEST(NoteEvents, ClipFadeInShapesLevelOrVelocity) {
    // A two-bar clip with a one-bar fade-in (2 s): a note at 0 s lasting
    // 0.5 s, and one from 1 s to 3 s.
    for (bool keys : {false, true}) {
        SCOPED_TRACE(keys ? "SoundFont" : "string model");
        PerfSong s;
        const uint32_t track = keys ? s.keys() : s.strings();
        const uint32_t c = s.clip(track, 7680);
        StoredClip row = *s.d.clipById(c);
        row.mods.fadeIn = 3840;
        ASSERT_TRUE(s.d.put(kRecordClipContent, c, static_cast<const ClipContent*>(&row), nullptr, nullptr, UINT32_MAX));
        if (keys) {
            s.pitched(c, 0, 960, 60);
            s.pitched(c, 1920, 3840, 62);
        } else {
            s.fretted(c, 0, 960, 1, 1);
            s.fretted(c, 1920, 3840, 1, 3);
        }
        Built b(build(s));
        ASSERT_EQ(b.count(), 2u);
        if (keys) {
            EXPECT_EQ(b[0].velocity, 1);   // sqrt(0) x 100, at least 1
            EXPECT_EQ(b[1].velocity, 71);  // sqrt(0.5) x 100
            EXPECT_EQ(b[0].levelPointCount, 0u);
            continue;
        }
        ASSERT_EQ(b[0].levelPointCount, 2u);
        EXPECT_NEAR(b[0].levelPoints[0].value, 0.0, 1e-6);
        EXPECT_NEAR(b[0].levelPoints[1].seconds, 0.5, 1e-6);
        EXPECT_NEAR(b[0].levelPoints[1].value, 0.25, 1e-6);
        ASSERT_EQ(b[1].levelPointCount, 2u);  // full level from the fade's end on
        const float want[2][2] = {{0.0f, 0.5f}, {1.0f, 1.0f}};
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_NEAR(b[1].levelPoints[i].seconds, want[i][0], 1e-6);
            EXPECT_NEAR(b[1].levelPoints[i].value, want[i][1], 1e-6);
        }
    }
}

}  // namespace
}  // namespace kv
