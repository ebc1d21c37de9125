#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/BringInTiles.h"

namespace kv {
namespace {

std::vector<std::string> tiles(const BringInContext* context, uint32_t capacity = 8) {
    uint32_t out[8] = {99, 99, 99, 99, 99, 99, 99, 99};
    uint32_t n = bringInTiles(context, out, capacity);
    std::vector<std::string> ids;
    for (uint32_t i = 0; i < n; ++i) ids.push_back(bringInTileId(out[i]));
    for (uint32_t i = n; i < 8; ++i) EXPECT_EQ(out[i], 99u) << "written past the count";
    return ids;
}

using Ids = std::vector<std::string>;

TEST(BringInTiles, TileIds) {
    const char* ids[] = {"ask", "picture", "pages", "import", "transcribe", "video", ""};
    for (uint32_t t = 0; t < 7; ++t) EXPECT_STREQ(bringInTileId(t), ids[t]);
    EXPECT_STREQ(bringInTileId(UINT32_MAX), "");
}

TEST(BringInTiles, ListPerHost) {
    struct Case {
        BringInContext context;
        Ids want;
    };
    const Case cases[] = {
        {{0, true, true, true}, {"ask", "picture", "pages", "import", "transcribe", "video"}},
        {{0, false, false, false}, {"pages", "import", "transcribe", "video"}},
        {{1, true, true, true}, {"ask", "pages", "import", "transcribe", "video"}},
        {{3, false, true, false}, {"picture", "pages", "import", "transcribe", "video"}},
        {{5, true, true, true}, {"ask", "import", "video"}},
        {{5, true, false, false}, {"ask", "import"}},
        {{5, false, true, false}, {"import"}},
    };
    for (const Case& c : cases) EXPECT_EQ(tiles(&c.context), c.want) << c.context.kind;
    EXPECT_EQ(tiles(nullptr), (Ids{"pages", "import", "transcribe", "video"}));
}

TEST(BringInTiles, CapacityCutsTheList) {
    BringInContext all = {0, true, true, true};
    EXPECT_EQ(tiles(&all, 3), (Ids{"ask", "picture", "pages"}));
    EXPECT_EQ(tiles(&all, 0), Ids{});
    EXPECT_EQ(bringInTiles(&all, nullptr, 6), 0u);
}

}  // namespace
}  // namespace kv
