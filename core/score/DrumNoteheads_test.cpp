#include "core/score/DrumNoteheads.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(DrumNoteheads, ClassesToShapes) {
    const uint8_t expected[8] = {0, 2, 1, 1, 3, 1, 2, 4};
    for (uint32_t c = 0; c < 8; ++c) EXPECT_EQ(drumNoteheadOfVariant(c), expected[c]) << c;
    EXPECT_EQ(drumNoteheadOfVariant(8), 0);
    EXPECT_EQ(drumNoteheadOfVariant(0xffffffffu), 0);
}

TEST(DrumNoteheads, HitsOnPieces) {
    struct Case {
        uint32_t piece;
        int32_t technique;
        uint8_t head;
        uint8_t mark;
    };
    const Case cases[] = {
        {2, 0, 1, kHiHatMarkClosed},  // hi-hat Closed
        {2, -3, 1, kHiHatMarkClosed},
        {2, 1, 1, kHiHatMarkOpen},
        {2, 2, 2, kHiHatMarkNone},    // Half: its own class 6
        {3, 0, 0, kHiHatMarkNone},    // snare hit
        {3, 1, 1, kHiHatMarkNone},    // cross-stick, class 2
        {3, 2, 2, kHiHatMarkNone},    // rimshot, class 6
        {3, 4, 0, kHiHatMarkNone},    // no such technique
        {8, 0, 1, kHiHatMarkNone},    // hi-hat foot, class 2
        {7, 0, 0, kHiHatMarkNone},    // kick
        {52, 0, 0, kHiHatMarkNone},   // no piece
    };
    for (const Case& c : cases) {
        uint8_t mark = 99;
        EXPECT_EQ(drumNotehead(c.piece, c.technique, &mark), c.head) << c.piece << "/" << c.technique;
        EXPECT_EQ(mark, c.mark) << c.piece << "/" << c.technique;
    }
}

}  // namespace
}  // namespace kv
