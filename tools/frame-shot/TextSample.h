#pragma once

// Pictures of text: a line in every font id, mixed scripts with emoji, and a
// title cut to a width, drawn with the real fonts.

#include <cstdint>

#include "tools/frame-shot/Gallery.h"

namespace kv {

void buildTextSample(Shot* out, uint8_t appearance, TextMeasure measure);
extern const ShotKind kTextShots[];
extern const uint32_t kTextShotCount;

}  // namespace kv
