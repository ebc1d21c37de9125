#include "core/smart/SmartLevels.h"

#include <cstring>

#include "core/model/Document.h"

namespace kv {

namespace {

struct SectionWord {
    const char* word;
    uint32_t level;
};

// Searched in this order: "Pre-Chorus" is found by "pre" before "chorus".
const SectionWord kSectionWords[] = {
    {"pre", 4},   {"chorus", 4}, {"refrain", 4}, {"hook", 4},      {"solo", 4},   {"build", 4}, {"drop", 5},
    {"break", 1}, {"intro", 2},  {"outro", 2},   {"coda", 2},      {"interlude", 2}, {"bridge", 3}, {"verse", 3},
};

}  // namespace

uint32_t sectionLevel(const Marker* markers, uint32_t count, uint32_t intensity, int64_t tick) {
    if (intensity >= 1 && intensity <= 5) return intensity;
    const Marker* inForce = nullptr;
    for (uint32_t i = 0; i < count; ++i)
        if (markers[i].tick <= tick && (!inForce || markers[i].tick > inForce->tick)) inForce = &markers[i];
    if (!inForce) return 3;
    char lower[48];
    uint32_t n = 0;
    for (; n < 47 && inForce->name[n]; ++n) {
        const char c = inForce->name[n];
        lower[n] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    lower[n] = 0;
    for (const SectionWord& w : kSectionWords)
        if (std::strstr(lower, w.word)) return w.level;
    return 3;
}

uint32_t smartLevelAt(const Document& doc, const SmartPart& part, int64_t tick) {
    return sectionLevel(doc.markers.data, doc.markers.count, part.intensity, tick);
}

bool markerAtTick(const Document& doc, int64_t tick) {
    for (const Marker& m : doc.markers) {
        if (m.tick == tick) return true;
        if (m.tick > tick) break;  // sorted by tick
    }
    return false;
}

uint32_t smartHash(uint32_t seed, uint32_t n) {
    uint32_t x = (seed * 0x9E3779B9u) ^ (n + (seed << 6) + (seed >> 2) + 0x7F4A7C15u);
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    x ^= x >> 16;
    return x;
}

uint32_t smartLevelVelocity(uint32_t velocity, uint32_t level) {
    const uint64_t product = uint64_t(velocity) * (80 + 6 * level);
    if (product < 100) return 1;
    const uint64_t v = product / 100;
    return v > 127 ? 127 : uint32_t(v);
}

}  // namespace kv
