#pragma once

#include <cstdint>

#include "core/base/Allocator.h"

namespace kv {

struct JsonNode;

enum NamModelError : uint32_t {
    kNamOk = 0,
    kNamNotAModel = 1,    // no bytes, or not a JSON object
    kNamUnsupported = 2,  // a version, architecture or layer feature we do not run
    kNamUnreadable = 3,   // anything else, including a configuration past the limits
    kNamTooLarge = 4,     // over kNamMaxFileBytes
    kNamOutOfMemory = 5,
};

constexpr uint64_t kNamMaxFileBytes = 33554432;  // 32 MiB
// At most this many commas: bounds the parse tree of a hostile file to
// about 256 MiB (real weights take some 20 bytes each).
constexpr uint64_t kNamMaxValues = 4u << 20;

// An amp capture read from a ".nam" file. The file's text is kept as the
// description each runner builds its own network from.
struct NamModel {
    Allocator* allocator;
    char* text;  // the file's bytes, owned
    uint64_t length;
    char version[16];
    char architecture[24];
    double expectedSampleRate;  // as the file states it, -1 when it does not
    double sampleRate;          // the rate the network runs at: expectedSampleRate when positive, else 48,000
    bool slimmable;
};

// Fixed-size summary kept beside each capture; texts are NUL-terminated UTF-8.
struct NamModelInfo {
    double sampleRate;
    double loudness;
    double inputLevel;
    double outputLevel;
    uint8_t hasLoudness;
    uint8_t hasInputLevel;
    uint8_t hasOutputLevel;
    uint8_t slimmable;
    char architecture[24];
    char name[64];
    char modeledBy[64];
    char gearType[24];
    char toneType[24];
    char licence[32];
    char url[96];
};

// Reads a whole file from memory (no terminating NUL needed). Null on
// failure with the reason in *error; info (optional) is cleared first and
// filled on success. Any thread; nothing shared.
NamModel* readNamModel(Allocator* allocator, const void* bytes, uint64_t length, NamModelInfo* info,
                       NamModelError* error);
void freeNamModel(NamModel* model);

// Limits checked before any network is built (every dimension bounded by
// the weight count). weights -1 means unknown (container models).
bool validateNamModel(JsonNode* model, uint32_t depth);
bool validateNamConfig(JsonNode* node, int64_t weights, int64_t channels, uint32_t depth);

// A string member copied into out[size]: cut to size - 1 bytes without
// splitting a UTF-8 character, then a NUL; out untouched when the member is
// absent or not a string.
void copyJsonText(char* out, uint32_t size, JsonNode* object, const char* key);

// Stores a whole JSON number (an integer, or a float equal to its floor of
// magnitude at most 1e12) in *out; false and *out untouched otherwise.
bool jsonWholeNumber(const JsonNode* value, int64_t* out);

}  // namespace kv
