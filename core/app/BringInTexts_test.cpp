#include <gtest/gtest.h>

#include "core/app/BringInTexts.h"
#include "core/l10n/L10nTesting.h"

namespace kv {
namespace {

class BringInTexts : public L10nTest {};

TEST_F(BringInTexts, TitlesPerWay) {
    ChooserContext pc = {};
    pc.platform = 1;
    const char* want[] = {"Ask the Assistant", "Take a Picture", "Photos or PDF", "Import a File", "Transcribe Audio",
                          "A Video", ""};
    for (uint32_t way = 0; way < 7; ++way) EXPECT_STREQ(bringInTileText(way, &pc), want[way]) << way;
    EXPECT_STREQ(bringInTileText(UINT32_MAX, &pc), "");
}

TEST_F(BringInTexts, VideoTitleByHost) {
    struct Case {
        uint32_t platform;
        uint32_t youTube;
        const char* want;
    };
    const Case cases[] = {{5, 0, "A YouTube Video"}, {5, 1, "A YouTube Video"}, {1, 1, "Video or YouTube"},
                          {1, 0, "A Video"},         {3, 1, "Video or YouTube"}};
    for (const Case& c : cases) {
        ChooserContext context = {};
        context.platform = c.platform;
        context.youTube = c.youTube;
        EXPECT_STREQ(bringInTileText(5, &context), c.want) << c.platform << "/" << c.youTube;
    }
    EXPECT_STREQ(bringInTileText(5, nullptr), "A Video");
}

TEST_F(BringInTexts, Translated) {
    ASSERT_TRUE(loadTestCatalog("fr-FR", R"("Import a File": {"source": "Import a File", "text": "Importer un fichier"})"));
    EXPECT_STREQ(bringInTileText(3, nullptr), "Importer un fichier");
}

}  // namespace
}  // namespace kv
