#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/audio/plugins/PluginBank.h"

namespace kv {
namespace {

// Counts live bytes and refuses the allocation whose number is `failAt`.
struct TestHeap {
    uint64_t live = 0;
    uint32_t calls = 0;
    uint32_t failAt = 0;
    Allocator allocator{alloc, release, this};

    static void* alloc(void* user, uint64_t size, uint64_t alignment) {
        TestHeap* h = static_cast<TestHeap*>(user);
        if (++h->calls == h->failAt) return nullptr;
        h->live += size;
        return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    }
    static void release(void* user, void* p, uint64_t size) {
        static_cast<TestHeap*>(user)->live -= size;
        std::free(p);
    }
};

class PluginBankTest : public ::testing::Test {
protected:
    void SetUp() override {
        PluginBank::init(&bank, &heap.allocator);
        makePluginRef(&ref, kPluginVst3, "0123", "Comp", "Acme", "2");
    }
    void TearDown() override {
        PluginBank::free(&bank);
        EXPECT_EQ(heap.live, 0u);
    }
    TestHeap heap;
    PluginBank bank;
    PluginRef ref;
    const uint8_t bytes[4] = {1, 2, 3, 4};
};

TEST_F(PluginBankTest, AddCopiesAndNumbers) {
    uint32_t id = addPluginInstance(&bank, ref, bytes, 4, bytes, 2, 0, 0);
    EXPECT_EQ(id, 1u);
    PluginInstance* r = pluginInstanceById(&bank, id);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r->state, bytes);
    EXPECT_EQ(std::memcmp(r->state, bytes, 4), 0);
    EXPECT_EQ(r->controllerLen, 2u);
    EXPECT_EQ(r->stateRevision, 1);
    EXPECT_EQ(r->presetName[0], 0);
    EXPECT_EQ(r->faceCount, 0);

    EXPECT_EQ(addPluginInstance(&bank, ref, nullptr, 0, nullptr, 0, 7, 5), 7u);
    EXPECT_EQ(pluginInstanceById(&bank, 7)->stateRevision, 5);
    EXPECT_EQ(pluginInstanceById(&bank, 7)->state, nullptr);
    EXPECT_EQ(bank.nextId, 8u);
    EXPECT_EQ(addPluginInstance(&bank, ref, nullptr, 0, nullptr, 0, 0, 1), 8u);
    EXPECT_EQ(addPluginInstance(&bank, ref, nullptr, 0, nullptr, 0, 4, 1), 4u);
    EXPECT_EQ(bank.nextId, 9u);
}

TEST_F(PluginBankTest, AddRefusals) {
    PluginRef bad = ref;
    bad.format = 9;
    addPluginInstance(&bank, ref, nullptr, 0, nullptr, 0, 3, 1);
    struct Case {
        const char* what;
        const PluginRef* ref;
        const uint8_t* state;
        uint32_t stateLen;
        const uint8_t* controller;
        uint32_t controllerLen;
        uint32_t id;
    } cases[] = {
        {"invalid ref", &bad, nullptr, 0, nullptr, 0, 0},
        {"state length without bytes", &ref, nullptr, 4, nullptr, 0, 0},
        {"controller length without bytes", &ref, bytes, 4, nullptr, 1, 0},
        {"id in use", &ref, nullptr, 0, nullptr, 0, 3},
        {"last id", &ref, nullptr, 0, nullptr, 0, 0xffffffffu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(addPluginInstance(&bank, *c.ref, c.state, c.stateLen, c.controller, c.controllerLen, c.id, 1), 0u)
            << c.what;
    EXPECT_EQ(bank.items.count, 1u);
}

TEST_F(PluginBankTest, FailedMemoryLeavesNothing) {
    for (uint32_t failAt = 1; failAt <= 3; ++failAt) {
        uint64_t before = heap.live;
        heap.calls = 0;
        heap.failAt = failAt;
        EXPECT_EQ(addPluginInstance(&bank, ref, bytes, 4, bytes, 3, 0, 1), 0u) << failAt;
        EXPECT_EQ(heap.live, before);
    }
    heap.failAt = 0;
    EXPECT_EQ(bank.items.count, 0u);
    EXPECT_EQ(bank.nextId, 1u);
}

TEST_F(PluginBankTest, SixtyFourMebibytesAtMost) {
    std::vector<uint8_t> big(40u << 20, 1), rest((24u << 20) + 1, 2);
    EXPECT_EQ(addPluginInstance(&bank, ref, big.data(), uint32_t(big.size()), rest.data(), 24u << 20, 0, 1), 1u);
    EXPECT_EQ(addPluginInstance(&bank, ref, big.data(), uint32_t(big.size()), rest.data(), uint32_t(rest.size()), 0, 1),
              0u);
    EXPECT_FALSE(setPluginInstanceState(&bank, 1, big.data(), uint32_t(big.size()), rest.data(),
                                        uint32_t(rest.size()), 0));
    EXPECT_EQ(pluginInstanceById(&bank, 1)->controllerLen, 24u << 20);
}

TEST_F(PluginBankTest, StateRevisions) {
    uint32_t id = addPluginInstance(&bank, ref, bytes, 4, nullptr, 0, 0, 3);
    EXPECT_FALSE(setPluginInstanceState(&bank, id, bytes, 4, nullptr, 0, 0));
    EXPECT_EQ(pluginInstanceById(&bank, id)->stateRevision, 3);
    EXPECT_FALSE(setPluginInstanceState(&bank, id, bytes, 4, nullptr, 0, 12));
    EXPECT_EQ(pluginInstanceById(&bank, id)->stateRevision, 12);

    EXPECT_TRUE(setPluginInstanceState(&bank, id, bytes, 3, bytes, 1, 0));
    PluginInstance* r = pluginInstanceById(&bank, id);
    EXPECT_EQ(r->stateRevision, 13);
    EXPECT_EQ(r->stateLen, 3u);
    EXPECT_TRUE(setPluginInstanceState(&bank, id, nullptr, 0, nullptr, 0, 20));
    EXPECT_EQ(r->state, nullptr);
    EXPECT_EQ(r->stateRevision, 20);

    EXPECT_FALSE(setPluginInstanceState(&bank, 99, bytes, 4, nullptr, 0, 0));
    EXPECT_FALSE(setPluginInstanceState(&bank, id, nullptr, 2, nullptr, 0, 0));

    heap.calls = 0;
    heap.failAt = 1;
    EXPECT_FALSE(setPluginInstanceState(&bank, id, bytes, 4, nullptr, 0, 0));
    heap.failAt = 0;
    EXPECT_EQ(r->stateRevision, 20);
    EXPECT_EQ(r->stateLen, 0u);
}

TEST_F(PluginBankTest, SameState) {
    addPluginInstance(&bank, ref, bytes, 4, bytes, 1, 1, 1);
    addPluginInstance(&bank, ref, bytes, 4, bytes, 1, 2, 9);
    addPluginInstance(&bank, ref, bytes, 4, bytes, 2, 3, 1);
    EXPECT_TRUE(PluginInstance::sameState(*pluginInstanceById(&bank, 1), *pluginInstanceById(&bank, 2)));
    EXPECT_FALSE(PluginInstance::sameState(*pluginInstanceById(&bank, 1), *pluginInstanceById(&bank, 3)));
}

TEST_F(PluginBankTest, PresetAndFace) {
    uint32_t id = addPluginInstance(&bank, ref, bytes, 4, nullptr, 0, 0, 6);
    PluginInstance* r = pluginInstanceById(&bank, id);
    EXPECT_TRUE(setPluginInstancePreset(&bank, id, "Warm", 1, 5, 1));
    EXPECT_STREQ(r->presetName, "Warm");
    EXPECT_EQ(r->presetKind, 1);
    EXPECT_EQ(r->programIndex, 5u);
    EXPECT_EQ(r->presetRevision, 5);
    EXPECT_TRUE(setPluginInstancePreset(&bank, id, "", 1, 5, 0));
    EXPECT_EQ(r->presetKind, 0);
    EXPECT_EQ(r->programIndex, 0u);
    EXPECT_EQ(r->presetRevision, 6);
    EXPECT_FALSE(setPluginInstancePreset(&bank, 42, "Warm", 1, 5, 0));

    uint32_t ids[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_TRUE(setPluginInstanceFace(&bank, id, ids, 10, 1));
    EXPECT_EQ(r->faceCount, 8);
    EXPECT_EQ(r->faceParams[7], 8u);
    EXPECT_TRUE(setPluginInstanceFace(&bank, id, ids, 3, 0));
    EXPECT_EQ(r->faceOn, 0);
    EXPECT_EQ(r->faceCount, 0);
    EXPECT_EQ(r->faceParams[0], 0u);
    EXPECT_FALSE(setPluginInstanceFace(&bank, id, nullptr, 2, 1));
    EXPECT_FALSE(setPluginInstanceFace(&bank, 42, ids, 2, 1));
}

}  // namespace
}  // namespace kv
