#include "core/model/Records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/model/PracticeRecords.h"
#include "core/model/ReadRecords.h"
#include "core/model/RowText.h"
#include "core/model/ScoreRecords.h"
#include "core/model/SoundRecords.h"
#include "core/model/TimeRecords.h"
#include "core/model/TrackRecords.h"

namespace kv {
namespace {

struct FieldAt {
    size_t actual;
    size_t expected;
};

struct KindLayout {
    uint32_t kind;
    uint32_t size;
    FieldAt fields[4];
};

// The row images are a format shared with files, undo images and other
// participants: sizes and offsets may never drift.
const KindLayout kLayouts[] = {
    {kRecordTrack, 420, {{offsetof(Track, count), 52}, {offsetof(Track, mix), 77}, {offsetof(Track, laneName), 181}, {offsetof(Track, padMask), 373}}},
    {kRecordVoice, 8, {{offsetof(Voice, trackId), 4}}},
    {kRecordClipContent, 120, {{offsetof(ClipContent, mods), 16}, {offsetof(ClipContent, name), 40}, {offsetof(ClipContent, offset), 80}, {offsetof(ClipContent, read), 88}}},
    {kRecordPlacement, 32, {{offsetof(Placement, clip), 8}, {offsetof(Placement, start), 16}, {offsetof(Placement, span), 24}}},
    {kRecordTempoPoint, 24, {{offsetof(TempoPointRow, bpm), 8}, {offsetof(TempoPointRow, ramp), 16}}},
    {kRecordMeter, 8, {}},
    {kRecordRecordingPlacement, 24, {{offsetof(RecordingPlacement, start), 8}, {offsetof(RecordingPlacement, flags), 17}}},
    {kRecordSyncPin, 32, {{offsetof(SyncPin, tick), 8}, {offsetof(SyncPin, seconds), 16}, {offsetof(SyncPin, kind), 24}}},
    {kRecordAutomationLane, 16, {{offsetof(AutomationLane, target), 8}, {offsetof(AutomationLane, flags), 11}, {offsetof(AutomationLane, node), 12}}},
    {kRecordMarker, 112, {{offsetof(Marker, tick), 8}, {offsetof(Marker, name), 16}, {offsetof(Marker, cue), 64}}},
    {kRecordAutoContent, 16, {{offsetof(AutoContent, laneId), 4}, {offsetof(AutoContent, length), 8}}},
    {kRecordAutoPlacement, 24, {{offsetof(AutoPlacement, start), 8}, {offsetof(AutoPlacement, span), 16}}},
    {kRecordKeySignature, 8, {{offsetof(KeySignature, fifths), 4}, {offsetof(KeySignature, minor), 5}}},
    {kRecordPatchNode, 340, {{offsetof(PatchNode, kind), 8}, {offsetof(PatchNode, x), 12}, {offsetof(PatchNode, params), 20}}},
    {kRecordPatchWire, 20, {{offsetof(PatchWire, from), 8}, {offsetof(PatchWire, fromPort), 16}, {offsetof(PatchWire, toPort), 17}}},
    {kRecordBus, 40, {{offsetof(Bus, name), 4}, {offsetof(Bus, volume), 36}, {offsetof(Bus, flags), 38}}},
    {kRecordSend, 16, {{offsetof(Send, bus), 8}, {offsetof(Send, level), 12}}},
    {kRecordScoreStyle, 76, {{offsetof(ScoreStyle, staffSize), 12}, {offsetof(ScoreStyle, fonts), 38}, {offsetof(ScoreStyle, textFaces), 51}, {offsetof(ScoreStyle, customFonts), 60}}},
    {kRecordPresentation, 524, {{offsetof(Presentation, style), 56}, {offsetof(Presentation, tracks), 136}, {offsetof(Presentation, pageBreaks), 456}, {offsetof(Presentation, theme), 521}}},
    {kRecordPlaylist, 56, {{offsetof(Playlist, name), 4}, {offsetof(Playlist, flags), 52}}},
    {kRecordPlaylistStep, 56, {{offsetof(PlaylistStep, start), 16}, {offsetof(PlaylistStep, speed), 32}, {offsetof(PlaylistStep, muted), 36}}},
    {kRecordTake, 16, {{offsetof(Take, instance), 4}, {offsetof(Take, number), 12}}},
    {kRecordSongInfo, 260, {{offsetof(SongInfo, subtitle), 4}, {offsetof(SongInfo, arranger), 196}}},
    {kRecordSmartPart, 40, {{offsetof(SmartPart, style), 24}, {offsetof(SmartPart, pitchRegister), 30}, {offsetof(SmartPart, seed), 32}}},
    {kRecordTuplet, 32, {{offsetof(Tuplet, length), 16}, {offsetof(Tuplet, count), 24}, {offsetof(Tuplet, value), 26}}},
    {kRecordSlur, 32, {{offsetof(Slur, from), 8}, {offsetof(Slur, to), 16}, {offsetof(Slur, placement), 25}}},
    {kRecordClef, 16, {{offsetof(Clef, bar), 8}, {offsetof(Clef, clef), 13}}},
    {kRecordReadBar, 48, {{offsetof(ReadBar, bar), 24}, {offsetof(ReadBar, hash), 32}, {offsetof(ReadBar, linkedClip), 40}}},
    {kRecordIgnoreZone, 28, {{offsetof(IgnoreZone, page), 8}, {offsetof(IgnoreZone, x0), 12}, {offsetof(IgnoreZone, y1), 24}}},
    {kRecordMaster, 8, {{offsetof(Master, volume), 4}}},
    {kRecordLayer, 236, {{offsetof(Layer, fade), 8}, {offsetof(Layer, name), 12}, {offsetof(Layer, tracks), 44}, {offsetof(Layer, levels), 172}}},
};

TEST(Records, SizesAndOffsetsOfEveryKind) {
    ASSERT_EQ(std::size(kLayouts), size_t(kRecordKindCount));
    for (const KindLayout& l : kLayouts) {
        EXPECT_EQ(recordSize(l.kind), l.size) << "kind " << l.kind;
        EXPECT_LE(recordSize(l.kind), kMaxRowSize);
        for (const FieldAt& f : l.fields) EXPECT_EQ(f.actual, f.expected) << "kind " << l.kind;
    }
    EXPECT_EQ(recordSize(0), 0u);
    EXPECT_EQ(recordSize(32), 0u);
    EXPECT_EQ(recordSize(0xFFFFFFFFu), 0u);
}

TEST(Records, IdKeyedKinds) {
    for (uint32_t k : {5u, 6u, 13u, 18u, 23u, 30u, 0u, 32u}) EXPECT_FALSE(isIdKeyedKind(k)) << k;
    for (uint32_t k : {1u, 2u, 3u, 4u, 7u, 10u, 14u, 22u, 29u, 31u}) EXPECT_TRUE(isIdKeyedKind(k)) << k;
}

TEST(RowText, CutsAtACharacterBoundary) {
    struct Case {
        std::string text;
        uint32_t width;
        std::string kept;
    };
    std::string sixty(60, 'a');
    // "€" is three bytes: placed so that the 48th byte falls inside it.
    std::string euroAcross = std::string(46, 'a') + "\xE2\x82\xAC" + "bc";
    const Case cases[] = {
        {"", 48, ""},
        {"Lead", 48, "Lead"},
        {std::string(47, 'a'), 48, std::string(47, 'a')},
        {std::string(48, 'a'), 48, std::string(47, 'a')},
        {sixty, 48, std::string(47, 'a')},
        {euroAcross, 48, std::string(46, 'a')},
        {std::string(22, 'x') + "\xE2\x82\xAC", 24, std::string(22, 'x')},
        {std::string(30, 'x'), 24, std::string(23, 'x')},
        {"\xC3\xA9\xC3\xA9", 4, "\xC3\xA9"},
        {"\x80\x80\x80\x80", 3, ""},  // nothing but continuation bytes keeps nothing
    };
    for (const Case& c : cases) {
        char field[64];
        std::memset(field, 0x55, sizeof field);
        setRowText(field, c.width, c.text.c_str());
        EXPECT_EQ(std::string(field), c.kept) << c.text;
        EXPECT_TRUE(isRowTextZeroFilled(field, c.width)) << c.text;
        EXPECT_EQ(static_cast<unsigned char>(field[c.width]), 0x55u) << "wrote past the field";
    }
    char field[8];
    std::memset(field, 'z', sizeof field);
    setRowText(field, sizeof field, nullptr);
    EXPECT_TRUE(isAllZero(field, sizeof field));
}

TEST(RowText, TerminationAndZeroFill) {
    char full[4] = {'a', 'b', 'c', 'd'};
    EXPECT_FALSE(isRowTextTerminated(full, 4));
    EXPECT_FALSE(isRowTextZeroFilled(full, 4));
    EXPECT_EQ(rowTextLength(full, 4), 4u);
    char tail[4] = {'a', 0, 'x', 0};
    EXPECT_TRUE(isRowTextTerminated(tail, 4));
    EXPECT_FALSE(isRowTextZeroFilled(tail, 4));
    char clean[4] = {'a', 0, 0, 0};
    EXPECT_TRUE(isRowTextZeroFilled(clean, 4));
}

TEST(Records, ClipModsRanges) {
    struct Case {
        int16_t gain;
        int8_t transpose, vStart, vEnd;
        int64_t fadeIn, fadeOut, length;
        bool reserved;
        bool valid;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 960, false, true},
        {-600, -24, -100, 100, 480, 480, 960, false, true},
        {120, 24, 100, -100, 0, 0, 1, false, true},
        {-601, 0, 0, 0, 0, 0, 960, false, false},
        {121, 0, 0, 0, 0, 0, 960, false, false},
        {0, 25, 0, 0, 0, 0, 960, false, false},
        {0, 0, -101, 0, 0, 0, 960, false, false},
        {0, 0, 0, 101, 0, 0, 960, false, false},
        {0, 0, 0, 0, -1, 0, 960, false, false},
        {0, 0, 0, 0, 481, 480, 960, false, false},
        {0, 0, 0, 0, INT64_MAX, INT64_MAX, INT64_MAX, false, false},  // no overflow
        {0, 0, 0, 0, 0, 0, 960, true, false},
    };
    for (const Case& c : cases) {
        ClipMods m{};
        m.gain = c.gain;
        m.transpose = c.transpose;
        m.velocityStart = c.vStart;
        m.velocityEnd = c.vEnd;
        m.fadeIn = c.fadeIn;
        m.fadeOut = c.fadeOut;
        if (c.reserved) m.reserved[1] = 1;
        EXPECT_EQ(ClipMods::isValid(m, c.length), c.valid) << c.gain << " " << c.fadeIn << "+" << c.fadeOut;
    }
}

TEST(Records, ClipReadValidityAndMatching) {
    ClipRead none{};
    EXPECT_TRUE(ClipRead::isValid(none));
    none.page = 1;
    EXPECT_FALSE(ClipRead::isValid(none));  // unread clips carry nothing else

    ClipRead r{};
    r.sheet = 3;
    r.reads = 1;
    r.voice = 3;
    r.region[0] = 0.1f, r.region[1] = 0.1f, r.region[2] = 0.5f, r.region[3] = 0.3f;
    EXPECT_TRUE(ClipRead::isValid(r));
    ClipRead bad = r;
    bad.voice = 4;
    EXPECT_FALSE(ClipRead::isValid(bad));
    bad = r;
    bad.reads = 0;
    EXPECT_FALSE(ClipRead::isValid(bad));
    bad = r;
    bad.region[3] = 0.1f;  // a region needs height
    EXPECT_FALSE(ClipRead::isValid(bad));
    bad = r;
    bad.region[1] = __builtin_nanf("");
    EXPECT_FALSE(ClipRead::isValid(bad));

    ClipRead near = r;
    near.region[2] = 0.52f;
    EXPECT_TRUE(ClipRead::matches(r, near));
    ClipRead half = r;
    half.region[0] = 0.3f;
    EXPECT_FALSE(ClipRead::matches(r, half));
    ClipRead noRegion = r;
    noRegion.region[2] = noRegion.region[0];
    EXPECT_FALSE(ClipRead::matches(r, noRegion));
    EXPECT_TRUE(ClipRead::matches(noRegion, noRegion));
    ClipRead otherPage = r;
    otherPage.page = 2;
    EXPECT_FALSE(ClipRead::matches(r, otherPage));
    EXPECT_FALSE(ClipRead::matches(ClipRead{}, ClipRead{}));
}

TEST(Records, TrackPads) {
    Track t{};
    t.padMask = 1u << 3;
    EXPECT_TRUE(Track::hasPad(t, 13, false));
    EXPECT_FALSE(Track::hasPad(t, 3, true));
    t.count = 2;
    t.laneElement[0] = 7;
    t.laneElement[1] = 3;
    t.laneElement[2] = 9;
    EXPECT_EQ(Track::laneOfPiece(t, 3), 1);
    EXPECT_EQ(Track::laneOfPiece(t, 9), -1);  // beyond the lane count
}

}  // namespace
}  // namespace kv
