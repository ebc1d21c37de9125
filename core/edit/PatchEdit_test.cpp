#include "core/edit/PatchEdit.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/edit/StepTesting.h"
#include "core/model/DocumentTesting.h"
#include "core/model/Patch.h"

namespace kv {
namespace {

struct PatchEditTest : ::testing::Test, EditFixture {
    uint32_t guitar = d.addStringTrack("Guitar", 0);
    uint32_t drums = d.addDrumTrack("Drums", 0);

    bool graphValid(uint32_t owner) const {
        const PatchNode* nodes;
        const PatchWire* wires;
        uint32_t n = d.patchesOf(owner, &nodes);
        uint32_t w = d.wiresOf(owner, &wires);
        return isValidPatch(nodes, n, wires, w);
    }
    std::vector<uint32_t> chainKinds(uint32_t owner) const {
        const PatchNode* chain[16];
        std::vector<uint32_t> kinds;
        for (uint32_t i = 0, n = d.patchChain(owner, chain, 16); i < n; ++i) kinds.push_back(chain[i]->kind);
        return kinds;
    }
    static PatchNode device(uint32_t kind) {
        PatchNode n;
        initPatchNode(&n, kind);
        return n;
    }
};

TEST_F(PatchEditTest, DefaultGraphs) {
    Patch::ensureGraph(PatchEdit{&d, nullptr}, guitar);
    ASSERT_EQ(d.patchesOf(guitar, nullptr), 2u);
    EXPECT_EQ(d.wiresOf(guitar, nullptr), 1u);
    EXPECT_TRUE(graphValid(guitar));
    EXPECT_EQ(d.patchOfType(guitar, kDeviceSource)->x, 40.0f);
    EXPECT_EQ(d.patchOfType(guitar, kDeviceOutput)->x, 520.0f);

    uint32_t nextId = d.nextId;
    Patch::ensureGraph(PatchEdit{&d, nullptr}, guitar);  // has nodes: nothing
    EXPECT_EQ(d.nextId, nextId);

    Patch::ensureGraph(PatchEdit{&d, nullptr}, drums);
    EXPECT_EQ(d.patchesOf(drums, nullptr), 3u);
    EXPECT_EQ(d.wiresOf(drums, nullptr), 9u);  // eight grouped stems into the mix, the mix out
    EXPECT_TRUE(graphValid(drums));
    ASSERT_NE(d.patchOfType(drums, kDeviceMix), nullptr);
    EXPECT_EQ(d.patchOfType(drums, kDeviceMix)->x, 300.0f);
}

// An id source that hands out a fixed number of ids, then none.
struct CountedIds {
    uint32_t next;
    uint32_t left;
    static uint32_t take(void* user) {
        auto* self = static_cast<CountedIds*>(user);
        if (self->left == 0) return 0;
        --self->left;
        return self->next++;
    }
};

TEST_F(PatchEditTest, IdsComeFromTheGivenSourceAndRunningOutChangesNothing) {
    // The default graph of a fretted track takes three ids (two nodes, a wire).
    CountedIds two{900000, 2};
    const uint32_t before = d.nextId;
    Patch::ensureGraph(PatchEdit{&d, nullptr, CountedIds::take, &two}, guitar);
    EXPECT_EQ(d.patchesOf(guitar, nullptr), 0u);
    EXPECT_EQ(d.wiresOf(guitar, nullptr), 0u);
    EXPECT_EQ(d.nextId, before);

    CountedIds plenty{900000, 100};
    const uint32_t id =
        Patch::insertDeviceBeforeOutput(PatchEdit{&d, nullptr, CountedIds::take, &plenty}, guitar, device(kDeviceDelay));
    ASSERT_NE(id, 0u);
    EXPECT_GE(id, 900000u);
    EXPECT_EQ(d.nextId, before);  // the Document's counter was not used
    EXPECT_TRUE(graphValid(guitar));
    const PatchNode* nodes;
    for (uint32_t i = 0, n = d.patchesOf(guitar, &nodes); i < n; ++i) EXPECT_GE(nodes[i].id, 900000u);
}

TEST_F(PatchEditTest, DefaultGraphInsideAStepIsUndoneWithIt) {
    expectOneStep(*this, "Add Effect", [&] {
        e.history.begin("Add Effect");
        uint32_t id = Patch::insertDeviceBeforeOutput(PatchEdit{&d, &e.history}, guitar, device(kDeviceDelay));
        e.history.end();
        return id ? 0 : 2;
    });
    ASSERT_TRUE(e.history.undo(&d));
    EXPECT_EQ(d.patchesOf(guitar, nullptr), 0u) << "undo also takes the default graph away";
}

TEST_F(PatchEditTest, InsertGoesBeforeTheOutputInOrder) {
    PatchNode amp = device(kDeviceAmp);
    amp.params[1] = 9.0f;
    amp.bypass = 1;
    uint32_t first = Patch::insertDevice(&d, guitar, amp);
    ASSERT_NE(first, 0u);
    uint32_t second = Patch::insertDevice(&d, guitar, device(kDeviceReverb));
    ASSERT_NE(second, 0u);
    EXPECT_EQ(chainKinds(guitar), (std::vector<uint32_t>{kDeviceAmp, kDeviceReverb}));
    EXPECT_TRUE(graphValid(guitar));
    const PatchNode* placed = d.patchById(first);
    EXPECT_EQ(placed->params[1], 9.0f);
    EXPECT_EQ(placed->bypass, 1);
    EXPECT_EQ(placed->owner, guitar);
    EXPECT_EQ(placed->x, 520.0f) << "where the output stood";
    EXPECT_EQ(d.patchOfType(guitar, kDeviceOutput)->x, 520.0f + 2 * 180.0f);

    // On a drum track the device follows the mix.
    ASSERT_NE(Patch::insertDevice(&d, drums, device(kDeviceCompressor)), 0u);
    EXPECT_EQ(chainKinds(drums), (std::vector<uint32_t>{kDeviceMix, kDeviceCompressor}));
    EXPECT_TRUE(graphValid(drums));
    // The master (owner 0) takes devices too.
    EXPECT_NE(Patch::insertDevice(&d, 0, device(kDeviceCompressor)), 0u);
}

TEST_F(PatchEditTest, InsertRefusals) {
    PatchNode bad = device(kDeviceAmp);
    bad.params[1] = 11.0f;  // gain runs 0..10
    struct Case {
        const char* what;
        uint32_t owner;
        PatchNode node;
    } cases[] = {
        {"no such owner", 999, device(kDeviceAmp)},
        {"a fixed kind", guitar, device(kDeviceSource)},
        {"kind 0", guitar, PatchNode{}},
        {"a setting out of range", guitar, bad},
    };
    for (const Case& c : cases) {
        const SongState before = captureSong(d);
        EXPECT_EQ(Patch::insertDevice(&d, c.owner, c.node), 0u) << c.what;
        EXPECT_TRUE(captureSong(d) == before) << c.what;
    }

    for (uint32_t i = 0; i < kMaxChainDevices; ++i) ASSERT_NE(Patch::insertDevice(&d, guitar, device(kDeviceEq)), 0u);
    const SongState full = captureSong(d);
    EXPECT_EQ(Patch::insertDevice(&d, guitar, device(kDeviceEq)), 0u) << "a ninth device";
    EXPECT_TRUE(captureSong(d) == full);
}

TEST_F(PatchEditTest, SourceTakes) {
    struct Case {
        uint8_t mode;
        float takes;
        uint32_t takesMode;
    } cases[] = {{2, 2.0f, 2}, {0, 1.0f, 1}, {1, 1.0f, 1}, {3, 3.0f, 2}, {200, 3.0f, 2}};
    for (const Case& c : cases) {
        Patch::setSourceTakes(&d, guitar, c.mode);
        ASSERT_NE(d.patchOfType(guitar, kDeviceSource), nullptr);
        EXPECT_EQ(d.patchOfType(guitar, kDeviceSource)->params[0], c.takes) << int(c.mode);
        EXPECT_EQ(d.takesMode(guitar), c.takesMode) << int(c.mode);
    }
    EXPECT_TRUE(graphValid(guitar));
    uint32_t revision = d.revision;
    Patch::setSourceTakes(&d, guitar, 9);  // already 3
    EXPECT_EQ(d.revision, revision);

    const SongState before = captureSong(d);
    Patch::setSourceTakes(&d, 4242, 2);
    EXPECT_TRUE(captureSong(d) == before);
}

TEST_F(PatchEditTest, RemovingWiresAndGraphs) {
    uint32_t amp = Patch::insertDevice(&d, guitar, device(kDeviceAmp));
    Patch::ensureGraph(PatchEdit{&d, nullptr}, drums);
    Patch::removeWiresOf(&d, nullptr, guitar, amp);
    const PatchWire* wires;
    uint32_t n = d.wiresOf(guitar, &wires);
    ASSERT_EQ(n, 0u) << "the amp held both wires of the chain";
    EXPECT_EQ(d.patchesOf(guitar, nullptr), 3u);

    Patch::clearGraph(&d, guitar);
    EXPECT_EQ(d.patchesOf(guitar, nullptr), 0u);
    EXPECT_EQ(d.patchesOf(drums, nullptr), 3u) << "other owners keep theirs";
    EXPECT_EQ(d.wiresOf(drums, nullptr), 9u);
}

}  // namespace
}  // namespace kv
