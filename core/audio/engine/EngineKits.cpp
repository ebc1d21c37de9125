#include <cstring>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/instruments/kits/SampleKit.h"

// The engine's table of loaded sample kits, kept by the UI thread. The kit
// lists of the build options follow the table, so the next update plays them.

namespace kv {

bool AudioEngine::setKit(int32_t kitId, SampleKit* kit) {
    if (kitId == 0) return false;
    uint32_t i = 0;
    while (i < kitCount && kits[i].kitId != kitId) ++i;
    if (i == kitCount) {
        if (!kit) return true;
        if (kitCount == kEngineKits) return false;
        kits[kitCount++] = KitEntry{kitId, nullptr};
    }
    if (kit) SampleKit::retain(kit);
    if (kits[i].kit) SampleKit::release(kits[i].kit);
    kits[i].kit = kit;
    if (!kit) kits[i] = kits[--kitCount];

    std::memset(options.drumKitIds, 0, sizeof options.drumKitIds);
    std::memset(options.instrumentKitIds, 0, sizeof options.instrumentKitIds);
    options.kitBits = 0;
    uint32_t drums = 0, melodic = 0;
    for (uint32_t k = 0; k < kitCount; ++k) {
        const SampleKit* entry = kits[k].kit;
        if (entry->melodic) {
            if (entry->guitar) options.kitBits = uint16_t(options.kitBits | 1u << melodic);
            options.instrumentKitIds[melodic++] = kits[k].kitId;
        } else {
            options.drumKitIds[drums++] = kits[k].kitId;
        }
    }
    return true;
}

bool AudioEngine::hasKit(int32_t kitId) const {
    for (uint32_t i = 0; i < kitCount; ++i)
        if (kits[i].kitId == kitId) return true;
    return false;
}

uint64_t AudioEngine::kitMemoryBytes() const {
    uint64_t total = 0;
    for (uint32_t i = 0; i < kitCount; ++i) {
        bool seen = false;
        for (uint32_t j = 0; j < i && !seen; ++j) seen = kits[j].kit == kits[i].kit;
        if (!seen) total += SampleKit::memoryBytes(kits[i].kit);
    }
    return total;
}

void AudioEngine::setName(const char* text) {
    std::memset(name, 0, sizeof name);
    if (text) std::strncpy(name, text, sizeof name - 1);
}

}  // namespace kv
