// What the readers of the mix sections store, repair and refuse: one case a
// row, each with the refusals it must count and what the song then holds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/edit/AmpPresets.h"
#include "core/io/song/SongJson.h"
#include "core/io/song/SongJsonCaseTesting.h"
#include "core/io/song/SongJsonTesting.h"
#include "core/model/DocumentTesting.h"
#include "core/model/LaneTargets.h"
#include "core/model/DeviceKinds.h"
#include "core/model/Patch.h"

namespace kv {
namespace {

// Tracks 1 strings (voice 2), 3 drums (voice 4); bus 10.
const std::string kTracks =
    R"("tracks": [{"id": 1, "kind": "strings", "tuning": [64, 59, 55, 50, 45, 40], "voices": [2]},
                  {"id": 3, "kind": "drums", "voices": [4]}])";
const std::string kBus = R"("buses": [{"id": 10, "name": "Verb"}])";

std::string song(const std::string& members) { return "{\"ppq\": 960, " + kTracks + ", " + members + "}"; }

// A source wired straight to an output, for owner `owner`; node ids from `first`.
std::string plainGraph(uint32_t owner, uint32_t first, const std::string& sourcePort = "") {
    std::string a = std::to_string(first), b = std::to_string(first + 1), w = std::to_string(first + 2);
    return "{\"track\": " + std::to_string(owner) + ", \"nodes\": [{\"id\": " + a +
           ", \"type\": \"source\"}, {\"id\": " + b + ", \"type\": \"output\"}], \"wires\": [{\"id\": " + w +
           ", \"from\": " + a + sourcePort + ", \"to\": " + b + "}]}";
}

std::string lane(const std::string& members) {
    return R"("automation": [{"id": 20, "track": 1, )" + members + "}]";
}

// Lane 20 on track 1 (cc 7) with clip 21 holding the given points.
std::string pointsLane(const std::string& points) {
    return lane(R"("target": "cc", "number": 7, "clips": [{"id": 21, "length": 3840, "points": [)" + points +
                "]}]");
}

std::vector<AutomationPoint> pointsOf(const Document& d, uint32_t clip) {
    std::vector<AutomationPoint> out;
    const StoredAutoClip* c = d.automationClipById(clip);
    if (c)
        for (uint64_t h : c->points) out.push_back(d.entities.component<AutomationPoint>(h));
    return out;
}

std::string nodesJson(uint32_t count) {
    std::string out = R"({"id": 100, "type": "source"}, {"id": 101, "type": "output"})";
    for (uint32_t i = 2; i < count; ++i) out += ", {\"id\": " + std::to_string(100 + i) + ", \"type\": \"eq\"}";
    return out;
}

TEST(SongJsonMixRead, RefusalsAndRepairs) {
    const std::vector<SongReadCase> cases = {
        {"buses past eight, unnamed, out of range or on a track's id",
         song(R"("buses": [{"id": 10, "name": "a"}, {"id": 11, "name": "b"}, {"id": 12, "name": "c"},
                           {"id": 13, "name": "d"}, {"id": 14, "name": "e"}, {"id": 15, "name": "f"},
                           {"id": 16, "name": "g"}, {"id": 17, "name": "h", "pan": 63, "muted": true},
                           {"id": 18, "name": "ninth"}, {"id": 19}, {"id": 20, "name": "x", "volume": 128},
                           {"id": 21, "name": "x", "pan": -65}, {"id": 1, "name": "track"}, {"id": 10, "name": "again"}])"),
         6, [](const Document& d) {
             EXPECT_EQ(d.buses.count, 8u);
             EXPECT_EQ(d.busById(17)->pan, 63);
             EXPECT_EQ(d.busById(17)->flags, 1);
             EXPECT_EQ(d.busById(10)->volume, 100);
         }},
        {"a long bus name keeps 31 bytes",
         song(R"("buses": [{"id": 10, "name": "0123456789012345678901234567890123456789"}])"), 0,
         [](const Document& d) { EXPECT_STREQ(d.busById(10)->name, "0123456789012345678901234567890"); }},
        {"master at the default is no row", song(R"("master": {"volume": 100})"), 0,
         [](const Document& d) { EXPECT_EQ(d.masters.count, 0u); }},
        {"master out of range", song(R"("master": {"volume": 128})"), 1,
         [](const Document& d) { EXPECT_EQ(d.masters.count, 0u); }},
        {"master at 90", song(R"("master": {"volume": 90})"), 0,
         [](const Document& d) { EXPECT_EQ(d.masterVolume(), 90u); }},
        {"sends: level 0, no bus, a second one to the same bus, no track",
         song(kBus + R"(, "sends": [{"id": 30, "track": 1, "bus": 10, "level": 0}, {"id": 31, "track": 1, "bus": 11, "level": 5},
                                    {"id": 32, "track": 1, "bus": 10, "level": 127}, {"id": 33, "track": 1, "bus": 10, "level": 9},
                                    {"id": 34, "track": 9, "bus": 10, "level": 9}, {"id": 35, "track": 3, "bus": 10, "level": 128}])"),
         5, [](const Document& d) {
             ASSERT_EQ(d.sends.count, 1u);
             EXPECT_EQ(d.sends[0].level, 127);
         }},
        {"a plain graph for a track, a bus and the master",
         song(kBus + ", \"patches\": [" + plainGraph(1, 100) + ", " + plainGraph(10, 110) + ", " + plainGraph(0, 120) +
              "]"),
         0, [](const Document& d) {
             EXPECT_EQ(d.patches.count, 6u);
             EXPECT_EQ(d.wires.count, 3u);
             const PatchNode* n;
             EXPECT_EQ(d.patchesOf(0, &n), 2u);
         }},
        {"a second graph for an owner with nodes",
         song("\"patches\": [" + plainGraph(1, 100) + ", " + plainGraph(1, 110) + "]"), 1,
         [](const Document& d) { EXPECT_EQ(d.patches.count, 2u); }},
        {"graphs of missing owners", song("\"patches\": [" + plainGraph(9, 100) + ", " + plainGraph(-1, 110) + "]"), 2,
         [](const Document& d) { EXPECT_EQ(d.patches.count, 0u); }},
        {"65 nodes", song("\"patches\": [{\"track\": 1, \"nodes\": [" + nodesJson(65) + "]}]"), 1,
         [](const Document& d) { EXPECT_EQ(d.patches.count, 0u); }},
        {"64 unwired nodes", song("\"patches\": [{\"track\": 1, \"nodes\": [" + nodesJson(64) + "]}]"), 0,
         [](const Document& d) { EXPECT_EQ(d.patches.count, 64u); }},
        {"a parameter given as text",
         song(R"("patches": [{"track": 1, "nodes": [{"id": 100, "type": "source"}, {"id": 101, "type": "output"},
                  {"id": 102, "type": "drive", "params": {"gain": "loud"}}]}])"),
         1, [](const Document& d) { EXPECT_EQ(d.patches.count, 0u); }},
        {"parameters by name, unknown ones ignored, the place at the origin when not finite",
         song(R"("patches": [{"track": 1, "nodes": [{"id": 100, "type": "source", "x": 5, "y": 1e999},
                  {"id": 101, "type": "output", "x": 7.5, "y": -3},
                  {"id": 102, "type": "drive", "bypassed": true, "params": {"gain": 3.5, "nope": 1}}]}])"),
         0, [](const Document& d) {
             const PatchNode* drive = d.patchById(102);
             ASSERT_TRUE(drive);
             EXPECT_EQ(drive->params[0], 3.5f);
             EXPECT_EQ(drive->bypass, 1);
             EXPECT_EQ(d.patchById(100)->x, 0.0f);
             EXPECT_EQ(d.patchById(101)->x, 7.5f);
         }},
        {"a wire into port 16", song("\"patches\": [" + plainGraph(1, 100, ", \"toPort\": 16") + "]"), 1,
         [](const Document& d) { EXPECT_EQ(d.patches.count, 0u); }},
        {"a guitar source feeds one slot, a drum source sixteen",
         song("\"patches\": [" + plainGraph(1, 100, ", \"fromPort\": 1") + ", " +
              plainGraph(3, 110, ", \"fromPort\": 15") + "]"),
         1, [](const Document& d) {
             const PatchNode* n;
             EXPECT_EQ(d.patchesOf(1, &n), 0u);
             EXPECT_EQ(d.patchesOf(3, &n), 2u);
         }},
        {"node ids already in use", song(kBus + ", \"patches\": [" + plainGraph(1, 100) + ", " + plainGraph(10, 101) + "]"),
         1, [](const Document& d) { EXPECT_EQ(d.patches.count, 2u); }},
        {"inserts build the default graph, then go before the output",
         song(kBus + R"(, "inserts": [{"track": 1, "type": "drive", "params": {"gain": 20}}, {"track": 1, "type": "eq", "bypassed": true},
                                      {"track": 3, "type": "reverb"}, {"track": 0, "type": "compressor"}, {"track": 10, "type": "delay"}])"),
         0, [](const Document& d) {
             const PatchNode* chain[8];
             ASSERT_EQ(d.patchChain(1, chain, 8), 2u);
             EXPECT_EQ(chain[0]->kind, kDeviceDrive);
             EXPECT_EQ(chain[0]->params[0], 20.0f);
             EXPECT_EQ(chain[1]->kind, kDeviceEq);
             EXPECT_EQ(chain[1]->bypass, 1);
             const PatchNode* output = d.patchOfType(1, kDeviceOutput);
             EXPECT_EQ(output->x, 520.0f + 2 * 180.0f);
             // The drum track's stems meet in a mix before its device.
             ASSERT_EQ(d.patchChain(3, chain, 8), 2u);
             EXPECT_EQ(chain[0]->kind, kDeviceMix);
             EXPECT_EQ(chain[1]->kind, kDeviceReverb);
             EXPECT_EQ(d.patchChain(0, chain, 8), 1u);
             EXPECT_EQ(d.patchChain(10, chain, 8), 1u);
             for (uint32_t owner : {0u, 1u, 3u, 10u}) {
                 const PatchNode* nodes;
                 const PatchWire* wires;
                 uint32_t n = d.patchesOf(owner, &nodes), w = d.wiresOf(owner, &wires);
                 EXPECT_TRUE(isValidPatch(nodes, n, wires, w)) << owner;
             }
         }},
        {"inserts into a graph read from the file",
         song("\"patches\": [" + plainGraph(1, 100) + R"(], "inserts": [{"track": 1, "type": "chorus"}])"), 0,
         [](const Document& d) {
             const PatchNode* chain[8];
             ASSERT_EQ(d.patchChain(1, chain, 8), 1u);
             EXPECT_EQ(chain[0]->kind, kDeviceChorus);
             EXPECT_GT(chain[0]->id, 102u);
         }},
        {"inserts of fixed or unknown kinds, for missing owners, past eight in a chain",
         song(R"("inserts": [{"track": 1, "type": "source"}, {"track": 1, "type": "output"}, {"track": 1, "type": "nope"},
                             {"track": 9, "type": "eq"}, {"track": 1, "type": "eq", "params": {"low": "x"}},
                             {"track": 1, "type": "eq"}, {"track": 1, "type": "eq"}, {"track": 1, "type": "eq"},
                             {"track": 1, "type": "eq"}, {"track": 1, "type": "eq"}, {"track": 1, "type": "eq"},
                             {"track": 1, "type": "eq"}, {"track": 1, "type": "eq"}, {"track": 1, "type": "eq"}])"),
         6, [](const Document& d) {
             const PatchNode* chain[9];
             EXPECT_EQ(d.patchChain(1, chain, 9), 8u);
         }},
        {"a point's value is cut to an integer", song(pointsLane(R"([0, 5.5, "linear"], [10, -0.5, "hold"])")), 0,
         [](const Document& d) {
             std::vector<AutomationPoint> p = pointsOf(d, 21);
             ASSERT_EQ(p.size(), 2u);
             EXPECT_EQ(p[0].value, 5);
             EXPECT_EQ(p[0].shape, kShapeLinear);
             EXPECT_EQ(p[1].value, 0);
         }},
        {"points too large, at a taken tick, of unknown shape, short or outside the lane's range",
         song(pointsLane(R"([0, 2e9, "hold"], [5, 1, "hold"], [5, 2, "hold"], [6, 1, "zigzag"], [7, 1],
                           [-1, 1, "hold"], [8, 128, "hold"], [9, "1", "hold"], [1e300, 1, "hold"], 3)")),
         9, [](const Document& d) { EXPECT_EQ(pointsOf(d, 21).size(), 1u); }},
        {"a curve's amount is clamped", song(pointsLane(R"([10, 1, "curve", -250], [20, 1, "curve", 33.9], [30, 1, "curve"])")),
         0, [](const Document& d) {
             std::vector<AutomationPoint> p = pointsOf(d, 21);
             ASSERT_EQ(p.size(), 3u);
             EXPECT_EQ(p[0].curvature, -100);
             EXPECT_EQ(p[1].curvature, 33);
             EXPECT_EQ(p[2].curvature, 0);
         }},
        {"a program lane's points only hold",
         song(lane(R"("target": "program", "clips": [{"id": 21, "length": 960, "points": [[0, 3, "hold"], [5, 4, "linear"]]}])")),
         1, [](const Document& d) { EXPECT_EQ(pointsOf(d, 21).size(), 1u); }},
        {"lanes of unknown targets, taken ids, bad controllers or drum lanes on a guitar",
         song(R"("automation": [{"id": 20, "track": 1, "target": "nope"}, {"id": 21, "track": 1, "target": "cc", "number": 128},
                                {"id": 22, "track": 1, "target": "laneVolume", "lane": 0}, {"id": 23, "track": 1, "target": "volume"},
                                {"id": 23, "track": 1, "target": "pan"}, {"id": 24, "track": 3, "target": "laneTune", "lane": 2},
                                {"id": 25, "track": 9, "target": "pan"}, {"id": 26, "track": 1, "target": "cc", "number": 40, "wide": true}])"),
         6, [](const Document& d) {
             EXPECT_EQ(d.lanes.count, 2u);
             EXPECT_EQ(d.laneById(24)->lane, 2);
         }},
        {"a node lane names its parameter",
         song("\"patches\": [" + plainGraph(1, 100) + R"(], "automation": [{"id": 20, "track": 1, "target": "node", "node": 100,
              "param": "osc1level"}, {"id": 21, "track": 1, "target": "node", "node": 100, "param": "width"},
              {"id": 22, "track": 1, "target": "node", "node": 100, "param": "nope"}, {"id": 23, "track": 3, "target": "node", "node": 100, "param": "osc1level"}])"),
         3, [](const Document& d) {
             ASSERT_TRUE(d.laneById(20));
             EXPECT_EQ(d.laneById(20)->number, 5);
             EXPECT_EQ(d.laneById(20)->node, 100u);
         }},
        {"clips too long, and placements without start or of another lane's clip",
         song(R"("automation": [{"id": 20, "track": 1, "target": "volume",
                   "clips": [{"id": 21, "length": 960}, {"id": 22, "length": 0}, {"id": 23, "length": 1099511627777}],
                   "placements": [{"id": 24, "clip": 21, "start": 0, "span": 1099511627776}, {"id": 25, "clip": 21},
                                  {"id": 26, "clip": 21, "start": 5, "span": -1}, {"id": 27, "clip": 30, "start": 0}]},
                  {"id": 28, "track": 1, "target": "pan", "clips": [{"id": 30, "length": 960}],
                   "placements": [{"id": 29, "clip": 21, "start": 0}]}])"),
         6, [](const Document& d) {
             EXPECT_EQ(d.autoContents.count, 2u);
             ASSERT_EQ(d.autoPlacements.count, 1u);
             EXPECT_EQ(d.autoPlacements[0].span, int64_t(1) << 40);
         }},
        {"an older lane's points get a clip of whole bars at tick 0",
         song(lane(R"("target": "volume", "points": [[0, 100, "hold"], [5000, 90, "linear"], [5000, 1, "hold"]])")), 1,
         [](const Document& d) {
             ASSERT_EQ(d.autoContents.count, 1u);
             EXPECT_EQ(d.autoContents[0].length, 7680);
             EXPECT_EQ(d.autoContents[0].laneId, 20u);
             ASSERT_EQ(d.autoPlacements.count, 1u);
             EXPECT_EQ(d.autoPlacements[0].start, 0);
             EXPECT_EQ(d.autoPlacements[0].clip, d.autoContents[0].id);
             EXPECT_GT(d.autoContents[0].id, 20u);
             EXPECT_EQ(pointsOf(d, d.autoContents[0].id).size(), 2u);
         }},
    };
    runSongReadCases(cases);
}

TEST(SongJsonMixRead, SourceWritesOnlyItsChangedLaterSettings) {
    TestDocument d;
    std::string text = song("\"patches\": [" + plainGraph(1, 100) + "]");
    ASSERT_EQ(readSongJsonText(&d.d, text).dropped, 0u);
    std::string out = songJsonText(d.d);
    EXPECT_NE(out.find(R"({"id": 100, "type": "source", "x": 0, "y": 0, "params": {"takes": 1, "width": 100, "attack": 12}})"),
              std::string::npos)
        << out;

    TestDocument changed;
    text = song(R"("patches": [{"track": 1, "nodes": [{"id": 100, "type": "source", "params": {"osc1level": 40}},
                {"id": 101, "type": "output"}], "wires": [{"id": 102, "from": 100, "to": 101}]}])");
    ASSERT_EQ(readSongJsonText(&changed.d, text).dropped, 0u);
    EXPECT_NE(songJsonText(changed.d).find(R"("attack": 12, "osc1level": 40})"), std::string::npos);
}

TEST(SongJsonMixRead, MasterAndPointsWriteBack) {
    TestDocument d;
    ASSERT_EQ(readSongJsonText(&d.d, song(R"("master": {"volume": 90}, )" +
                                          pointsLane(R"([10, 1, "curve", -250], [0, 3, "s"])")))
                  .dropped,
              0u);
    std::string out = songJsonText(d.d);
    EXPECT_NE(out.find("\"master\": {\"volume\": 90}"), std::string::npos);
    EXPECT_NE(out.find("[0, 3, \"s\"],\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[10, 1, \"curve\", -100]\n"), std::string::npos) << out;
}

// An amp node's "preset" names a built-in setting; "params" then change it.
TEST(SongJsonMixRead, AmpPresetByName) {
    int32_t preset = ampPresetByName("Clean");
    ASSERT_GE(preset, 0);
    const AmpPreset& values = ampPreset(uint32_t(preset));
    const std::string graph = R"("patches": [{"track": 1, "nodes": [{"id": 30, "type": "source"},
        {"id": 31, "type": "amp", "preset": "Clean", "params": {"voicing": 2}},
        {"id": 32, "type": "amp", "preset": "No such amp"}, {"id": 33, "type": "output"}],
        "wires": [{"id": 34, "from": 30, "to": 31}, {"id": 35, "from": 31, "to": 32}, {"id": 36, "from": 32, "to": 33}]}])";
    TestDocument d;
    ASSERT_EQ(readSongJsonText(&d.d, song(graph)).dropped, 0u);
    const PatchNode* nodes;
    ASSERT_EQ(d->patchesOf(1, &nodes), 4u);
    PatchNode plain;
    initPatchNode(&plain, kDeviceAmp);
    for (uint32_t i = 0; i < 4; ++i) {
        if (nodes[i].id == 31) {
            EXPECT_EQ(nodes[i].params[0], 2.0f);
            for (uint32_t p = 1; p < kAmpPresetValues; ++p) EXPECT_EQ(nodes[i].params[p], values.values[p]) << p;
        }
        if (nodes[i].id == 32) {
            for (uint32_t p = 0; p < kAmpPresetValues; ++p) EXPECT_EQ(nodes[i].params[p], plain.params[p]) << p;
        }
    }
}

}  // namespace
}  // namespace kv
