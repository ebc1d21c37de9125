#pragma once

// Drawing shot kinds through the renderer, shared by the tool and its tests.

#include <cstdint>

#include "core/base/Array.h"
#include "platform/linux/render/Renderer.h"
#include "tools/frame-shot/Gallery.h"

namespace kv {

// Builds and draws one shot into pixels (BGRA rows). The revision must differ
// between shots: each one is new content for the renderer's layer cache.
bool drawShot(Renderer* renderer, TextMeasure measure, const ShotKind& kind, uint32_t revision,
              Array<uint8_t>* pixels, int32_t* w, int32_t* h);

// Draws each kind into folder/<name>.png, stopping at the first that fails.
// A GL context must be current.
bool writeShots(Renderer* renderer, TextMeasure measure, const ShotKind* kinds, uint32_t count, const char* folder,
                uint32_t firstRevision);

}  // namespace kv
