#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/edit/Refret.h"

namespace {

using kv::FretContext;
using kv::FretNote;

FretContext guitar(uint8_t capo = 0) {
    FretContext c;
    std::memset(&c, 0, sizeof c);
    const uint8_t standard[6] = {64, 59, 55, 50, 45, 40};
    c.stringCount = 6;
    std::memcpy(c.tuning, standard, 6);
    c.capo = capo;
    c.maxFret = 24;
    return c;
}

struct Import {
    std::vector<FretNote> notes;
    std::vector<uint8_t> out, keep;
    uint32_t moved = 99;
    bool ok = false;

    Import(const FretContext& c, std::vector<FretNote> given) : notes(std::move(given)) {
        out.assign(notes.size() * 2, 0xEE);
        keep.assign(notes.size(), 0xEE);
        ok = kv::chooseImportFrets(c, notes.data(), uint32_t(notes.size()), out.data(), keep.data(),
                                   &moved, nullptr);
    }
    std::pair<int, int> at(size_t i) const { return {out[i * 2], out[i * 2 + 1]}; }
};

TEST(ChooseImportFrets, MovesNotesIntoRangeByOctaves) {
    struct Case {
        const char* name;
        uint8_t capo;
        uint8_t pitch;
        uint8_t expectedPitch;
        uint32_t moved;
        std::pair<int, int> placed;
    };
    const Case cases[] = {
        {"C1 up two octaves", 0, 24, 48, 1, {4, 3}},
        {"E7 down to the top fret", 0, 100, 88, 1, {0, 24}},
        {"in range stays", 0, 64, 64, 0, {0, 0}},
        {"capo raises the bottom", 2, 40, 52, 1, {3, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Import im(guitar(k.capo), {{0, k.pitch, 0}});
        ASSERT_TRUE(im.ok);
        EXPECT_EQ(im.notes[0].pitch, k.expectedPitch);
        EXPECT_EQ(im.moved, k.moved);
        EXPECT_EQ(im.keep[0], 1);
        EXPECT_EQ(im.at(0), k.placed);
    }
}

TEST(ChooseImportFrets, ThinsChordsThatCannotBePlayed) {
    // A repeated pitch keeps its first note; the second's output stays unwritten.
    Import twice(guitar(), {{0, 60, 0}, {0, 60, 0}});
    ASSERT_TRUE(twice.ok);
    EXPECT_EQ(twice.keep, (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(twice.at(1), std::make_pair(0xEE, 0xEE));

    // Seven notes on six strings: the middle one by pitch (G3) goes.
    Import seven(guitar(), {{0, 69, 0}, {0, 40, 0}, {0, 64, 0}, {0, 55, 0}, {0, 45, 0}, {0, 59, 0}, {0, 50, 0}});
    ASSERT_TRUE(seven.ok);
    EXPECT_EQ(seven.keep, (std::vector<uint8_t>{1, 1, 1, 0, 1, 1, 1}));
    uint32_t used = 0;
    for (size_t i = 0; i < 7; ++i) {
        if (!seven.keep[i]) continue;
        EXPECT_EQ(used >> seven.at(i).first & 1, 0u);
        used |= 1u << seven.at(i).first;
    }

    // D#6 and E6 both need the top string: the higher (middle of two) goes.
    Import clash(guitar(), {{0, 88, 0}, {0, 87, 0}});
    ASSERT_TRUE(clash.ok);
    EXPECT_EQ(clash.keep, (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(clash.at(1), std::make_pair(0, 23));

    // Thinning works group by group; later groups are unaffected.
    Import run(guitar(), {{0, 60, 0}, {0, 60, 0}, {480, 62, 0}});
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(run.keep, (std::vector<uint8_t>{1, 0, 1}));
}

TEST(ChooseImportFrets, NothingToPlace) {
    FretContext none = guitar();
    none.stringCount = 0;
    Import noStrings(none, {{0, 64, 0}});
    EXPECT_FALSE(noStrings.ok);
    EXPECT_EQ(noStrings.keep[0], 0);
    EXPECT_EQ(noStrings.moved, 0u);

    Import empty(guitar(), {});
    EXPECT_FALSE(empty.ok);

    // An open-strings-only instrument cannot play F4 in any octave.
    FretContext openOnly = guitar();
    openOnly.maxFret = 0;
    Import lost(openOnly, {{0, 65, 0}});
    EXPECT_FALSE(lost.ok);
    EXPECT_EQ(lost.keep[0], 0);
    EXPECT_EQ(lost.at(0), std::make_pair(0xEE, 0xEE));
}

}  // namespace
