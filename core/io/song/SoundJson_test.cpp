#include "core/io/song/SoundJson.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/audio/effects/SoundLicences.h"
#include "core/edit/PatchEdit.h"
#include "core/model/Document.h"
#include "core/model/Patch.h"

namespace kv {
namespace {

TEST(SoundJson, ProbesReadOnlyABooleanTrueOfTheRootObject) {
    struct Case {
        const char* text;
        bool synth;
        bool kit;
    };
    const Case cases[] = {
        {R"({"format": 1, "synth": true, "nodes": [], "wires": []})", true, false},
        {R"({"format": 1, "kit": true, "nodes": [], "wires": []})", false, true},
        {R"({"synth": true, "kit": true})", true, true},
        {R"({"synth": false, "kit": false})", false, false},
        {R"({"synth": 1, "kit": "true"})", false, false},
        {R"({"nodes": [{"synth": true}], "wires": []})", false, false},
        {R"([{"synth": true, "kit": true}])", false, false},
        {R"(true)", false, false},
        {R"({"synth": true, "kit": true)", false, false},  // unterminated
        {"", false, false},
    };
    for (const Case& c : cases) {
        uint64_t n = std::strlen(c.text);
        EXPECT_EQ(soundJsonHasSynth(c.text, n, nullptr), c.synth) << c.text;
        EXPECT_EQ(soundJsonHasKit(c.text, n, nullptr), c.kit) << c.text;
    }
    EXPECT_FALSE(soundJsonHasSynth(nullptr, 0, nullptr));
    EXPECT_FALSE(soundJsonHasKit(nullptr, 0, nullptr));
}

TEST(SoundJson, LengthBoundsTheText) {
    const char* text = R"({"kit": true} trailing)";
    EXPECT_TRUE(soundJsonHasKit(text, 13, nullptr));
    EXPECT_FALSE(soundJsonHasKit(text, 12, nullptr));
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// Two songs: the first holds a guitar whose graph names an impulse
// response, a plugin and an amp capture; the second takes its sound.
struct SoundTextTest : ::testing::Test {
    Document a, b;
    uint32_t guitar = 0, drums = 0;
    static constexpr uint32_t kFirstMedia = 1000;
    std::vector<float> samples;
    std::vector<uint8_t> capture;

    SoundTextTest() {
        a.init(nullptr);
        b.init(nullptr);
        guitar = a.addStringTrack("Guitar", 0);
        drums = a.addDrumTrack("Drums", 0);
        for (uint32_t i = 0; i < 300; ++i) samples.push_back(float(i % 17) / 17.0f - 0.4f);
        for (uint32_t i = 0; i < 200; ++i) capture.push_back(uint8_t(i * 7 + 3));
        int error = 0;
        EXPECT_EQ(addImpulseResponse(&a.impulses, "Room", samples.data(), uint32_t(samples.size()), 1, 48000,
                                     kFirstMedia, &error, kOriginLibrary, kLicenceCc0, nullptr),
                  kFirstMedia);
        PluginRef ref;
        makePluginRef(&ref, 3, "org.example.comp", "Comp", "Example", "1.2");
        const uint8_t state[] = {0, 1, 2, 250, 251}, controller[] = {9};
        EXPECT_EQ(addPluginInstance(&a.plugins, ref, state, 5, controller, 1, kFirstMedia + 1, 1), kFirstMedia + 1);
        EXPECT_EQ(addCaptureFile(&a.captures, "Amp", capture.data(), capture.size(), kLicenceOwn, kFirstMedia + 2,
                                 &error, kOriginLibrary),
                  kFirstMedia + 2);
        insert(guitar, kDeviceImpulse, kFirstMedia);
        insert(guitar, kDevicePlugin, kFirstMedia + 1);
        insert(guitar, kDeviceCapture, kFirstMedia + 2);
        insert(guitar, kDeviceImpulse, kFirstMedia);  // the same impulse twice: written once
        b.addStringTrack("Guitar", 0);
        b.nextId = kFirstMedia;
    }
    ~SoundTextTest() override {
        a.free();
        b.free();
    }
    void insert(uint32_t owner, uint32_t kind, uint32_t media) {
        PatchNode n;
        initPatchNode(&n, kind);
        if (kind == kDevicePlugin)
            PatchNode::setPluginId(&n, media);
        else
            n.params[0] = float(media);
        ASSERT_NE(Patch::insertDevice(&a, owner, n), 0u);
    }
    static std::string text(const Document& d, uint32_t track) {
        Array<char> out;
        out.init(nullptr);
        std::string s = trackSoundToJson(d, track, &out) ? std::string(out.data, out.count) : "";
        out.free();
        return s;
    }
    // Reads a text for the track and stores its rows under their own ids.
    bool take(Document* d, uint32_t track, const std::string& t) {
        PatchNode nodes[kMaxPatchNodes];
        PatchWire wires[kMaxPatchWires];
        uint32_t n = 0, w = 0;
        if (!trackSoundFromJson(t.data(), t.size(), nullptr, track, nodes, &n, wires, &w, d)) return false;
        for (uint32_t i = 0; i < n; ++i) d->put(kRecordPatchNode, nodes[i].id, &nodes[i], nullptr, nullptr, UINT32_MAX);
        for (uint32_t i = 0; i < w; ++i) d->put(kRecordPatchWire, wires[i].id, &wires[i], nullptr, nullptr, UINT32_MAX);
        return true;
    }
};

TEST_F(SoundTextTest, ATracksSoundRoundTripsByteForByte) {
    const std::string first = text(a, guitar);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back(), '\0');  // the NUL is counted
    EXPECT_EQ(first.find("{\n  \"format\": 1,\n  \"nodes\": ["), 0u) << first;
    EXPECT_EQ(first.find("\"synth\""), std::string::npos);
    // One impulse object for two nodes naming it.
    size_t at = first.find("\"impulses\"");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(first.find("\"name\": \"Room\"", at), first.rfind("\"name\": \"Room\""));
    EXPECT_NE(first.find("\"state\": \"AAEC+vs=\""), std::string::npos) << first;  // base64 of 00 01 02 fa fb
    EXPECT_NE(first.find("\"controller\": \"CQ==\""), std::string::npos);
    EXPECT_NE(first.find("\"format\": \"clap\""), std::string::npos);
    ASSERT_TRUE(take(&b, 1, first.substr(0, first.size() - 1)));
    EXPECT_EQ(text(b, 1), first);
    const ImpulseRecord* r = MediaSources::byId(&b.impulses, kFirstMedia);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->frames, samples.size());
    EXPECT_EQ(std::memcmp(r->samples, samples.data(), samples.size() * 4), 0);
    const CaptureRecord* c = MediaSources::byId(&b.captures, kFirstMedia + 2);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->size, capture.size());
    EXPECT_EQ(std::memcmp(c->data, capture.data(), capture.size()), 0);
}

TEST_F(SoundTextTest, ReadingTheSameSoundAgainReusesMediaButNotPlugins) {
    const std::string first = text(a, guitar);
    PatchNode nodes[kMaxPatchNodes];
    PatchWire wires[kMaxPatchWires];
    uint32_t n = 0, w = 0;
    for (int round = 0; round < 2; ++round)
        ASSERT_TRUE(trackSoundFromJson(first.data(), first.size() - 1, nullptr, 1, nodes, &n, wires, &w, &b));
    EXPECT_EQ(b.impulses.records.count, 1u);
    EXPECT_EQ(b.captures.records.count, 1u);
    EXPECT_EQ(b.plugins.items.count, 2u);
}

TEST_F(SoundTextTest, DrumTracksWriteKitAndTracksWithoutDevicesWriteNothing) {
    Array<char> out;
    out.init(nullptr);
    out.push('x');
    EXPECT_FALSE(trackSoundToJson(a, drums, &out));
    EXPECT_EQ(out.count, 1u);  // untouched
    Patch::ensureGraph(PatchEdit{&a, nullptr}, drums);
    ASSERT_TRUE(trackSoundToJson(a, drums, &out));
    EXPECT_TRUE(soundJsonHasKit(out.data, out.count - 1, nullptr));
    EXPECT_FALSE(soundJsonHasSynth(out.data, out.count - 1, nullptr));
    out.free();
}

TEST_F(SoundTextTest, BadMediaAreSkippedAndTheirNodesNameNothing) {
    const char* graph =
        R"("nodes": [{"id": 1, "type": "source"}, {"id": 2, "type": "plugin", "params": {"instance": 7}},
                      {"id": 3, "type": "capture", "params": {"capture": 8}},
                      {"id": 4, "type": "impulse", "params": {"impulse": 9}}, {"id": 5, "type": "output"}],
           "wires": [{"id": 10, "from": 1, "to": 2}, {"id": 11, "from": 2, "to": 3}, {"id": 12, "from": 3, "to": 4},
                     {"id": 13, "from": 4, "to": 5}])";
    struct Case {
        const char* what;
        std::string media;
    };
    const std::string hash(32, 'a');
    const Case cases[] = {
        {"unknown plugin format", R"("plugins": [{"id": 7, "format": "vst9", "plugin": "x", "name": "X"}])"},
        {"state not base64",
         R"("plugins": [{"id": 7, "format": "vst3", "plugin": "x", "name": "X", "state": "!!!!"}])"},
        {"impulse frames too many", R"("impulses": [{"id": 9, "frames": 2000001, "hash": ")" + hash + R"("}])"},
        {"impulse id zero", R"("impulses": [{"id": 0, "frames": 10, "hash": ")" + hash + R"("}])"},
        {"capture hash short", R"("captures": [{"id": 8, "hash": "abc", "size": 10}])"},
        {"media not arrays", R"("plugins": {}, "impulses": 3, "captures": "x")"},
        {"huge numbers", R"("impulses": [{"id": 1e300, "frames": 1e300}], "captures": [{"id": -5, "hash": ")" + hash +
                             R"(", "size": 1e300, "file": "AAAA", "licence": "own"}, {"id": 8, "hash": 7}])"},
        {"samples of the wrong length",
         R"("impulses": [{"id": 9, "frames": 4, "origin": "library", "samples": "AAAA"}])"},
        {"elements not objects", R"("impulses": [1, "x", null], "plugins": [[]], "captures": [true])"},
    };
    for (const Case& c : cases) {
        std::string t = "{" + std::string(graph) + ", " + c.media + "}";
        PatchNode nodes[kMaxPatchNodes];
        PatchWire wires[kMaxPatchWires];
        uint32_t n = 0, w = 0;
        ASSERT_TRUE(trackSoundFromJson(t.data(), t.size(), nullptr, 1, nodes, &n, wires, &w, &b)) << c.what;
        EXPECT_EQ(PatchNode::pluginId(nodes[1]), 0u) << c.what;
        EXPECT_EQ(nodes[2].params[0], 0.0f) << c.what;
        EXPECT_EQ(nodes[3].params[0], 0.0f) << c.what;
    }
    EXPECT_EQ(b.plugins.items.count, 0u);
    EXPECT_EQ(b.impulses.records.count, 0u);
}

TEST_F(SoundTextTest, ACaptureWhoseFileDoesNotMatchItsHashIsKeptByReference) {
    const std::string first = text(a, guitar);
    std::string t = first.substr(0, first.size() - 1);
    size_t at = t.find("\"file\": \"");
    ASSERT_NE(at, std::string::npos);
    t[at + 9] = t[at + 9] == 'A' ? 'B' : 'A';  // other bytes, same length
    ASSERT_TRUE(take(&b, 1, t));
    ASSERT_EQ(b.captures.records.count, 1u);
    EXPECT_EQ(b.captures.records[0]->data, nullptr);
    EXPECT_EQ(b.captures.records[0]->size, capture.size());
}

// Hostile and broken texts: refused as a whole, and the song that was to
// take them gains nothing.
TEST_F(SoundTextTest, BadTextsAreRefusedAndLeaveTheSongUnchanged) {
    std::string many = R"({"nodes": [{"id": 1, "type": "source"}, {"id": 2, "type": "output"})";
    for (int i = 0; i < 63; ++i) many += R"(, {"id": )" + std::to_string(100 + i) + R"(, "type": "eq"})";
    many += "]}";
    std::string wires = R"({"nodes": [{"id": 1, "type": "source"}, {"id": 2, "type": "output"}], "wires": [)";
    for (int i = 0; i < 129; ++i) wires += (i ? ", " : "") + std::string(R"({"id": )") + std::to_string(10 + i) +
                                           R"(, "from": 1, "to": 2})";
    wires += "]}";
    const std::string ok = R"({"nodes": [{"id": 1, "type": "source"}, {"id": 2, "type": "output"}],
                               "wires": [{"id": 3, "from": 1, "to": 2}], "plugins": [{"id": 5, "format": "vst3",
                               "plugin": "x", "name": "X", "state": "AAAA"}]})";
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"not an object", "[1, 2]"},
        {"malformed", R"({"nodes": [}")"},
        {"no nodes", R"({"format": 1})"},
        {"nodes not an array", R"({"nodes": {"id": 1}})"},
        {"65 nodes", many},
        {"129 wires", wires},
        {"unknown kind", R"({"nodes": [{"id": 1, "type": "source"}, {"id": 2, "type": "fuzz"}, {"id": 3, "type": "output"}]})"},
        {"id zero", R"({"nodes": [{"id": 0, "type": "source"}, {"id": 2, "type": "output"}]})"},
        {"id too big", R"({"nodes": [{"id": 2147483648, "type": "source"}, {"id": 2, "type": "output"}]})"},
        {"duplicate ids", R"({"nodes": [{"id": 1, "type": "source"}, {"id": 1, "type": "output"}]})"},
        {"two sources", R"({"nodes": [{"id": 1, "type": "source"}, {"id": 2, "type": "source"}, {"id": 3, "type": "output"}]})"},
        {"wire to nowhere", R"({"nodes": [{"id": 1, "type": "source"}, {"id": 2, "type": "output"}], "wires": [{"id": 3, "from": 1, "to": 99}]})"},
        {"toPort 16", R"({"nodes": [{"id": 1, "type": "source"}, {"id": 2, "type": "mix"}, {"id": 3, "type": "output"}], "wires": [{"id": 4, "from": 1, "to": 2, "toPort": 16}]})"},
        {"missing input port", R"({"nodes": [{"id": 1, "type": "source"}, {"id": 2, "type": "output"}], "wires": [{"id": 3, "from": 1, "to": 2, "toPort": 1}]})"},
        {"two wires into one input", R"({"nodes": [{"id": 1, "type": "source"}, {"id": 2, "type": "output"}], "wires": [{"id": 3, "from": 1, "to": 2}, {"id": 4, "from": 1, "fromPort": 1, "to": 2}]})"},
        {"cycle", R"({"nodes": [{"id": 1, "type": "source"}, {"id": 2, "type": "eq"}, {"id": 3, "type": "mix"}, {"id": 4, "type": "output"}], "wires": [{"id": 5, "from": 2, "to": 3}, {"id": 6, "from": 3, "to": 2}]})"},
        {"param a string", R"({"nodes": [{"id": 1, "type": "source", "params": {"takes": "2"}}, {"id": 2, "type": "output"}]})"},
        {"param out of range", R"({"nodes": [{"id": 1, "type": "source", "params": {"takes": 9}}, {"id": 2, "type": "output"}]})"},
        {"far off the plane", R"({"nodes": [{"id": 1, "type": "source", "x": 1e7}, {"id": 2, "type": "output"}]})"},
        {"deep nesting", std::string(300, '[') + std::string(300, ']')},
    };
    const uint64_t hash = b.contentHash();
    const uint32_t nextId = b.nextId;
    for (const Case& c : cases) {
        PatchNode nodes[kMaxPatchNodes];
        PatchWire wires[kMaxPatchWires];
        uint32_t n = 9, w = 9;
        EXPECT_FALSE(trackSoundFromJson(c.text.data(), c.text.size(), nullptr, 1, nodes, &n, wires, &w, &b)) << c.what;
        EXPECT_EQ(n, n <= kMaxPatchNodes ? n : 0u);
        EXPECT_EQ(b.plugins.items.count, 0u) << c.what;
    }
    // Every cut of a good text short of its end is refused too.
    for (size_t cut = 0; cut + 1 < ok.size(); ++cut) {
        PatchNode nodes[kMaxPatchNodes];
        PatchWire wires[kMaxPatchWires];
        uint32_t n, w;
        EXPECT_FALSE(trackSoundFromJson(ok.data(), cut, nullptr, 1, nodes, &n, wires, &w, &b)) << cut;
    }
    EXPECT_EQ(b.contentHash(), hash);
    EXPECT_EQ(b.nextId, nextId);
    EXPECT_EQ(b.plugins.items.count + b.impulses.records.count + b.captures.records.count, 0u);
    // The whole good text is taken; its "format" is never checked.
    std::string two = ok;
    two.insert(1, "\"format\": 2, ");
    PatchNode nodes[kMaxPatchNodes];
    PatchWire w[kMaxPatchWires];
    uint32_t nn, wn;
    EXPECT_TRUE(trackSoundFromJson(two.data(), two.size(), nullptr, 1, nodes, &nn, w, &wn, &b));
    EXPECT_EQ(b.plugins.items.count, 1u);
}

TEST_F(SoundTextTest, UnknownParamsAreIgnoredAndAbsentPlacesAreTheOrigin) {
    const char* t = R"({"nodes": [{"id": 1, "type": "source", "params": {"nonsense": 5}, "x": 3},
                                   {"id": 2, "type": "output", "y": "far"}],
                         "wires": [{"id": 3, "from": 1, "to": 2}]})";
    PatchNode nodes[kMaxPatchNodes];
    PatchWire wires[kMaxPatchWires];
    uint32_t n, w;
    ASSERT_TRUE(trackSoundFromJson(t, std::strlen(t), nullptr, 4, nodes, &n, wires, &w, nullptr));
    PatchNode source;
    initPatchNode(&source, kDeviceSource);
    EXPECT_EQ(std::memcmp(nodes[0].params, source.params, sizeof source.params), 0);
    EXPECT_EQ(nodes[0].x, 3.0f);
    EXPECT_EQ(nodes[1].y, 0.0f);
    EXPECT_EQ(wires[0].owner, 4u);
}

}  // namespace
}  // namespace kv
