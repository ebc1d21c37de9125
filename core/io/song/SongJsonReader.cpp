#include "core/io/song/SongJsonReader.h"

#include <cmath>
#include <cstring>

#include "core/model/Document.h"

namespace kv {

namespace {

uint32_t slotOf(uint64_t key, uint32_t mask) {
    return uint32_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

bool isIdName(const char* n) { return n[0] == 'i' && n[1] == 'd' && n[2] == 0; }
bool isVoicesName(const char* n) { return n[0] == 'v' && std::strcmp(n, "voices") == 0; }

// Largest id named by an "id" or "voices" member anywhere inside the node.
// Runs over every node of the file, so scalars are judged without a call.
uint32_t largestIdIn(const JsonNode* node) {
    uint32_t largest = 0;
    bool object = node->type == kJsonObject;
    for (const JsonNode* c = node->firstChild; c; c = c->next) {
        if (object && (isIdName(c->name) || isVoicesName(c->name))) {
            uint32_t id = nodeRowId(c);
            if (id > largest) largest = id;
            if (c->type == kJsonArray)
                for (const JsonNode* e = c->firstChild; e; e = e->next) {
                    uint32_t inner = nodeRowId(e);
                    if (inner > largest) largest = inner;
                }
        }
        if (c->type == kJsonObject || c->type == kJsonArray) {
            uint32_t inner = largestIdIn(c);
            if (inner > largest) largest = inner;
        }
    }
    return largest;
}

uint32_t largestIdInTree(const JsonNode* node) {
    return node->type == kJsonObject || node->type == kJsonArray ? largestIdIn(node) : 0;
}

}  // namespace

void KeySet::init(Allocator* allocator) {
    slots.init(allocator);
    count = 0;
}

void KeySet::free() {
    slots.free();
    count = 0;
}

bool KeySet::has(uint64_t key) const {
    if (slots.count == 0) return false;
    uint32_t mask = slots.count - 1;
    for (uint32_t i = slotOf(key, mask);; i = (i + 1) & mask) {
        if (slots.data[i] == key) return true;
        if (slots.data[i] == 0) return false;
    }
}

bool KeySet::add(uint64_t key) {
    if (has(key)) return false;
    if (uint64_t(count + 1) * 2 > slots.count) {
        Array<uint64_t> old = slots;
        uint32_t size = old.count ? old.count * 2 : 16;
        slots.init(old.allocator);
        slots.pushZeroed(size);
        count = 0;
        for (uint64_t k : old)
            if (k) add(k);
        old.free();
    }
    uint32_t mask = slots.count - 1;
    uint32_t i = slotOf(key, mask);
    while (slots.data[i] != 0) i = (i + 1) & mask;
    slots.data[i] = key;
    ++count;
    return true;
}

uint32_t nodeRowId(const JsonNode* n) {
    if (!n || n->type != kJsonNumber || !(std::fabs(n->number) <= 9e15)) return 0;
    int64_t v = int64_t(std::llrint(n->number));
    return isRowId(v) ? uint32_t(v) : 0;
}

const JsonNode* peekMember(const JsonNode* object, const char* name) {
    if (!object || object->type != kJsonObject) return nullptr;
    for (const JsonNode* c = object->firstChild; c; c = c->next)
        if (std::strcmp(c->name, name) == 0) return c;
    return nullptr;
}

bool truncatedIn(const JsonNode* node, int64_t low, int64_t high, int64_t* out) {
    if (!node || node->type != kJsonNumber || !std::isfinite(node->number)) return false;
    double t = std::trunc(node->number);
    if (!(t >= double(low) && t <= double(high))) return false;
    *out = int64_t(t);
    return true;
}

void SongJsonReader::init(Document* d, JsonNode* root) {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    doc = d;
    setAside.init(d->allocator);
    clipNotes.init(d->allocator);
    sources.init(d->allocator);
    keptElements.init(d->allocator);
    // Rows already kept (none in a fresh Document) stay reachable by id.
    for (const KeptJsonEntry& e : d->kept.entries)
        if (e.isElement) keptElements.add(uint64_t(e.kind) << 32 | e.id);
    idRoot = root;
}

void SongJsonReader::free() {
    setAside.free();
    clipNotes.free();
    sources.free();
    keptElements.free();
}

uint32_t SongJsonReader::freshId() {
    if (idFloor == 0) idFloor = (idRoot ? largestIdInTree(idRoot) : 0) + 1;
    if (doc->nextId < idFloor) doc->nextId = idFloor;
    uint32_t id = doc->nextId;
    if (!isRowId(id) || (doc->idEnd && id >= doc->idEnd)) return 0;
    ++doc->nextId;
    return id;
}

void SongJsonReader::raiseMaxIdFrom(const JsonNode* node) { raiseMaxId(largestIdInTree(node)); }

}  // namespace kv
