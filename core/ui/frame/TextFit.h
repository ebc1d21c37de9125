#pragma once

#include <cstdint>

#include "core/ui/frame/TextMeasure.h"

namespace kv {

// How many leading bytes of text fit width in a font, cut on a character
// boundary. Measured with the hook when there is one, else at fallback points
// a byte.
uint32_t fitTextBytes(const TextMeasure* measure, uint32_t font, const char* text, float width, float fallback);

// Writes text into out (size bytes with the NUL): whole when it fits the
// width, else shortened and ending in an ellipsis, else empty. Answers the
// bytes written without the NUL. An elided label never ends in a space or a
// middle dot.
uint32_t elideText(const TextMeasure* measure, uint32_t font, const char* text, float width, char* out,
                   uint32_t size, float fallback);

}  // namespace kv
