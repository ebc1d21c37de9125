#pragma once

#include <cstdint>

#include "core/io/json/Json.h"

// One member written in one call: a key and its value.

namespace kv {

inline void keyString(JsonWriter* w, const char* key, const char* text) {
    w->key(key);
    w->string(text);
}

inline void keyInteger(JsonWriter* w, const char* key, int64_t value) {
    w->key(key);
    w->integer(value);
}

inline void keyNumber(JsonWriter* w, const char* key, double value) {
    w->key(key);
    w->number(value);
}

inline void keyBoolean(JsonWriter* w, const char* key, bool value) {
    w->key(key);
    w->boolean(value);
}

// An unsigned 64-bit value: as an integer while it fits one, else as a number.
inline void writeUnsigned(JsonWriter* w, uint64_t value) {
    if (value <= uint64_t(INT64_MAX))
        w->integer(int64_t(value));
    else
        w->number(double(value));
}

}  // namespace kv
