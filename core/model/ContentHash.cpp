#include <bit>
#include <cstring>

#include "core/base/Hash.h"
#include "core/model/Document.h"
#include "core/model/DocumentTables.h"

namespace kv {

static_assert(std::endian::native == std::endian::little, "hashed values are fed little-endian");

namespace {

constexpr uint64_t kRangeSeed = 0x9e3779b97f4a7c15ull;
constexpr uint64_t kRangeBasis = 0x14650fb0739d0383ull;

// Bytes of the clip row hashed after its id: track, length, mods and name.
constexpr uint32_t kClipBodyBytes = 68;

struct Feed {
    uint64_t h = kFnvOffsetBasis;

    void bytes(const void* p, uint64_t n) { h = fnv1a64Continue(h, p, n); }
    void u32(uint32_t v) { bytes(&v, sizeof v); }
    void u64(uint64_t v) { bytes(&v, sizeof v); }
    void i64(int64_t v) { bytes(&v, sizeof v); }
    void f64(double v) { bytes(&v, sizeof v); }

    void handles(const Array<uint64_t>& list) {
        u32(list.count);
        for (uint64_t id : list) u64(id);
    }

    // Every row of one table, recordSize(kind) bytes each, in table order.
    void rows(const Document& doc, uint32_t kind) {
        TableView t;
        if (!tableView(doc, kind, &t)) return;
        uint32_t size = recordSize(kind);
        for (uint32_t i = 0; i < t.count; ++i) bytes(t.data + uint64_t(i) * t.stride, size);
    }
};

// Kinds hashed as whole rows at the end, in this order.
constexpr uint32_t kTailKinds[] = {
    kRecordRecordingPlacement, kRecordSyncPin, kRecordMarker, kRecordPatchNode, kRecordPatchWire,
    kRecordBus, kRecordSend, kRecordScoreStyle, kRecordPresentation, kRecordPlaylist,
    kRecordPlaylistStep, kRecordTake, kRecordSongInfo, kRecordMaster, kRecordSmartPart,
    kRecordTuplet, kRecordSlur, kRecordClef, kRecordReadBar, kRecordIgnoreZone,
    kRecordLayer,
};


}  // namespace

uint64_t Document::contentHash() const {
    Feed f;
    const HandlePool& pool = entities.pool;
    EntitySnapshot s;
    for (uint32_t slot = 0; slot < pool.slotCount(); ++slot) {
        if (!pool.alive[slot]) continue;
        uint32_t gen = pool.generations[slot];
        entities.get(Handle{slot, gen}.id(), &s);
        f.u32(slot);
        f.u32(gen);
        f.bytes(&s, sizeof s);
    }
    for (const StoredClip& c : contents) {
        f.u32(c.id);
        f.handles(c.notes);
        f.handles(c.chords);
    }
    for (const Track& t : tracks) f.bytes(&t, sizeof t);
    for (const StoredLane& l : lanes) f.bytes(static_cast<const AutomationLane*>(&l), sizeof(AutomationLane));
    for (const StoredAutoClip& c : autoContents) {
        f.u32(c.id);
        f.u32(c.laneId);
        f.i64(c.length);
        f.handles(c.points);
    }
    f.rows(*this, kRecordAutoPlacement);
    f.rows(*this, kRecordKeySignature);
    f.rows(*this, kRecordVoice);
    for (const StoredClip& c : contents) {
        f.bytes(reinterpret_cast<const unsigned char*>(static_cast<const ClipContent*>(&c)) + sizeof c.id,
                kClipBodyBytes);
        f.bytes(&c.read, sizeof c.read);
    }
    f.rows(*this, kRecordPlacement);
    for (const TempoPoint& p : tempo.points) {
        f.i64(p.tick);
        f.f64(p.bpm);
    }
    for (const Meter& m : meters.meters) f.bytes(&m, sizeof m);
    for (uint32_t kind : kTailKinds) f.rows(*this, kind);
    return f.h;
}

uint64_t Document::clipRangeHash(uint32_t clip, int64_t start, int64_t length) const {
    const StoredClip* c = clipById(clip);
    if (!c) return 0;
    uint64_t result = kRangeSeed;
    if (length <= 0) return result;
    EntitySnapshot s;
    for (uint32_t i = noteIndexFrom(*c, start); i < c->notes.count; ++i) {
        uint64_t id = c->notes[i];
        // Unsigned difference: exact for any start at or after the range's.
        uint64_t offset = uint64_t(entities.component<NoteCore>(id).start) - uint64_t(start);
        if (offset >= uint64_t(length)) break;
        entities.get(id, &s);
        s.noteCore.start = int64_t(offset);
        s.noteClip.clip = 0;
        if (s.has(ComponentBit::kStringFret)) s.noteCore.pitch = 0;
        result += mix64(fnv1a64Continue(kRangeBasis, &s, sizeof s));
    }
    return result;
}

bool ReadBar::isEdited(const Document& doc, const ReadBar& bar) {
    return doc.clipRangeHash(bar.clip, bar.start, bar.length) != bar.hash;
}

}  // namespace kv
