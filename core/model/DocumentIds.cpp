#include "core/model/Document.h"
#include "core/model/DocumentTables.h"

namespace kv {

namespace {

constexpr uint32_t kIdBlock = 0x100000;
constexpr uint32_t kMaxParticipant = 2047;

// Calls f(id) for every id in use: the keys of the id-keyed tables and the
// ids of the pooled records.
template <class F>
void forEachId(const Document& d, const F& f) {
    for (uint32_t kind = 1; kind <= kRecordKindCount; ++kind) {
        TableView t;
        if (!isIdKeyedKind(kind) || !tableView(d, kind, &t)) continue;
        for (uint32_t i = 0; i < t.count; ++i) f(rowKey(t.data + uint64_t(i) * t.stride));
    }
    for (const ImpulseRecord* r : d.impulses.records) f(r->id);
    for (const CaptureRecord* r : d.captures.records) f(r->id);
    for (const PluginInstance* r : d.plugins.items) f(r->id);
    for (const SongFont* r : d.fonts.items) f(r->id);
    // A kit id is signed; one below 1 names nothing and must not push nextId up.
    for (const KitRef& k : d.kits.entries)
        if (k.id > 0) f(uint32_t(k.id));
}

}  // namespace

void Document::useIdBlock(uint32_t participant) {
    uint32_t largest = 0;
    forEachId(*this, [&largest](uint32_t id) { largest = id > largest ? id : largest; });
    if (participant >= 1 && participant <= kMaxParticipant) {
        uint32_t lo = participant * kIdBlock, hi = lo + kIdBlock;
        uint32_t used = 0;
        forEachId(*this, [&](uint32_t id) {
            if (id >= lo && id < hi && id > used) used = id;
        });
        if (used + 1 < hi) {
            idEnd = hi;
            nextId = used ? used + 1 : lo;
            return;
        }
    }
    // Outside the blocks, or the block is used up: no bound.
    idEnd = 0;
    if (largest + 1 > nextId) nextId = largest + 1;
}

}  // namespace kv
