#pragma once

#include <cstdint>

namespace kv {

struct Document;
struct Marker;
struct SmartPart;

// The level 1..5 in force at a tick: the intensity when it is 1..5, else the
// section word of the marker in force ("Chorus" 4, "Verse" 3, ...), 3 without one.
uint32_t sectionLevel(const Marker* markers, uint32_t count, uint32_t intensity, int64_t tick);
uint32_t smartLevelAt(const Document& doc, const SmartPart& part, int64_t tick);
// Whether a marker lies exactly at the tick.
bool markerAtTick(const Document& doc, int64_t tick);

// The band's only source of randomness: a stateless hash of a seed and a position.
uint32_t smartHash(uint32_t seed, uint32_t n);

// velocity x (80 + 6 x level) / 100, at most 127; 1 when the product is below 100.
uint32_t smartLevelVelocity(uint32_t velocity, uint32_t level);

}  // namespace kv
