#pragma once

#include <cstdint>

#include "core/edit/Editor.h"

namespace kv {

// One named step that puts (row) or deletes (null) a single row.
inline void rowStep(Editor& e, const char* name, uint32_t kind, uint32_t key, const void* row) {
    e.history.begin(name);
    e.history.setRow(e.doc, kind, int32_t(key), row);
    e.history.end();
}

}  // namespace kv
