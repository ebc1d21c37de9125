#include "core/model/KitTable.h"

#include <cstring>

#include "core/model/RowText.h"

namespace kv {

namespace {

int32_t findSource(const Array<KitRef>& entries, const char* source, uint64_t length) {
    for (const KitRef& k : entries)
        if (k.id != 0 && std::strlen(k.source) == length && std::memcmp(k.source, source, length) == 0) return k.id;
    return 0;
}

// Position of the entry with this id, or -1 (always for id 0).
int32_t positionOf(const Array<KitRef>& entries, int32_t id) {
    if (id == 0) return -1;
    for (uint32_t i = 0; i < entries.count; ++i)
        if (entries[i].id == id) return int32_t(i);
    return -1;
}

}  // namespace

void KitTable::init(Allocator* allocator) { entries.init(allocator); }

void KitTable::free() { entries.free(); }

int32_t KitTable::add(const char* source, const char* name, int32_t id, uint8_t instrument) {
    if (!source || !*source || id == 0) return 0;
    // Compare what would be stored, so adding the same over-long source twice
    // finds the first entry instead of making a second one.
    uint64_t length = rowTextCut(source, std::strlen(source), sizeof(KitRef::source));
    if (int32_t existing = findSource(entries, source, length)) return existing;
    KitRef* k = entries.pushZeroed(1);
    k->id = id;
    k->instrument = instrument ? 1 : 0;
    setRowText(k->source, sizeof k->source, source, length);
    setRowText(k->name, (name && *name) ? name : (instrument ? "Instrument" : "Kit"));
    return id;
}

int32_t KitTable::idOf(const char* source) const {
    if (!source) return 0;
    return findSource(entries, source, std::strlen(source));
}

const KitRef* KitTable::byId(int32_t id) const {
    int32_t at = positionOf(entries, id);
    return at < 0 ? nullptr : &entries[uint32_t(at)];
}

bool KitTable::rename(int32_t id, const char* source, const char* name) {
    int32_t at = positionOf(entries, id);
    if (at < 0) return false;
    KitRef& k = entries[uint32_t(at)];
    if (source && *source) setRowText(k.source, source);
    if (name && *name) setRowText(k.name, name);
    return true;
}

bool KitTable::merge(const KitRef& received) {
    if (received.id == 0 || received.source[0] == 0) return false;
    if (byId(received.id)) return true;
    // A peer's texts may lack their terminator or carry bytes behind it;
    // store them the way every row text is kept.
    KitRef* k = entries.pushZeroed(1);
    k->id = received.id;
    k->instrument = received.instrument;
    setRowText(k->name, sizeof k->name, received.name, rowTextLength(received.name, sizeof received.name));
    setRowText(k->source, sizeof k->source, received.source, rowTextLength(received.source, sizeof received.source));
    return true;
}

}  // namespace kv
