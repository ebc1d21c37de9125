#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Arena.h"
#include "core/base/Array.h"

namespace kv {

// Container versions of the score text's source.
constexpr int32_t kGpPackageVersion = 700;  // .gp zip package
constexpr int32_t kGpxContainerVersion = 600;  // .gpx sector container

// Largest BCFZ output taken; reserved whole before decoding.
constexpr uint32_t kGpxMaxDecodedSize = 0x10000000;

// The GPIF score text, in the memory of the arena it was taken into.
struct GpifText {
    const uint8_t* bytes;
    uint64_t length;
};

// Takes the GPIF score text out of a .gp package ("PK") or a .gpx container
// ("BCFZ" compressed, "BCFS" stored) into the work arena, which then also
// suits the text's parsed tree: a large text makes its blocks one size that
// the allocator keeps for the next import. version gets 700 once a zip
// opened, 600 for any GPX file, and is left alone otherwise.
bool extractGpif(const uint8_t* data, uint64_t length, Arena* work, GpifText* out, int32_t* version);

// The "score.gpif" entry of a GPX sector area (the bytes after "BCFS").
bool extractFromBcfs(const uint8_t* area, uint64_t length, Array<uint8_t>* out);

// BCFZ bit stream (from the byte after the declared size) into out, at most
// declared bytes; false for a broken back-reference. A stream that ends early
// keeps what it made.
bool decodeBcfz(const uint8_t* stream, uint64_t length, uint32_t declared, Array<uint8_t>* out);

}  // namespace kv
