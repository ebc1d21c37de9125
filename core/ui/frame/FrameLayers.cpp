#include "core/ui/frame/FrameLayers.h"

#include <cstring>

#include "core/base/Check.h"

namespace kv {

void FrameLayers::init(Allocator* a) {
    items = nullptr;
    count = 0;
    capacity = 0;
    allocator = allocatorOrDefault(a);
}

void FrameLayers::reserve(uint32_t n) {
    if (capacity >= n) return;
    uint64_t want = capacity ? uint64_t(capacity) * 2 : 8;
    while (want < n) want *= 2;
    auto* grown = static_cast<FrameLayer*>(allocator->alloc(allocator->user, want * sizeof(FrameLayer), 8));
    KV_CHECK_MSG(grown, "grown");
    if (count) std::memcpy(grown, items, uint64_t(count) * sizeof(FrameLayer));
    if (items) allocator->free(allocator->user, items, uint64_t(capacity) * sizeof(FrameLayer));
    items = grown;
    capacity = uint32_t(want);
}

FrameLayer* FrameLayers::push(uint32_t layerId, uint32_t revision, uint32_t flags, const DrawList& list,
                              double originTick, float x, float y, float w, float h) {
    reserve(count + 1);
    FrameLayer* l = &items[count++];
    std::memset(l, 0, sizeof *l);
    l->layerId = layerId;
    l->revision = revision;
    l->flags = flags;
    l->commandCount = list.count;
    l->originTick = originTick;
    l->x = x;
    l->y = y;
    l->w = w;
    l->h = h;
    l->commands = list.commands;
    l->text = list.textBytes.data;
    l->textLength = list.textBytes.count;
    return l;
}

}  // namespace kv
