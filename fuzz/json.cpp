// Reads the input as JSON; a text that parses is written back through the
// writer (some values verbatim through raw) and must read back to the same tree.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/io/json/Json.h"

namespace {

// The writer holds 63 levels; anything deeper is written back verbatim.
constexpr uint32_t kVerbatimDepth = 60;

void write(kv::JsonWriter* w, const kv::JsonNode* n, uint32_t depth, uint32_t* counter) {
    ++*counter;
    bool verbatim = depth >= kVerbatimDepth || (*counter % 7) == 3;
    if (verbatim) {
        w->raw(n->source, n->sourceLength);
        return;
    }
    switch (n->type) {
        case kv::kJsonNull: w->null(); break;
        case kv::kJsonBool: w->boolean(n->boolValue != 0); break;
        case kv::kJsonNumber:
            if (*counter % 5 == 0 && std::fabs(n->number) < 9e15 && n->number == std::floor(n->number)) {
                w->integer(int64_t(n->number));
            } else {
                w->number(n->number);
            }
            break;
        case kv::kJsonString: w->string(n->string); break;
        case kv::kJsonArray:
        case kv::kJsonObject: {
            bool object = n->type == kv::kJsonObject;
            bool compact = (*counter % 3) == 0;
            if (object) {
                w->beginObject(compact);
            } else {
                w->beginArray(compact);
            }
            for (const kv::JsonNode* c = n->firstChild; c; c = c->next) {
                if (object) w->key(c->name);
                write(w, c, depth + 1, counter);
            }
            if (object) {
                w->endObject();
            } else {
                w->endArray();
            }
            break;
        }
    }
}

bool sameNumber(double original, double back) {
    uint64_t a, b;
    std::memcpy(&a, &original, 8);
    std::memcpy(&b, &back, 8);
    if (a == b) return true;  // also what raw kept verbatim
    // The writer turns non-finite values and negative zero into 0.
    return (!std::isfinite(original) || original == 0) && b == 0;
}

bool same(const kv::JsonNode* a, const kv::JsonNode* b) {
    if (a->type != b->type || a->count != b->count) return false;
    if ((a->name == nullptr) != (b->name == nullptr)) return false;
    if (a->name && std::strcmp(a->name, b->name) != 0) return false;
    switch (a->type) {
        case kv::kJsonBool: return a->boolValue == b->boolValue;
        case kv::kJsonNumber: return sameNumber(a->number, b->number);
        case kv::kJsonString: return std::strcmp(a->string, b->string) == 0;
        case kv::kJsonArray:
        case kv::kJsonObject:
            for (const kv::JsonNode *x = a->firstChild, *y = b->firstChild; x; x = x->next, y = y->next)
                if (!y || !same(x, y)) return false;
            return true;
        default: return true;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so that reads past the end are caught.
    char* text = static_cast<char*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(text, data, size);
    kv::Arena arena;
    arena.init(nullptr, 1 << 16);
    kv::JsonNode* root = kv::jsonParse(text, size, &arena);
    if (root) {
        // Getters on whatever came out must be safe.
        root->numberOr("a", 0);
        root->integerOr("b", 0);
        root->stringOr("c", nullptr);
        root->booleanOr("d", false);

        kv::JsonWriter w;
        w.init(nullptr);
        uint32_t counter = 0;
        write(&w, root, 0, &counter);
        char* again = static_cast<char*>(std::malloc(w.out.count ? w.out.count : 1));
        if (w.out.count) std::memcpy(again, w.out.data, w.out.count);
        kv::JsonNode* back = kv::jsonParse(again, w.out.count, &arena);
        if (!back || !same(root, back)) std::abort();
        std::free(again);
        w.free();
    }
    arena.freeAll();
    std::free(text);
    return 0;
}
