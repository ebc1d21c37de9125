#include "core/model/DrumPieces.h"

#include <gtest/gtest.h>

#include "core/model/Tuning.h"

namespace kv {
namespace {

TEST(DrumPieces, NumbersKeysAndNotes) {
    EXPECT_STREQ(drumPiece(0)->key, "crash");
    EXPECT_STREQ(drumPiece(51)->key, "darbuka");
    EXPECT_EQ(drumPiece(52), nullptr);
    EXPECT_EQ(drumPiece(127), nullptr);
    EXPECT_EQ(drumPiece(256), nullptr);
    const DrumPiece* raw = drumPiece(188);
    ASSERT_NE(raw, nullptr);
    EXPECT_STREQ(raw->key, "note-60");
    EXPECT_STREQ(raw->name, "Note 60 (C4)");
    EXPECT_EQ(raw->techniques[0].note, 60);
    EXPECT_EQ(parseDrumPieceKey("note-0"), 128);
    EXPECT_EQ(parseDrumPieceKey("note-128"), -1);
    EXPECT_EQ(parseDrumPieceKey("note-12x"), -1);
    EXPECT_EQ(parseDrumPieceKey("kick"), 7);
    struct Case {
        uint32_t note, piece, technique;
    };
    const Case cases[] = {{38, 3, 0}, {42, 2, 0}, {35, 7, 0}, {56, 18, 0}, {100, 228, 0}, {31, 3, 1}};
    for (const Case& c : cases) {
        uint32_t piece, technique;
        drumPieceOfNote(c.note, &piece, &technique);
        EXPECT_EQ(piece, c.piece) << c.note;
        EXPECT_EQ(technique, c.technique) << c.note;
    }
    EXPECT_EQ(DrumPiece::techniqueOfLetter(*drumPiece(0), 'X'), 0);
    EXPECT_EQ(DrumPiece::techniqueOfLetter(*drumPiece(0), '#'), 1);
    EXPECT_EQ(DrumPiece::techniqueOfLetter(*drumPiece(0), 'q'), -1);
    EXPECT_EQ(defaultPadHit(13, false), 1u);  // ride Bow
    EXPECT_EQ(defaultPadHit(2, true), 3u | 2u << 8);
    EXPECT_EQ(drumKitTemplate(5).count, 9u);
}

using TuningDeathTest = ::testing::Test;

TEST_F(TuningDeathTest, Presets) {
    Tuning t;
    tuningPreset(&t, 4);
    EXPECT_EQ(t.stringCount, 5);
    EXPECT_EQ(t.pitches[4], 23);
    for (uint32_t i = 5; i < 16; ++i) EXPECT_EQ(t.pitches[i], 0);
    EXPECT_STREQ(tuningEnglishName(13), "");
    EXPECT_DEATH(tuningPreset(&t, 13), "assertion failed: !\"unknown tuning preset\"\n");
}

}  // namespace
}  // namespace kv
