#include <gtest/gtest.h>

#include <set>

#include "core/model/Document.h"
#include "core/model/DocumentTesting.h"

namespace kv {
namespace {

// Counts the blocks live through it.
struct CountingAllocator {
    Allocator record{};
    std::set<void*> live;

    CountingAllocator() {
        record.user = this;
        record.alloc = [](void* u, uint64_t size, uint64_t align) -> void* {
            void* p = defaultAlloc(nullptr, size, align);
            static_cast<CountingAllocator*>(u)->live.insert(p);
            return p;
        };
        record.free = [](void* u, void* p, uint64_t size) {
            static_cast<CountingAllocator*>(u)->live.erase(p);
            defaultFree(nullptr, p, size);
        };
    }
};

TEST(DocumentKits, MadeEmptyOverTheDocumentsAllocatorAndFreed) {
    CountingAllocator counting;
    Document d;
    d.init(&counting.record);
    EXPECT_EQ(d.kits.entries.count, 0u);
    size_t before = counting.live.size();
    int32_t id = int32_t(d.takeNextId());
    EXPECT_EQ(d.kits.add("kits/rock.kit", nullptr, id, 0), id);
    EXPECT_GT(counting.live.size(), before);
    EXPECT_EQ(d.kits.idOf("kits/rock.kit"), id);
    ASSERT_NE(d.kits.byId(id), nullptr);
    EXPECT_STREQ(d.kits.byId(id)->name, "Kit");
    d.free();
    EXPECT_TRUE(counting.live.empty());
}

TEST(DocumentKits, KitIdsCountAsUsedIds) {
    struct Case {
        const char* name;
        int32_t kitId;
        uint32_t participant;
        uint32_t nextId, idEnd;
    };
    const uint32_t block = 0x100000;
    const Case cases[] = {
        {"kit inside the block", int32_t(3 * block + 40), 3, 3 * block + 41, 4 * block},
        {"kit in another block", int32_t(5 * block + 7), 3, 3 * block, 4 * block},
        {"kit fills the block", int32_t(4 * block - 1), 3, 4 * block, 0},
        {"no block: past the kit", 900, 0, 901, 0},
        {"a kit id below 1 is no id", -5, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDocument doc;
        doc->addStringTrack("Gtr", 0);  // id 1
        ASSERT_NE(doc->kits.add("sound:piano", "Piano", c.kitId, 1), 0);
        doc->useIdBlock(c.participant);
        EXPECT_EQ(doc->nextId, c.nextId);
        EXPECT_EQ(doc->idEnd, c.idEnd);
    }
}

}  // namespace
}  // namespace kv
