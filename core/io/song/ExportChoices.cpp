#include "core/io/song/ExportChoices.h"

#include <cstring>

#include "core/base/Arena.h"
#include "core/io/json/JsonNumber.h"

namespace kv {

namespace {

constexpr uint64_t kArenaBlock = 4096;
constexpr uint32_t kNameMax = sizeof(ExportChoicesRead::lastName) - 1;

void append(Array<char>* out, const char* text) { out->pushMany(text, uint32_t(std::strlen(text))); }

void appendInteger(Array<char>* out, int64_t value) {
    char digits[24];
    out->pushMany(digits, formatJsonInteger(value, digits));
}

// The object "choices" of the entry, or else of its "last"; null when neither is one.
JsonNode* choicesOf(JsonNode* root) {
    JsonNode* choices = root->member("choices");
    if (choices && choices->type == kJsonObject) return choices;
    JsonNode* last = root->member("last");
    choices = last && last->type == kJsonObject ? last->member("choices") : nullptr;
    return choices && choices->type == kJsonObject ? choices : nullptr;
}

// The name cut to fit (never inside a character) with the bytes a file name
// cannot hold turned into "-".
void copyName(const char* name, char* out) {
    uint32_t length = 0;
    while (length <= kNameMax && name[length]) ++length;
    if (length > kNameMax) {
        length = kNameMax;
        while (length > 0 && (uint8_t(name[length]) & 0xC0) == 0x80) --length;
    }
    for (uint32_t i = 0; i < length; ++i) {
        char c = name[i];
        out[i] = c == '/' || c == ':' || c == '\\' ? '-' : c;
    }
    out[length] = 0;
}

}  // namespace

void exportChoicesWrite(const ExportOptions& options, const char* name, bool custom, uint32_t files, int64_t at,
                        Array<char>* out) {
    if (!name) name = "";
    append(out, "{\"choices\": ");
    exportOptionsToJson(options, out);
    append(out, ", \"last\": {\"choices\": ");
    exportOptionsToJson(options, out);
    append(out, ", \"name\": \"");
    bool named = false;
    for (const char* p = name; *p; ++p) {
        uint8_t c = uint8_t(*p);
        if (c < 32) continue;
        if (c == '"' || c == '\\') out->push('\\');
        out->push(char(c));
        named = true;
    }
    append(out, custom && named ? "\", \"custom\": true" : "\", \"custom\": false");
    append(out, ", \"files\": ");
    appendInteger(out, files);
    append(out, "}, \"at\": ");
    appendInteger(out, at);
    append(out, "}\n");
}

bool exportChoicesRead(const char* text, uint64_t length, const ExportOptions& defaults, Allocator* allocator,
                       ExportChoicesRead* out) {
    std::memset(out, 0, sizeof *out);
    out->choices = defaults;
    out->lastChoices = defaults;
    out->lastFiles = 1;
    if (!text || length == 0) return false;

    Arena arena;
    arena.init(allocator, kArenaBlock);
    JsonNode* root = jsonParse(text, length, &arena);
    bool read = false;
    if (root && root->type == kJsonObject) {
        read = exportOptionsFromJson(root->member("choices"), &out->choices);
        JsonNode* last = root->member("last");
        if (last && last->type == kJsonObject) {
            out->lastChoices = out->choices;
            out->hasLast = exportOptionsFromJson(last->member("choices"), &out->lastChoices) ? 1 : 0;
            read = read || out->hasLast;
            copyName(last->stringOr("name", ""), out->lastName);
            out->lastCustom = last->booleanOr("custom", false) ? 1 : 0;
            int64_t files = last->integerOr("files", 1);
            out->lastFiles = files >= 1 && files <= 999 ? uint32_t(files) : 1;
        }
    }
    arena.freeAll();
    return read;
}

bool parseExportJson(const char* text, uint64_t length, int64_t* at, Allocator* allocator) {
    if (at) *at = 0;
    if (!text || length == 0) return false;
    Arena arena;
    arena.init(allocator, kArenaBlock);
    JsonNode* root = jsonParse(text, length, &arena);
    bool found = root && root->type == kJsonObject && choicesOf(root);
    if (found && at) *at = root->integerOr("at", 0);
    arena.freeAll();
    return found;
}

bool exportChoicesTakeOver(const char* stored, uint64_t storedLength, const char* incoming, uint64_t incomingLength,
                           Allocator* allocator) {
    int64_t incomingAt = 0;
    if (!parseExportJson(incoming, incomingLength, &incomingAt, allocator)) return false;
    int64_t storedAt = 0;
    if (!parseExportJson(stored, storedLength, &storedAt, allocator)) return true;
    return storedAt < incomingAt;
}

}  // namespace kv
