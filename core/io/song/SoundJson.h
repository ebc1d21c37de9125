#pragma once

#include <cstdint>

#include "core/base/Allocator.h"

namespace kv {

// Quick looks at a track's sound text, enough to tell a sound preset's kind:
// whether the root object's "synth" or "kit" member is the boolean true.
// False for text that is not a JSON object or a member that is missing or of
// another type.
bool soundJsonHasSynth(const char* text, uint64_t length, Allocator* allocator);
bool soundJsonHasKit(const char* text, uint64_t length, Allocator* allocator);

}  // namespace kv
