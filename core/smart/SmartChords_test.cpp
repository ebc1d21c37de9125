#include <gtest/gtest.h>

#include <cstring>

#include "core/model/Tuning.h"
#include "core/smart/SmartFretting.h"
#include "core/smart/SmartLevels.h"
#include "core/smart/SmartPartCache.h"
#include "core/smart/SmartPlayers.h"
#include "core/smart/SmartRanges.h"
#include "core/smart/SmartTesting.h"

// Voicings, scales, play ranges and levels, each against a hand calculation.

namespace kv {
namespace {

ChordSpan spanOf(const char* symbol) {
    ChordSpan s{};
    std::strncpy(s.symbol, symbol, sizeof s.symbol - 1);
    s.track = -1;
    return s;
}

TEST(SmartChords, CloseVoicingsFollowTheCentre) {
    struct Case {
        const char* symbol;
        int32_t centreIn;
        std::vector<int32_t> pitches;
        int32_t centreOut;
    };
    const Case cases[] = {
        {"C", 62, {60, 64, 67}, 63},        // (60 + 64 + 67) / 3
        {"F", 63, {60, 65, 69}, 64},        // second inversion is nearest 63
        {"C/G", 62, {60, 64, 67}, 63},      // the slash bass is dropped first
        {"N.C.", 62, {}, 62},               // no chord: the centre stays
        {"Cmaj9", 62, {59, 60, 64, 67}, 62},  // root, third, fifth, seventh only
    };
    for (const Case& c : cases) {
        int32_t centre = c.centreIn, out[4] = {};
        const uint32_t n = voiceChordClose(c.symbol, &centre, out);
        EXPECT_EQ(std::vector<int32_t>(out, out + n), c.pitches) << c.symbol;
        EXPECT_EQ(centre, c.centreOut) << c.symbol;
    }
}

TEST(SmartChords, PowerChordsOnTheLowStrings) {
    BandSong s({"C"}, 1, false);
    const Track& guitar = *s.d.trackById(s.guitar);
    struct Case {
        const char* symbol;
        uint8_t pitches[3];
    };
    for (const Case& c : {Case{"D", {50, 57, 62}}, Case{"G", {43, 50, 55}}, Case{"E", {40, 47, 52}}}) {
        ChordVoicing v;
        voiceChord(guitar, spanOf(c.symbol), true, nullptr, &v);
        ASSERT_EQ(v.count, 3u) << c.symbol;
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(v.pitches[i], c.pitches[i]) << c.symbol;
            EXPECT_EQ(guitar.tuning[v.strings[i]] + v.frets[i], v.pitches[i]) << c.symbol;
        }
    }
    // An open C shape (C3 E3 G3 C4 E4) on a four-string bass keeps what it can from the bottom.
    const Track& bass = *s.d.trackById(s.bass);
    ChordVoicing v;
    voiceChord(bass, spanOf("C"), false, nullptr, &v);
    ASSERT_GE(v.count, 1u);
    EXPECT_EQ(v.pitches[0], 48);
    for (uint32_t i = 0; i < v.count; ++i) EXPECT_EQ(bass.tuning[v.strings[i]] + v.frets[i], v.pitches[i]);
}

TEST(SmartChords, ScaleFromTheKeyElseFromTheChords) {
    BandSong none({""}, 2, false);
    none.e.removeKeySignature(0);
    SmartChordArray spans;
    spans.init(nullptr);
    chordsFromAllTracks(none.d, &spans);
    EXPECT_EQ(scaleMaskAt(none.d, spans, 0), 0xAB5u);  // nothing to go by: C major

    BandSong g({"G", "D", "Em", "C"}, 4, false);
    g.e.removeKeySignature(0);
    chordsFromAllTracks(g.d, &spans);
    ASSERT_EQ(spans.count, 4u);
    // G major: G A B C D E F#.
    const uint32_t gMajor = (1u << 7) | (1u << 9) | (1u << 11) | (1u << 0) | (1u << 2) | (1u << 4) | (1u << 6);
    EXPECT_EQ(scaleMaskAt(g.d, spans, 0), gMajor);
    g.e.setKeySignature(0, -1, true);  // D minor: the notes of F major
    const uint32_t fMajor = (1u << 5) | (1u << 7) | (1u << 9) | (1u << 10) | (1u << 0) | (1u << 2) | (1u << 4);
    EXPECT_EQ(scaleMaskAt(g.d, spans, 0), fMajor);

    EXPECT_EQ(chordSpanAt(spans, 3840), &spans.data[1]);  // a span starting at the tick is in force
    EXPECT_EQ(chordSpanAt(spans, 3839), &spans.data[0]);
    EXPECT_EQ(chordSpanAt(spans, -1), nullptr);
    spans.free();
}

TEST(SmartChords, KeysVoicingOfAPickingPart) {
    BandSong s({"C"}, 1, false);
    SmartPart part = s.wholeSongPart(s.keys, 26);
    PitchedPartCtx ctx{};
    ctx.doc = &s.d;
    ctx.part = &part;
    ctx.track = s.d.trackById(s.keys);
    ctx.lo = 21;
    ctx.hi = 108;
    SmartVoicingCache cache{};
    cache.centre = 72;
    SmartVoicing v;
    const ChordSpan c = spanOf("C");
    // Stacks cost 9, 3, 5, 7 and 1 (67 72 76); 79 84 88 does not fit under 84.
    ASSERT_TRUE(smartChordVoicing(ctx, 48, 84, &c, &cache, &v));
    EXPECT_EQ(std::vector<int32_t>(v.pitches, v.pitches + v.count), (std::vector<int32_t>{48, 55, 67, 72, 76}));
    EXPECT_EQ(cache.centre, 71);
    const ChordSpan ce = spanOf("C/E");
    ASSERT_TRUE(smartChordVoicing(ctx, 48, 84, &ce, &cache, &v));
    EXPECT_EQ(v.pitches[0], 52);
    EXPECT_EQ(v.pitches[1], 64);  // an octave above the bass, not a fifth
}

TEST(SmartChords, PlayRangesGiveWayToWrittenClips) {
    BandSong s({"C"}, 8, false);
    uint32_t voice = 0;
    for (const Voice& v : s.d.voices)
        if (v.trackId == s.guitar) voice = v.id;
    SmartPart part = s.wholeSongPart(s.guitar, 1);
    part.flags = 0;
    part.start = 3840;
    part.end = 5 * 3840;
    SmartChordArray spans;
    spans.init(nullptr);
    chordsFromAllTracks(s.d, &spans);
    TickRange r[4];
    ASSERT_EQ(smartPartPlayRanges(s.d, part, spans, r, 4), 1u);
    EXPECT_EQ(r[0].start, 3840);
    EXPECT_EQ(r[0].end, 5 * 3840);
    s.e.addClip(voice, 2 * 3840, 3840, nullptr);
    ASSERT_EQ(smartPartPlayRanges(s.d, part, spans, r, 4), 2u);
    EXPECT_EQ(r[0].end, 2 * 3840);
    EXPECT_EQ(r[1].start, 3 * 3840);
    EXPECT_EQ(r[1].end, 5 * 3840);
    ASSERT_EQ(smartPartPlayRanges(s.d, part, spans, r, 1), 1u);  // full: only the part before the clip
    EXPECT_EQ(r[0].end, 2 * 3840);

    // A whole-song part gives way to a shorter part on its track.
    SmartPart whole = s.wholeSongPart(s.guitar, 1);
    putRow(&s.d, kRecordSmartPart, whole);
    part.id = s.d.takeNextId();
    putRow(&s.d, kRecordSmartPart, part);
    ASSERT_EQ(smartPartPlayRanges(s.d, whole, spans, r, 4), 2u);  // the clip lies inside the shorter part
    EXPECT_EQ(r[0].start, 0);
    EXPECT_EQ(r[0].end, 3840);
    EXPECT_EQ(r[1].start, 5 * 3840);
    EXPECT_EQ(r[1].end, 8 * 3840);
    spans.free();
}

TEST(SmartChords, TheSongsSpansAreKeptUntilItChanges) {
    BandSong s({"C", "G"}, 4, false);
    SmartChordArray a, b;
    a.init(nullptr);
    b.init(nullptr);
    songChordSpans(&s.d, &a);
    ASSERT_EQ(a.count, 4u);
    EXPECT_EQ(s.d.chordSpanCache.revision, s.d.revision);
    songChordSpans(&s.d, &b);
    ASSERT_EQ(b.count, a.count);
    EXPECT_EQ(std::memcmp(a.data, b.data, sizeof(ChordSpan) * a.count), 0);
    s.e.addChord(s.chordsClip, 1920, "Am", nullptr);
    songChordSpans(&s.d, &b);
    ASSERT_EQ(b.count, 5u);
    EXPECT_STREQ(b.data[1].symbol, "Am");
    a.free();
    b.free();
}

TEST(SmartChords, LevelsAndVelocities) {
    struct Case {
        const char* name;
        uint32_t level;
    };
    for (const Case& c : {Case{"Final Chorus", 4}, Case{"Intro", 2}, Case{"Drop", 5}, Case{"Break", 1},
                          Case{"Verse 2", 3}, Case{"Pre-Chorus", 4}, Case{"Breakdown", 1}, Case{"Theme", 3}}) {
        Marker m{};
        std::strncpy(m.name, c.name, sizeof m.name - 1);
        m.tick = 960;
        EXPECT_EQ(sectionLevel(&m, 1, 0, 960), c.level) << c.name;
        EXPECT_EQ(sectionLevel(&m, 1, 0, 959), 3u) << c.name;
        EXPECT_EQ(sectionLevel(&m, 1, 5, 960), 5u) << c.name;
    }
    EXPECT_EQ(smartLevelVelocity(1, 1), 1u);     // 86 is below 100
    EXPECT_EQ(smartLevelVelocity(127, 5), 127u);  // 139.7 is capped
    EXPECT_EQ(smartLevelVelocity(100, 3), 98u);
    EXPECT_EQ(smartHash(7, 11), smartHash(7, 11));
    EXPECT_NE(smartHash(7, 11), smartHash(8, 11));
}

TEST(SmartChords, TheCacheAnswersUntilTheSongChanges) {
    BandSong s({"C", "G"}, 4);
    SmartPart part = s.wholeSongPart(s.keys, 1);
    putRow(&s.d, kRecordSmartPart, part);
    SmartChordArray spans;
    spans.init(nullptr);
    chordsFromAllTracks(s.d, &spans);
    uint32_t n1 = 0, n2 = 0;
    const SmartNote* first = smartPartNotes(&s.d, part, spans, &n1);
    const SmartNote* again = smartPartNotes(&s.d, part, spans, &n2);
    EXPECT_EQ(first, again);
    EXPECT_EQ(n1, n2);
    EXPECT_EQ(n1, s.generate(part).size());
    SmartPart other = part;
    other.seed ^= 1;
    smartPartNotes(&s.d, other, spans, &n2);
    EXPECT_EQ(s.d.smartCache.count, 2u);  // another take is another entry
    uint32_t id = 0;
    s.e.addMarker(3840, "Chorus", 0, &id);
    const SmartNote* after = smartPartNotes(&s.d, part, spans, &n2);
    EXPECT_EQ(s.d.smartCache.count, 1u);  // the edit emptied it
    EXPECT_EQ(s.d.smartCache[0].revision, s.d.revision);
    (void)after;
    spans.free();
}

}  // namespace
}  // namespace kv
