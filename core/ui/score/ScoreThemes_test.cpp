#include "core/ui/score/ScoreThemes.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(ScoreThemes, IdsAreExactAndOutOfRangeIsWorkspace) {
    EXPECT_EQ(scoreThemeFromId("midnight"), 5);
    EXPECT_EQ(scoreThemeFromId("Midnight"), -1);
    EXPECT_EQ(scoreThemeFromId("solarized"), -1);
    EXPECT_EQ(scoreThemeFromId(nullptr), -1);
    for (uint32_t i = 0; i < kScoreThemeCount; ++i) EXPECT_EQ(scoreThemeFromId(scoreTheme(i).id), int32_t(i));
    EXPECT_STREQ(scoreTheme(8).id, "workspace");
    EXPECT_EQ(scoreTheme(8).page, 0u);
}

}  // namespace
}  // namespace kv
