#pragma once

// Helpers of the clip, automation and track edits: what still uses a clip,
// and the ids of rows to rewrite, taken before the walk since every write
// changes the table walked.

#include <cstdint>

#include "core/base/Array.h"
#include "core/edit/Editor.h"
#include "core/model/Document.h"

namespace kv {

// Deletes an automation clip's points, last first, and then the clip; joins
// the open step.
void eraseAutomationClip(Editor& e, uint32_t clip);

// Some placement shows the clip content.
inline bool isClipShown(const Document& d, uint32_t clip) {
    for (const Placement& p : d.placements)
        if (p.clip == clip) return true;
    return false;
}

// Some take row names the clip content, other than the take `except`.
inline bool isClipTaken(const Document& d, uint32_t clip, uint32_t except = 0) {
    for (const Take& t : d.takes)
        if (t.content == clip && t.id != except) return true;
    return false;
}

// Some automation placement shows the automation clip.
inline bool isAutomationClipShown(const Document& d, uint32_t clip) {
    for (const AutoPlacement& p : d.autoPlacements)
        if (p.clip == clip) return true;
    return false;
}

// Shortens the fades so that they fit a clip of that length, the fade-in first.
inline void fitFades(ClipMods* m, int64_t length) {
    if (m->fadeIn > length) m->fadeIn = length;
    if (m->fadeOut > length - m->fadeIn) m->fadeOut = length - m->fadeIn;
}

// Appends the ids of the rows that pass the test, in table order.
template <class T, class Test>
void collectIds(const Array<T>& table, Array<uint32_t>* out, const Test& test) {
    for (const T& row : table)
        if (test(row)) out->push(row.id);
}

// After a clip's left edge moved by delta, every placement of the clip
// (kind 4 or 12) moves with it; a repeat span shrinks by delta, or goes when
// it would no longer reach past the clip's new length.
template <class Row>
void followTrim(Editor& e, uint32_t kind, const Array<Row>& table, uint32_t clip, int64_t delta, int64_t clipLength) {
    Array<uint32_t> ids;
    ids.init(e.doc->allocator);
    collectIds(table, &ids, [clip](const Row& o) { return o.clip == clip; });
    for (uint32_t id : ids) {
        Row o;
        e.doc->get(kind, id, &o);
        o.start += delta;
        if (o.span != 0) o.span = o.span - delta > clipLength ? o.span - delta : 0;
        e.history.setRow(e.doc, kind, int32_t(id), &o);
    }
    ids.free();
}

// Copies the rows of a clip's table (slurs, tuplets, read bars) to another
// clip: each copy takes the next id, then `adjust` may change it, and it is
// written only when `fits` accepts it.
template <class Row, class Adjust, class Fits>
void copyRowsOfClip(Editor& e, uint32_t kind, const Array<Row>& table, uint32_t from, uint32_t to, const Adjust& adjust,
                    const Fits& fits) {
    Array<Row> rows;
    rows.init(e.doc->allocator);
    for (const Row& r : table)
        if (r.clip == from) rows.push(r);
    for (Row r : rows) {
        r.id = e.doc->takeNextId();
        r.clip = to;
        adjust(r);
        if (fits(r)) e.history.setRow(e.doc, kind, int32_t(r.id), &r);
    }
    rows.free();
}

}  // namespace kv
