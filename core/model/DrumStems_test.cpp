#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/l10n/L10nTesting.h"
#include "core/midi/HiHatPedal.h"
#include "core/model/DrumPieces.h"
#include "core/model/DrumStems.h"
#include "core/model/TrackRecords.h"

namespace kv {
namespace {

TEST(DrumStems, NamesOfBothLayouts) {
    const char* grouped[] = {"Kick", "Snare", "Toms", "Hi-Hat", "Cymbals", "Percussion", "Overheads", "Room"};
    const char* detailed[] = {"Kick In", "Kick Out", "Snare Top", "Snare Bottom", "Hi-Hat", "Tom 1",
                              "Tom 2",   "Tom 3",    "Tom 4",     "Ride",         "Crashes", "China & Splash",
                              "Percussion", "Overheads", "Room", "Room 2"};
    EXPECT_EQ(stemCount(false), 8u);
    EXPECT_EQ(stemCount(true), 16u);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_STREQ(stemName(false, i), grouped[i]);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_STREQ(stemName(true, i), detailed[i]);
    EXPECT_STREQ(stemName(false, 8), "");
    EXPECT_STREQ(stemName(true, 16), "");
    EXPECT_STREQ(stemLabel(false, 8), "");
}

TEST(DrumStems, DetailedStemsFallInTheirGroups) {
    const uint32_t group[] = {0, 0, 1, 1, 3, 2, 2, 2, 2, 4, 4, 4, 5, 6, 7, 7};
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(groupedStemOf(i), group[i]) << i;
    EXPECT_EQ(groupedStemOf(16), 5u);
    EXPECT_EQ(groupedStemOf(UINT32_MAX), 5u);
}

TEST(DrumStems, StemOfEachPiece) {
    struct Case {
        const char* key;
        uint32_t grouped;
        uint32_t detailed;
    };
    const Case cases[] = {
        {"kick", 0, 0},         {"snare", 1, 2},          {"hihat", 3, 4},           {"hihat-foot", 3, 4},
        {"tom-high", 2, 5},     {"tom-very-high", 2, 5},  {"tom-mid", 2, 6},         {"tom-low-mid", 2, 6},
        {"floor-tom", 2, 7},    {"floor-tom-low", 2, 8},  {"ride", 4, 9},            {"ride-2", 4, 9},
        {"crash", 4, 10},       {"crash-2", 4, 10},       {"reverse-cymbal", 4, 10}, {"china", 4, 11},
        {"splash", 4, 11},      {"conga-high", 5, 12},    {"clap", 5, 12},           {"darbuka", 5, 12},
        {"note-36", 5, 12},
    };
    for (const Case& c : cases) {
        int32_t piece = parseDrumPieceKey(c.key);
        ASSERT_GE(piece, 0) << c.key;
        EXPECT_EQ(stemOfPiece(false, uint32_t(piece)), c.grouped) << c.key;
        EXPECT_EQ(stemOfPiece(true, uint32_t(piece)), c.detailed) << c.key;
    }
    EXPECT_EQ(stemOfPiece(true, 100), 12u);
    EXPECT_EQ(stemOfPiece(false, UINT32_MAX), 5u);
}

TEST(DrumStems, EveryPieceAgreesWithItsGroup) {
    for (uint32_t piece = 0; piece < 256; ++piece)
        EXPECT_EQ(stemOfPiece(false, piece), groupedStemOf(stemOfPiece(true, piece))) << piece;
}

class DrumStemLabels : public L10nTest {};

TEST_F(DrumStemLabels, TranslatedAsDrumStems) {
    EXPECT_STREQ(stemLabel(true, 11), "China & Splash");
    ASSERT_TRUE(loadTestCatalog("fr-FR", R"("a drum stem\u0004Room": {"source": "Room", "text": "Salle"},
        "Kick": {"source": "Kick", "text": "wrong context"})"));
    EXPECT_STREQ(stemLabel(false, 7), "Salle");
    EXPECT_STREQ(stemLabel(true, 14), "Salle");
    EXPECT_STREQ(stemLabel(false, 0), "Kick");
}

TEST(LaneMix, Defaults) {
    LaneMix m = {1, 2, 3, 4, 5};
    LaneMix::defaults(&m);
    EXPECT_EQ(m.volume, 100);
    EXPECT_EQ(m.pan, 0);
    EXPECT_EQ(m.tune, 0);
    EXPECT_EQ(m.decay, 64);
    EXPECT_EQ(m.flags, 0);
}

TEST(VelocityGain, SquareOfVelocityOverHundred) {
    EXPECT_EQ(velocityGain(0), 0.0f);
    EXPECT_EQ(velocityGain(100), 1.0f);
    EXPECT_EQ(velocityGain(50), 0.25f);
    EXPECT_NEAR(velocityGain(127), 1.6129f, 1e-4);
    EXPECT_NEAR(20 * std::log10(velocityGain(80)), 40 * std::log10(0.8), 1e-4);
}

TEST(HiHatForChannel, FollowsThePedalOfChannelsThatSentOne) {
    PedalState pedals = {};
    for (uint8_t& v : pedals.hihatPedal) v = 127;
    pedals.hihatPedal[3] = 10;
    pedals.hihatPedal[4] = 50;
    pedals.hihatPedal[15] = 95;
    pedals.pedalSeen = (1u << 3) | (1u << 4) | (1u << 15);
    struct Case {
        uint32_t channel;
        uint32_t piece;
        uint32_t technique;
        uint32_t want;
    };
    const Case cases[] = {
        {3, 2, 0, kHiHatOpen},     // open pedal turns a closed stroke open
        {4, 2, 0, kHiHatHalf},
        {15, 2, 1, kHiHatClosed},
        {0, 2, 1, 1},              // channel never sent a pedal: 127 is not yet known
        {3, 8, 0, 0},              // the foot pedal piece keeps its own technique
        {3, 3, 2, 2},              // any other piece too
        {16, 2, 1, 1},             // no such channel
        {UINT32_MAX, 2, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hiHatTechniqueForChannel(&pedals, c.channel, c.piece, c.technique), c.want) << c.channel;
    EXPECT_EQ(hiHatTechniqueForChannel(nullptr, 3, 2, 1), 1u);
}

TEST(MidiChannels, SkipTheDrumChannel) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0},   {8, 8},   {9, 10},  {13, 14},
                                                   {14, 15}, {15, 15}, {16, 15}, {UINT32_MAX, 15}};
    for (auto [part, channel] : cases) EXPECT_EQ(midiChannelSkippingDrums(part), channel) << part;
}

}  // namespace
}  // namespace kv
