#include "core/ui/layout/Layout.h"

#include <cmath>
#include <cstring>

#include "core/base/Check.h"

namespace kv {
namespace {

bool sameId(const SongId& a, const SongId& b) { return std::memcmp(a.bytes, b.bytes, 16) == 0; }

LayoutFrame* newNode(Allocator* a) {
    auto* n = static_cast<LayoutFrame*>(a->alloc(a->user, sizeof(LayoutFrame), alignof(LayoutFrame)));
    KV_CHECK(n);
    std::memset(n, 0, sizeof *n);
    return n;
}

void freeNode(Allocator* a, LayoutFrame* n) { a->free(a->user, n, sizeof(LayoutFrame)); }

bool isLeaf(const LayoutFrame* f) { return !f->first && !f->second; }

// Where a pane sits: the link holding its leaf and, under a split, the link
// holding that split and the side the pane is on.
struct Place {
    int32_t window;
    LayoutFrame** leafLink;
    LayoutFrame** splitLink;
    uint32_t side;
};

bool findIn(LayoutFrame** link, LayoutFrame** parentLink, uint32_t side, const SongId& id, Place* out) {
    LayoutFrame* f = *link;
    if (!f) return false;
    if (isLeaf(f)) {
        if (!sameId(f->pane.id, id)) return false;
        out->leafLink = link;
        out->splitLink = parentLink;
        out->side = side;
        return true;
    }
    return findIn(&f->first, link, 0, id, out) || findIn(&f->second, link, 1, id, out);
}

bool findPlace(Layout* l, const SongId& id, Place* out) {
    for (uint32_t w = 0; w < l->windows.count; ++w) {
        out->window = int32_t(w);
        if (findIn(&l->windows.data[w].root, nullptr, 0, id, out)) return true;
    }
    return false;
}

int32_t findWindowById(Layout* l, const SongId& id) {
    for (uint32_t w = 0; w < l->windows.count; ++w)
        if (sameId(l->windows.data[w].id, id)) return int32_t(w);
    return -1;
}

LayoutFrame* firstLeaf(LayoutFrame* f) {
    while (f && !isLeaf(f)) f = f->first;
    return f;
}

void countLeaves(const LayoutFrame* f, uint32_t* n) {
    if (!f) return;
    if (isLeaf(f)) {
        ++*n;
        return;
    }
    countLeaves(f->first, n);
    countLeaves(f->second, n);
}

LayoutFrame* leafAt(LayoutFrame* f, uint32_t* i) {
    if (!f) return nullptr;
    if (isLeaf(f)) return (*i)-- == 0 ? f : nullptr;
    LayoutFrame* found = leafAt(f->first, i);
    return found ? found : leafAt(f->second, i);
}

// Takes a pane that sits under a split out of its tree; the split goes and
// the sibling takes its place. Focus and maximisation follow.
LayoutFrame* unlink(Layout* l, const Place& place) {
    LayoutFrame* split = *place.splitLink;
    LayoutFrame* leaf = *place.leafLink;
    *place.splitLink = place.side == 0 ? split->second : split->first;
    freeNode(l->allocator, split);
    LayoutWindow& w = l->windows.data[place.window];
    if (w.hasFocused && sameId(w.focused, leaf->pane.id)) w.focused = firstLeaf(w.root)->pane.id;
    if (w.hasMaximized && sameId(w.maximized, leaf->pane.id)) w.hasMaximized = 0;
    return leaf;
}

void dropWindow(Layout* l, uint32_t index) {
    freeFrame(l->allocator, l->windows.data[index].root);
    l->windows.remove(index);
}

LayoutFrame* newSplit(Allocator* a, uint8_t axis, LayoutFrame* first, LayoutFrame* second) {
    LayoutFrame* s = newNode(a);
    s->axis = axis;
    s->ratio = 0.5;
    s->first = first;
    s->second = second;
    return s;
}

void appendWindow(Layout* l, LayoutFrame* root) {
    LayoutWindow* w = l->windows.pushZeroed(1);
    newSongId(&w->id);
    w->root = root;
    w->hasFocused = 1;
    w->focused = root->pane.id;
}

// Panes of one link colour that share tracks take the list of the first such
// pane in pane order other than skip.
LayoutPane* firstSharingPane(Layout* l, uint32_t link, const LayoutPane* skip) {
    const uint32_t n = l->paneCount();
    for (uint32_t i = 0; i < n; ++i) {
        LayoutPane* p = l->paneAt(i);
        if (p != skip && p->link == link && paneKindSharesTracks(p->kind)) return p;
    }
    return nullptr;
}

}  // namespace

void setOwnedText(Allocator* a, OwnedText* t, const char* text) {
    freeOwnedText(a, t);
    if (!text) return;
    const uint64_t n = std::strlen(text);
    KV_CHECK(n < 0xFFFFFFFFull);
    t->text = static_cast<char*>(a->alloc(a->user, n + 1, 1));
    KV_CHECK_MSG(t->text, "s->text");
    std::memcpy(t->text, text, n + 1);
    t->length = uint32_t(n);
}

void freeOwnedText(Allocator* a, OwnedText* t) {
    if (t->text) a->free(a->user, t->text, uint64_t(t->length) + 1);
    t->text = nullptr;
    t->length = 0;
}

void copyPaneTracks(Allocator* a, LayoutPane* to, uint8_t hasTracks, const uint32_t* ids, uint32_t count) {
    if (to->tracks) a->free(a->user, to->tracks, uint64_t(to->trackCount) * 4);
    to->tracks = nullptr;
    to->trackCount = 0;
    to->hasTracks = hasTracks;
    if (!hasTracks || count == 0) return;
    to->tracks = static_cast<uint32_t*>(a->alloc(a->user, uint64_t(count) * 4, 4));
    KV_CHECK_MSG(to->tracks, "p->tracks");
    std::memcpy(to->tracks, ids, uint64_t(count) * 4);
    to->trackCount = count;
}

void freePaneContents(Allocator* a, LayoutPane* p) {
    copyPaneTracks(a, p, 0, nullptr, 0);
    freeOwnedText(a, &p->state);
}

void freeFrame(Allocator* a, LayoutFrame* f) {
    if (!f) return;
    freeFrame(a, f->first);
    freeFrame(a, f->second);
    if (isLeaf(f)) freePaneContents(a, &f->pane);
    freeNode(a, f);
}

LayoutFrame* cloneFrame(Allocator* a, const LayoutFrame* f) {
    if (!f) return nullptr;
    a = allocatorOrDefault(a);
    LayoutFrame* n = newNode(a);
    n->axis = f->axis;
    n->ratio = f->ratio;
    if (!isLeaf(f)) {
        n->first = cloneFrame(a, f->first);
        n->second = cloneFrame(a, f->second);
        return n;
    }
    n->pane = f->pane;
    n->pane.tracks = nullptr;
    n->pane.trackCount = 0;
    n->pane.state = {};
    copyPaneTracks(a, &n->pane, f->pane.hasTracks, f->pane.tracks, f->pane.trackCount);
    setOwnedText(a, &n->pane.state, f->pane.state.text);
    return n;
}

void Layout::init(Allocator* a) {
    allocator = allocatorOrDefault(a);
    version = 1;
    windows.init(allocator);
    workspace = {};
}

void Layout::initSinglePane(Allocator* a, const char* state) {
    init(a);
    LayoutFrame* leaf = newNode(allocator);
    newSongId(&leaf->pane.id);
    setOwnedText(allocator, &leaf->pane.state, state);
    appendWindow(this, leaf);
}

void Layout::free() {
    for (uint32_t w = 0; w < windows.count; ++w) freeFrame(allocator, windows.data[w].root);
    windows.free();
    windows.init(allocator);
    freeOwnedText(allocator, &workspace);
}

uint32_t Layout::paneCount() const {
    uint32_t n = 0;
    for (uint32_t w = 0; w < windows.count; ++w) countLeaves(windows.data[w].root, &n);
    return n;
}

LayoutPane* Layout::paneAt(uint32_t i) {
    for (uint32_t w = 0; w < windows.count; ++w) {
        LayoutFrame* f = leafAt(windows.data[w].root, &i);
        if (f) return &f->pane;
    }
    return nullptr;
}

LayoutPane* Layout::findPane(const SongId& id) {
    Place p;
    return findPlace(this, id, &p) ? &(*p.leafLink)->pane : nullptr;
}

int32_t Layout::windowOfPane(const SongId& id) {
    Place p;
    return findPlace(this, id, &p) ? p.window : -1;
}

bool Layout::focusPane(const SongId& id) {
    Place p;
    if (!findPlace(this, id, &p)) return false;
    windows.data[p.window].focused = id;
    windows.data[p.window].hasFocused = 1;
    return true;
}

bool Layout::setMaximized(uint32_t window, const SongId* id) {
    if (window >= windows.count) return false;
    LayoutWindow& w = windows.data[window];
    if (!id) {
        w.hasMaximized = 0;
        return true;
    }
    Place p;
    if (!findPlace(this, *id, &p) || uint32_t(p.window) != window) return false;
    w.maximized = *id;
    w.hasMaximized = 1;
    return true;
}

bool Layout::setWindowFrame(uint32_t window, const double* numbers, uint32_t count) {
    if (window >= windows.count) return false;
    LayoutWindow& w = windows.data[window];
    w.hasFrame = numbers ? 1 : 0;
    w.frameCount = numbers ? (count < kMaxWindowFrame ? count : kMaxWindowFrame) : 0;
    std::memset(w.frame, 0, sizeof w.frame);
    if (numbers) std::memcpy(w.frame, numbers, w.frameCount * sizeof(double));
    return true;
}

bool Layout::splitPane(const SongId& id, uint32_t axis, uint32_t kind, const char* state, SongId* outNew) {
    Place p;
    if (!findPlace(this, id, &p) || kind >= kPaneKindCount || axis > 1) return false;
    LayoutFrame* leaf = newNode(allocator);
    newSongId(&leaf->pane.id);
    leaf->pane.kind = uint8_t(kind);
    setOwnedText(allocator, &leaf->pane.state, state);
    *p.leafLink = newSplit(allocator, uint8_t(axis), *p.leafLink, leaf);
    LayoutWindow& w = windows.data[p.window];
    w.focused = leaf->pane.id;
    w.hasFocused = 1;
    w.hasMaximized = 0;
    if (outNew) *outNew = leaf->pane.id;
    return true;
}

bool Layout::closePane(const SongId& id) {
    Place p;
    if (!findPlace(this, id, &p)) return false;
    if (p.splitLink) {
        freeFrame(allocator, unlink(this, p));
        return true;
    }
    if (p.window == 0) return false;
    dropWindow(this, uint32_t(p.window));
    return true;
}

bool Layout::removeWindow(uint32_t index) {
    if (index == 0 || index >= windows.count) return false;
    dropWindow(this, index);
    return true;
}

int32_t Layout::popOutPane(const SongId& id, const double* numbers, uint32_t count) {
    Place p;
    if (!findPlace(this, id, &p) || !p.splitLink) return -1;
    LayoutFrame* leaf = unlink(this, p);
    appendWindow(this, leaf);
    const uint32_t index = windows.count - 1;
    setWindowFrame(index, numbers, count);
    return int32_t(index);
}

bool Layout::movePaneToWindow(const SongId& id, const SongId& windowId) {
    Place p;
    const int32_t target = findWindowById(this, windowId);
    if (!findPlace(this, id, &p) || target < 0 || target == p.window) return false;
    LayoutFrame* leaf;
    if (p.splitLink) {
        leaf = unlink(this, p);
    } else {
        if (p.window == 0) return false;
        leaf = windows.data[p.window].root;
        windows.remove(uint32_t(p.window));
    }
    LayoutWindow& w = windows.data[findWindowById(this, windowId)];
    w.root = newSplit(allocator, kSideBySide, w.root, leaf);
    w.focused = leaf->pane.id;
    w.hasFocused = 1;
    w.hasMaximized = 0;
    return true;
}

bool Layout::dockPane(const SongId& id, const SongId& target, uint32_t where) {
    if (where > kDockSwap || sameId(id, target)) return false;
    Place from, to;
    if (!findPlace(this, id, &from) || !findPlace(this, target, &to)) return false;
    if (where == kDockSwap) {
        LayoutPane& a = (*from.leafLink)->pane;
        LayoutPane& b = (*to.leafLink)->pane;
        const LayoutPane t = a;
        a = b;
        b = t;
        for (uint32_t i = 0; i < windows.count; ++i) {
            LayoutWindow& w = windows.data[i];
            if (w.hasFocused && sameId(w.focused, id)) w.focused = target;
            else if (w.hasFocused && sameId(w.focused, target)) w.focused = id;
            if (w.hasMaximized && (sameId(w.maximized, id) || sameId(w.maximized, target))) w.hasMaximized = 0;
        }
        windows.data[to.window].focused = id;
        windows.data[to.window].hasFocused = 1;
        return true;
    }
    LayoutFrame* leaf;
    if (from.splitLink) {
        leaf = unlink(this, from);
    } else {
        if (from.window == 0) return false;
        leaf = windows.data[from.window].root;
        windows.remove(uint32_t(from.window));
    }
    KV_CHECK(findPlace(this, target, &to));
    const bool moved = where == kDockLeft || where == kDockAbove;
    const uint8_t axis = where <= kDockRight ? kSideBySide : kStacked;
    *to.leafLink = moved ? newSplit(allocator, axis, leaf, *to.leafLink) : newSplit(allocator, axis, *to.leafLink, leaf);
    LayoutWindow& w = windows.data[to.window];
    w.focused = id;
    w.hasFocused = 1;
    w.hasMaximized = 0;
    return true;
}

bool Layout::setSplitRatio(uint32_t window, const uint32_t* path, uint32_t pathLength, double ratio) {
    // A ratio that is not a number would write text that no reader takes back.
    if (window >= windows.count || std::isnan(ratio)) return false;
    LayoutFrame* f = windows.data[window].root;
    for (uint32_t i = 0; i < pathLength; ++i) {
        if (path[i] > 1 || isLeaf(f)) return false;
        f = path[i] == 0 ? f->first : f->second;
    }
    if (isLeaf(f)) return false;
    f->ratio = ratio < 0.05 ? 0.05 : ratio > 0.95 ? 0.95 : ratio;
    return true;
}

bool Layout::setPaneState(const SongId& id, const char* text) {
    LayoutPane* p = findPane(id);
    if (!p) return false;
    setOwnedText(allocator, &p->state, text);
    return true;
}

bool Layout::setPaneKind(const SongId& id, uint32_t kind) {
    LayoutPane* p = kind < kPaneKindCount ? findPane(id) : nullptr;
    if (!p) return false;
    p->kind = uint8_t(kind);
    if (!paneKindLinkable(kind)) {
        p->link = 0;
    } else if (p->link && paneKindSharesTracks(kind)) {
        const LayoutPane* ref = firstSharingPane(this, p->link, p);
        if (ref) copyPaneTracks(allocator, p, ref->hasTracks, ref->tracks, ref->trackCount);
    }
    return true;
}

bool Layout::setPaneLink(const SongId& id, uint32_t link) {
    LayoutPane* p = link <= 4 ? findPane(id) : nullptr;
    if (!p) return false;
    if (link == 0) {
        p->link = 0;
        return true;
    }
    if (!paneKindLinkable(p->kind)) return false;
    p->link = uint8_t(link);
    if (paneKindSharesTracks(p->kind)) {
        const LayoutPane* ref = firstSharingPane(this, link, p);
        if (ref && (ref->hasTracks || p->hasTracks)) copyPaneTracks(allocator, p, ref->hasTracks, ref->tracks, ref->trackCount);
    }
    return true;
}

bool Layout::setPaneTracks(const SongId& id, const uint32_t* trackIds, uint32_t count, bool all) {
    LayoutPane* p = findPane(id);
    if (!p) return false;
    copyPaneTracks(allocator, p, all ? 0 : 1, trackIds, all ? 0 : count);
    if (!p->link || !paneKindSharesTracks(p->kind)) return true;
    const uint32_t n = paneCount();
    for (uint32_t i = 0; i < n; ++i) {
        LayoutPane* q = paneAt(i);
        if (q != p && q->link == p->link && paneKindSharesTracks(q->kind))
            copyPaneTracks(allocator, q, p->hasTracks, p->tracks, p->trackCount);
    }
    return true;
}

uint32_t Layout::linkedPanes(const SongId& id, SongId* out, uint32_t max) {
    const LayoutPane* p = findPane(id);
    if (!p || !p->link) return 0;
    uint32_t found = 0;
    const uint32_t n = paneCount();
    for (uint32_t i = 0; i < n; ++i) {
        const LayoutPane* q = paneAt(i);
        if (q == p || q->link != p->link) continue;
        if (found < max && out) out[found] = q->id;
        ++found;
    }
    return found;
}

void Layout::setWorkspace(const char* text) { setOwnedText(allocator, &workspace, text); }

}  // namespace kv
