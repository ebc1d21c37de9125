#include "core/net/SongMerge.h"

#include <cstdio>
#include <cstring>

#include "core/edit/History.h"
#include "core/edit/changes/SnapshotIndex.h"
#include "core/model/Document.h"
#include "core/net/SongImage.h"

namespace kv {

namespace {

struct PendingRow {
    uint8_t kind;
    uint8_t isDelete;
    uint16_t zero;
    uint32_t key;
    unsigned char row[kMaxRowSize];
};

bool fail(MergeResult* result, const char* why) {
    std::snprintf(result->why, sizeof result->why, "%s", why);
    return false;
}

void mediaSignature(const Document& d, Array<uint32_t>* out) {
    for (const MediaSource* s : d.media.items) out->push(uint32_t(s->id));
    out->push(UINT32_MAX);
    for (const ImpulseRecord* r : d.impulses.records) out->push(r->id);
    for (const CaptureRecord* r : d.captures.records) out->push(r->id);
    out->push(UINT32_MAX);
    for (const KitRef& k : d.kits.entries) out->push(uint32_t(k.id));
    out->push(UINT32_MAX);
    for (const SongFont* f : d.fonts.items) out->push(f->id);
}

bool sameArrays(const Array<uint32_t>& a, const Array<uint32_t>& b) {
    return a.count == b.count && (a.count == 0 || std::memcmp(a.data, b.data, a.count * 4u) == 0);
}

bool mergeMedia(const Document& base, const Document& mine, const Document& theirs, Allocator* a,
                MergeResult* result) {
    Array<uint32_t> sb, sm, st;
    sb.init(a);
    sm.init(a);
    st.init(a);
    mediaSignature(base, &sb);
    mediaSignature(mine, &sm);
    mediaSignature(theirs, &st);
    const bool ok = sameArrays(sm, sb) || sameArrays(sm, st);
    sb.free();
    sm.free();
    st.free();
    return ok || fail(result, "recordings, impulses or kits changed");
}

bool mergePlugins(const Document& base, const Document& mine, Document* theirs, MergeResult* result) {
    for (const PluginInstance* m : mine.plugins.items) {
        const PluginInstance* b = MediaSources::byId(&base.plugins, m->id);
        PluginInstance* t = pluginInstanceById(&theirs->plugins, m->id);
        const bool mineChanged = !b || !PluginInstance::sameState(*m, *b);
        if (t) {
            if (!PluginRef::matches(m->ref, t->ref)) return fail(result, "a plugin added in both");
            if (PluginInstance::sameState(*m, *t)) continue;
            if (!b) return fail(result, "a plugin's settings changed in both");
            const bool theirsChanged = !PluginInstance::sameState(*t, *b);
            if (mineChanged && theirsChanged) return fail(result, "a plugin's settings changed in both");
            if (mineChanged) {
                const int32_t revision = (m->stateRevision > t->stateRevision ? m->stateRevision : t->stateRevision) + 1;
                setPluginInstanceState(&theirs->plugins, m->id, m->state, m->stateLen, m->controllerState,
                                       m->controllerLen, revision);
            }
        } else if (mineChanged) {
            const uint32_t id = addPluginInstance(&theirs->plugins, m->ref, m->state, m->stateLen, m->controllerState,
                                                  m->controllerLen, m->id, m->stateRevision);
            if (id != m->id) return fail(result, "a plugin that can't be kept");
        }
    }
    return true;
}

bool differ(bool hasA, const unsigned char* a, bool hasB, const unsigned char* b, uint32_t size) {
    if (hasA != hasB) return true;
    return hasA && std::memcmp(a, b, size) != 0;
}

bool compareRows(const Document& base, const Document& mine, const Document& theirs, Allocator* a,
                 Array<PendingRow>* pending, MergeResult* result) {
    Array<int32_t> keys;
    keys.init(a);
    bool ok = true;
    for (uint8_t kind : kComparisonKindOrder) {
        keys.clear();
        for (uint32_t i = 0; i < base.rowCount(kind); ++i) keys.push(base.rowKeyAt(kind, i));
        for (uint32_t i = 0; i < mine.rowCount(kind); ++i) {
            const int32_t key = mine.rowKeyAt(kind, i);
            if (base.find(kind, uint32_t(key), nullptr) < 0) keys.push(key);
        }
        const uint32_t size = recordSize(kind);
        for (int32_t key : keys) {
            alignas(8) unsigned char b[kMaxRowSize], m[kMaxRowSize], t[kMaxRowSize];
            const bool hb = readComparableRow(base, kind, uint32_t(key), b);
            const bool hm = readComparableRow(mine, kind, uint32_t(key), m);
            const bool ht = readComparableRow(theirs, kind, uint32_t(key), t);
            if (!differ(hb, b, hm, m, size) || !differ(hm, m, ht, t, size)) continue;
            if (differ(hb, b, ht, t, size)) {
                char why[96];
                std::snprintf(why, sizeof why, "a row both changed (table %u, key %u)", unsigned(kind),
                              unsigned(uint32_t(key)));
                ok = fail(result, why);
                break;
            }
            PendingRow* p = pending->pushZeroed(1);
            p->kind = kind;
            p->isDelete = hm ? 0 : 1;
            p->key = uint32_t(key);
            std::memcpy(p->row, m, kMaxRowSize);
        }
        if (!ok) break;
    }
    keys.free();
    return ok;
}

struct Versions {
    Array<EntitySnapshot> snapshots;
    Array<uint64_t> handles;
    Array<uint64_t> hashes;
    Array<uint8_t> matched;
    SnapshotIndex index;

    void init(const Document& d, Allocator* a) {
        snapshots.init(a);
        handles.init(a);
        hashes.init(a);
        matched.init(a);
        index.init(a);
        collectEntities(d, &snapshots, &handles);
        for (const EntitySnapshot& s : snapshots) hashes.push(snapshotHash(s));
        matched.pushZeroed(snapshots.count);
        index.build(hashes.data, snapshots.count, nullptr);
    }
    void free() {
        snapshots.free();
        handles.free();
        hashes.free();
        matched.free();
        index.free();
    }
};

struct Probe {
    const Array<EntitySnapshot>* list;
    const EntitySnapshot* s;
};

bool identical(const void* context, uint32_t i) {
    const Probe* p = static_cast<const Probe*>(context);
    return std::memcmp(&p->list->data[i], p->s, sizeof(EntitySnapshot)) == 0;
}

struct PlaceSearch {
    const Versions* theirs;
    const Versions* base;
    const EntitySnapshot* s;
    bool conflict;
};

bool checkPlace(void* context, uint32_t i) {
    PlaceSearch* p = static_cast<PlaceSearch*>(context);
    const EntitySnapshot& t = p->theirs->snapshots.data[i];
    if (!isNoteSnapshot(t) || t.noteClip.clip != p->s->noteClip.clip || t.noteCore.start != p->s->noteCore.start ||
        notePlace(t) != notePlace(*p->s))
        return true;
    Probe probe{&p->base->snapshots, &t};
    if (p->base->index.count(p->theirs->hashes.data[i], identical, &probe) == 0) {
        p->conflict = true;
        return false;
    }
    return true;
}

// Which theirs entities to delete and which of mine's to add.
bool compareEntities(Versions& base, Versions& mine, Versions& theirs, Allocator* a, Array<uint32_t>* deletions,
                     Array<uint32_t>* additions, MergeResult* result) {
    Array<uint32_t> fresh;
    fresh.init(a);
    for (uint32_t i = 0; i < mine.snapshots.count; ++i) {
        Probe probe{&base.snapshots, &mine.snapshots.data[i]};
        const int32_t b = base.index.take(mine.hashes.data[i], identical, &probe);
        if (b >= 0)
            base.matched.data[b] = 1;
        else
            fresh.push(i);
    }
    bool ok = true;
    for (uint32_t i = 0; ok && i < base.snapshots.count; ++i) {
        if (base.matched.data[i]) continue;
        Probe probe{&theirs.snapshots, &base.snapshots.data[i]};
        const int32_t t = theirs.index.take(base.hashes.data[i], identical, &probe);
        if (t < 0) {
            ok = fail(result, "a note both changed or removed");
            break;
        }
        theirs.matched.data[t] = 1;
        deletions->push(uint32_t(t));
    }
    // Places of theirs' notes, to find notes written where mine wrote one.
    Array<uint64_t> placeHashes;
    placeHashes.init(a);
    Array<uint8_t> isNote;
    isNote.init(a);
    for (const EntitySnapshot& s : theirs.snapshots) {
        placeHashes.push(notePlaceHash(s));
        isNote.push(isNoteSnapshot(s) ? 1 : 0);
    }
    SnapshotIndex places;
    places.init(a);
    places.build(placeHashes.data, theirs.snapshots.count, isNote.data);
    for (uint32_t k = 0; ok && k < fresh.count; ++k) {
        const uint32_t i = fresh.data[k];
        const EntitySnapshot& s = mine.snapshots.data[i];
        Probe inTheirs{&theirs.snapshots, &s};
        Probe inBase{&base.snapshots, &s};
        const uint32_t have = theirs.index.count(mine.hashes.data[i], identical, &inTheirs);
        const uint32_t had = base.index.count(mine.hashes.data[i], identical, &inBase);
        if (had < have) continue;
        if (isNoteSnapshot(s)) {
            PlaceSearch search{&theirs, &base, &s, false};
            places.each(notePlaceHash(s), checkPlace, &search);
            if (search.conflict) {
                ok = fail(result, "notes written in the same place");
                break;
            }
        }
        additions->push(i);
    }
    places.free();
    isNote.free();
    placeHashes.free();
    fresh.free();
    return ok;
}

bool putRow(Document* d, History* h, uint32_t kind, uint32_t key, const void* row) {
    if (h) return h->setRow(d, kind, int32_t(key), row);
    return d->put(kind, key, row, nullptr, nullptr, UINT32_MAX);
}

void putEntity(Document* d, History* h, uint64_t id, const EntitySnapshot* s) {
    if (h)
        h->recordEntity(d, id, s);
    else
        d->putEntity(id, s, nullptr);
}

// A row of mine written into theirs; true also when theirs already holds it.
bool writeRow(Document* theirs, History* h, const PendingRow& p) {
    if (theirs->mayApplyRow(p.kind, p.key, p.row) && putRow(theirs, h, p.kind, p.key, p.row)) return true;
    alignas(8) unsigned char now[kMaxRowSize] = {};
    return theirs->get(p.kind, p.key, now) && std::memcmp(now, p.row, recordSize(p.kind)) == 0;
}

bool addEntity(Document* theirs, History* h, const EntitySnapshot& s) {
    if (!isRecordValid(*theirs, s)) return false;
    uint64_t id = 0;
    theirs->newEntityId(&id);
    putEntity(theirs, h, id, &s);
    return true;
}

// Rows and entities of mine that did not fit theirs in their turn: a track
// row whose tuning theirs' notes do not fit until those are deleted, a note
// on a string its track gains only with its row. Each pass writes what fits
// now, until all are in or a pass writes nothing.
void writeWaiting(const Array<PendingRow>& pending, const Versions& mineV, Document* theirs, History* h,
                  Array<uint32_t>* rows, Array<uint32_t>* entities, MergeResult* result) {
    for (bool progress = true; progress && (rows->count || entities->count);) {
        progress = false;
        uint32_t kept = 0;
        for (uint32_t i : *rows) {
            if (writeRow(theirs, h, pending.data[i])) {
                progress = true;
                ++result->rowsWritten;
            } else {
                rows->data[kept++] = i;
            }
        }
        rows->count = kept;
        kept = 0;
        for (uint32_t i : *entities) {
            if (addEntity(theirs, h, mineV.snapshots.data[i])) {
                progress = true;
                ++result->entitiesWritten;
            } else {
                entities->data[kept++] = i;
            }
        }
        entities->count = kept;
    }
}

bool apply(const Document& base, const Document& mine, Document* theirs, const Array<PendingRow>& pending,
           Versions& mineV, Versions& theirsV, const Array<uint32_t>& deletions, const Array<uint32_t>& additions,
           History* h, MergeResult* result) {
    Array<uint32_t> waitingRows, waitingEntities;
    waitingRows.init(theirs->allocator);
    waitingEntities.init(theirs->allocator);
    for (uint32_t i = 0; i < pending.count; ++i) {
        const PendingRow& p = pending.data[i];
        if (p.isDelete || p.kind == kRecordSlur) continue;
        if (writeRow(theirs, h, p))
            ++result->rowsWritten;
        else
            waitingRows.push(i);
    }
    // Deleting a note through the History moves or removes the slurs on it;
    // the slurs theirs keeps are pointed again at the notes that replace it.
    Array<SlurForm> slurs;
    slurs.init(theirs->allocator);
    recordSlurForms(*theirs, &slurs);
    for (uint32_t t : deletions) {
        const uint64_t id = theirsV.handles.data[t];
        if (theirs->entities.isAlive(id)) putEntity(theirs, h, id, nullptr);
        ++result->entitiesWritten;
    }
    for (uint32_t i : additions) waitingEntities.push(i);
    writeWaiting(pending, mineV, theirs, h, &waitingRows, &waitingEntities, result);
    const bool rowsIn = waitingRows.count == 0;
    const bool entitiesIn = waitingEntities.count == 0;
    waitingRows.free();
    waitingEntities.free();
    if (!rowsIn || !entitiesIn) {
        slurs.free();
        return fail(result, rowsIn ? "a note that doesn't fit theirs" : "a row that doesn't fit theirs");
    }
    rebindSlurs(theirs, h, slurs);
    slurs.free();
    for (const PendingRow& p : pending) {
        if (p.isDelete || p.kind != kRecordSlur) continue;
        const Slur slur = slurFromForm(*theirs, p.row);
        if (!theirs->mayApplyRow(kRecordSlur, p.key, &slur)) return fail(result, "a slur whose notes theirs hasn't");
        putRow(theirs, h, kRecordSlur, p.key, &slur);
        ++result->rowsWritten;
    }
    for (uint32_t i = pending.count; i-- > 0;) {
        const PendingRow& p = pending.data[i];
        if (!p.isDelete) continue;
        // Deleting a note through the History takes the slurs on it along:
        // a row already gone is as mine wants it.
        if (theirs->find(p.kind, p.key, nullptr) < 0) continue;
        if (!theirs->mayApplyRow(p.kind, p.key, nullptr)) return fail(result, "a row mine deleted that theirs still uses");
        putRow(theirs, h, p.kind, p.key, nullptr);
        ++result->rowsWritten;
    }
    if (const char* broken = theirs->firstBrokenReference()) return fail(result, broken);

    if (theirs->loopStart == base.loopStart && theirs->loopEnd == base.loopEnd &&
        theirs->loopEnabled == base.loopEnabled) {
        theirs->loopStart = mine.loopStart;
        theirs->loopEnd = mine.loopEnd;
        theirs->loopEnabled = mine.loopEnabled;
    }
    if (theirs->playlistOn == base.playlistOn && (mine.playlistOn == 0 || theirs->playlistById(mine.playlistOn)))
        theirs->playlistOn = mine.playlistOn;
    if (theirs->idEnd == 0 && mine.nextId > theirs->nextId) theirs->nextId = mine.nextId;
    ++theirs->revision;
    return true;
}

}  // namespace

uint8_t mergeSongVersions(const Document& base, const Document& mine, Document* theirs, Allocator* allocator,
                          MergeResult* result, History* history) {
    std::memset(result, 0, sizeof *result);
    Allocator* a = allocatorOrDefault(allocator);
    if (!mergeMedia(base, mine, *theirs, a, result)) return kMergeFailed;
    if (!mergePlugins(base, mine, theirs, result)) return kMergeFailed;
    Array<PendingRow> pending;
    pending.init(a);
    bool ok = compareRows(base, mine, *theirs, a, &pending, result);
    Versions b{}, m{}, t{};
    Array<uint32_t> deletions, additions;
    deletions.init(a);
    additions.init(a);
    if (ok) {
        b.init(base, a);
        m.init(mine, a);
        t.init(*theirs, a);
        ok = compareEntities(b, m, t, a, &deletions, &additions, result);
        if (ok) ok = apply(base, mine, theirs, pending, m, t, deletions, additions, history, result);
        b.free();
        m.free();
        t.free();
    }
    deletions.free();
    additions.free();
    pending.free();
    if (ok) result->why[0] = 0;
    return ok ? kMergeDone : kMergeFailed;
}

bool applyVersion(Document* song, History* history, const Document& other, Allocator* allocator,
                  const char* undoName) {
    if (history->depth != 0) return false;
    Document base;
    if (!SongImage::copySong(*song, allocator, &base)) return false;
    const uint32_t refused = history->refusalCount;
    const uint32_t ownerRefused = history->ownerRefusalCount;
    history->begin(undoName);
    MergeResult result;
    const uint8_t code = mergeSongVersions(base, other, song, allocator, &result, history);
    if (code != kMergeDone)
        history->rollback(song);
    else
        history->end();
    base.free();
    return code == kMergeDone && refused == history->refusalCount && ownerRefused == history->ownerRefusalCount;
}

}  // namespace kv
