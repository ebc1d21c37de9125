#include <algorithm>
#include <cstring>

#include "core/base/Array.h"
#include "core/base/HandlePool.h"
#include "core/edit/Refret.h"
#include "core/model/Document.h"

namespace kv {

namespace {

struct RefretNote {
    uint64_t id;
    int64_t start;  // in the song
    uint8_t pitch;
};

bool playsBefore(const RefretNote& a, const RefretNote& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.pitch != b.pitch) return a.pitch > b.pitch;
    Handle x = Handle::of(a.id), y = Handle::of(b.id);
    if (x.index != y.index) return x.index < y.index;
    return x.gen < y.gen;
}

// Start of the first placement (table order) of a clip content, 0 without one.
int64_t clipOffset(const Document& doc, uint32_t clip) {
    for (const Placement& p : doc.placements)
        if (p.clip == clip) return p.start;
    return 0;
}

// The note's snapshot moved to its new string and fret, its graces along.
void movedNote(const Document& doc, uint64_t id, const uint8_t* place, EntitySnapshot* after) {
    EntitySnapshot before;
    doc.entities.get(id, &before);
    *after = before;
    after->stringFret.string = place[0];
    after->stringFret.fret = int8_t(place[1]);
    doc.followGraces(doc, before, after);
}

EditResult gather(const Document& doc, const uint64_t* notes, uint32_t count, Array<RefretNote>* out,
                  const Track** track) {
    EntitySnapshot s;
    for (uint32_t i = 0; i < count; ++i) {
        if (!doc.entities.isAlive(notes[i])) return kEditNoSuchThing;
        doc.entities.get(notes[i], &s);
        if (!s.has(ComponentBit::kNoteCore | ComponentBit::kStringFret | ComponentBit::kNoteClip))
            return kEditNoSuchThing;
        out->push({notes[i], s.noteCore.start, s.noteCore.pitch});
    }
    uint32_t lastClip = 0;
    int64_t offset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        doc.entities.get(notes[i], &s);
        uint32_t clip = uint32_t(s.noteClip.clip);
        const Track* t = doc.trackOfClip(clip);
        if (!t || t->kind == kTrackDrums || (*track && (*track)->id != t->id)) return kEditBadArgument;
        *track = t;
        if (i == 0 || clip != lastClip) offset = clipOffset(doc, clip);
        lastClip = clip;
        (*out)[i].start += offset;
    }
    return kEditDone;
}

}  // namespace

EditResult refret(Editor* editor, const uint64_t* notes, uint32_t count) {
    if (count == 0) return kEditDone;
    if (!editor || !notes) return kEditBadArgument;
    Document* doc = editor->doc;
    Allocator* allocator = doc->allocator;

    Array<RefretNote> order;
    order.init(allocator);
    const Track* track = nullptr;
    EditResult r = gather(*doc, notes, count, &order, &track);
    if (r != kEditDone) {
        order.free();
        return r;
    }
    std::sort(order.begin(), order.end(), playsBefore);
    // A note named twice is placed once.
    uint32_t n = 0;
    for (uint32_t i = 0; i < order.count; ++i)
        if (n == 0 || order[i].id != order[n - 1].id) order[n++] = order[i];
    order.count = n;

    FretContext context;
    std::memset(&context, 0, sizeof context);
    context.stringCount = track->count;
    std::memcpy(context.tuning, track->tuning, sizeof context.tuning);
    context.capo = track->capo;
    context.maxFret = track->maxFret;
    Array<FretNote> passage;
    passage.init(allocator);
    for (const RefretNote& note : order) passage.push({note.start, note.pitch, 0});
    Array<uint8_t> places;
    places.init(allocator);
    places.pushZeroed(n * 2);

    r = assignFrets(context, passage.data, n, places.data, allocator) ? kEditDone : kEditRefused;
    // Every new snapshot must pass before the step opens, so a refusal leaves no trace.
    EntitySnapshot after;
    for (uint32_t i = 0; r == kEditDone && i < n; ++i) {
        movedNote(*doc, order[i].id, &places[i * 2], &after);
        if (!isRecordValid(*doc, after)) r = kEditRefused;
    }
    if (r == kEditDone) {
        // The undo name stays as written in every language.
        editor->history.begin("Re-fret");
        for (uint32_t i = 0; i < n; ++i) {
            movedNote(*doc, order[i].id, &places[i * 2], &after);
            editor->history.recordEntity(doc, order[i].id, &after);
        }
        editor->history.end();
    }
    places.free();
    passage.free();
    order.free();
    return r;
}

}  // namespace kv
