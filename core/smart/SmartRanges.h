#pragma once

#include <cstdint>

#include "core/smart/SmartChords.h"

namespace kv {

struct Document;
struct SmartPart;

// Ticks [start, end).
struct TickRange {
    int64_t start;
    int64_t end;
};

constexpr uint32_t kMaxSmartRanges = 64;

// Where the part really plays: its extent (the song from its first chord's
// bar for a whole-song part) without the spans of its track's clips and, for
// a whole-song part, the track's other Smart parts. Ascending, not
// overlapping; answers how many were written (at most max).
uint32_t smartPartPlayRanges(const Document& doc, const SmartPart& part, const SmartChordArray& spans,
                             TickRange* out, uint32_t max);

// Where a whole-song part starts: the bar of the first chord, else of the
// earliest clip; 0 when there is none.
int64_t smartSongStart(const Document& doc, const SmartChordArray& spans);

}  // namespace kv
