#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/Arena.h"
#include "core/base/Check.h"
#include "core/io/json/Json.h"
#include "core/model/SongIdText.h"
#include "core/ui/layout/Layout.h"

namespace kv {
namespace {

constexpr uint32_t kMaxFrameDepth = 64;
constexpr uint64_t kReadArenaBlock = 16384;
constexpr uint64_t kStateArenaBlock = 4096;

void put(Array<char>* out, const char* text) { out->pushMany(text, uint32_t(std::strlen(text))); }

void putKey(Array<char>* out, const char* key) {
    out->push('"');
    put(out, key);
    put(out, "\":");
}

void putId(Array<char>* out, const SongId& id) {
    char text[37];
    songIdText(id.bytes, text);
    out->push('"');
    out->pushMany(text, 36);
    out->push('"');
}

// Whole values as integers; others at the shortest precision that reads back.
// The format has no words for infinities or NaN: they are written as 0.
void putNumber(Array<char>* out, double v) {
    char text[40];
    if (!std::isfinite(v)) v = 0;
    if (std::fabs(v) < 1e16 && v == std::trunc(v)) {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
    } else {
        for (int precision = 1; precision <= 17; ++precision) {
            std::snprintf(text, sizeof text, "%.*g", precision, v);
            if (std::strtod(text, nullptr) == v) break;
        }
    }
    put(out, text);
}

void putUnsigned(Array<char>* out, uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(v));
    put(out, text);
}

void putString(Array<char>* out, const char* s, uint32_t length) {
    out->push('"');
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t c = uint8_t(s[i]);
        char esc[8];
        switch (c) {
            case '\b': put(out, "\\b"); break;
            case '\t': put(out, "\\t"); break;
            case '\n': put(out, "\\n"); break;
            case '\f': put(out, "\\f"); break;
            case '\r': put(out, "\\r"); break;
            case '"': put(out, "\\\""); break;
            case '/': put(out, "\\/"); break;
            case '\\': put(out, "\\\\"); break;
            default:
                if (c < 0x20) {
                    std::snprintf(esc, sizeof esc, "\\u%04x", c);
                    put(out, esc);
                } else {
                    out->push(char(c));
                }
        }
    }
    out->push('"');
}

void writeFrame(const LayoutFrame* f, Array<char>* out) {
    out->push('{');
    if (f->first && f->second) {
        putKey(out, "axis");
        put(out, f->axis == kStacked ? "\"stacked\"" : "\"sideBySide\"");
        out->push(',');
        putKey(out, "children");
        out->push('[');
        writeFrame(f->first, out);
        out->push(',');
        writeFrame(f->second, out);
        out->push(']');
        out->push(',');
        putKey(out, "ratio");
        putNumber(out, f->ratio);
        out->push('}');
        return;
    }
    const LayoutPane& p = f->pane;
    putKey(out, "pane");
    out->push('{');
    putKey(out, "id");
    putId(out, p.id);
    out->push(',');
    putKey(out, "kind");
    out->push('"');
    put(out, paneKindKey(p.kind));
    out->push('"');
    if (p.link) {
        out->push(',');
        putKey(out, "link");
        putUnsigned(out, p.link);
    }
    if (p.mirror) {
        out->push(',');
        putKey(out, "mirror");
        put(out, "true");
    }
    if (p.state.text) {
        out->push(',');
        putKey(out, "state");
        putString(out, p.state.text, p.state.length);
    }
    if (p.hasTracks) {
        out->push(',');
        putKey(out, "tracks");
        out->push('[');
        for (uint32_t i = 0; i < p.trackCount; ++i) {
            if (i) out->push(',');
            putUnsigned(out, p.tracks[i]);
        }
        out->push(']');
    }
    put(out, "}}");
}

// ---- reading

bool isWhole(double v, double lo, double hi) { return std::isfinite(v) && v == std::trunc(v) && v >= lo && v <= hi; }

bool present(const JsonNode* n) { return n && n->type != kJsonNull; }

bool readId(const JsonNode* n, SongId* out) {
    return n && n->type == kJsonString && parseSongId(n->string, out->bytes);
}

JsonNode* memberOf(const JsonNode* object, const char* name) { return const_cast<JsonNode*>(object)->member(name); }

// The kind a display pane becomes: the one its state says it shows, else score.
uint8_t kindOfDisplay(Allocator* a, const OwnedText& state) {
    if (!state.text) return kPaneScore;
    Arena arena;
    arena.init(a, kStateArenaBlock);
    uint8_t kind = kPaneScore;
    const JsonNode* root = jsonParse(state.text, state.length, &arena);
    const JsonNode* display = root && root->type == kJsonObject ? memberOf(root, "display") : nullptr;
    const JsonNode* shows = display && display->type == kJsonObject ? memberOf(display, "shows") : nullptr;
    if (shows && shows->type == kJsonString) {
        const char* s = shows->string;
        if (!std::strcmp(s, "tracks")) kind = kPaneTracks;
        else if (!std::strcmp(s, "arrangement")) kind = kPaneArrangement;
        else if (!std::strcmp(s, "stage")) kind = kPaneStage;
        else if (!std::strcmp(s, "chart")) kind = kPaneChart;
    }
    arena.freeAll();
    return kind;
}

bool readPane(Allocator* a, const JsonNode* n, LayoutPane* p) {
    std::memset(p, 0, sizeof *p);
    if (!n || n->type != kJsonObject) return false;
    const JsonNode* kind = memberOf(n, "kind");
    if (!readId(memberOf(n, "id"), &p->id) || !kind || kind->type != kJsonString) return false;
    const int32_t k = paneKindFromKey(kind->string);
    if (k < 0) return false;
    p->kind = uint8_t(k);
    const JsonNode* mirror = memberOf(n, "mirror");
    const JsonNode* link = memberOf(n, "link");
    const JsonNode* state = memberOf(n, "state");
    const JsonNode* tracks = memberOf(n, "tracks");
    if (present(mirror)) {
        if (mirror->type != kJsonBool) return false;
        p->mirror = mirror->boolValue ? 1 : 0;
    }
    if (present(link)) {
        if (link->type != kJsonNumber || !isWhole(link->number, 0, 255)) return false;
        p->link = uint8_t(link->number);
    }
    if (present(state)) {
        if (state->type != kJsonString) return false;
        setOwnedText(a, &p->state, state->string);
    }
    if (p->kind == kPaneDisplay) {
        p->kind = kindOfDisplay(a, p->state);
        p->mirror = 1;
    }
    if (present(tracks)) {
        if (tracks->type != kJsonArray) {
            freePaneContents(a, p);
            return false;
        }
        uint32_t count = 0;
        for (const JsonNode* t = tracks->firstChild; t; t = t->next) {
            if (t->type != kJsonNumber || !isWhole(t->number, 0, 4294967295.0)) {
                freePaneContents(a, p);
                return false;
            }
            ++count;
        }
        p->hasTracks = 1;
        if (count) {
            p->tracks = static_cast<uint32_t*>(a->alloc(a->user, uint64_t(count) * 4, 4));
            KV_CHECK_MSG(p->tracks, "p.tracks");
            p->trackCount = count;
            uint32_t i = 0;
            for (const JsonNode* t = tracks->firstChild; t; t = t->next) p->tracks[i++] = uint32_t(t->number);
        }
    }
    return true;
}

LayoutFrame* readFrame(Allocator* a, const JsonNode* n, uint32_t depth, uint8_t* ok) {
    if (!n || depth > kMaxFrameDepth || n->type != kJsonObject) return nullptr;
    const JsonNode* pane = memberOf(n, "pane");
    const JsonNode* axis = memberOf(n, "axis");
    const JsonNode* children = memberOf(n, "children");
    if (present(pane)) {
        if (present(axis) || present(children)) *ok = 0;
        LayoutPane p;
        if (!readPane(a, pane, &p)) return nullptr;
        auto* f = static_cast<LayoutFrame*>(a->alloc(a->user, sizeof(LayoutFrame), alignof(LayoutFrame)));
        KV_CHECK_MSG(f, "n");
        std::memset(f, 0, sizeof *f);
        f->pane = p;
        return f;
    }
    const JsonNode* ratio = memberOf(n, "ratio");
    if (!present(axis) || !present(children) || !present(ratio) || children->type != kJsonArray ||
        children->count != 2 || ratio->type != kJsonNumber || axis->type != kJsonString ||
        (std::strcmp(axis->string, "sideBySide") != 0 && std::strcmp(axis->string, "stacked") != 0)) {
        *ok = 0;
        return nullptr;
    }
    LayoutFrame* first = readFrame(a, children->firstChild, depth + 1, ok);
    if (!first) return nullptr;
    LayoutFrame* second = readFrame(a, children->firstChild->next, depth + 1, ok);
    if (!second) {
        freeFrame(a, first);
        return nullptr;
    }
    auto* f = static_cast<LayoutFrame*>(a->alloc(a->user, sizeof(LayoutFrame), alignof(LayoutFrame)));
    KV_CHECK_MSG(f, "n");
    std::memset(f, 0, sizeof *f);
    f->first = first;
    f->second = second;
    f->axis = std::strcmp(axis->string, "stacked") == 0 ? kStacked : kSideBySide;
    f->ratio = ratio->number;
    if (!(f->ratio > 0 && f->ratio < 1)) *ok = 0;
    return f;
}

void collectPanes(LayoutFrame* f, Array<LayoutPane*>* panes) {
    if (!f) return;
    if (!f->first && !f->second) {
        panes->push(&f->pane);
        return;
    }
    collectPanes(f->first, panes);
    collectPanes(f->second, panes);
}

int compareIds(const void* a, const void* b) {
    return std::memcmp((*static_cast<LayoutPane* const*>(a))->id.bytes, (*static_cast<LayoutPane* const*>(b))->id.bytes,
                       16);
}

bool idsUnique(Array<LayoutPane*> panes) {
    std::qsort(panes.data, panes.count, sizeof(LayoutPane*), compareIds);
    for (uint32_t i = 1; i < panes.count; ++i)
        if (compareIds(&panes.data[i - 1], &panes.data[i]) == 0) return false;
    return true;
}

bool splitsSound(const LayoutFrame* f) {
    if (!f || (!f->first && !f->second)) return true;
    if (!f->first || !f->second || !(f->ratio > 0 && f->ratio < 1)) return false;
    return splitsSound(f->first) && splitsSound(f->second);
}

// After a read: unlinkable kinds lose their link, and the track-sharing panes
// of each colour take the first one's list.
void makeLinksConsistent(Layout* l, const Array<LayoutPane*>& panes) {
    for (uint32_t i = 0; i < panes.count; ++i)
        if (!paneKindLinkable(panes.data[i]->kind)) panes.data[i]->link = 0;
    for (uint32_t link = 1; link <= 4; ++link) {
        const LayoutPane* ref = nullptr;
        for (uint32_t i = 0; i < panes.count; ++i) {
            LayoutPane* p = panes.data[i];
            if (p->link != link || !paneKindSharesTracks(p->kind)) continue;
            if (!ref) {
                ref = p;
                continue;
            }
            const bool same = p->hasTracks == ref->hasTracks && p->trackCount == ref->trackCount &&
                              (p->trackCount == 0 || std::memcmp(p->tracks, ref->tracks, p->trackCount * 4ull) == 0);
            if (!same) copyPaneTracks(l->allocator, p, ref->hasTracks, ref->tracks, ref->trackCount);
        }
    }
}

}  // namespace

void writeWindowJson(const LayoutWindow& w, Array<char>* out) {
    out->push('{');
    if (w.hasFocused) {
        putKey(out, "focused");
        putId(out, w.focused);
        out->push(',');
    }
    if (w.hasFrame) {
        putKey(out, "frame");
        out->push('[');
        for (uint32_t i = 0; i < w.frameCount && i < kMaxWindowFrame; ++i) {
            if (i) out->push(',');
            putNumber(out, w.frame[i]);
        }
        out->push(']');
        out->push(',');
    }
    putKey(out, "id");
    putId(out, w.id);
    out->push(',');
    if (w.hasMaximized) {
        putKey(out, "maximized");
        putId(out, w.maximized);
        out->push(',');
    }
    putKey(out, "root");
    writeFrame(w.root, out);
    out->push('}');
}

void Layout::writeJson(Array<char>* out) const {
    out->push('{');
    putKey(out, "version");
    char text[24];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(version));
    put(out, text);
    out->push(',');
    putKey(out, "windows");
    out->push('[');
    for (uint32_t i = 0; i < windows.count; ++i) {
        if (i) out->push(',');
        writeWindowJson(windows.data[i], out);
    }
    out->push(']');
    if (workspace.text) {
        out->push(',');
        putKey(out, "workspace");
        putString(out, workspace.text, workspace.length);
    }
    out->push('}');
}

bool readWindowJson(Allocator* a, const JsonNode* node, LayoutWindow* out, uint8_t* ok) {
    std::memset(out, 0, sizeof *out);
    a = allocatorOrDefault(a);
    if (!node || node->type != kJsonObject || !readId(memberOf(node, "id"), &out->id)) return false;
    const JsonNode* focused = memberOf(node, "focused");
    const JsonNode* maximized = memberOf(node, "maximized");
    const JsonNode* frame = memberOf(node, "frame");
    if (present(focused)) {
        if (!readId(focused, &out->focused)) return false;
        out->hasFocused = 1;
    }
    if (present(maximized)) {
        if (!readId(maximized, &out->maximized)) return false;
        out->hasMaximized = 1;
    }
    if (present(frame)) {
        if (frame->type != kJsonArray) return false;
        out->hasFrame = 1;
        for (const JsonNode* v = frame->firstChild; v; v = v->next) {
            if (v->type != kJsonNumber) return false;
            if (out->frameCount < kMaxWindowFrame) out->frame[out->frameCount++] = v->number;
        }
    }
    out->root = readFrame(a, memberOf(node, "root"), 0, ok);
    return out->root != nullptr;
}

bool Layout::readJson(const char* text, uint64_t length) {
    KV_CHECK_MSG(windows.count == 0, "windows.count == 0");
    if (!allocator) init(nullptr);
    Arena arena;
    arena.init(allocator, kReadArenaBlock);
    uint8_t ok = 1;
    bool good = false;
    const JsonNode* root = jsonParse(text, length, &arena);
    const JsonNode* ver = root && root->type == kJsonObject ? memberOf(root, "version") : nullptr;
    const JsonNode* list = root && root->type == kJsonObject ? memberOf(root, "windows") : nullptr;
    if (ver && ver->type == kJsonNumber && isWhole(ver->number, -2147483648.0, 2147483647.0) && ver->number == 1 &&
        list && list->type == kJsonArray && list->count > 0) {
        good = true;
        for (const JsonNode* w = list->firstChild; w && good; w = w->next) {
            LayoutWindow window;
            if (readWindowJson(allocator, w, &window, &ok)) windows.push(window);
            else good = false;
        }
        const JsonNode* ws = memberOf(root, "workspace");
        if (good && present(ws)) {
            if (ws->type == kJsonString) setWorkspace(ws->string);
            else good = false;
        }
    }
    arena.freeAll();
    for (uint32_t w = 0; good && w < windows.count; ++w) good = splitsSound(windows.data[w].root);
    if (good && !ok) good = false;
    Array<LayoutPane*> panes;
    panes.init(allocator);
    for (uint32_t w = 0; good && w < windows.count; ++w) collectPanes(windows.data[w].root, &panes);
    if (good) {
        // Sorted copy for the duplicate test; the links need pane order.
        Array<LayoutPane*> sorted;
        sorted.init(allocator);
        sorted.pushMany(panes.data, panes.count);
        good = idsUnique(sorted);
        sorted.free();
    }
    if (good) {
        version = 1;
        makeLinksConsistent(this, panes);
    } else {
        free();
    }
    panes.free();
    return good;
}

}  // namespace kv
