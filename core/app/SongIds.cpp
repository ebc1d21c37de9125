#include "core/app/SongIds.h"

#include <cstring>
#include <ctime>

namespace kv {

namespace {

constexpr uint64_t kGolden = 0x9e3779b97f4a7c15ull;

// Plain globals: ids are drawn by the code that runs the core, one thread.
uint64_t gState = 0;
bool gSeeded = false;

uint64_t finish(uint64_t z) {
    z ^= z >> 30;
    z *= 0xbf58476d1ce4e5b9ull;
    z ^= z >> 27;
    z *= 0x94d049bb133111ebull;
    z ^= z >> 31;
    return z;
}

void storeLittleEndian(uint8_t* out, uint64_t v) {
    for (uint32_t i = 0; i < 8; ++i) out[i] = uint8_t(v >> (8 * i));
}

}  // namespace

bool songIdEquals(const SongId* a, const SongId* b) { return std::memcmp(a->bytes, b->bytes, 16) == 0; }

void seedSongIds(const void* bytes, uint64_t length) {
    uint64_t h = 0x6a09e667f3bcc908ull;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (uint64_t i = 0; p && i < length; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    gState = h;
    gSeeded = true;
}

SongId* newSongId(SongId* out) {
    uint64_t x = gState;
    if (!gSeeded) {
        // Nobody seeded us: the clock, the processor time and a stack address
        // make two processes started together still draw different ids.
        uint64_t t = uint64_t(std::time(nullptr));
        uint64_t c = uint32_t(std::clock() * 1000 / CLOCKS_PER_SEC);
        uint64_t s = uint64_t(reinterpret_cast<uintptr_t>(&x));
        x = (t * kGolden) ^ (c << 32) ^ s;
        gSeeded = true;
    }
    uint64_t a = x + kGolden;
    uint64_t b = x + 2 * kGolden;
    gState = b;
    storeLittleEndian(out->bytes, finish(a));
    storeLittleEndian(out->bytes + 8, finish(b));
    out->bytes[6] = uint8_t((out->bytes[6] & 0x0f) | 0x40);
    out->bytes[8] = uint8_t((out->bytes[8] & 0x3f) | 0x80);
    return out;
}

}  // namespace kv
