#include <algorithm>

#include "core/io/song/SongJsonSections.h"
#include "core/model/Document.h"

// Kept pieces go back where they were read: members at the end of their row's
// object (or of the top-level object), whole elements in their section.

namespace kv {

namespace {

// First reference not below (kind, id).
uint32_t firstOf(const Array<KeptMemberRef>& refs, uint32_t kind, uint32_t id) {
    KeptMemberRef key{kind, id, 0};
    return uint32_t(std::lower_bound(refs.begin(), refs.end(), key, keptRefBefore) - refs.begin());
}

void writeKey(SongJsonOut& out, const KeptJsonEntry& e) {
    out.w->key(out.doc->kept.text.data + e.keyOffset);
}

void writeValue(SongJsonOut& out, const KeptJsonEntry& e) {
    out.w->raw(out.doc->kept.text.data + e.valueOffset, e.valueLength);
}

}  // namespace

void SongJsonOut::keptMembers(uint8_t kind, uint32_t id) {
    const Array<KeptJsonEntry>& entries = doc->kept.entries;
    for (uint32_t i = firstOf(members, kind, id); i < members.count; ++i) {
        const KeptMemberRef& r = members.data[i];
        if (r.kind != kind || r.id != id) break;
        writeKey(*this, entries.data[r.entry]);
        writeValue(*this, entries.data[r.entry]);
    }
}

void SongJsonOut::keptElements(uint8_t kind, uint32_t anchor) {
    const Array<KeptJsonEntry>& entries = doc->kept.entries;
    for (uint32_t i = firstOf(elements, kind, anchor); i < elements.count; ++i) {
        const KeptMemberRef& r = elements.data[i];
        if (r.kind != kind || r.id != anchor) break;
        writeValue(*this, entries.data[r.entry]);
    }
}

void SongJsonOut::allKeptElements(uint8_t kind) {
    for (const KeptJsonEntry& e : doc->kept.entries)
        if (e.isElement && e.kind == kind) writeValue(*this, e);
}

bool SongJsonOut::hasKeptElements(uint8_t kind) const {
    uint32_t i = firstOf(elements, kind, 0);
    return i < elements.count && elements.data[i].kind == kind;
}

void writeKeptTopLevel(SongJsonOut& out) {
    for (const KeptJsonEntry& e : out.doc->kept.entries) {
        if (e.isElement || e.kind != kKeptTopLevel) continue;
        writeKey(out, e);
        writeValue(out, e);
    }
}

}  // namespace kv
