#include "core/io/song/SoundJson.h"

#include "core/base/Arena.h"
#include "core/io/json/Json.h"

namespace kv {

namespace {

bool rootFlag(const char* text, uint64_t length, Allocator* allocator, const char* name) {
    if (!text) return false;
    Arena arena;
    arena.init(allocator, 16 * 1024);
    JsonNode* root = jsonParse(text, length, &arena);
    bool on = root && root->type == kJsonObject && root->booleanOr(name, false);
    arena.freeAll();
    return on;
}

}  // namespace

bool soundJsonHasSynth(const char* text, uint64_t length, Allocator* allocator) {
    return rootFlag(text, length, allocator, "synth");
}

bool soundJsonHasKit(const char* text, uint64_t length, Allocator* allocator) {
    return rootFlag(text, length, allocator, "kit");
}

}  // namespace kv
