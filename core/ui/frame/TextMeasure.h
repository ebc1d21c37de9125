#pragma once

#include <cstdint>

namespace kv {

// The platform's text width hook: the width in points of length UTF-8 bytes
// in a font. Either member may be absent; callers then fall back to a fixed
// width per byte.
struct TextMeasure {
    void* user;
    float (*measure)(void* user, uint32_t font, const char* bytes, uint32_t length);
};

// Width of length bytes: the hook's answer, or length x fallback per byte.
inline float measureText(const TextMeasure* m, uint32_t font, const char* bytes, uint32_t length,
                         float fallbackPerByte) {
    if (!bytes || !length) return 0;
    if (m && m->measure) return m->measure(m->user, font, bytes, length);
    return float(length) * fallbackPerByte;
}

}  // namespace kv
