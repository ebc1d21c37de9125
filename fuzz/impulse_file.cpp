// Reads the input two ways an impulse response arrives: as an impulse cache
// file and as a WAV or FLAC file a person loads. A cache file is either
// refused or gives exactly its frames; a loaded file is either refused with
// one of the bank's error codes, leaving the bank as it was, or kept as mono
// finite samples of at most two seconds, found again by its identity and by
// its samples. Memory stays bounded: no block above the decode ceiling.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/audio/effects/ImpulseCache.h"
#include "core/audio/effects/SoundBank.h"
#include "core/audio/effects/SoundLicences.h"
#include "core/base/Allocator.h"

namespace {

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "impulse_file: %s\n", what);
    std::abort();
}

// Every block the bank asks for, checked against the ceiling.
struct Capped {
    kv::Allocator record;
    Capped() { record = {alloc, release, this}; }
    static void* alloc(void*, uint64_t size, uint64_t alignment) {
        require(size <= kv::kImpulseFileSamplesMax * sizeof(float) + 4096, "a block beyond the ceiling");
        return kv::defaultAlloc(nullptr, size, alignment);
    }
    static void release(void*, void* p, uint64_t size) { kv::defaultFree(nullptr, p, size); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t frames = 0;
    double rate = 0.0;
    if (kv::parseImpulseCacheFile(data, size, &frames, &rate)) {
        require(size == kv::kImpulseFileHeaderBytes + 4 * uint64_t(frames), "cache file size");
        require(frames >= 1 && frames <= kv::kImpulseFileMaxFrames, "cache file frames");
        require(rate >= kv::kImpulseFileMinRate && rate <= kv::kImpulseFileMaxRate, "cache file rate");
    }

    Capped capped;
    kv::ImpulseBank bank;
    kv::initSoundBank(&bank, &capped.record);
    int error = -1;
    const uint32_t id = kv::addImpulseFile(&bank, "Fuzzed", data, size, 0, &error, uint8_t(size % 3),
                                           uint8_t(size % 8));
    if (id == 0) {
        require(error >= kv::kImpulseNoSamples && error <= kv::kImpulseNoMemory, "error code");
        require(bank.records.count == 0, "a refused file changed the bank");
    } else {
        require(error == 0 && bank.records.count == 1, "kept file");
        const kv::ImpulseRecord* r = kv::MediaSources::byId(&bank, id);
        require(r && r->samples && r->frames >= 1, "kept samples");
        require(r->rate >= 8000 && r->rate <= 384000 && double(r->frames) <= 2 * r->rate, "kept length");
        for (uint32_t i = 0; i < r->frames; ++i) require(std::isfinite(r->samples[i]), "finite samples");
        require(kv::isContentIdText(r->hash) && kv::findImpulseByHash(&bank, r->hash) == id, "identity");
        require(kv::findImpulseBySamples(&bank, r->samples, r->frames, r->rate) == id, "found by samples");
    }
    kv::clearImpulseBank(&bank);
    return 0;
}
