#include <gtest/gtest.h>

#include <cstring>

#include "core/read/ReadSheets.h"

namespace kv {
namespace {

struct SheetReviewTest : ::testing::Test {
    ReadSheets pool;
    Sheet* sheet = nullptr;

    SheetReviewTest() {
        sheetPoolInit(&pool, nullptr);
        uint32_t id = addPdfSheet(&pool, "Score", "%PDF-1.4", 8, 2, 0, 7);
        sheet = sheetById(&pool, id);
        sheet->bars.push(SheetBar{4, 0, 1, 0, 10, 20, 90, 60, 0.5f});
        sheet->bars.push(SheetBar{4, 1, 0, 2, 10, 20, 90, 60, 1.0f});
        sheet->bars.push(SheetBar{5, 0, 1, 0, 90, 20, 170, 60, 0.25f});
        for (int64_t tick : {100, 3840, 3900, 7679, 7680})
            sheet->symbols.push(SheetSymbol{3, 64, 0, 0, tick, 0, 0, 1, 1, 0.5f, 0});
    }
    ~SheetReviewTest() { sheetPoolFree(&pool); }
};

TEST_F(SheetReviewTest, AddingSheetsTakesAndKeepsIds) {
    EXPECT_EQ(pool.nextId, 8u);
    EXPECT_EQ(addPdfSheet(&pool, "Again", "%PDF", 4, 1, 0, 7), 0u);
    EXPECT_EQ(addPdfSheet(&pool, "No bytes", nullptr, 0, 1, 0, 0), 0u);
    EXPECT_EQ(addPdfSheet(&pool, "Pictures", nullptr, 0, 0, 1, 0), 8u);
    EXPECT_EQ(pool.nextId, 9u);
    std::string longName = std::string(62, 'n') + "\xE2\x82\xAC";
    const uint32_t id = addPdfSheet(&pool, longName.c_str(), "%PDF", 4, 1, 0, 0);
    EXPECT_EQ(std::string(sheetById(&pool, id)->name), std::string(62, 'n'));
}

TEST_F(SheetReviewTest, EditedBarIsCheckedWithItsNotes) {
    const uint32_t revision = pool.revision;
    EXPECT_TRUE(markBarEdited(&pool, 4, 3840, 7680));
    EXPECT_EQ(pool.revision, revision + 1);
    EXPECT_EQ(sheet->bars[0].state, 0);
    EXPECT_EQ(sheet->bars[0].confidence, 1.0f);
    EXPECT_EQ(sheet->bars[1].flag, 2);  // kept
    EXPECT_EQ(sheet->bars[2].state, 1);  // another bar
    const float expected[] = {0.5f, 1.0f, 1.0f, 1.0f, 0.5f};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(sheet->symbols[i].confidence, expected[i]) << i;
    // Nothing left to change: no revision.
    EXPECT_FALSE(markBarEdited(&pool, 4, 3840, 7680));
    EXPECT_EQ(pool.revision, revision + 1);
}

TEST_F(SheetReviewTest, ChangesApplyBothWays) {
    SheetChange c;
    std::memset(&c, 0, sizeof c);
    c.sheet = 7;
    c.kind = kSheetChangeBar;
    c.key = 4;
    c.page = 1;
    c.x0 = 10;
    c.y0 = 20;
    c.stateBefore = 0;
    c.stateAfter = 1;
    c.valueBefore = 1.0f;
    c.valueAfter = 0.375f;
    EXPECT_TRUE(applySheetChange(&pool, c, true));
    EXPECT_EQ(sheet->bars[1].state, 1);
    EXPECT_EQ(sheet->bars[1].confidence, 0.375f);
    EXPECT_EQ(sheet->bars[0].confidence, 0.5f);  // page 0 is another item
    EXPECT_TRUE(applySheetChange(&pool, c, false));
    EXPECT_EQ(sheet->bars[1].state, 0);
    EXPECT_EQ(sheet->bars[1].confidence, 1.0f);

    SheetChange s;
    std::memset(&s, 0, sizeof s);
    s.sheet = 7;
    s.kind = kSheetChangeSymbol;
    s.key = 3;
    s.noteKey = 64;
    s.tick = 3900;
    s.valueAfter = 0.9f;
    EXPECT_TRUE(applySheetChange(&pool, s, true));
    EXPECT_EQ(sheet->symbols[2].confidence, 0.9f);

    const uint32_t revision = pool.revision;
    SheetChange missing = s;
    missing.tick = 3901;
    EXPECT_FALSE(applySheetChange(&pool, missing, true));
    missing = s;
    missing.sheet = 8;
    EXPECT_FALSE(applySheetChange(&pool, missing, true));
    EXPECT_EQ(pool.revision, revision);
}

}  // namespace
}  // namespace kv
