#include <algorithm>

#include "core/io/SongJsonSections.h"
#include "core/model/Document.h"

// Kept pieces go back where they were read: members at the end of their row's
// object (or of the top-level object), whole elements in their section.

namespace kv {

namespace {

bool refBefore(const KeptMemberRef& a, const KeptMemberRef& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.id != b.id) return a.id < b.id;
    return a.entry < b.entry;
}

// First reference not below (kind, id).
uint32_t firstOf(const Array<KeptMemberRef>& refs, uint32_t kind, uint32_t id) {
    KeptMemberRef key{kind, id, 0};
    return uint32_t(std::lower_bound(refs.begin(), refs.end(), key, refBefore) - refs.begin());
}

void writeKey(SongJsonOut& out, const KeptJsonEntry& e) {
    out.w->key(out.doc->kept.text.data + e.keyOffset);
}

void writeValue(SongJsonOut& out, const KeptJsonEntry& e) {
    out.w->raw(out.doc->kept.text.data + e.valueOffset, e.valueLength);
}

}  // namespace

void SongJsonOut::init(const Document* d, JsonWriter* writer, const char* folder) {
    doc = d;
    w = writer;
    baseFolder = folder;
    members.init(d->allocator);
    elements.init(d->allocator);
    const Array<KeptJsonEntry>& entries = d->kept.entries;
    for (uint32_t i = 0; i < entries.count; ++i) {
        const KeptJsonEntry& e = entries.data[i];
        if (e.isElement)
            elements.push({e.kind, e.anchor, i});
        else if (e.kind != kKeptTopLevel)
            members.push({e.kind, e.id, i});
    }
    std::sort(members.begin(), members.end(), refBefore);
    std::sort(elements.begin(), elements.end(), refBefore);
}

void SongJsonOut::free() {
    members.free();
    elements.free();
}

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
