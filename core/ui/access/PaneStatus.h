#pragma once

#include <cstdint>

namespace kv {

struct KVView;

// One line telling a screen reader where the user is in a pane. Always
// NUL-terminated when capacity > 0; answers the length of the whole line,
// which may be more than fits.
uint32_t paneStatusText(const KVView* view, uint32_t paneKind, char* out, uint32_t capacity);

}  // namespace kv
