#pragma once

#include <cstdint>

namespace kv {

constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

// FNV-1a 64 over a byte range; continue a running hash with fnv1a64Continue.
inline uint64_t fnv1a64Continue(uint64_t hash, const void* bytes, uint64_t length) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (uint64_t i = 0; i < length; ++i) {
        hash ^= p[i];
        hash *= kFnvPrime;
    }
    return hash;
}

inline uint64_t fnv1a64(const void* bytes, uint64_t length) {
    return fnv1a64Continue(kFnvOffsetBasis, bytes, length);
}

// For texts known at compile time (call sites that hold their key when built).
constexpr uint64_t fnv1a64Text(const char* text) {
    uint64_t hash = kFnvOffsetBasis;
    for (; *text; ++text) {
        hash ^= static_cast<unsigned char>(*text);
        hash *= kFnvPrime;
    }
    return hash;
}

// FNV-1a 32 over a text's bytes, never 0 (a result of 0 becomes 1) so that 0
// can stand for "none"; a null or empty text gives the offset basis.
inline uint32_t fnv1a32(const char* text) {
    uint32_t hash = 0x811c9dc5u;
    if (!text) return hash;
    for (; *text; ++text) {
        hash ^= static_cast<unsigned char>(*text);
        hash *= 16777619u;
    }
    return hash ? hash : 1;
}

// Spreads the bits of a 64-bit value (a finalizer: every input bit moves
// about half of the output bits).
constexpr uint64_t mix64(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    return x ^ (x >> 33);
}

}  // namespace kv
