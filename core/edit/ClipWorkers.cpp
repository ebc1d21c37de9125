#include <algorithm>
#include <cstring>

#include "core/edit/ClipUses.h"
#include "core/edit/Editor.h"
#include "core/model/Document.h"

// Workers of the clip edits that open no step: they join the caller's. Each
// first copies the lists and rows it walks, since every write changes them.

namespace kv {

namespace {

struct HandlePair {
    uint64_t from;
    uint64_t to;
};

uint64_t copiedHandle(const Array<HandlePair>& pairs, uint64_t old) {
    const HandlePair* end = pairs.end();
    const HandlePair* at =
        std::lower_bound(pairs.begin(), end, old, [](const HandlePair& p, uint64_t h) { return p.from < h; });
    return at != end && at->from == old ? at->to : 0;
}

}  // namespace

void Editor::copyClipContents(uint32_t from, uint32_t to) {
    const StoredClip* source = doc->clipById(from);
    if (!source || !doc->clipById(to)) return;
    Array<uint64_t> olds, news;
    olds.init(doc->allocator);
    news.init(doc->allocator);
    olds.pushMany(source->notes.data, source->notes.count);
    const uint32_t noteCount = olds.count;
    olds.pushMany(source->chords.data, source->chords.count);

    for (uint64_t h : olds) {
        EntitySnapshot s;
        doc->entities.get(h, &s);
        if (s.has(ComponentBit::kChordClip))
            s.chordClip.clip = int32_t(to);
        else
            s.noteClip.clip = int32_t(to);
        uint64_t id = 0;
        doc->newEntityId(&id);
        // A copy the target clip cannot hold (another track's kind) is left out.
        if (isRecordValid(*doc, s))
            history.recordEntity(doc, id, &s);
        else
            id = 0;
        news.push(id);
    }

    copyClipSlurs(from, to, olds.data, news.data, noteCount);
    copyClipRhythms(from, to, 0);
    copyRowsOfClip(
        *this, kRecordReadBar, doc->readBars, from, to, [](ReadBar&) {},
        [this](const ReadBar& b) { return doc->isReadBarValid(b); });
    olds.free();
    news.free();
}

void Editor::copyClipSlurs(uint32_t from, uint32_t to, const uint64_t* oldNotes, const uint64_t* newNotes,
                           uint32_t count) {
    Array<HandlePair> pairs;
    pairs.init(doc->allocator);
    if (oldNotes && newNotes) {
        for (uint32_t i = 0; i < count; ++i) pairs.push(HandlePair{oldNotes[i], newNotes[i]});
        std::stable_sort(pairs.begin(), pairs.end(),
                         [](const HandlePair& a, const HandlePair& b) { return a.from < b.from; });
    }
    copyRowsOfClip(
        *this, kRecordSlur, doc->slurs, from, to,
        [&pairs](Slur& s) {
            s.from = copiedHandle(pairs, s.from);
            s.to = copiedHandle(pairs, s.to);
        },
        [this](const Slur& s) { return doc->isSlurValid(s); });
    pairs.free();
}

void Editor::copyClipRhythms(uint32_t from, uint32_t to, int64_t shift) {
    copyRowsOfClip(
        *this, kRecordTuplet, doc->tuplets, from, to, [shift](Tuplet& t) { t.start += shift; },
        [this](const Tuplet& t) { return doc->isRhythmValid(t, true); });
}

void Editor::eraseClipContent(uint32_t clip) {
    for (const StoredClip* c = doc->clipById(clip); c && c->notes.count; c = doc->clipById(clip))
        history.recordEntity(doc, c->notes.data[c->notes.count - 1], nullptr);
    for (const StoredClip* c = doc->clipById(clip); c && c->chords.count; c = doc->clipById(clip))
        history.recordEntity(doc, c->chords.data[c->chords.count - 1], nullptr);
    // Slurs follow their notes out; one left over would point at nothing.
    for (uint32_t i = doc->slurs.count; i-- > 0;)
        if (i < doc->slurs.count && doc->slurs[i].clip == clip)
            history.setRow(doc, kRecordSlur, int32_t(doc->slurs[i].id), nullptr);

    for (uint32_t i = doc->tuplets.count; i-- > 0;)
        if (i < doc->tuplets.count && doc->tuplets[i].clip == clip)
            history.setRow(doc, kRecordTuplet, int32_t(doc->tuplets[i].id), nullptr);

    Array<uint32_t> linked;
    linked.init(doc->allocator);
    for (uint32_t i = doc->readBars.count; i-- > 0;) {
        if (i >= doc->readBars.count) continue;
        ReadBar b = doc->readBars[i];
        if (b.clip != clip && b.linkedClip == clip) {
            b.linkedClip = 0;
            history.setRow(doc, kRecordReadBar, int32_t(b.id), &b);
        } else if (b.clip == clip) {
            history.setRow(doc, kRecordReadBar, int32_t(b.id), nullptr);
            if (b.linkedClip != 0) linked.push(b.linkedClip);
        }
    }

    for (uint32_t i = 0; i < linked.count; ++i) {
        const uint32_t other = linked[i];
        if (std::find(linked.data, linked.data + i, other) != linked.data + i) continue;
        if (other == clip || !doc->clipById(other) || isClipShown(*doc, other) || isClipTaken(*doc, other)) continue;
        bool linkedTo = false;
        for (const ReadBar& b : doc->readBars) linkedTo = linkedTo || b.linkedClip == other;
        if (!linkedTo) eraseClipContent(other);
    }
    linked.free();

    if (doc->clipById(clip)) history.setRow(doc, kRecordClipContent, int32_t(clip), nullptr);
}

void Editor::dropTakes(uint32_t placement) {
    const Placement* p = doc->placementById(placement);
    if (!p || !doc->takes.count) return;
    const uint32_t shown = p->clip;
    for (uint32_t i = doc->takes.count; i-- > 0;) {
        if (i >= doc->takes.count || doc->takes[i].instance != placement) continue;
        const Take t = doc->takes[i];
        history.setRow(doc, kRecordTake, int32_t(t.id), nullptr);
        if (t.content == shown || !doc->clipById(t.content) || isClipShown(*doc, t.content) ||
            isClipTaken(*doc, t.content))
            continue;
        eraseClipContent(t.content);
    }
}

}  // namespace kv
