#include "core/io/song/ViewState.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace kv {
namespace {

std::string toText(const ViewState& v) {
    uint32_t length = viewStateToJson(v, nullptr, nullptr, 0);
    std::string text(length, '\0');
    viewStateToJson(v, nullptr, text.data(), length + 1);
    return text;
}

ViewState fromText(const std::string& text) {
    ViewState v;
    EXPECT_TRUE(viewStateFromJson(text.data(), text.size(), &v, nullptr)) << text;
    return v;
}

bool same(const ViewState& a, const ViewState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The top-level keys of a text, in order.
std::vector<std::string> keysOf(const std::string& text) {
    Arena arena;
    arena.init(nullptr, 4096);
    JsonNode* root = jsonParse(text.data(), text.size(), &arena);
    std::vector<std::string> keys;
    if (root)
        for (JsonNode* m = root->firstChild; m; m = m->next) keys.push_back(m->name);
    arena.freeAll();
    return keys;
}

// A state whose every field holds a value the text keeps exactly.
ViewState generated(uint32_t seed) {
    std::mt19937 rng(seed);
    auto pick = [&](uint32_t low, uint32_t high) { return std::uniform_int_distribution<uint32_t>(low, high)(rng); };
    auto flag = [&] { return uint8_t(pick(0, 1)); };
    auto real = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(rng); };
    ViewState v;
    std::memset(&v, 0, sizeof v);
    v.pixelsPerTick = real(0.001, 2.0);
    v.scrollTick = real(0, 1e7);
    v.scrollY = float(real(-100, 5000));
    v.caretTrack = pick(0, 1000);
    v.caretTick = int64_t(pick(0, 4000000000u)) * 7;
    v.caretString = uint8_t(pick(0, 15));
    v.caretStep = pick(0, 7) == 7 ? 255 : uint8_t(pick(0, 6));
    v.showBends = flag();
    v.showArticulations = flag();
    v.metronome = flag();
    v.videoVisible = flag();
    v.gridSnap = flag();
    v.gridResolution = uint8_t(pick(0, 12));
    v.speed = real(0.25, 2);
    v.videoRight = float(real(0, 900));
    v.videoTop = float(real(0, 900));
    v.videoWidth = float(real(100, 900));
    v.follow = uint8_t(pick(0, 2));
    v.caretDotted = flag();
    v.caretTriplet = flag();
    v.expandedCount = uint8_t(pick(0, 64));
    for (uint32_t i = 0; i < v.expandedCount; ++i) v.expanded[i] = pick(1, UINT32_MAX);
    v.lens = uint8_t(pick(0, 5));
    v.valueBars = flag();
    v.brushLens = uint8_t(pick(1, 5));
    v.brushAction = uint8_t(pick(0, 2));
    v.brushSize = float(real(8, 160));
    v.brushStrength = float(real(0.1, 1));
    v.songRows = uint8_t(pick(0, 127));
    v.songRowsGiven = v.songRows ? 1 : flag();
    v.scoreFont = uint8_t(pick(0, 2));
    v.scoreTab = flag();
    v.scoreWritten = flag();
    v.scoreAlign = flag();
    v.scoreTheme = pick(0, 8) == 8 ? 255 : uint8_t(pick(0, 7));
    v.scorePages = pick(0, 2) == 2 ? 255 : flag();
    v.scoreFollowsPlaylistOff = flag();
    v.scorePresentation = pick(0, 1) ? pick(1, 2147483647u) : 0;
    v.scoreSpace = pick(0, 1) ? float(pick(3, 16)) : 0.0f;
    bool scoreForced = v.scoreFont || v.scoreTab || v.scoreWritten || v.scoreAlign || v.scoreTheme != 255 ||
                       v.scorePages != 255 || v.scoreFollowsPlaylistOff || v.scorePresentation;
    if (!scoreForced && v.scoreSpace == 7.0f) v.scoreSpace = 0.0f;  // a lone default space is not written
    v.soundMode = flag();
    v.soundOrientation = uint8_t(pick(0, 2));
    v.soundAll = flag();
    v.noteInspector = flag();
    v.entryAtPlayhead = flag();
    v.mixerFaceSends = flag();
    v.stepGrid = flag();
    const uint8_t shows[] = {0, 1, 5, 10, 15};
    v.displayShows = shows[pick(0, 4)];
    v.displaySize = uint8_t(pick(0, 2));
    v.displayBlank = flag();
    v.displayDelayAuto = flag();
    v.displayDelay = uint16_t(pick(0, 500));
    v.stageLayout = uint8_t(pick(0, 4));
    v.stageBars = uint8_t(pick(1, 4));
    v.stageTheme = flag();
    v.stageShows = uint8_t(pick(0, 31));
    v.stageHeaderHidden = uint8_t(pick(0, 31));
    v.stageSize = uint8_t(pick(75, 200));
    const uint8_t chartBars[] = {2, 4, 8};
    v.chartBars = chartBars[pick(0, 2)];
    v.chartPlayedOut = flag();
    v.chartPaletteOff = flag();
    v.chartRepeatInsertsOff = flag();
    v.mixerFlags = uint8_t(pick(0, 7));
    v.stageAllParts = flag();
    v.imageSheet = pick(0, 2147483646u);
    v.imageZoom = float(real(0.1, 16));
    v.imageX = float(real(-50, 50));
    v.imageY = float(real(-50, 50));
    v.imageFollowOff = flag();
    v.setupSection = uint8_t(pick(0, 8));
    v.imageOriginal = flag();
    v.imageStavesOff = flag();
    v.imageLayers = uint16_t(pick(0, 127));
    v.imageThreshold = pick(0, 1) ? float(pick(1, 99) / 100.0) : 1.0f;
    v.trayKeypad = flag();
    for (uint8_t& t : v.trayLast) t = uint8_t(pick(0, 16));
    v.trayPinned = pick(0, 0xFFFF) << 1;
    v.trayUnpinned = pick(0, 0xFFFF) << 1;
    v.trayExpanded = pick(0, 0xFFFF) << 1;
    v.trayLayout = uint8_t(pick(0, 2));
    v.instrumentFace = uint8_t(pick(0, 3));
    v.instrumentOthers = uint8_t(pick(0, 2));
    v.instrumentStyleFlat = flag();
    v.instrumentLabels = uint8_t(pick(0, 4));
    v.instrumentOrientation = uint8_t(pick(0, 2));
    v.instrumentSpacing = uint8_t(pick(0, 2));
    v.instrumentWindow = uint8_t(pick(0, 3));
    v.instrumentCapoFretsOff = flag();
    v.instrumentTrack = pick(0, 2147483646u);
    v.instrumentFalling = flag();
    v.instrumentLookahead = uint8_t(pick(0, 4));
    v.instrumentKeys = uint8_t(pick(0, 3));
    v.instrumentOverlay = uint8_t(pick(0, 3));
    v.instrumentScale = uint8_t(pick(0, 18));
    v.instrumentRoot = uint8_t(pick(0, 12));
    v.instrumentPosition = uint8_t(pick(0, 7));
    v.instrumentVelocity = pick(0, 3) == 3 ? 255 : uint8_t(pick(0, 2));
    v.instrumentLevel = uint8_t(pick(1, 127));
    v.instrumentStrumSongsChord = flag();
    v.instrumentLetRing = flag();
    v.instrumentSnapBends = flag();
    v.instrumentUpperRowGiven = flag();
    v.instrumentZoom = float(real(0.25, 4));
    v.instrumentUpperRow = v.instrumentUpperRowGiven ? float(real(0, 52)) : 0.0f;
    return v;
}

TEST(ViewState, AnEmptyObjectWritesTwelveKeys) {
    ViewState v = fromText("{}");
    std::vector<std::string> expected = {"pixelsPerTick", "scrollTick", "scrollY",           "caret",
                                         "grid",          "follow",     "speed",             "showBends",
                                         "showArticulations", "brush",  "metronome",         "video"};
    std::string text = toText(v);
    EXPECT_EQ(keysOf(text), expected) << text;
    EXPECT_NE(text.find("\"caret\": {\"track\": 0, \"tick\": 0, \"string\": 0, \"step\": 255, \"dotted\": false, "
                        "\"triplet\": false}"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"grid\": {\"resolution\": \"step\", \"snap\": true}"), std::string::npos);
    EXPECT_NE(text.find("\"video\": {\"visible\": true, \"right\": 16, \"top\": 42, \"width\": 320}"),
              std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

TEST(ViewState, DefaultsOfAnEmptyObject) {
    ViewState v = fromText("{}");
    EXPECT_EQ(v.caretStep, 255);
    EXPECT_EQ(v.follow, 1);
    EXPECT_EQ(v.speed, 1.0);
    EXPECT_EQ(v.gridSnap, 1);
    EXPECT_EQ(v.noteInspector, 1);
    EXPECT_EQ(v.displayShows, 5);
    EXPECT_EQ(v.displayDelay, 150);
    EXPECT_EQ(v.stageBars, 2);
    EXPECT_EQ(v.stageShows, 0x0F);
    EXPECT_EQ(v.stageSize, 100);
    EXPECT_EQ(v.chartBars, 4);
    EXPECT_EQ(v.instrumentVelocity, 255);
    EXPECT_EQ(v.instrumentLevel, 96);
    EXPECT_EQ(v.instrumentZoom, 1.0f);
    EXPECT_EQ(v.imageZoom, 1.0f);
    EXPECT_EQ(v.imageLayers, 1);
    EXPECT_EQ(v.imageThreshold, 1.0f);
    EXPECT_EQ(v.scoreTheme, 255);
    EXPECT_EQ(v.scorePages, 255);
    EXPECT_EQ(v.scoreSpace, 0.0f);
    EXPECT_EQ(v.brushLens, 1);
    EXPECT_EQ(v.brushSize, 32.0f);
    EXPECT_EQ(v.brushStrength, 0.6f);
    EXPECT_EQ(v.videoVisible, 1);
    EXPECT_EQ(v.videoWidth, 320.0f);
}

TEST(ViewState, GeneratedStatesSurviveWriteReadWrite) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        ViewState v = generated(seed);
        std::string first = toText(v);
        ViewState back = fromText(first);
        ASSERT_TRUE(same(v, back)) << "seed " << seed << "\n" << first << "\n" << toText(back);
        ASSERT_EQ(toText(back), first) << "seed " << seed;
    }
}

TEST(ViewState, ValuesOutOfRangeFallBack) {
    struct Case {
        const char* text;
        const char* what;
        bool (*check)(const ViewState&);
    } cases[] = {
        {R"({"caret": {"step": 7}})", "step 7", [](const ViewState& v) { return v.caretStep == 255; }},
        {R"({"caret": {"step": -1, "track": 1001, "string": 16, "tick": -5}})", "caret bounds",
         [](const ViewState& v) { return v.caretStep == 255 && !v.caretTrack && !v.caretString && !v.caretTick; }},
        {R"({"caret": 4})", "caret no object", [](const ViewState& v) { return v.caretStep == 255; }},
        {R"({"stage": {"bars": 5}})", "stage bars", [](const ViewState& v) { return v.stageBars == 2; }},
        {R"({"stage": 3})", "stage no object",
         [](const ViewState& v) { return v.stageBars == 2 && v.stageShows == 15 && v.stageSize == 100; }},
        {R"({"stage": {"size": 74, "layout": "grid", "theme": "night"}})", "stage size",
         [](const ViewState& v) { return v.stageSize == 100 && v.stageLayout == 0 && v.stageTheme == 0; }},
        {R"({"stage": {"tab": true, "cues": false, "header": {"bar": false, "tempo": 0}}})", "stage bits",
         [](const ViewState& v) { return v.stageShows == (1 | 2 | 8 | 16) && v.stageHeaderHidden == 4; }},
        {R"({"tray": {"pinned": ["keypad", "nothing", 3]}})", "tray",
         [](const ViewState& v) { return v.trayPinned == 16; }},
        {R"({"tray": {"pinned": "keypad", "layout": "On", "last": {"notes": "bend", "chord": 5}}})", "tray types",
         [](const ViewState& v) { return !v.trayPinned && !v.trayLayout && v.trayLast[1] == 12 && !v.trayLast[5]; }},
        {R"({"instrument": {"upperRow": 53}})", "upper row 53",
         [](const ViewState& v) { return !v.instrumentUpperRowGiven && v.instrumentUpperRow == 0.0f; }},
        {R"({"instrument": {"upperRow": 52}})", "upper row 52",
         [](const ViewState& v) { return v.instrumentUpperRowGiven && v.instrumentUpperRow == 52.0f; }},
        {R"({"instrument": {"level": 0, "zoom": 5, "track": 2147483647, "position": 8, "root": "H"}})",
         "instrument bounds",
         [](const ViewState& v) {
             return v.instrumentLevel == 96 && v.instrumentZoom == 1.0f && !v.instrumentTrack &&
                    !v.instrumentPosition && !v.instrumentRoot;
         }},
        {R"({"score": {}})", "score present", [](const ViewState& v) { return v.scoreSpace == 7.0f; }},
        {R"({"score": "x"})", "score of another type", [](const ViewState& v) { return v.scoreSpace == 7.0f; }},
        {R"({"score": {"space": 2, "theme": "Midnight", "pages": 1}})", "score bounds",
         [](const ViewState& v) { return v.scoreSpace == 0.0f && v.scoreTheme == 255 && v.scorePages == 255; }},
        {R"({"score": {"theme": "midnight", "pages": false}})", "score theme",
         [](const ViewState& v) { return v.scoreTheme == 5 && v.scorePages == 0; }},
        {R"({"image": {"zoom": 0.05, "sheet": -3, "threshold": 1, "layers": ["staves, symbols", 4, "bogus"]}})",
         "image", [](const ViewState& v) {
             return v.imageZoom == 1.0f && !v.imageSheet && v.imageThreshold == 1.0f && v.imageLayers == 6;
         }},
        {R"({"image": {"layers": ["all"]}})", "layers all", [](const ViewState& v) { return v.imageLayers == 127; }},
        {R"({"image": {"layers": "staves"}})", "layers no array", [](const ViewState& v) { return v.imageLayers == 1; }},
        {R"({"display": {"shows": "mixer", "size": 3, "delay": 501}})", "display",
         [](const ViewState& v) { return v.displayShows == 5 && !v.displaySize && v.displayDelay == 150; }},
        {R"({"chart": {"bars": 3}})", "chart bars", [](const ViewState& v) { return v.chartBars == 4; }},
        {R"({"brush": {"lens": "none", "size": 7, "strength": 1.5, "action": "smudge"}})", "brush",
         [](const ViewState& v) {
             return v.brushLens == 1 && v.brushSize == 32.0f && v.brushStrength == 0.6f && !v.brushAction;
         }},
        {R"({"follow": "scroll", "lens": "bright", "setupSection": "nowhere", "entry": "Playhead"})", "words",
         [](const ViewState& v) { return v.follow == 1 && !v.lens && !v.setupSection && !v.entryAtPlayhead; }},
        {R"({"speed": "fast", "pixelsPerTick": 1e999, "scrollY": 1e300})", "numbers",
         [](const ViewState& v) { return v.speed == 1.0 && v.pixelsPerTick == 0.0 && v.scrollY == FLT_MAX; }},
        {R"({"songRows": 5})", "song rows given", [](const ViewState& v) { return v.songRowsGiven && !v.songRows; }},
        {R"({"songRows": ["key", "drums", "lyrics"]})", "song rows",
         [](const ViewState& v) { return v.songRowsGiven && v.songRows == (4 | 32); }},
        {R"({"sound": {"mode": "Patch", "orientation": "horizontal", "all": true}})", "sound",
         [](const ViewState& v) { return !v.soundMode && v.soundOrientation == 2 && v.soundAll; }},
        {R"({"mixer": {"sends": false, "buses": true, "strips": "wide"}})", "mixer",
         [](const ViewState& v) { return v.mixerFlags == 1; }},
    };
    for (const Case& c : cases) {
        ViewState v = fromText(c.text);
        EXPECT_TRUE(c.check(v)) << c.what << ": " << c.text;
    }
}

TEST(ViewState, SeventyExpandedNumbersKeepTheFirst64) {
    std::string text = "{\"expanded\": [0, -1, 4294967296, \"7\", 2.9";
    for (int i = 1; i <= 70; ++i) text += ", " + std::to_string(i * 1000);
    text += "]}";
    ViewState v = fromText(text);
    ASSERT_EQ(v.expandedCount, 64);
    EXPECT_EQ(v.expanded[0], 2u);
    EXPECT_EQ(v.expanded[1], 1000u);
    EXPECT_EQ(v.expanded[63], 63000u);
}

TEST(ViewState, WrittenFormsOfEdgeValues) {
    struct Case {
        const char* text;
        const char* present;  // must appear in the written text
        const char* absent;   // must not
    } cases[] = {
        {R"({"caret": {"step": 7}})", "\"step\": 255", nullptr},
        {R"({"tray": {"pinned": ["keypad", "nothing", 3]}})", "\"pinned\": [\"keypad\"]", nullptr},
        {R"({"image": {"threshold": 0.456}})", "\"threshold\": 0.46", nullptr},
        {R"({"image": {"threshold": 1}})", nullptr, "\"image\""},
        {R"({"score": {}})", nullptr, "\"score\""},
        {R"({"score": {"tab": true}})", "\"score\": {\"font\": \"bravura\", \"space\": 7, \"tab\": true}", nullptr},
        {R"({"chart": {"bars": 8}})", "\"bars\": 8", nullptr},
        {R"({"instrument": {"velocity": "fixed"}})", "\"velocity\": \"fixed\"", "\"level\""},
        {R"({"display": {"blank": true}})", "\"blank\": true", nullptr},
    };
    for (const Case& c : cases) {
        std::string text = toText(fromText(c.text));
        if (c.present) {
            EXPECT_NE(text.find(c.present), std::string::npos) << c.text << "\n" << text;
        }
        if (c.absent) {
            EXPECT_EQ(text.find(c.absent), std::string::npos) << c.text << "\n" << text;
        }
    }
}

TEST(ViewState, TextsThatAreNoObjectLeaveTheStateAlone) {
    const char* texts[] = {"", "[]", "3", "{", "{} {}", "\"view\"", "null"};
    for (const char* t : texts) {
        ViewState v;
        std::memset(&v, 0xAB, sizeof v);
        ViewState before = v;
        EXPECT_FALSE(viewStateFromJson(t, std::strlen(t), &v, nullptr)) << t;
        EXPECT_TRUE(same(v, before)) << t;
    }
    ViewState v;
    EXPECT_FALSE(viewStateFromJson(nullptr, 0, &v, nullptr));
    readViewState(nullptr, &v);  // reads as "{}"
    EXPECT_EQ(v.caretStep, 255);
}

TEST(ViewState, ToJsonCutsIntoSmallBuffers) {
    ViewState v = fromText("{}");
    std::string full = toText(v);
    char small[11];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(viewStateToJson(v, nullptr, small, sizeof small), full.size());
    EXPECT_EQ(std::string(small), full.substr(0, 10));
    char one = 'x';
    EXPECT_EQ(viewStateToJson(v, nullptr, &one, 1), full.size());
    EXPECT_EQ(one, 0);
}

TEST(ViewState, AppendKeepsANulBehindTheText) {
    Array<char> out;
    out.init(nullptr);
    out.pushMany("ab", 2);
    ViewState v = fromText("{}");
    viewStateAppendJson(v, nullptr, &out);
    std::string full = toText(v);
    ASSERT_EQ(out.count, 2 + full.size());
    EXPECT_EQ(std::string(out.data + 2, full.size()), full);
    EXPECT_EQ(out.data[out.count], 0);
    out.free();
}

TEST(ViewState, WorkspacesCarryLooksButNotPlace) {
    const char* saved = R"({"scrollTick": 9600, "pixelsPerTick": 0.5, "caret": {"track": 3, "tick": 1920},
                            "stage": {"layout": "chart"}, "speed": 0.5, "tray": {"keypad": true}})";
    Array<char> carried, merged;
    carried.init(nullptr);
    merged.init(nullptr);
    ASSERT_TRUE(viewStateFromWorkspace(saved, nullptr, &carried));
    ASSERT_TRUE(viewStateMergeWorkspace(nullptr, saved, nullptr, &merged));
    ViewState expected = fromText("{}");
    expected.stageLayout = 2;
    EXPECT_EQ(std::string(carried.data, carried.count), toText(expected));
    EXPECT_EQ(std::string(merged.data, merged.count), toText(expected));

    // A base keeps its own place; a blanked display is never carried.
    Array<char> out;
    out.init(nullptr);
    ASSERT_TRUE(viewStateMergeWorkspace(R"({"scrollTick": 480, "display": {"blank": true, "size": 1}})",
                                        R"({"display": {"blank": true, "size": 2}, "lens": "timing"})", nullptr, &out));
    ViewState v = fromText(std::string(out.data, out.count));
    EXPECT_EQ(v.scrollTick, 480.0);
    EXPECT_EQ(v.displaySize, 2);
    EXPECT_EQ(v.displayBlank, 0);
    EXPECT_EQ(v.lens, 2);

    Array<char> untouched;
    untouched.init(nullptr);
    EXPECT_FALSE(viewStateFromWorkspace(nullptr, nullptr, &untouched));
    EXPECT_FALSE(viewStateFromWorkspace("[1]", nullptr, &untouched));
    EXPECT_FALSE(viewStateMergeWorkspace("oops", "{}", nullptr, &untouched));
    EXPECT_EQ(untouched.count, 0u);
    carried.free();
    merged.free();
    out.free();
    untouched.free();
}

TEST(ViewState, DropKeypadOnlyWhenTheKeypadIsShown) {
    Array<char> out;
    out.init(nullptr);
    EXPECT_FALSE(viewStateDropKeypad(R"({"tray": {"pinned": ["tuner"]}})", nullptr, &out));
    EXPECT_FALSE(viewStateDropKeypad("not json", nullptr, &out));
    EXPECT_FALSE(viewStateDropKeypad(nullptr, nullptr, &out));
    EXPECT_EQ(out.count, 0u);
    ASSERT_TRUE(viewStateDropKeypad(R"({"scrollY": 12, "tray": {"keypad": true, "pinned": ["tuner"]}})", nullptr,
                                    &out));
    ViewState v = fromText(std::string(out.data, out.count));
    EXPECT_EQ(v.trayKeypad, 0);
    EXPECT_EQ(v.trayPinned, 1u << 3);
    EXPECT_EQ(v.scrollY, 12.0f);
    out.free();
}

TEST(ViewState, TrayToolNames) {
    EXPECT_EQ(trayToolFromName("transpose"), 1u);
    EXPECT_EQ(trayToolFromName("shortcuts"), 16u);
    EXPECT_EQ(trayToolFromName("Tuner"), 0u);
    EXPECT_EQ(trayToolFromName(""), 0u);
    EXPECT_EQ(trayToolFromName(nullptr), 0u);
    JsonWriter w;
    w.init(nullptr);
    w.beginObject();
    trayToolsToJson(&w, "none", 0);
    trayToolsToJson(&w, "some", (1u << 1) | (1u << 16) | 1u);
    w.endObject();
    EXPECT_EQ(std::string(w.out.data, w.out.count), "{\n  \"some\": [\"transpose\", \"shortcuts\"]\n}\n");
    w.free();
}

}  // namespace
}  // namespace kv
