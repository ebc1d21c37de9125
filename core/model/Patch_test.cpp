#include "core/model/Patch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace kv {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

PatchNode node(uint32_t id, uint32_t kind) {
    PatchNode n;
    initPatchNode(&n, kind);
    n.id = id;
    return n;
}

PatchWire wire(uint32_t id, uint32_t from, uint32_t to, uint8_t fromPort = 0, uint8_t toPort = 0) {
    PatchWire w{};
    w.id = id;
    w.from = from;
    w.to = to;
    w.fromPort = fromPort;
    w.toPort = toPort;
    return w;
}

TEST(PatchNode, InitGivesTheDefaults) {
    PatchNode n;
    std::memset(&n, 0xab, sizeof n);
    initPatchNode(&n, kDeviceDrive);
    EXPECT_EQ(n.kind, kDeviceDrive);
    EXPECT_EQ(n.id, 0u);
    EXPECT_EQ(n.bypass, 0);
    EXPECT_EQ(n.params[0], 14.0f);
    EXPECT_EQ(n.params[1], 100.0f);
    EXPECT_EQ(n.params[2], 4300.0f);
    for (uint32_t i = 3; i < kPatchParamSlots; ++i) EXPECT_EQ(n.params[i], 0.0f);

    initPatchNode(&n, kDeviceOutput);
    for (float v : n.params) EXPECT_EQ(v, 0.0f);
    initPatchNode(&n, 0);
    EXPECT_EQ(n.kind, 0);
    initPatchNode(&n, 256 + kDeviceSource);  // only the low byte is kept
    EXPECT_EQ(n.kind, kDeviceSource);
    EXPECT_EQ(n.params[2], 12.0f);

    for (uint32_t k = 1; k <= kDeviceKindCount; ++k) EXPECT_TRUE(PatchNode::isValid(node(1, k))) << k;
}

TEST(PatchNode, RowRules) {
    struct Case {
        const char* what;
        std::function<void(PatchNode&)> change;
        bool valid;
    } cases[] = {
        {"defaults", [](PatchNode&) {}, true},
        {"id 0", [](PatchNode& n) { n.id = 0; }, false},
        {"kind 0", [](PatchNode& n) { n.kind = 0; }, false},
        {"kind 27", [](PatchNode& n) { n.kind = 27; }, false},
        {"bypassed", [](PatchNode& n) { n.bypass = 1; }, true},
        {"bypass 2", [](PatchNode& n) { n.bypass = 2; }, false},
        {"reserved", [](PatchNode& n) { n.reserved[1] = 1; }, false},
        {"x at the bound", [](PatchNode& n) { n.x = -1000000.0f; }, true},
        {"x past the bound", [](PatchNode& n) { n.x = 1000001.0f; }, false},
        {"y infinite", [](PatchNode& n) { n.y = kInf; }, false},
        {"x NaN", [](PatchNode& n) { n.x = kNaN; }, false},
        {"amp gain at max", [](PatchNode& n) { n.params[1] = 10; }, true},
        {"amp gain over max", [](PatchNode& n) { n.params[1] = 10.5f; }, false},
        {"amp gate under min", [](PatchNode& n) { n.params[8] = -101; }, false},
        {"amp gain NaN", [](PatchNode& n) { n.params[1] = kNaN; }, false},
        {"amp gain infinite", [](PatchNode& n) { n.params[1] = -kInf; }, false},
        {"cabinet whole", [](PatchNode& n) { n.params[9] = 2; }, true},
        {"cabinet not whole", [](PatchNode& n) { n.params[9] = 2.5f; }, false},
        {"plain parameter not whole", [](PatchNode& n) { n.params[2] = 2.5f; }, true},
        {"slot past the kind", [](PatchNode& n) { n.params[23] = 1; }, false},
        {"NaN past the kind", [](PatchNode& n) { n.params[79] = kNaN; }, false},
        {"negative zero past the kind", [](PatchNode& n) { n.params[30] = -0.0f; }, true},
    };
    for (const Case& c : cases) {
        PatchNode n = node(3, kDeviceAmp);
        c.change(n);
        EXPECT_EQ(PatchNode::isValid(n), c.valid) << c.what;
    }

    PatchNode drive = node(1, kDeviceDrive);
    drive.params[0] = 40;
    EXPECT_TRUE(PatchNode::isValid(drive));
    drive.params[0] = 40.5f;
    EXPECT_FALSE(PatchNode::isValid(drive));
    drive = node(1, kDeviceDrive);
    drive.params[3] = 1;
    EXPECT_FALSE(PatchNode::isValid(drive));
}

TEST(PatchNode, PluginIdHalves) {
    PatchNode n = node(1, kDevicePlugin);
    PatchNode::setPluginId(&n, 70000);
    EXPECT_EQ(n.params[0], 4464.0f);
    EXPECT_EQ(n.params[1], 1.0f);
    EXPECT_EQ(PatchNode::pluginId(n), 70000u);
    EXPECT_TRUE(PatchNode::isValid(n));
    PatchNode::setPluginId(&n, 0xffffffffu);
    EXPECT_EQ(PatchNode::pluginId(n), 0xffffffffu);

    PatchNode other = node(1, kDeviceDrive);
    PatchNode::setPluginId(&other, 70000);  // stored whatever the kind
    EXPECT_EQ(other.params[0], 4464.0f);
    EXPECT_EQ(PatchNode::pluginId(other), 0u);

    // A hand-made row never reads as a wild number.
    n.params[0] = kNaN;
    n.params[1] = -5;
    EXPECT_EQ(PatchNode::pluginId(n), 0u);
    n.params[0] = 1e9f;
    n.params[1] = 2.7f;
    EXPECT_EQ(PatchNode::pluginId(n), (2u << 16) | 65535u);
}

// A valid starting graph: 1 Source, 2 Output, 3 Mix, 4 Drive, 5 Delay.
struct Graph {
    std::vector<PatchNode> nodes{node(1, kDeviceSource), node(2, kDeviceOutput), node(3, kDeviceMix),
                                 node(4, kDeviceDrive), node(5, kDeviceDelay)};
    std::vector<PatchWire> wires{wire(10, 1, 4), wire(11, 4, 3, 0, 0), wire(12, 1, 5, 1), wire(13, 5, 3, 0, 1),
                                 wire(14, 3, 2)};
    bool valid() const {
        return isValidPatch(nodes.data(), uint32_t(nodes.size()), wires.data(), uint32_t(wires.size()));
    }
};

TEST(PatchGraph, Rules) {
    struct Case {
        const char* what;
        std::function<void(Graph&)> change;
        bool valid;
    } cases[] = {
        {"as built", [](Graph&) {}, true},
        {"no wires", [](Graph& g) { g.wires.clear(); }, true},
        {"only a source", [](Graph& g) { g.nodes = {node(1, kDeviceSource)}, g.wires.clear(); }, false},
        {"no nodes", [](Graph& g) { g.nodes.clear(), g.wires.clear(); }, false},
        {"two outputs", [](Graph& g) { g.nodes.push_back(node(6, kDeviceOutput)); }, false},
        {"two sources", [](Graph& g) { g.nodes.push_back(node(6, kDeviceSource)); }, false},
        {"no output", [](Graph& g) { g.nodes[1] = node(2, kDeviceDrive); }, false},
        {"invalid node", [](Graph& g) { g.nodes[3].params[0] = 41; }, false},
        {"duplicate node id", [](Graph& g) { g.nodes[4].id = 4; }, false},
        {"wire id 0", [](Graph& g) { g.wires[2].id = 0; }, false},
        {"duplicate wire id", [](Graph& g) { g.wires[4].id = 10; }, false},
        {"wire reserved byte", [](Graph& g) { g.wires[0].reserved[0] = 1; }, false},
        {"wire to itself", [](Graph& g) { g.wires.push_back(wire(20, 4, 4)); }, false},
        {"wire from an absent node", [](Graph& g) { g.wires[0].from = 99; }, false},
        {"wire to an absent node", [](Graph& g) { g.wires[4].to = 99; }, false},
        {"one output port to two inputs", [](Graph& g) { g.wires[2].fromPort = 0; }, true},
        {"source port 15", [](Graph& g) { g.wires[2].fromPort = 15; }, true},
        {"source port 16", [](Graph& g) { g.wires[2].fromPort = 16; }, false},
        {"drive has one output", [](Graph& g) { g.wires[1].fromPort = 1; }, false},
        {"output has no outputs", [](Graph& g) { g.wires.push_back(wire(20, 2, 4)); }, false},
        {"source has no inputs", [](Graph& g) { g.wires.push_back(wire(20, 4, 1)); }, false},
        {"two wires into one input", [](Graph& g) { g.wires[3].toPort = 0; }, false},
        {"mix input 15", [](Graph& g) { g.wires[3].toPort = 15; }, true},
        {"mix input 16", [](Graph& g) { g.wires[3].toPort = 16; }, false},
        {"cycle", [](Graph& g) { g.wires = {wire(1, 3, 4), wire(2, 4, 5), wire(3, 5, 3)}; }, false},
        {"diamond",
         [](Graph& g) { g.wires = {wire(1, 1, 4), wire(2, 4, 3), wire(3, 1, 3, 0, 1), wire(4, 3, 5)}; },
         true},
        {"cycle through the mix",
         [](Graph& g) { g.wires = {wire(1, 4, 3), wire(2, 3, 4), wire(3, 1, 3, 0, 1)}; },
         false},
        {"wires out of list order", [](Graph& g) { std::swap(g.wires[0], g.wires[4]); }, true},
    };
    for (const Case& c : cases) {
        Graph g;
        c.change(g);
        EXPECT_EQ(g.valid(), c.valid) << c.what;
    }
}

TEST(PatchGraph, ThreeNodeChains) {
    // A to B, B to C and C to A is a cycle; A to B, B to C and A to C is not.
    std::vector<PatchNode> nodes{node(1, kDeviceSource), node(2, kDeviceOutput), node(3, kDeviceMix),
                                 node(4, kDeviceMix), node(5, kDeviceMix)};
    std::vector<PatchWire> cycle{wire(1, 3, 4), wire(2, 4, 5), wire(3, 5, 3)};
    std::vector<PatchWire> chain{wire(1, 3, 4), wire(2, 4, 5), wire(3, 3, 5, 0, 1)};
    EXPECT_FALSE(isValidPatch(nodes.data(), 5, cycle.data(), 3));
    EXPECT_TRUE(isValidPatch(nodes.data(), 5, chain.data(), 3));
}

TEST(PatchGraph, CountLimits) {
    std::vector<PatchNode> nodes{node(1, kDeviceSource), node(2, kDeviceOutput)};
    for (uint32_t id = 3; nodes.size() < 64; ++id) nodes.push_back(node(id, kDeviceMix));
    EXPECT_TRUE(isValidPatch(nodes.data(), 64, nullptr, 0));
    nodes.push_back(node(100, kDeviceMix));
    EXPECT_FALSE(isValidPatch(nodes.data(), 65, nullptr, 0));

    // 128 wires: the source's 16 outputs feed each of eight mixes' 16 inputs.
    std::vector<PatchWire> wires;
    for (uint32_t m = 0; m < 9; ++m)
        for (uint8_t port = 0; port < 16; ++port)
            wires.push_back(wire(uint32_t(wires.size()) + 1, 1, 3 + m, port, port));
    EXPECT_TRUE(isValidPatch(nodes.data(), 64, wires.data(), 128));
    EXPECT_FALSE(isValidPatch(nodes.data(), 64, wires.data(), 129));
    EXPECT_FALSE(isValidPatch(nodes.data(), 64, nullptr, 1));
    EXPECT_FALSE(isValidPatch(nullptr, 0, nullptr, 0));
}

TEST(Bus, RowRules) {
    auto bus = [] {
        Bus b{};
        b.id = 7;
        std::strcpy(b.name, "Reverb");
        b.volume = 100;
        return b;
    };
    struct Case {
        const char* what;
        std::function<void(Bus&)> change;
        bool valid;
    } cases[] = {
        {"plain", [](Bus&) {}, true},
        {"id 0", [](Bus& b) { b.id = 0; }, false},
        {"empty name", [](Bus& b) { b.name[0] = 0; }, false},
        {"31-byte name", [](Bus& b) { std::memset(b.name, 'a', 31); }, true},
        {"32-byte name", [](Bus& b) { std::memset(b.name, 'a', 32); }, false},
        {"byte after the name", [](Bus& b) { b.name[20] = 'x'; }, false},
        {"volume 127", [](Bus& b) { b.volume = 127; }, true},
        {"volume negative", [](Bus& b) { b.volume = 200; }, false},
        {"pan -64", [](Bus& b) { b.pan = -64; }, true},
        {"pan -65", [](Bus& b) { b.pan = -65; }, false},
        {"pan 100", [](Bus& b) { b.pan = 100; }, true},
        {"muted", [](Bus& b) { b.flags = 1; }, true},
        {"flags 2", [](Bus& b) { b.flags = 2; }, false},
        {"reserved", [](Bus& b) { b.reserved = 1; }, false},
    };
    for (const Case& c : cases) {
        Bus b = bus();
        c.change(b);
        EXPECT_EQ(Bus::isValid(b), c.valid) << c.what;
    }
}

TEST(Send, RowRules) {
    Send s{5, 2, 3, 64, {0, 0, 0}};
    EXPECT_TRUE(Send::isValid(s));
    s.level = 127;
    EXPECT_TRUE(Send::isValid(s));
    for (uint8_t bad : {0, 128, 255}) {
        s.level = bad;
        EXPECT_FALSE(Send::isValid(s)) << int(bad);
    }
    Send noTrack{5, 0, 3, 64, {0, 0, 0}};
    Send noBus{5, 2, 0, 64, {0, 0, 0}};
    Send noId{0, 2, 3, 64, {0, 0, 0}};
    Send reserved{5, 2, 3, 64, {0, 0, 1}};
    for (const Send& bad : {noTrack, noBus, noId, reserved}) EXPECT_FALSE(Send::isValid(bad));
}

}  // namespace
}  // namespace kv
