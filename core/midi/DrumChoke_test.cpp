#include "core/midi/DrumChoke.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/model/DrumPieces.h"

namespace kv {
namespace {

TEST(DrumChoke, TheChokingTechniqueOfEachPiece) {
    struct Case {
        const char* key;
        uint8_t want;
    } cases[] = {{"crash", 1}, {"snare", kNoChoke}, {"kick", kNoChoke}};
    for (const Case& c : cases) {
        int32_t piece = parseDrumPieceKey(c.key);
        ASSERT_GE(piece, 0) << c.key;
        EXPECT_EQ(chokeTechniqueOf(uint32_t(piece)), c.want) << c.key;
    }
    EXPECT_EQ(chokeTechniqueOf(60), kNoChoke);   // no piece
    EXPECT_EQ(chokeTechniqueOf(200), kNoChoke);  // a raw note piece
    EXPECT_EQ(chokeTechniqueOf(1000), kNoChoke);

    // Every cymbal that has a choke names it "Choke", except the piatti ("Hand").
    uint32_t chokes = 0;
    for (uint32_t piece = 0; piece < kNamedDrumPieces; ++piece) {
        uint8_t t = chokeTechniqueOf(piece);
        if (t == kNoChoke) continue;
        ++chokes;
        const char* name = drumPiece(piece)->techniques[t].name;
        EXPECT_TRUE(std::strcmp(name, "Choke") == 0 || std::strcmp(name, "Hand") == 0) << drumPiece(piece)->key;
    }
    EXPECT_EQ(chokes, 7u);  // crash, ride, china, splash, crash-2, ride-2, piatti
}

}  // namespace
}  // namespace kv
