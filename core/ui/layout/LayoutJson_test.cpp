#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/model/SongIdText.h"
#include "core/ui/layout/LayoutTesting.h"

namespace kv {
namespace {

const char* kA = "0A1B2C3D-4E5F-4061-8273-8495A6B7C8D9";
const char* kB = "11111111-2222-4333-8444-555555555555";
const char* kC = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";
const char* kW = "99999999-8888-4777-8666-555555555555";

std::string pane(const char* id, const char* kind, const char* extra = "") {
    return std::string("{\"pane\":{\"id\":\"") + id + "\",\"kind\":\"" + kind + "\"" + extra + "}}";
}
std::string split(const std::string& a, const std::string& b, const char* ratio = "0.5", const char* axis = "sideBySide") {
    return std::string("{\"axis\":\"") + axis + "\",\"children\":[" + a + "," + b + "],\"ratio\":" + ratio + "}";
}
std::string window(const std::string& root, const char* id = kW, const char* extra = "") {
    return std::string("{") + extra + "\"id\":\"" + id + "\",\"root\":" + root + "}";
}
std::string layout(const std::string& windows, const char* version = "1") {
    return std::string("{\"version\":") + version + ",\"windows\":[" + windows + "]}";
}

bool reads(const std::string& text, Layout* l) {
    l->init(nullptr);
    const bool ok = l->readJson(text.data(), text.size());
    if (!ok) {
        EXPECT_EQ(l->windows.count, 0u);
    }
    return ok;
}

TEST(LayoutJson, WritesTheSinglePaneLayout) {
    const uint8_t seed[32] = {1};
    seedSongIds(seed, sizeof seed);
    Layout l;
    l.initSinglePane(nullptr, "{\"zoom\":2}");
    char pid[37], wid[37];
    songIdText(l.paneAt(0)->id.bytes, pid);
    songIdText(l.windows.data[0].id.bytes, wid);
    const std::string want = std::string("{\"version\":1,\"windows\":[{\"focused\":\"") + pid + "\",\"id\":\"" + wid +
                             "\",\"root\":{\"pane\":{\"id\":\"" + pid +
                             "\",\"kind\":\"tracks\",\"state\":\"{\\\"zoom\\\":2}\"}}}]}";
    EXPECT_EQ(layoutText(l), want);
    l.free();
}

TEST(LayoutJson, NumbersAndStrings) {
    Layout l;
    ASSERT_TRUE(reads(layout(window(split(pane(kA, "tracks"), pane(kB, "score"), "0.36"), kW, "\"frame\":[1600.0,-0.5,1e300],")), &l));
    l.setWorkspace("a/b\t\x01\"\\\x7f\xc3\xa9");
    std::string want = layout(window(split(pane(kA, "tracks"), pane(kB, "score"), "0.36"), kW, "\"frame\":[1600,-0.5,1e+300],"));
    want.pop_back();
    want += ",\"workspace\":\"a\\/b\\t\\u0001\\\"\\\\\x7f\xc3\xa9\"}";
    EXPECT_EQ(layoutText(l), want);
    l.free();
}

TEST(LayoutJson, IdsReadInEitherCaseAndWriteUpper) {
    Layout l;
    ASSERT_TRUE(reads(layout(window(pane("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee", "score"), "99999999-8888-4777-8666-55555555555a")), &l));
    const std::string text = layoutText(l);
    EXPECT_NE(text.find(kC), std::string::npos);
    EXPECT_NE(text.find("55555555555A"), std::string::npos);
    l.free();
}

TEST(LayoutJson, RefusesBadTexts) {
    const std::string good = window(split(pane(kA, "tracks"), pane(kB, "score")));
    struct Case {
        std::string text;
        bool ok;
        const char* why;
    } cases[] = {
        {layout(good), true, "good"},
        {layout(good, "1.5"), false, "version 1.5"},
        {layout(good, "\"1\""), false, "version a string"},
        {layout(good, "2"), false, "version 2"},
        {"{\"version\":1,\"windows\":[]}", false, "no windows"},
        {"{\"version\":1}", false, "windows missing"},
        {"[1]", false, "not an object"},
        {"{\"version\":1,\"windows\":[", false, "not JSON"},
        {layout(window(split(pane(kA, "tracks"), pane(kB, "score"), "0"))), false, "ratio 0"},
        {layout(window(split(pane(kA, "tracks"), pane(kB, "score"), "1"))), false, "ratio 1"},
        {layout(window(std::string("{\"axis\":\"stacked\",\"children\":[") + pane(kA, "tracks") + "," + pane(kB, "score") + "," +
                       pane(kC, "mixer") + "],\"ratio\":0.5}")),
         false, "three children"},
        {layout(window(split(pane(kA, "tracks"), pane(kB, "score"), "0.5", "diagonal"))), false, "bad axis"},
        {layout(window(std::string("{\"axis\":\"stacked\",\"pane\":{\"id\":\"") + kA + "\",\"kind\":\"score\"}}")), false,
         "pane with split members"},
        {layout(window(pane(kA, "Score"))), false, "kind keys are case-sensitive"},
        {layout(window(pane(kA, "piano"))), false, "unknown kind"},
        {layout(window(pane("0A1B2C3D-4E5F-4061-8273-8495A6B7C8D", "score"))), false, "short id"},
        {layout(window(pane("0A1B2C3D-4E5F-4061-8273-8495A6B7C8DX", "score"))), false, "bad id digit"},
        {layout(window(pane(kA, "score", ",\"link\":2.5"))), false, "link 2.5"},
        {layout(window(pane(kA, "score", ",\"link\":256"))), false, "link 256"},
        {layout(window(pane(kA, "score", ",\"link\":9"))), true, "link 9 stays"},
        {layout(window(pane(kA, "score", ",\"mirror\":1"))), false, "mirror not a boolean"},
        {layout(window(pane(kA, "score", ",\"state\":{}"))), false, "state not a string"},
        {layout(window(pane(kA, "score", ",\"tracks\":[1,-1]"))), false, "negative track"},
        {layout(window(pane(kA, "score", ",\"tracks\":[4294967296]"))), false, "track over 32 bits"},
        {layout(window(pane(kA, "score", ",\"tracks\":[4294967295],\"link\":null,\"extra\":[1]"))), true, "unknown and null members"},
        {layout(window(pane(kA, "score"), kW, "\"frame\":[1,\"2\"],")), false, "frame holding a string"},
        {layout(window(pane(kA, "score"), kW, "\"focused\":5,")), false, "focused not an id"},
        {layout(window(pane(kA, "score"), kW, "\"maximized\":null,")), true, "maximized null"},
        {layout(window(split(pane(kA, "tracks"), pane(kA, "score")))), false, "duplicate pane in a window"},
        {layout(window(pane(kA, "tracks")) + "," + window(pane(kA, "score"), kB)), false, "duplicate pane across windows"},
        {layout(good) + "x", false, "trailing bytes"},
        {"{\"version\":1,\"windows\":[" + good + "],\"workspace\":3}", false, "workspace a number"},
        {"{\"version\":1,\"windows\":[" + good + "],\"workspace\":null}", true, "workspace null"},
    };
    for (const Case& c : cases) {
        Layout l;
        EXPECT_EQ(reads(c.text, &l), c.ok) << c.why;
        l.free();
    }
}

std::string nested(int depth) {
    // A chain of splits `depth` deep below the root, each with a pane beside it.
    std::string f = pane("00000000-0000-4000-8000-000000000000", "score");
    for (int i = 1; i <= depth; ++i) {
        char id[37];
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
        f = split(f, pane(id, "mixer"));
    }
    return layout(window(f));
}

TEST(LayoutJson, NestingLimit) {
    Layout l;
    EXPECT_TRUE(reads(nested(64), &l));
    EXPECT_EQ(l.paneCount(), 65u);
    l.free();
    EXPECT_FALSE(reads(nested(65), &l));
    EXPECT_FALSE(reads(nested(5000), &l));
    std::string deep(100000, '[');
    EXPECT_FALSE(reads(deep, &l));
}

TEST(LayoutJson, DisplayPanesBecomeWhatTheyShow) {
    struct Case {
        const char* extra;
        uint8_t kind;
    } cases[] = {
        {",\"state\":\"{\\\"display\\\":{\\\"shows\\\":\\\"chart\\\"}}\"", kPaneChart},
        {",\"state\":\"{\\\"display\\\":{\\\"shows\\\":\\\"tracks\\\"}}\"", kPaneTracks},
        {",\"state\":\"{\\\"display\\\":{\\\"shows\\\":\\\"stage\\\"}}\"", kPaneStage},
        {",\"state\":\"{\\\"display\\\":{\\\"shows\\\":\\\"arrangement\\\"}}\"", kPaneArrangement},
        {",\"state\":\"{\\\"display\\\":{\\\"shows\\\":\\\"mixer\\\"}}\"", kPaneScore},
        {",\"state\":\"not json\"", kPaneScore},
        {"", kPaneScore},
    };
    for (const Case& c : cases) {
        Layout l;
        ASSERT_TRUE(reads(layout(window(pane(kA, "display", c.extra))), &l)) << c.extra;
        EXPECT_EQ(l.paneAt(0)->kind, c.kind) << c.extra;
        EXPECT_EQ(l.paneAt(0)->mirror, 1);
        l.free();
    }
}

TEST(LayoutJson, ReadingMakesLinksConsistent) {
    Layout l;
    const std::string w = window(split(split(pane(kA, "score", ",\"link\":1,\"tracks\":[1]"), pane(kB, "mixer", ",\"link\":1")),
                                       pane(kC, "video", ",\"link\":1")));
    ASSERT_TRUE(reads(layout(w), &l));
    const LayoutPane* mixer = l.paneAt(1);
    EXPECT_TRUE(mixer->hasTracks);
    ASSERT_EQ(mixer->trackCount, 1u);
    EXPECT_EQ(mixer->tracks[0], 1u);
    EXPECT_EQ(l.paneAt(2)->link, 0);
    l.free();
}

}  // namespace
}  // namespace kv
