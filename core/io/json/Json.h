#pragma once

#include <cstdint>
#include <cstring>

#include "core/base/Arena.h"
#include "core/base/Array.h"

namespace kv {

enum JsonType : uint8_t {
    kJsonNull = 0,
    kJsonBool = 1,
    kJsonNumber = 2,
    kJsonString = 3,
    kJsonArray = 4,
    kJsonObject = 5,
};

// One parsed value, allocated in an arena. `source` points into the caller's
// text so that values a reader did not understand can be written back verbatim.
struct JsonNode {
    uint8_t type;
    uint8_t boolValue;
    uint8_t read;
    uint32_t count;
    double number;
    const char* string;
    const char* name;
    JsonNode* firstChild;
    JsonNode* next;
    const char* source;
    uint32_t sourceLength;

    // Member lookups of an object node (the first member of that name); each
    // marks the member it finds as read, even when its type does not fit and
    // the fallback is answered. Non-finite numbers answer the fallback;
    // integerOr takes |x| <= 9e15 and rounds halves to even.
    JsonNode* member(const char* memberName);
    double numberOr(const char* memberName, double fallback);
    int64_t integerOr(const char* memberName, int64_t fallback);
    bool booleanOr(const char* memberName, bool fallback);
    const char* stringOr(const char* memberName, const char* fallback);
};
static_assert(sizeof(JsonNode) == 64);

// Parses one JSON value (the whole text, which need not end in a NUL and must
// outlive the tree); null on any error. Values nest at most 256 deep; texts
// over 4 GiB are refused since spans are 32-bit.
JsonNode* jsonParse(const char* text, uint64_t length, Arena* arena);

// Writes `cp` as 1 to 4 bytes of UTF-8 at out; answers the position after it.
char* utf8Append(char* out, uint32_t cp);

// Streaming writer of the house style: two spaces a level, ": " after keys,
// compact containers on one line, shortest round-trip numbers (non-finite as
// 0), a line feed after the outermost object. At most 63 open containers.
struct JsonWriter {
    Array<char> out;
    uint32_t depth;
    uint32_t compactDepth;
    bool first[64];
    bool afterKey;

    void init(Allocator* allocator);
    void free();
    void beginObject(bool compact = false);
    void endObject();
    void beginArray(bool compact = false);
    void endArray();
    // A null name writes an empty key. Inline, so that the length of a
    // literal name is known where it is written.
    void key(const char* name) { keyN(name ? name : "", name ? uint32_t(std::strlen(name)) : 0); }
    void keyN(const char* name, uint32_t length);
    void string(const char* text);
    void stringN(const char* text, uint32_t length);
    void integer(int64_t value);
    void number(double value);
    void boolean(bool value);
    void null();
    void raw(const char* text, uint32_t length);
    void newline();
};

}  // namespace kv
