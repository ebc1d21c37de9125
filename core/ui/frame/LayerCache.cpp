#include <cstring>

#include "core/base/Hash.h"
#include "core/model/Document.h"
#include "core/ui/frame/KVView.h"
#include "core/ui/layout/PaneKinds.h"

namespace kv {

CachedLayer* KVView::cachedLayer(KVView* v, uint32_t layerId, uint64_t key, uint32_t flags, double originTick,
                                 LayerRect rect, bool* dirty) {
    CachedLayer* e = nullptr;
    for (uint32_t i = 0; i < v->layerCache.count; ++i)
        if (v->layerCache.data[i].layerId == layerId) {
            e = &v->layerCache.data[i];
            break;
        }
    if (e && e->key == key && e->originTick == originTick) {
        *dirty = false;
    } else {
        if (!e) {
            e = v->layerCache.pushZeroed(1);
            e->layerId = layerId;
            e->list.init(v->allocator);
        }
        *dirty = true;
        e->key = key;
        ++e->revision;
        e->list.clear();
        e->originTick = originTick;
    }
    e->flags = flags;
    e->rect = rect;
    e->used = 1;
    return e;
}

void KVView::beginCacheUse(KVView* v) {
    for (uint32_t i = 0; i < v->layerCache.count; ++i) v->layerCache.data[i].used = 0;
}

void KVView::pruneCache(KVView* v) {
    for (uint32_t i = v->layerCache.count; i-- > 0;) {
        CachedLayer& e = v->layerCache.data[i];
        if (e.used) continue;
        e.list.free();
        v->layerCache.remove(i);
    }
}

namespace {

template <class T>
uint64_t hashRows(uint64_t h, const Array<T>& rows) {
    return rows.count ? fnv1a64Continue(h, rows.data, uint64_t(rows.count) * sizeof(T)) : h;
}

template <class T>
uint64_t hashValue(uint64_t h, const T& value) {
    return fnv1a64Continue(h, &value, sizeof value);
}

}  // namespace

// Every input that changes how the whole timeline looks; every layer key
// starts from it, so a change here redraws every layer.
uint64_t KVView::baseKey(KVView* v) {
    uint64_t h = kFnvOffsetBasis;
    h = hashValue(h, v->noteNames);
    const Document* d = v->document;
    if (d) h = hashRows(h, d->tracks);
    h = hashRows(h, v->shownTracks);
    h = hashRows(h, v->laneTracks);
    const uint8_t flags[3] = {uint8_t(v->paneKind == kPaneArrangement), uint8_t(v->paneKind == kPaneMixer),
                              v->isDisplay};
    h = fnv1a64Continue(h, flags, sizeof flags);
    h = hashValue(h, v->headerWidth);
    if (d) {
        h = hashRows(h, d->meters.meters);
        h = hashRows(h, d->voices);
        h = hashRows(h, d->recordings);
        for (uint32_t i = 0; i < d->lanes.count; ++i) {
            const uint8_t* row = reinterpret_cast<const uint8_t*>(static_cast<const AutomationLane*>(&d->lanes.data[i]));
            h = fnv1a64Continue(h, row, 8);
            const uint8_t picked[3] = {row[8], row[10], row[11]};
            h = fnv1a64Continue(h, picked, 3);
        }
    }
    h = hashValue(h, v->colourNotes);
    const uint8_t layout[2] = {uint8_t(touchLayout(v)), uint8_t(isCompact(v))};
    return fnv1a64Continue(h, layout, sizeof layout);
}

}  // namespace kv
