#include "core/ui/access/ElementList.h"

#include <cmath>
#include <cstring>

#include "core/base/Check.h"
#include "core/ui/frame/DrawList.h"

namespace kv {

namespace {

constexpr uint32_t kRunCut = 511;
constexpr uint32_t kDetailCut = 1023;
constexpr uint32_t kTopSeed = 0x1f2be47c;
constexpr uint32_t kChildMix = 0x9e3779b9;
constexpr uint32_t kFnv32Basis = 0x811c9dc5u;

uint32_t hashText(const char* t) { return fnv1a32Bytes(kFnv32Basis, t, std::strlen(t)); }

bool isContinuation(char c) { return (uint8_t(c) & 0xC0) == 0x80; }

// Bytes of a cut that does not split a character.
uint32_t cutAt(const char* bytes, uint32_t length, uint32_t limit) {
    if (length <= limit) return length;
    uint32_t k = limit;
    while (k > 0 && isContinuation(bytes[k])) --k;
    return k;
}

bool isWordCodePoint(uint32_t cp) {
    if (cp < 0x80) return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
    if (cp <= 0xBF) return false;
    if (cp == 0xD7 || cp == 0xF7) return false;
    if ((cp >= 0x2000 && cp <= 0x2BFF) || (cp >= 0xE000 && cp <= 0xF8FF) || (cp >= 0xFE00 && cp <= 0xFE6F) ||
        (cp >= 0xFF00 && cp <= 0xFF0F) || (cp >= 0x3000 && cp <= 0x303F))
        return false;
    return cp <= 0x1EFFF;
}

bool hasWordCharacter(const char* s, uint32_t n) {
    uint32_t i = 0;
    while (i < n) {
        const uint8_t b = uint8_t(s[i]);
        uint32_t size = 1, cp = b;
        if (b >= 0xF0) size = 4, cp = b & 0x07;
        else if (b >= 0xE0) size = 3, cp = b & 0x0F;
        else if (b >= 0xC0) size = 2, cp = b & 0x1F;
        else if (b >= 0x80) {
            ++i;  // a stray continuation byte
            continue;
        }
        for (uint32_t k = 1; k < size && i + k < n; ++k) cp = (cp << 6) | (uint8_t(s[i + k]) & 0x3F);
        if (isWordCodePoint(cp)) return true;
        i += size;
    }
    return false;
}

// Whether text equals one of the parts of list split at ", ".
bool isPartOf(const char* text, uint32_t length, const char* list) {
    const char* p = list;
    for (;;) {
        const char* comma = std::strstr(p, ", ");
        const size_t partLength = comma ? size_t(comma - p) : std::strlen(p);
        if (partLength == length && std::memcmp(p, text, length) == 0) return true;
        if (!comma) return false;
        p = comma + 2;
    }
}

bool isContainer(uint32_t role) {
    return role == kRoleWindow || role == kRoleGroup || role == kRoleTitleBar || role == kRoleMenuBar ||
           role == kRoleMenu || role == kRoleList || role == kRoleDialog;
}

// Whether child a goes before child b in reading order.
float rowKey(const Element& e) { return e.height < 40 ? e.y + e.height / 2 : e.y + 12; }

bool readsBefore(const Element& a, const Element& b) {
    const float ka = rowKey(a), kb = rowKey(b);
    if (ka < kb - 9) return true;
    return std::fabs(ka - kb) <= 9 && a.x < b.x;
}

}  // namespace

uint32_t fnv1a32Bytes(uint32_t hash, const void* bytes, uint64_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (uint64_t i = 0; i < length; ++i) {
        hash ^= p[i];
        hash *= 16777619u;
    }
    return hash;
}

void ElementList::init(Allocator* a) {
    allocator = allocatorOrDefault(a);
    elements.init(allocator);
    texts.init(allocator);
    runs.init(allocator);
    previous.init(allocator);
    events.init(allocator);
    focusId = 0;
    clear();
}

void ElementList::clear() {
    elements.count = 0;
    texts.count = 0;
    texts.push(0);
    runs.count = 0;
}

void ElementList::free() {
    elements.free();
    texts.free();
    runs.free();
    previous.free();
    events.free();
}

uint32_t ElementList::addBytes(const char* bytes, uint32_t length) {
    if (!bytes || length == 0) return 0;
    if (texts.count == 0) texts.push(0);
    const uint32_t offset = texts.count;
    texts.pushMany(bytes, length);
    texts.push(0);
    return offset;
}

uint32_t ElementList::addText(const char* text) { return text ? addBytes(text, uint32_t(std::strlen(text))) : 0; }

uint32_t ElementList::add(int32_t parent, uint32_t role, const char* idText, const char* name, float x, float y,
                          float width, float height) {
    Element e;
    std::memset(&e, 0, sizeof e);
    e.parent = parent;
    e.role = role;
    e.idText = addText(idText);
    e.name = addText(name);
    e.x = x;
    e.y = y;
    e.width = width > 0 ? width : 0;  // also for NaN
    e.height = height > 0 ? height : 0;
    e.menu = e.menuRow = -1;
    elements.push(e);
    return elements.count - 1;
}

void ElementList::setName(uint32_t i, const char* bytes, uint32_t length) {
    KV_CHECK_MSG(i < elements.count, "i < count");
    const uint32_t offset = addBytes(bytes, length);
    elements.data[i].name = offset;
}

void ElementList::setDetail(uint32_t i, const char* bytes, uint32_t length) {
    KV_CHECK_MSG(i < elements.count, "i < count");
    const uint32_t offset = addBytes(bytes, length);
    elements.data[i].detail = offset;
}

void ElementList::setKey(uint32_t i, const char* bytes, uint32_t length) {
    KV_CHECK_MSG(i < elements.count, "i < count");
    const uint32_t offset = addBytes(bytes, length);
    elements.data[i].key = offset;
}

void ElementList::setHelp(uint32_t i, const char* t) {
    KV_CHECK_MSG(i < elements.count, "i < count");
    const uint32_t offset = addText(t);
    elements.data[i].help = offset;
}

void ElementList::addRun(float x, float y, const char* bytes, uint32_t length, uint32_t font) {
    if (!bytes) return;
    while (length && bytes[0] == ' ') ++bytes, --length;
    while (length && bytes[length - 1] == ' ') --length;
    if (!length || !hasWordCharacter(bytes, length)) return;
    TextRun r = {x, y, addBytes(bytes, length), length, font, -1};
    runs.push(r);
}

void ElementList::collectRuns(const DrawCommand* commands, uint32_t count, const char* textBytes, float top,
                              float bottom) {
    for (uint32_t i = 0; i < count; ++i) {
        const DrawCommand& c = commands[i];
        if (c.kind != kDrawText || c.textLength == 0) continue;
        const float x = c.x0 + ((c.flags & kDrawCentred) ? 0 : (c.flags & kDrawRightAligned) ? -3 : 3);
        const float y = c.y0 - 5;
        if (!(y >= top && y <= bottom)) continue;
        addRun(x, y, textBytes + c.textOffset, c.textLength, c.font);
    }
}

void ElementList::assignRuns(uint32_t first, int32_t defaultElement) {
    char text[kRunCut + 1];
    char joined[kDetailCut + 1];
    for (uint32_t r = 0; r < runs.count; ++r) {
        if (runs.data[r].owner != -1) continue;
        const TextRun run = runs.data[r];
        int32_t owner = -1;
        float best = 0;
        for (uint32_t i = first; i < elements.count; ++i) {
            const Element& e = elements.data[i];
            if (!e.takesText) continue;
            if (!(run.x >= e.x && run.x < e.x + e.width && run.y >= e.y && run.y < e.y + e.height)) continue;
            const float area = e.width * e.height;
            if (owner < 0 || area < best) {
                owner = int32_t(i);
                best = area;
            }
        }
        if (owner < 0) owner = defaultElement;
        if (owner < 0 || uint32_t(owner) >= elements.count) continue;
        runs.data[r].owner = owner;
        const uint32_t n = cutAt(texts.data + run.offset, run.length, kRunCut);
        std::memcpy(text, texts.data + run.offset, n);
        text[n] = 0;
        const Element o = elements.data[owner];
        if (o.takesText == 3) continue;
        if (isContainer(o.role)) {
            if (isPartOf(text, n, texts.data + o.name)) continue;
            const bool heading = run.font == 4;
            add(owner, heading ? kRoleHeading : kRoleText, heading ? "heading" : "text", text, run.x - 3, run.y - 9, 10,
                14);
            continue;
        }
        if (o.name == 0 || texts.data[o.name] == 0) {
            setName(uint32_t(owner), text, n);
            continue;
        }
        if (isPartOf(text, n, texts.data + o.name) || isPartOf(text, n, texts.data + o.detail)) continue;
        if (o.detail == 0 || texts.data[o.detail] == 0) {
            setDetail(uint32_t(owner), text, n);
            continue;
        }
        const uint32_t old = uint32_t(std::strlen(texts.data + o.detail));
        uint32_t length = 0;
        auto append = [&](const char* s, uint32_t k) {
            const uint32_t room = kDetailCut - length;
            const uint32_t take = cutAt(s, k, room);
            std::memcpy(joined + length, s, take);
            length += take;
        };
        append(texts.data + o.detail, old);
        append(", ", 2);
        append(text, n);
        setDetail(uint32_t(owner), joined, length);
    }
}

uint32_t ElementList::finish(int32_t focusIndex, uint32_t wantedId, int32_t fallbackIndex) {
    const uint32_t n = elements.count;
    // Which elements stay: not of role 0 and not below one.
    Array<uint8_t> keep;
    keep.init(allocator);
    keep.pushZeroed(n);  // 0 unknown, 2 kept, 3 dropped
    Array<uint32_t> chain;
    chain.init(allocator);
    for (uint32_t i = 0; i < n; ++i) {
        if (keep.data[i]) continue;
        chain.count = 0;
        uint32_t at = i;
        uint8_t verdict;
        for (;;) {
            if (keep.data[at]) {
                verdict = keep.data[at];
                break;
            }
            if (chain.count > n) {  // a loop of parents
                verdict = 3;
                break;
            }
            chain.push(at);
            const Element& e = elements.data[at];
            KV_CHECK_MSG(e.parent < int32_t(n), "i < count");
            if (e.role == kRoleNone) {
                verdict = 3;
                break;
            }
            if (e.parent < 0) {
                verdict = 2;
                break;
            }
            at = uint32_t(e.parent);
        }
        for (uint32_t c = 0; c < chain.count; ++c) keep.data[chain.data[c]] = verdict;
    }
    chain.free();
    // Children lists in index order (slot n holds the top elements).
    Array<uint32_t> firstChild, nextSibling;
    firstChild.init(allocator);
    nextSibling.init(allocator);
    firstChild.pushZeroed(n + 1);
    nextSibling.pushZeroed(n);
    for (uint32_t i = 0; i <= n; ++i) firstChild.data[i] = UINT32_MAX;
    Array<uint32_t> lastChild;
    lastChild.init(allocator);
    lastChild.pushZeroed(n + 1);
    for (uint32_t i = 0; i < n; ++i) nextSibling.data[i] = UINT32_MAX;
    for (uint32_t i = 0; i < n; ++i) {
        if (keep.data[i] != 2) continue;
        const uint32_t p = elements.data[i].parent < 0 ? n : uint32_t(elements.data[i].parent);
        if (firstChild.data[p] == UINT32_MAX) firstChild.data[p] = i;
        else nextSibling.data[lastChild.data[p]] = i;
        lastChild.data[p] = i;
    }
    // Reading order: insert each child before the first it reads before.
    Array<uint32_t> sorted;
    sorted.init(allocator);
    for (uint32_t p = 0; p < n; ++p) {
        if (!elements.data[p].readingOrder || keep.data[p] != 2 || firstChild.data[p] == UINT32_MAX) continue;
        sorted.count = 0;
        for (uint32_t c = firstChild.data[p]; c != UINT32_MAX; c = nextSibling.data[c]) {
            uint32_t at = sorted.count;
            for (uint32_t k = 0; k < sorted.count; ++k)
                if (readsBefore(elements.data[c], elements.data[sorted.data[k]])) {
                    at = k;
                    break;
                }
            sorted.insert(at, c);
        }
        firstChild.data[p] = sorted.data[0];
        for (uint32_t k = 0; k + 1 < sorted.count; ++k) nextSibling.data[sorted.data[k]] = sorted.data[k + 1];
        nextSibling.data[sorted.data[sorted.count - 1]] = UINT32_MAX;
    }
    // Depth first layout.
    Array<uint32_t> order, newIndex, stack;
    order.init(allocator);
    newIndex.init(allocator);
    stack.init(allocator);
    newIndex.pushZeroed(n);
    for (uint32_t i = 0; i < n; ++i) newIndex.data[i] = UINT32_MAX;
    // The stack holds the next sibling to visit at each level.
    for (uint32_t c = firstChild.data[n]; c != UINT32_MAX;) {
        stack.count = 0;
        stack.push(c);
        while (stack.count) {
            const uint32_t e = stack.data[--stack.count];
            newIndex.data[e] = order.count;
            order.push(e);
            // Push siblings after the subtree: next sibling first, then the children in reverse.
            if (e != c && nextSibling.data[e] != UINT32_MAX) stack.push(nextSibling.data[e]);
            if (firstChild.data[e] != UINT32_MAX) stack.push(firstChild.data[e]);
        }
        c = nextSibling.data[c];
    }
    Array<Element> laid;
    laid.init(allocator);
    laid.grow(order.count);
    for (uint32_t k = 0; k < order.count; ++k) {
        Element e = elements.data[order.data[k]];
        e.parent = e.parent < 0 ? -1 : int32_t(newIndex.data[e.parent]);
        e.depth = e.parent < 0 ? 0 : laid.data[e.parent].depth + 1;
        e.state &= ~uint32_t(kStateFocused);
        laid.push(e);
    }
    // Ids from the chain of id texts, discriminators and same-name sibling counts.
    for (uint32_t k = 0; k < laid.count; ++k) {
        Element& e = laid.data[k];
        uint32_t h = e.parent < 0 ? kTopSeed : laid.data[e.parent].id ^ kChildMix;
        h ^= e.discriminator;
        const char* idText = texts.data + e.idText;
        h = fnv1a32Bytes(h, idText, std::strlen(idText));
        uint32_t same = 0;
        for (uint32_t j = 0; j < k; ++j)
            if (laid.data[j].parent == e.parent && std::strcmp(texts.data + laid.data[j].idText, idText) == 0) ++same;
        const uint8_t sameBytes[4] = {uint8_t(same), uint8_t(same >> 8), uint8_t(same >> 16), uint8_t(same >> 24)};
        h = fnv1a32Bytes(h, sameBytes, 4);
        if (h == 0) h = 1;
        for (bool clash = true; clash;) {
            clash = false;
            for (uint32_t j = 0; j < k; ++j)
                if (laid.data[j].id == h) {
                    h = h * 2654435761u + 1;
                    if (h == 0) h = 1;
                    clash = true;
                    break;
                }
        }
        e.id = h;
    }
    auto idAtOld = [&](int32_t old) -> uint32_t {
        if (old < 0 || uint32_t(old) >= n || newIndex.data[old] == UINT32_MAX) return 0;
        return laid.data[newIndex.data[old]].id;
    };
    uint32_t focused = idAtOld(focusIndex);
    if (!focused && wantedId)
        for (uint32_t k = 0; k < laid.count; ++k)
            if (laid.data[k].id == wantedId) focused = wantedId;
    if (!focused) focused = idAtOld(fallbackIndex);
    for (uint32_t k = 0; k < laid.count && focused; ++k)
        if (laid.data[k].id == focused) laid.data[k].state |= kStateFocused;

    // Events against the last frame.
    events.count = 0;
    bool treeChanged = laid.count != previous.count;
    Array<ElementEvent> found;
    found.init(allocator);
    for (uint32_t k = 0; k < laid.count; ++k) {
        const Element& e = laid.data[k];
        const ElementSnapshot* was = nullptr;
        if (k < previous.count && previous.data[k].id == e.id) was = &previous.data[k];
        for (uint32_t j = 0; !was && j < previous.count; ++j)
            if (previous.data[j].id == e.id) was = &previous.data[j];
        if (!was) {
            treeChanged = true;
            if (e.role == kRoleMenu) found.push({kEventMenuOpened, e.id});
            continue;
        }
        if (was->nameHash != hashText(texts.data + e.name)) found.push({kEventNameChanged, e.id});
        if (was->detailHash != hashText(texts.data + e.detail)) found.push({kEventDetailChanged, e.id});
        if ((was->state ^ e.state) & ~uint32_t(kStateFocused)) found.push({kEventStateChanged, e.id});
    }
    for (uint32_t j = 0; j < previous.count; ++j) {
        bool still = false;
        for (uint32_t k = 0; k < laid.count && !still; ++k) still = laid.data[k].id == previous.data[j].id;
        if (still) continue;
        treeChanged = true;
        if (previous.data[j].role == kRoleMenu) found.push({kEventMenuClosed, previous.data[j].id});
    }
    if (treeChanged) events.push({kEventTreeChanged, 0});
    events.pushMany(found.data, found.count);
    if (focused != focusId) events.push({kEventFocusMoved, focused});
    focusId = focused;

    previous.count = 0;
    for (uint32_t k = 0; k < laid.count; ++k) {
        const Element& e = laid.data[k];
        previous.push({e.id, hashText(texts.data + e.name), hashText(texts.data + e.detail), e.state, e.role});
    }
    elements.count = 0;
    elements.pushMany(laid.data, laid.count);
    laid.free();
    found.free();
    order.free();
    newIndex.free();
    stack.free();
    sorted.free();
    firstChild.free();
    nextSibling.free();
    lastChild.free();
    keep.free();
    return focused;
}

int32_t ElementList::indexOf(uint32_t id) const {
    if (id == 0) return -1;
    for (uint32_t i = 0; i < elements.count; ++i)
        if (elements.data[i].id == id) return int32_t(i);
    return -1;
}

void ElementList::get(uint32_t i, ElementView* out) const {
    KV_CHECK_MSG(i < elements.count, "i < count");
    const Element& e = elements.data[i];
    out->id = e.id;
    out->parent = e.parent;
    out->role = e.role;
    out->state = e.state;
    out->actions = e.actions;
    out->depth = e.depth;
    out->x = e.x;
    out->y = e.y;
    out->width = e.width;
    out->height = e.height;
    out->name = texts.data + e.name;
    out->detail = texts.data + e.detail;
    out->help = texts.data + e.help;
    out->idText = texts.data + e.idText;
    out->key = texts.data + e.key;
    out->minimum = e.minimum;
    out->maximum = e.maximum;
    out->value = e.value;
    out->step = e.step;
}

}  // namespace kv
