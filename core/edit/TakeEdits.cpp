#include <cmath>
#include <cstring>

#include "core/base/Array.h"
#include "core/edit/ClipUses.h"
#include "core/edit/Editor.h"
#include "core/edit/MediaLength.h"
#include "core/edit/RowStep.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"

// Takes: alternative clip contents of one placement (the instance), numbered
// from 1, of which the placement shows one. Comping an audio placement cuts
// it into segments, each with its own copies of every take.

namespace kv {

namespace {

// Takes an audio comp carries over.
constexpr uint32_t kMaxCompTakes = 16;
// Ticks from seconds beyond this are refused rather than rounded into nonsense.
constexpr double kMaxTicks = 4.0e15;

ClipContent contentRow(const StoredClip& c) {
    ClipContent row = c;
    row.reserved = 0;
    return row;
}

uint32_t nextTakeNumber(const Document& d, uint32_t instance) {
    uint32_t highest = 0;
    for (const Take& t : d.takes)
        if (t.instance == instance && t.number > highest) highest = t.number;
    return highest + 1;
}

bool hasTake(const Document& d, uint32_t instance, uint32_t content) {
    for (const Take& t : d.takes)
        if (t.instance == instance && t.content == content) return true;
    return false;
}

void writeTake(Editor& e, uint32_t instance, uint32_t content, uint32_t number) {
    Take t{e.doc->takeNextId(), instance, content, number};
    e.history.setRow(e.doc, kRecordTake, int32_t(t.id), &t);
}

struct CompTake {
    uint32_t content;
    uint32_t number;
    uint32_t copy;  // its copy in the segment being made
};

}  // namespace

EditResult Editor::addTake(uint32_t placement, uint32_t* outClip) {
    if (outClip) *outClip = 0;
    const Placement* p = doc->placementById(placement);
    const StoredClip* shown = p ? doc->clipById(p->clip) : nullptr;
    if (!shown) return kEditBadArgument;
    Placement row = *p;
    const ClipContent current = contentRow(*shown);

    history.begin(tr<"Add Take">());
    // The shown content becomes take 1 the first time a take is added.
    if (!hasTake(*doc, placement, current.id)) writeTake(*this, placement, current.id, nextTakeNumber(*doc, placement));
    ClipContent fresh = current;
    fresh.id = doc->takeNextId();
    history.setRow(doc, kRecordClipContent, int32_t(fresh.id), &fresh);
    row.clip = fresh.id;
    history.setRow(doc, kRecordPlacement, int32_t(placement), &row);
    writeTake(*this, placement, fresh.id, nextTakeNumber(*doc, placement));
    history.end();
    if (outClip) *outClip = fresh.id;
    return kEditDone;
}

EditResult Editor::addRecordedTake(uint32_t placement, uint32_t source, double offset, double duration,
                                   uint32_t* outClip) {
    if (outClip) *outClip = 0;
    const Placement* p = doc->placementById(placement);
    const StoredClip* shown = p ? doc->clipById(p->clip) : nullptr;
    const MediaSource* s = source <= uint32_t(INT32_MAX) ? MediaSources::byId(&doc->media, int32_t(source)) : nullptr;
    if (!shown || !(offset >= 0.0) || !s || !shown->source) return kEditBadArgument;
    if (!(duration > 0.0)) duration = mediaSourceSeconds(*s) - offset;
    if (!(duration > 0.0) || !std::isfinite(duration)) return kEditBadArgument;
    const TempoMap& tempo = doc->effectiveTempo();
    const int64_t start = p->start;
    const double end = std::round(tempo.tickAt(tempo.secondsAt(double(start)) + duration));
    if (!(end < kMaxTicks)) return kEditBadArgument;
    const int64_t length = int64_t(end) - start > 1 ? int64_t(end) - start : 1;

    history.begin(tr<"Add Take">());
    uint32_t clip = 0;
    const EditResult result = addTake(placement, &clip);
    const StoredClip* made = result == kEditDone ? doc->clipById(clip) : nullptr;
    if (made) {
        ClipContent row = contentRow(*made);
        row.length = length;
        row.source = source;
        row.offset = offset;
        std::memset(&row.mods, 0, sizeof row.mods);
        ClipContent::setName(row.name, s->name);
        history.setRow(doc, kRecordClipContent, int32_t(row.id), &row);
        if (outClip) *outClip = row.id;
    }
    history.end();
    return result;
}

EditResult Editor::useTake(uint32_t placement, uint32_t take) {
    const Placement* p = doc->placementById(placement);
    const Take* t = doc->takeById(take);
    // A take whose content is gone would leave the placement showing nothing.
    if (!p || !t || t->instance != placement || !doc->clipById(t->content)) return kEditBadArgument;
    if (t->content == p->clip) return kEditDone;
    Placement row = *p;
    row.clip = t->content;
    rowStep(*this, tr<"Use Take">(), kRecordPlacement, placement, &row);
    return kEditDone;
}

EditResult Editor::compTake(uint32_t placement, uint32_t take, int64_t from, int64_t to) {
    const Placement* p = doc->placementById(placement);
    const Take* chosen = doc->takeById(take);
    if (!p || !chosen || from >= to || chosen->instance != placement) return kEditBadArgument;
    if (chosen->content == p->clip) return kEditDone;
    const StoredClip* current = doc->clipById(p->clip);
    if (!current) return kEditBadArgument;

    if (!current->source) {
        const StoredClip* other = doc->clipById(chosen->content);
        if (!other) return kEditBadArgument;
        const uint32_t clip = current->id;
        Array<uint64_t> gone, copied;
        gone.init(doc->allocator);
        copied.init(doc->allocator);
        EntitySnapshot s;
        for (uint64_t h : current->notes) {
            doc->entities.get(h, &s);
            if (s.noteCore.start >= from && s.noteCore.start < to) gone.push(h);
        }
        for (uint64_t h : other->notes) {
            doc->entities.get(h, &s);
            if (s.noteCore.start >= from && s.noteCore.start < to) copied.push(h);
        }
        history.begin(tr<"Comp Take">());
        for (uint64_t h : gone) history.recordEntity(doc, h, nullptr);
        for (uint64_t h : copied) {
            doc->entities.get(h, &s);
            s.noteClip.clip = int32_t(clip);
            if (!isRecordValid(*doc, s)) continue;
            uint64_t id = 0;
            doc->newEntityId(&id);
            history.recordEntity(doc, id, &s);
        }
        history.end();
        gone.free();
        copied.free();
        return kEditDone;
    }

    const Placement P = *p;
    const int64_t L = current->length;
    if (P.span > 0 && P.span != L) return kEditBadArgument;
    const int64_t a = from > 0 ? from : 0, b = to < L ? to : L;
    if (a >= b) return kEditBadArgument;

    CompTake takes[kMaxCompTakes];
    uint32_t count = 0;
    int32_t chosenAt = -1, shownAt = -1;
    for (const Take& t : doc->takes) {
        if (t.instance != placement || count == kMaxCompTakes) continue;
        if (t.id == take) chosenAt = int32_t(count);
        if (t.content == P.clip) shownAt = int32_t(count);
        takes[count++] = CompTake{t.content, t.number, 0};
    }
    if (chosenAt < 0) chosenAt = 0;
    if (shownAt < 0) shownAt = 0;

    const TempoMap& tempo = doc->effectiveTempo();
    const double startSeconds = tempo.secondsAt(double(P.start));
    const int64_t bounds[4] = {0, a, b, L};
    history.begin(tr<"Comp Take">());
    bool first = true;
    for (uint32_t k = 0; k < 3; ++k) {
        const int64_t s = bounds[k], e = bounds[k + 1];
        if (s >= e) continue;
        Placement segment = P;
        segment.id = first ? P.id : doc->takeNextId();
        const double shift = tempo.secondsAt(double(P.start + s)) - startSeconds;
        for (uint32_t i = 0; i < count; ++i) {
            takes[i].copy = 0;
            const StoredClip* source = doc->clipById(takes[i].content);
            if (!source) continue;
            ClipContent copy = contentRow(*source);
            copy.id = doc->takeNextId();
            copy.length = e - s;
            copy.offset += shift;
            std::memset(&copy.mods, 0, sizeof copy.mods);
            history.setRow(doc, kRecordClipContent, int32_t(copy.id), &copy);
            takes[i].copy = copy.id;
        }
        const CompTake& plays = takes[k == 1 ? chosenAt : shownAt];
        segment.start = P.start + s;
        segment.span = 0;
        segment.clip = plays.copy ? plays.copy : P.clip;
        if (first) {
            for (uint32_t i = doc->takes.count; i-- > 0;)
                if (doc->takes[i].instance == P.id)
                    history.setRow(doc, kRecordTake, int32_t(doc->takes[i].id), nullptr);
            first = false;
        }
        history.setRow(doc, kRecordPlacement, int32_t(segment.id), &segment);
        for (uint32_t i = 0; i < count; ++i)
            if (takes[i].copy) writeTake(*this, segment.id, takes[i].copy, takes[i].number);
    }
    // The old contents nothing shows or names any more go, the one shown before too.
    for (uint32_t i = 0; i <= count; ++i) {
        const uint32_t old = i < count ? takes[i].content : P.clip;
        if (doc->clipById(old) && !isClipShown(*doc, old) && !isClipTaken(*doc, old)) eraseClipContent(old);
    }
    history.end();
    return kEditDone;
}

EditResult Editor::keepThisTake(uint32_t placement) {
    if (!doc->placementById(placement)) return kEditBadArgument;
    history.begin(tr<"Keep This Take">());
    dropTakes(placement);
    history.end();
    return kEditDone;
}

}  // namespace kv
