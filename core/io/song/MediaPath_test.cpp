// Media paths as the song file stores them: relative inside the song's folder.
#include <gtest/gtest.h>

#include <cstring>

#include "core/io/song/MediaPath.h"

namespace kv {
namespace {

TEST(MediaPath, RelativeOnlyInsideTheFolder) {
    struct Case {
        const char* path;
        const char* folder;
        const char* out;
    } cases[] = {
        {"/songs/a/take.wav", "/songs/a", "take.wav"},
        {"/songs/a/media/take.wav", "/songs/a///", "media/take.wav"},
        {"/songs/ab/take.wav", "/songs/a", "/songs/ab/take.wav"},  // a sibling folder
        {"/songs/a/", "/songs/a", "/songs/a/"},                    // nothing after the folder
        {"/songs/a", "/songs/a", "/songs/a"},
        {"/x.wav", "/", "x.wav"},
        {"/x.wav", "", "/x.wav"},
        {"/x.wav", nullptr, "/x.wav"},
        {nullptr, "/songs", ""},
    };
    for (const Case& c : cases) {
        char out[64];
        std::memset(out, 'x', sizeof out);
        relativeMediaPath(c.path, c.folder, out, sizeof out);
        EXPECT_STREQ(out, c.out) << (c.path ? c.path : "null") << " in " << (c.folder ? c.folder : "null");
    }
}

TEST(MediaPath, CutAtACharacterBoundary) {
    char out[6];
    relativeMediaPath("/s/\xC3\xBC\xC3\xBC\xC3\xBC", "/s", out, sizeof out);
    EXPECT_STREQ(out, "\xC3\xBC\xC3\xBC");
    char untouched = 'x';
    relativeMediaPath("/s/a", "/s", &untouched, 0);
    EXPECT_EQ(untouched, 'x');
}

}  // namespace
}  // namespace kv
