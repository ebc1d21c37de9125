#pragma once

#include <cstdint>

namespace kv {

// The built-in test text of english for a pseudo-locale (en-XA: accented and
// longer, in brackets; qps-cjk: words as CJK characters). Made once per text
// and locale and kept for the whole process; safe on any thread.
const char* pseudoLocalize(uint64_t key, const char* english, uint32_t localeIndex);

}  // namespace kv
