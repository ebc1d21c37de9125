#include <gtest/gtest.h>

#include <cstring>

#include "core/ui/frame/DrawList.h"

namespace kv {
namespace {

// Counts what passes through to the default allocator.
struct Counting {
    Allocator a;
    uint64_t allocs = 0;
    uint64_t frees = 0;
    uint64_t live = 0;
    static void* alloc(void* u, uint64_t size, uint64_t align) {
        auto* c = static_cast<Counting*>(u);
        ++c->allocs;
        c->live += size;
        return defaultAlloc(nullptr, size, align);
    }
    static void release(void* u, void* p, uint64_t size) {
        auto* c = static_cast<Counting*>(u);
        ++c->frees;
        c->live -= size;
        defaultFree(nullptr, p, size);
    }
    Counting() { a = {alloc, release, this}; }
};

TEST(DrawList, RecordLayoutIsTheRenderersOwn) {
    // Offsets the renderer reads: 4 header bytes, five 32-bit words, nine floats.
    EXPECT_EQ(offsetof(DrawCommand, font), 2u);
    EXPECT_EQ(offsetof(DrawCommand, highlight), 8u);
    EXPECT_EQ(offsetof(DrawCommand, textLength), 16u);
    EXPECT_EQ(offsetof(DrawCommand, x0), 28u);
    EXPECT_EQ(offsetof(DrawCommand, y1), 40u);
    EXPECT_EQ(offsetof(DrawCommand, on), 48u);
    EXPECT_EQ(sizeof(DrawCommand), 56u);
}

TEST(DrawList, GrowthDoublesFromEight) {
    Counting counting;
    DrawList list;
    list.init(&counting.a);
    const uint32_t afterAppend[] = {8, 8, 8, 8, 8, 8, 8, 8, 16, 16};
    for (uint32_t i = 0; i < 10; ++i) {
        list.rect(0, 0, 1, 1, 0, 0xff);
        EXPECT_EQ(list.capacity, afterAppend[i]) << i;
    }
    list.grow(100);
    EXPECT_EQ(list.capacity, 128u);
    // Clearing keeps storage: the same appends again allocate nothing.
    list.clear();
    for (uint32_t i = 0; i < 100; ++i) list.text(0, 0, 0, 0, "abc", 3, 0xff);
    const uint64_t before = counting.allocs;
    list.clear();
    EXPECT_EQ(list.capacity, 128u);
    for (uint32_t i = 0; i < 100; ++i) list.text(0, 0, 0, 0, "abc", 3, 0xff);
    EXPECT_EQ(counting.allocs, before);
    list.free();
    EXPECT_EQ(counting.live, 0u);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.commands, nullptr);
}

TEST(DrawList, TextsShareOneBuffer) {
    DrawList list;
    list.init(nullptr);
    DrawCommand* a = list.textAt(480, 3, 20, 2, kDrawClipped, "Verse", 5, 0x112233ff);
    EXPECT_EQ(a->kind, kDrawText);
    EXPECT_EQ(a->textOffset, 0u);
    EXPECT_EQ(a->t0, 480);
    EXPECT_EQ(a->t1, 480);
    EXPECT_EQ(a->x1, 3);
    EXPECT_EQ(a->y1, 20);
    EXPECT_EQ(a->highlight, 0u);
    DrawCommand* empty = list.text(0, 0, 0, 0, "", 0, 0xff);
    EXPECT_EQ(empty->textLength, 0u);
    EXPECT_EQ(empty->textOffset, 5u);
    DrawCommand* b = list.text(0, 0, 0, 0, "Gr\xC3\xB6\xC3\x9F" "e", 7, 0xff);
    EXPECT_EQ(b->textOffset, 5u);
    EXPECT_EQ(list.textBytes.count, 12u);
    EXPECT_EQ(std::memcmp(list.textBytes.data, "VerseGr\xC3\xB6\xC3\x9F" "e", 12), 0);
    list.free();
}

TEST(DrawList, KindsAndTheirFields) {
    DrawList list;
    list.init(nullptr);
    DrawCommand* w = list.wave(10, 1, 20, 2, 5, 6, 3, 12, 1.5f, 0xabcdefff);
    EXPECT_EQ(w->kind, KV_CMD_WAVE);
    EXPECT_EQ(w->flags, 0);
    EXPECT_EQ(w->on, 3);
    EXPECT_EQ(w->off, 12);
    EXPECT_EQ(w->size, 1.5f);
    DrawCommand* l = list.lineAt(1, 2, 3, 4, 5, 6, 2, 0xff);
    EXPECT_EQ(l->kind, kDrawLine);
    EXPECT_EQ(l->t1, 3);
    EXPECT_EQ(l->x1, 4);
    EXPECT_EQ(l->size, 2);
    DrawCommand* r = list.rect(9, 8, 7, 6, 4, 0x10203040);
    EXPECT_EQ(r->kind, kDrawRect);
    EXPECT_EQ(r->t0, 0);
    EXPECT_EQ(r->x0, 9);
    EXPECT_EQ(r->y1, 6);
    DrawCommand::setTimed(r, 960, 1920, 0xffffffff);
    EXPECT_EQ(r->flags, kDrawTimed);
    EXPECT_EQ(r->on, 960);
    EXPECT_EQ(r->highlight, 0xffffffffu);
    list.free();
}

TEST(DrawList, InterfaceFontMetrics) {
    struct Case {
        uint32_t font;
        float size;
    } cases[] = {{0, 11}, {1, 11}, {2, 11}, {3, 9.5f}, {4, 20}, {5, 11}, {70, 11}};
    for (const Case& c : cases) {
        FontMetrics m;
        uiFontMetrics(&m, c.font, 2);
        EXPECT_FLOAT_EQ(m.size, 2 * c.size) << c.font;
        EXPECT_FLOAT_EQ(m.ascent, 2 * c.size * 0.76f);
        EXPECT_FLOAT_EQ(m.descent, 2 * c.size * 0.22f);
        EXPECT_FLOAT_EQ(m.capHeight, 2 * c.size * 0.71f);
    }
    EXPECT_NEAR(centredBaseline(3, 0, 20), 13.3725f, 1e-4);
}

}  // namespace
}  // namespace kv
