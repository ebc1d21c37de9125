#include <algorithm>

#include "core/io/song/SongJsonSections.h"
#include "core/model/Document.h"

namespace kv {

bool keptRefBefore(const KeptMemberRef& a, const KeptMemberRef& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.id != b.id) return a.id < b.id;
    return a.entry < b.entry;
}

void OwnerIndex::sort() {
    std::sort(refs.begin(), refs.end(),
              [](const Ref& a, const Ref& b) { return a.owner != b.owner ? a.owner < b.owner : a.row < b.row; });
}

uint32_t OwnerIndex::find(uint32_t owner, uint32_t* count) const {
    const Ref* first = std::lower_bound(refs.begin(), refs.end(), owner,
                                        [](const Ref& r, uint32_t o) { return r.owner < o; });
    const Ref* last = first;
    while (last != refs.end() && last->owner == owner) ++last;
    *count = uint32_t(last - first);
    return uint32_t(first - refs.begin());
}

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
    std::sort(members.begin(), members.end(), keptRefBefore);
    std::sort(elements.begin(), elements.end(), keptRefBefore);
    voicesByTrack.build(d->allocator, d->voices, [](const Voice& v) { return v.trackId; });
    slursByClip.build(d->allocator, d->slurs, [](const Slur& s) { return s.clip; });
    tupletsByClip.build(d->allocator, d->tuplets, [](const Tuplet& t) { return t.clip; });
}

void SongJsonOut::free() {
    members.free();
    elements.free();
    voicesByTrack.free();
    slursByClip.free();
    tupletsByClip.free();
}

}  // namespace kv
