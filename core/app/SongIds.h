#pragma once

#include <cstdint>

namespace kv {

// A song's id, and every other random 16-byte id of the program: a
// version-4 UUID in storage order. All zero means no id.
struct SongId {
    uint8_t bytes[16];
};
static_assert(sizeof(SongId) == 16 && alignof(SongId) == 1);

bool songIdEquals(const SongId* a, const SongId* b);

// Draws the next id from the one process-wide generator (SplitMix64, two
// outputs an id) and marks it as a version-4 UUID; answers out. The
// generator seeds itself from the clock at its first draw unless seeded.
SongId* newSongId(SongId* out);

// Seeds the generator from bytes (the platform passes 32 random bytes at
// start-up); the same bytes always give the same ids after it.
void seedSongIds(const void* bytes, uint64_t length);

}  // namespace kv
