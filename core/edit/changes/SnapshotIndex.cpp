#include "core/edit/changes/SnapshotIndex.h"

#include <algorithm>
#include <cstring>

#include "core/base/Hash.h"

namespace kv {

void SnapshotIndex::init(Allocator* allocator) {
    entries.init(allocator);
    nextOpen.init(allocator);
}

void SnapshotIndex::free() {
    entries.free();
    nextOpen.free();
}

void SnapshotIndex::build(const uint64_t* hashes, uint32_t count, const uint8_t* include) {
    entries.clear();
    nextOpen.clear();
    for (uint32_t i = 0; i < count; ++i)
        if (!include || include[i]) entries.push(Entry{hashes[i], i, 0});
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.hash != b.hash ? a.hash < b.hash : a.index < b.index;
    });
    // One past the end stands for "none left".
    uint32_t* next = nextOpen.pushZeroed(entries.count + 1);
    for (uint32_t i = 0; i <= entries.count; ++i) next[i] = i;
}

uint32_t SnapshotIndex::firstOf(uint64_t hash) const {
    uint32_t lo = 0, hi = entries.count;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (entries.data[mid].hash < hash)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

uint32_t SnapshotIndex::open(uint32_t at) {
    uint32_t root = at;
    while (nextOpen.data[root] != root) root = nextOpen.data[root];
    while (nextOpen.data[at] != root) {
        const uint32_t up = nextOpen.data[at];
        nextOpen.data[at] = root;
        at = up;
    }
    return root;
}

int32_t SnapshotIndex::take(uint64_t hash, bool (*accept)(const void*, uint32_t), const void* context) {
    for (uint32_t at = open(firstOf(hash)); at < entries.count && entries.data[at].hash == hash;
         at = open(at + 1)) {
        if (!accept(context, entries.data[at].index)) continue;
        nextOpen.data[at] = at + 1;
        return int32_t(entries.data[at].index);
    }
    return -1;
}

uint32_t SnapshotIndex::count(uint64_t hash, bool (*accept)(const void*, uint32_t), const void* context) const {
    uint32_t n = 0;
    for (uint32_t at = firstOf(hash); at < entries.count && entries.data[at].hash == hash; ++at)
        n += accept(context, entries.data[at].index);
    return n;
}

void SnapshotIndex::each(uint64_t hash, bool (*visit)(void*, uint32_t), void* context) const {
    for (uint32_t at = firstOf(hash); at < entries.count && entries.data[at].hash == hash; ++at)
        if (!visit(context, entries.data[at].index)) return;
}

uint64_t snapshotHash(const EntitySnapshot& s) {
    static_assert(sizeof(EntitySnapshot) % 8 == 0);
    uint64_t words[sizeof(EntitySnapshot) / 8];
    std::memcpy(words, &s, sizeof words);
    uint64_t h = 0x9e3779b97f4a7c15ull;
    for (uint64_t w : words) h = mix64(h ^ w) + 0x2545f4914f6cdd1dull;
    return h;
}

bool isNoteSnapshot(const EntitySnapshot& s) { return s.has(ComponentBit::kNoteCore | ComponentBit::kNoteClip); }

bool isChordSnapshot(const EntitySnapshot& s) { return s.has(ComponentBit::kChord | ComponentBit::kChordClip); }

uint32_t notePlace(const EntitySnapshot& s) {
    return s.has(ComponentBit::kStringFret) ? s.stringFret.string + 1000u : s.noteCore.pitch;
}

uint64_t notePlaceHash(const EntitySnapshot& s) {
    return mix64(mix64(uint64_t(uint32_t(s.noteClip.clip)) << 20 ^ notePlace(s)) ^ uint64_t(s.noteCore.start));
}

uint64_t chordPlaceHash(const EntitySnapshot& s) {
    return mix64(mix64(uint64_t(uint32_t(s.chordClip.clip)) ^ 0xc0ffee) ^ uint64_t(s.chord.start));
}

}  // namespace kv

#include "core/model/Document.h"

namespace kv {

namespace {

void notePlaceAndStart(const Document& doc, uint64_t handle, uint16_t* place, int64_t* start) {
    *place = 0;
    *start = 0;
    if (!doc.entities.isAlive(handle)) return;
    EntitySnapshot s;
    doc.entities.get(handle, &s);
    if (!isNoteSnapshot(s)) return;
    *place = uint16_t(notePlace(s));
    *start = s.noteCore.start;
}

}  // namespace

void slurComparisonForm(const Document& doc, const Slur& slur, unsigned char out[kSlurFormBytes]) {
    std::memset(out, 0, kSlurFormBytes);
    std::memcpy(out, &slur.id, 4);
    std::memcpy(out + 4, &slur.clip, 4);
    out[8] = slur.kind;
    out[9] = slur.placement;
    uint16_t firstPlace, lastPlace;
    int64_t firstStart, lastStart;
    notePlaceAndStart(doc, slur.from, &firstPlace, &firstStart);
    notePlaceAndStart(doc, slur.to, &lastPlace, &lastStart);
    std::memcpy(out + 12, &firstPlace, 2);
    std::memcpy(out + 14, &lastPlace, 2);
    std::memcpy(out + 16, &firstStart, 8);
    std::memcpy(out + 24, &lastStart, 8);
}

bool readComparableRow(const Document& doc, uint32_t kind, uint32_t key, unsigned char* out) {
    std::memset(out, 0, kMaxRowSize);
    if (!doc.get(kind, key, out)) return false;
    if (kind == kRecordSlur) {
        Slur slur;
        std::memcpy(&slur, out, sizeof slur);
        slurComparisonForm(doc, slur, out);
    }
    return true;
}

void collectEntities(const Document& doc, Array<EntitySnapshot>* snapshots, Array<uint64_t>* handles) {
    const HandlePool& pool = doc.entities.pool;
    for (uint32_t i = 0; i < pool.slotCount(); ++i) {
        if (!pool.alive.data[i]) continue;
        const uint64_t h = Handle{i, pool.generations.data[i]}.id();
        doc.entities.get(h, snapshots->pushZeroed(1));
        handles->push(h);
    }
}

}  // namespace kv

#include "core/edit/History.h"

namespace kv {

uint64_t noteAtPlace(const Document& d, uint32_t clip, int64_t start, uint32_t place, uint64_t skip) {
    const StoredClip* c = d.clipById(clip);
    if (!c) return 0;
    for (uint32_t i = d.noteIndexFrom(*c, start); i < c->notes.count; ++i) {
        EntitySnapshot s;
        d.entities.get(c->notes.data[i], &s);
        if (s.noteCore.start != start) break;
        if (isNoteSnapshot(s) && notePlace(s) == place && c->notes.data[i] != skip) return c->notes.data[i];
    }
    return 0;
}

Slur slurFromForm(const Document& doc, const unsigned char form[kSlurFormBytes]) {
    Slur slur{};
    std::memcpy(&slur.id, form, 4);
    std::memcpy(&slur.clip, form + 4, 4);
    slur.kind = form[8];
    slur.placement = form[9];
    uint16_t firstPlace, lastPlace;
    int64_t firstStart, lastStart;
    std::memcpy(&firstPlace, form + 12, 2);
    std::memcpy(&lastPlace, form + 14, 2);
    std::memcpy(&firstStart, form + 16, 8);
    std::memcpy(&lastStart, form + 24, 8);
    slur.from = noteAtPlace(doc, slur.clip, firstStart, firstPlace);
    const bool onePlace = firstPlace == lastPlace && firstStart == lastStart;
    slur.to = noteAtPlace(doc, slur.clip, lastStart, lastPlace, onePlace ? slur.from : 0);
    return slur;
}

void recordSlurForms(const Document& doc, Array<SlurForm>* out) {
    for (const Slur& s : doc.slurs) {
        SlurForm* f = out->pushZeroed(1);
        f->id = s.id;
        slurComparisonForm(doc, s, f->form);
    }
}

void rebindSlurs(Document* doc, History* history, const Array<SlurForm>& recorded) {
    for (const SlurForm& f : recorded) {
        const Slur* now = doc->slurById(f.id);
        if (now) {
            unsigned char form[kSlurFormBytes];
            slurComparisonForm(*doc, *now, form);
            if (std::memcmp(form, f.form, kSlurFormBytes) == 0) continue;
        }
        const Slur slur = slurFromForm(*doc, f.form);
        if (!slur.from || !slur.to || !doc->mayApplyRow(kRecordSlur, slur.id, &slur)) continue;
        if (history)
            history->setRow(doc, kRecordSlur, int32_t(slur.id), &slur);
        else
            doc->put(kRecordSlur, slur.id, &slur, nullptr, nullptr, UINT32_MAX);
    }
}

}  // namespace kv
