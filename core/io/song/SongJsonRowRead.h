#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "core/base/Narrow.h"
#include "core/io/json/Json.h"
#include "core/io/json/JsonKeyed.h"
#include "core/io/song/SongJsonReader.h"
#include "core/model/Document.h"
#include "core/model/RowText.h"

// Small pieces shared by the readers and writers of the song's row sections.

namespace kv {

// A number node rounded to the nearest integer as JsonNode::integerOr rounds
// it, when it lies in [low, high].
inline bool roundedIn(const JsonNode* node, int64_t low, int64_t high, int64_t* out) {
    if (!node || node->type != kJsonNumber || !(std::fabs(node->number) <= 9e15)) return false;
    int64_t v = int64_t(std::llrint(node->number));
    if (v < low || v > high) return false;
    *out = v;
    return true;
}

// Whether the Document has a row of that kind under that key.
inline bool hasRow(const Document& d, uint32_t kind, uint32_t key) {
    uint32_t count;
    return d.find(kind, key, &count) >= 0;
}

// Puts a row read from the file under its own id and raises maxId to it. The
// element, when given, is marked as the stored row's: its unknown members
// are kept with the row.
template <class Row>
void storeRow(SongJsonReader& r, uint32_t kind, const Row& row, JsonNode* element = nullptr) {
    uint32_t id = rowKey(&row);
    r.doc->put(kind, id, &row, nullptr, nullptr, UINT32_MAX);
    if (element)
        r.stored(element, id);
    else
        r.raiseMaxId(id);
}

// Element n (from 0) of an array node, null past its end.
inline JsonNode* elementAt(JsonNode* array, uint32_t n) {
    JsonNode* e = array->firstChild;
    for (uint32_t i = 0; e && i < n; ++i) e = e->next;
    return e;
}

// A key and true, only when set.
inline void keyTrueIf(JsonWriter* w, const char* key, bool set) {
    if (set) keyBoolean(w, key, true);
}

// A key and a text field of a row.
template <uint32_t N>
inline void keyField(JsonWriter* w, const char* key, const char (&field)[N]) {
    w->key(key);
    w->stringN(field, rowTextLength(field, N));
}

}  // namespace kv
