#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/edit/SmartTracks.h"
#include "core/smart/DrumPatterns.h"
#include "core/smart/SmartStyles.h"
#include "core/smart/SmartTesting.h"

// The Smart edits: Smart tracks and bands, Smart clips, converting a part to
// written notes in one undoable step, and grooves written into a clip.

namespace kv {
namespace {

uint32_t firstVoiceOf(const Document& d, uint32_t track) {
    for (const Voice& v : d.voices)
        if (v.trackId == track) return v.id;
    return 0;
}

TEST(SmartEdits, ConvertingAPartIsOneUndoableStep) {
    for (uint32_t style : {1u, 13u, 26u, 28u, 31u}) {
        SCOPED_TRACE(smartStyleEnglishName(style));
        BandSong s({"C", "Am", "F", "G7"}, 8);
        for (uint32_t track : {s.guitar, s.keys}) {
            uint32_t part = 0;
            ASSERT_EQ(s.e.addSmartPart(track, 3840, 5 * 3840, style, &part), kEditDone);
            const std::vector<SmartNote> expected = s.generate(*s.d.smartPartById(part));
            ASSERT_FALSE(expected.empty());
            const uint64_t before = s.d.contentHash();
            const uint32_t steps = s.e.history.undoStack.count;
            ASSERT_EQ(s.e.convertSmartPartToNotes(part, 0, 8 * 3840, 0, false), kEditDone);
            EXPECT_EQ(s.e.history.undoStack.count, steps + 1);
            EXPECT_EQ(s.d.smartPartById(part), nullptr) << "the whole part was written out";
            const auto written = writtenNotes(s.d, track);
            std::vector<std::tuple<int64_t, int, int64_t>> generated;
            for (const SmartNote& n : expected) generated.emplace_back(n.tick, n.pitch, n.length);
            std::sort(generated.begin(), generated.end());
            EXPECT_EQ(written, generated);
            const uint64_t after = s.d.contentHash();
            ASSERT_TRUE(s.e.history.undo(&s.d));
            EXPECT_EQ(s.d.contentHash(), before);
            EXPECT_NE(s.d.smartPartById(part), nullptr);
            ASSERT_TRUE(s.e.history.redo(&s.d));
            EXPECT_EQ(s.d.contentHash(), after);
        }
    }
}

TEST(SmartEdits, ConvertingHalfAPartLeavesTheRestPlaying) {
    BandSong s({"C", "G"}, 8);
    uint32_t part = 0;
    ASSERT_EQ(s.e.addSmartPart(s.guitar, 0, 4 * 3840, kStyleRock, &part), kEditDone);
    ASSERT_EQ(s.e.convertSmartPartToNotes(part, 0, 2 * 3840, 0, false), kEditDone);
    ASSERT_NE(s.d.smartPartById(part), nullptr);
    for (const SmartNote& n : s.generate(*s.d.smartPartById(part))) EXPECT_GE(n.tick, 2 * 3840);
    EXPECT_EQ(s.e.convertSmartPartToNotes(part, 5, 5, 0, false), kEditBadArgument);
    EXPECT_EQ(s.e.convertSmartPartToNotes(part, 0, 3840, firstVoiceOf(s.d, s.keys), false), kEditBadArgument);
    EXPECT_EQ(s.e.convertSmartPartToNotes(999999, 0, 3840, 0, false), kEditBadArgument);
}

TEST(SmartEdits, FittingHoldsNearlyTiedNotesToTheNextOne) {
    // A drone pulsing in eighths plays 408 of every 480 ticks (85 %):
    // 408 x 6 >= 480 x 5, so fitting holds each pulse to the next.
    for (bool fit : {false, true}) {
        BandSong s({"C"}, 2, false);
        uint32_t part = 0;
        ASSERT_EQ(s.e.addSmartPart(s.keys, 0, 3840, kStyleDrone, &part), kEditDone);
        SmartPart row = *s.d.smartPartById(part);
        row.density = 4;
        row.complexity = 1;
        ASSERT_EQ(s.e.changeSmartPart(row), kEditDone);
        ASSERT_EQ(s.e.convertSmartPartToNotes(part, 0, 3840, 0, fit), kEditDone);
        const auto written = writtenNotes(s.d, s.keys);
        ASSERT_EQ(written.size(), 8u);
        for (const auto& [tick, pitch, length] : written) EXPECT_EQ(length, fit ? 480 : 408) << tick;
    }
}

TEST(SmartEdits, SmartTracksAndTheirRefusals) {
    BandSong s({"C"}, 4);
    EXPECT_EQ(s.e.setSmartTrack(s.keys, kStyleDrone), kEditDone);
    ASSERT_NE(s.d.wholeSongSmartPart(s.keys), nullptr);
    const uint32_t steps = s.e.history.undoStack.count;
    EXPECT_EQ(s.e.setSmartTrack(s.keys, kStyleDrone), kEditDone);
    EXPECT_EQ(s.e.history.undoStack.count, steps) << "the same style opens no step";
    EXPECT_EQ(s.e.setSmartTrack(s.drums, kStyleFingerpicking), kEditBadArgument);
    EXPECT_EQ(s.e.setSmartTrack(s.keys, 32), kEditBadArgument);

    SmartPart changed = *s.d.wholeSongSmartPart(s.keys);
    changed.flags |= kSmartIntro | kSmartEnding;
    changed.intensity = 4;
    ASSERT_EQ(s.e.changeSmartPart(changed), kEditDone);
    ASSERT_EQ(s.e.setSmartTrack(s.keys, kStylePop), kEditDone);
    const SmartPart* restyled = s.d.wholeSongSmartPart(s.keys);
    ASSERT_NE(restyled, nullptr);
    EXPECT_EQ(restyled->id, changed.id);
    EXPECT_EQ(restyled->seed, changed.seed);
    EXPECT_EQ(restyled->intensity, 4);
    EXPECT_EQ(restyled->flags, kSmartWholeSong | kSmartIntro | kSmartEnding);
    EXPECT_EQ(restyled->style, kStylePop);
    EXPECT_EQ(s.e.setSmartTrack(s.keys, 0), kEditDone);
    EXPECT_EQ(s.d.wholeSongSmartPart(s.keys), nullptr);
}

TEST(SmartEdits, ABandUsesTheEmptyDrumTrackAndAddsTheRest) {
    for (uint32_t style : {kStyleRock, kStylePop}) {
        EditFixture f;
        uint32_t drums = 0;
        ASSERT_EQ(f.e.addDrumTrack("Drums", 0, &drums), kEditDone);
        ASSERT_EQ(f.e.setBand(style), kEditDone);
        ASSERT_EQ(f.d.tracks.count, 3u);
        EXPECT_EQ(f.d.tracks[0].id, drums);
        EXPECT_EQ(f.d.tracks[1].kind, kTrackStrings);  // the bass
        EXPECT_LE(f.d.tracks[1].tuning[f.d.tracks[1].count - 1], 35);
        EXPECT_EQ(f.d.tracks[2].kind, style == kStyleRock ? kTrackStrings : kTrackKeys);
        for (const Track& t : f.d.tracks) {
            const SmartPart* p = f.d.wholeSongSmartPart(t.id);
            ASSERT_NE(p, nullptr) << t.name;
            EXPECT_EQ(p->style, style);
            EXPECT_TRUE(p->flags & kSmartEnding);
        }
        EXPECT_EQ(f.d.commonSmartStyle(), style);
        ASSERT_EQ(f.e.setBand(0), kEditDone);
        EXPECT_EQ(f.d.smartParts.count, 0u);
        EXPECT_EQ(f.d.tracks.count, 3u);
        EXPECT_EQ(f.d.commonSmartStyle(), 0u);
    }
}

TEST(SmartEdits, ASmartClipOnADrumTrackBringsItsLanes) {
    EditFixture f;
    uint32_t drums = 0, part = 0;
    ASSERT_EQ(f.e.addDrumTrack("Drums", 0, &drums), kEditDone);
    ASSERT_EQ(f.e.addSmartPart(drums, 0, 3840, kStyleFunkCarioca, &part), kEditDone);
    const Track& t = *f.d.trackById(drums);
    for (uint8_t piece : {kPieceClap, kPieceCongaHigh, kPieceCongaLow, kPieceKick, kPieceCrash})
        EXPECT_GE(Track::laneOfPiece(t, piece), 0) << int(piece);
    EXPECT_EQ(f.e.addSmartPart(drums, 0, 3840, kStyleChant, &part), kEditBadArgument);
    EXPECT_EQ(f.e.addSmartPart(drums, 0, 3840, 0, &part), kEditBadArgument);
    EXPECT_EQ(f.e.addSmartPart(drums, 3840, 3840, kStyleRock, &part), kEditBadArgument);
}

// Hits written by insertGroove as (lane piece, step of 240 ticks, velocity).
std::vector<std::tuple<int, int, int>> hits(const Document& d, uint32_t track, uint32_t clip) {
    std::vector<std::tuple<int, int, int>> out;
    const Track& t = *d.trackById(track);
    for (uint64_t h : d.clipById(clip)->notes) {
        const NoteCore& n = d.entities.component<NoteCore>(h);
        const StringFret& sf = d.entities.component<StringFret>(h);
        out.emplace_back(t.laneElement[sf.string], int(n.start / 240), n.velocity);
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(SmartEdits, GroovesAsWrittenSparserAndBusier) {
    using Hit = std::tuple<int, int, int>;
    const int HH = kPieceHihat, SD = kPieceSnare, BD = kPieceKick;
    struct Case {
        uint32_t variant;
        std::vector<Hit> expected;
    };
    std::vector<Hit> busier;
    for (int s = 0; s < 16; ++s) busier.emplace_back(HH, s, s % 2 ? 58 : (s % 4 ? 92 : 118));
    for (Hit h : {Hit{SD, 4, 118}, Hit{SD, 6, 36}, Hit{SD, 10, 36}, Hit{SD, 12, 118}, Hit{SD, 15, 36},
                  Hit{BD, 0, 118}, Hit{BD, 8, 118}, Hit{BD, 10, 118}, Hit{BD, 14, 84}})
        busier.push_back(h);
    std::sort(busier.begin(), busier.end());
    const Case cases[] = {
        {0, {{HH, 0, 118}, {HH, 2, 92}, {HH, 4, 118}, {HH, 6, 92}, {HH, 8, 118}, {HH, 10, 92}, {HH, 12, 118},
             {HH, 14, 92}, {SD, 4, 118}, {SD, 12, 118}, {BD, 0, 118}, {BD, 8, 118}, {BD, 10, 118}}},
        {1, {{HH, 0, 118}, {HH, 4, 118}, {HH, 8, 118}, {HH, 12, 118}, {SD, 4, 118}, {SD, 12, 118}, {BD, 0, 118},
             {BD, 8, 118}}},
        {2, busier},
    };
    for (const Case& c : cases) {
        EditFixture f;
        uint32_t drums = 0, placement = 0;
        ASSERT_EQ(f.e.addDrumTrack("Drums", 0, &drums), kEditDone);
        ASSERT_EQ(f.e.addClip(firstVoiceOf(f.d, drums), 0, 3840, &placement), kEditDone);
        const uint32_t clip = f.d.placementById(placement)->clip;
        const int64_t bars[1] = {3840};
        uint32_t count = 0;
        ASSERT_EQ(f.e.insertGroove(drums, clip, 0, bars, 0, &count, c.variant), kEditDone);
        std::vector<Hit> got = hits(f.d, drums, clip);
        std::sort(got.begin(), got.end());
        std::vector<Hit> want = c.expected;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << "variant " << c.variant;
        EXPECT_EQ(count, want.size());
        EXPECT_STREQ(f.e.history.undoName(), c.variant == 0 ? "Insert Groove"
                                             : c.variant == 1 ? "Insert Sparser Groove"
                                                              : "Insert Busier Groove");
    }
}

TEST(SmartEdits, AGrooveStopsAtTheClipsEndAndReplacesWhatWasThere) {
    EditFixture f;
    uint32_t drums = 0, placement = 0;
    ASSERT_EQ(f.e.addDrumTrack("Drums", 0, &drums), kEditDone);
    ASSERT_EQ(f.e.addClip(firstVoiceOf(f.d, drums), 0, 2 * 3840, &placement), kEditDone);
    const uint32_t clip = f.d.placementById(placement)->clip;
    ASSERT_EQ(f.e.addFrettedNote(clip, 3840 + 120, 120, 0, 0, 100, nullptr), kEditDone);
    ASSERT_EQ(f.e.addFrettedNote(clip, 0, 120, 0, 0, 100, nullptr), kEditDone);
    const int64_t bars[2] = {3840, 3840};
    uint32_t count = 0;
    // "Bossa Nova" has two bars; at the clip's last bar only the first fits.
    ASSERT_EQ(f.e.insertGroove(drums, clip, 3840, bars, 10, &count, 0), kEditDone);
    const StoredClip& c = *f.d.clipById(clip);
    uint32_t before = 0;
    for (uint64_t h : c.notes) {
        const NoteCore& n = f.d.entities.component<NoteCore>(h);
        EXPECT_LE(n.start + n.length, 2 * 3840);
        if (n.start < 3840) ++before;
        EXPECT_NE(n.start, 3840 + 120) << "the old note in the window is gone";
    }
    EXPECT_EQ(before, 1u);
    // Ride 8, cross-stick 5, kick 8 in the first pattern bar.
    EXPECT_EQ(count, 21u);
    EXPECT_EQ(f.e.insertGroove(drums, clip, 2 * 3840, bars, 0, &count, 0), kEditBadArgument);
    EXPECT_EQ(f.e.insertGroove(drums, clip, 0, bars, 44, &count, 0), kEditBadArgument);
}

}  // namespace
}  // namespace kv
