#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/io/json/Json.h"

// Reading many members of one object in a single walk: each member name is
// looked up once in a table of the names a reader knows, instead of every
// getter walking the members and comparing names one by one.

namespace kv {

// The values of one member node as the JsonNode getters answer them.
inline double jsonNumberOr(const JsonNode* m, double fallback) {
    if (m && m->type == kJsonNumber && std::isfinite(m->number)) return m->number;
    return fallback;
}

inline int64_t jsonIntegerOr(const JsonNode* m, int64_t fallback) {
    if (m && m->type == kJsonNumber && std::isfinite(m->number) && std::fabs(m->number) <= 9e15)
        return int64_t(std::llrint(m->number));
    return fallback;
}

inline bool jsonBooleanOr(const JsonNode* m, bool fallback) {
    if (m && m->type == kJsonBool) return m->boolValue != 0;
    return fallback;
}

inline const char* jsonStringOr(const JsonNode* m, const char* fallback) {
    if (m && m->type == kJsonString) return m->string;
    return fallback;
}

// A fixed set of up to 255 names, found by a collision-free hash chosen when
// the table is built (at compile time for a constexpr table).
template <uint32_t N>
struct JsonNameTable {
    static_assert(N > 0 && N < 255);
    static constexpr uint32_t kBits = N <= 16 ? 6 : N <= 32 ? 7 : N <= 64 ? 8 : 9;
    static constexpr uint32_t kSlots = 1u << kBits;

    const char* names[N];
    uint8_t lengths[N];
    uint8_t slots[kSlots];  // index + 1 of the name in that slot, 0 when empty
    uint32_t multiplier;

    // First two bytes, last byte and length, which set the table's names apart.
    static constexpr uint32_t keyOf(const char* name, uint32_t length) {
        return uint32_t(uint8_t(name[0])) | uint32_t(uint8_t(name[1])) << 8 |
               uint32_t(uint8_t(name[length - 1])) << 16 | length << 24;
    }
    constexpr uint32_t slotOf(uint32_t key) const { return (key * multiplier) >> (32 - kBits); }

    constexpr explicit JsonNameTable(const char* const (&list)[N]) : names{}, lengths{}, slots{}, multiplier(0) {
        for (uint32_t i = 0; i < N; ++i) {
            uint32_t length = 0;
            while (list[i][length]) ++length;
            names[i] = list[i];
            lengths[i] = uint8_t(length);
        }
        for (uint32_t trial = 0; trial < 100000 && !multiplier; ++trial) {
            multiplier = (0x9E3779B1u + trial * 0x7F4A7C16u) | 1u;
            for (uint8_t& s : slots) s = 0;
            for (uint32_t i = 0; i < N && multiplier; ++i) {
                uint8_t& s = slots[slotOf(keyOf(names[i], lengths[i]))];
                if (s) multiplier = 0;
                else s = uint8_t(i + 1);
            }
        }
    }

    // The index of a name in the table, -1 when it is none of them.
    int32_t find(const char* name) const {
        if (!name || !name[0]) return -1;
        uint32_t length = uint32_t(std::strlen(name));
        if (length > 255) return -1;
        uint32_t at = slots[slotOf(keyOf(name, length))];
        if (!at || lengths[at - 1] != length || std::memcmp(names[at - 1], name, length) != 0) return -1;
        return int32_t(at - 1);
    }
};

// The members of one object whose names a table holds, found in one walk
// (the first member of each name, as JsonNode::member finds). get marks the
// member read, as the JsonNode getters do; peek leaves it unmarked.
template <uint32_t N>
struct JsonMembers {
    JsonNode* at[N];

    void find(JsonNode* object, const JsonNameTable<N>& table) {
        std::memset(at, 0, sizeof at);
        if (!object || object->type != kJsonObject) return;
        for (JsonNode* child = object->firstChild; child; child = child->next) {
            int32_t i = table.find(child->name);
            if (i >= 0 && !at[i]) at[i] = child;
        }
    }

    const JsonNode* peek(uint32_t i) const { return at[i]; }
    JsonNode* get(uint32_t i) {
        if (at[i]) at[i]->read = 1;
        return at[i];
    }
    double numberOr(uint32_t i, double fallback) { return jsonNumberOr(get(i), fallback); }
    int64_t integerOr(uint32_t i, int64_t fallback) { return jsonIntegerOr(get(i), fallback); }
    bool booleanOr(uint32_t i, bool fallback) { return jsonBooleanOr(get(i), fallback); }
    const char* stringOr(uint32_t i, const char* fallback) { return jsonStringOr(get(i), fallback); }
};

}  // namespace kv
