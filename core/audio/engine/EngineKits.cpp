#include <cstring>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/instruments/device/InstrumentDevice.h"
#include "core/audio/instruments/kits/SampleKit.h"
#include "core/audio/instruments/sampler/InstrumentPlayer.h"
#include "core/audio/instruments/sampler/KitPlayer.h"
#include "core/audio/instruments/streamer/SampleStreamer.h"

// The engine's table of loaded sample kits, kept by the UI thread. The kit
// lists of the build options follow the table, so the next update plays them
// through a drum-kit player and a melodic player made for the channels' kits
// (chosen in EngineKitPlayers.cpp, apart from the instruments' headers).

namespace kv {

namespace {

constexpr uint32_t kEngineDrumKitSeed = 369585;
constexpr uint32_t kEngineInstrumentSeed = 439490;

// Where a kit's streamed samples come from; null when it streams none.
SampleStreamer* pendingLoad(const SampleKit* kit) {
    return kit && kit->streams.count > 0 ? kit->streamer : nullptr;
}

}  // namespace

bool AudioEngine::postKitPlayer(SampleKit* const row[kEngineChannels], bool melodic) {
    InstrumentDevice* player =
        melodic ? createInstrumentPlayer(allocator, float(sampleRate), blockSize, row, kEngineInstrumentSeed)
                : createKitPlayer(allocator, float(sampleRate), blockSize, row, kEngineDrumKitSeed, nullptr);
    return player && installInstrument(player, melodic ? kPlaceMelodicKit : kPlaceDrumKit);
}

uint32_t AudioEngine::decodePendingKits() {
    uint32_t decoded = 0;
    for (uint32_t i = 0; i < kitCount && offline.load(std::memory_order_relaxed); ++i) {
        SampleStreamer* load = pendingLoad(kits[i].kit);
        if (!load) continue;
        bool earlier = false;
        for (uint32_t j = 0; j < i && !earlier; ++j) earlier = pendingLoad(kits[j].kit) == load;
        if (earlier) continue;
        decodeSampleFileAll(load);
        ++decoded;
    }
    return decoded;
}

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
