#pragma once

// Argument records and read-only questions of the slur and layer edits.

#include <cstdint>

#include "core/model/ScoreRecords.h"

namespace kv {

struct Document;

// The most slurs one slur edit acts on.
constexpr uint32_t kMaxTouchingSlurs = 256;

// Whether a slur is drawn above its notes now (user, slur id).
using SlurAboveTest = bool (*)(void* user, uint32_t slur);

// One layer as setLayers takes it: a name, a fade and the tracks with their
// levels in thousandths.
struct LayerSpec {
    const char* name;
    uint32_t fade;   // at most 60000
    uint32_t count;  // at most kLayerTracks
    uint32_t tracks[kLayerTracks];
    uint32_t levels[kLayerTracks];  // each at most 2000
};

// Ids of the slurs (in table order, at most capacity) whose span is known and
// that end on one of the notes or hold one of them, a live note of the
// slur's clip starting within the span; answers how many were written.
uint32_t slursTouchingNotes(const Document& doc, const uint64_t* notes, uint32_t count, uint32_t* out,
                            uint32_t capacity);

// The first capacity layer rows by order (equal orders in table order);
// answers how many were written.
uint32_t layersInOrder(const Document& doc, const Layer** out, uint32_t capacity);

}  // namespace kv
