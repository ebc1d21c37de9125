#include <cmath>
#include <cstring>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/instruments/device/InstrumentDevice.h"
#include "core/audio/instruments/kits/SampleKit.h"
#include "core/audio/instruments/sampler/InstrumentPlayer.h"
#include "core/audio/instruments/sampler/KitPlayer.h"
#include "core/audio/instruments/streamer/SampleStreamer.h"
#include "core/model/DeviceKinds.h"
#include "core/model/Document.h"
#include "core/model/DrumStems.h"

// The engine's table of loaded sample kits, kept by the UI thread. The kit
// lists of the build options follow the table, so the next update plays them
// through a drum-kit player and a melodic player made for the channels' kits:
// the first track of a channel decides, by the kit id its Source asks for.

namespace kv {

namespace {

constexpr uint32_t kEngineDrumKitSeed = 369585;
constexpr uint32_t kEngineInstrumentSeed = 439490;

// Where a kit's streamed samples come from; null when it streams none.
SampleStreamer* pendingLoad(const SampleKit* kit) {
    return kit && kit->streams.count > 0 ? kit->streamer : nullptr;
}

// The kit id a track's Source asks for, 0 none.
int32_t sourceKitId(const Document& doc, uint32_t trackId) {
    const uint32_t k = SourceParam::kKit;
    if (const PatchNode* node = doc.patchOfType(trackId, kDeviceSource)) return int32_t(std::lround(node->params[k]));
    const DeviceKindInfo* info = deviceKindInfo(kDeviceSource);
    return info && k < info->paramCount ? int32_t(std::lround(info->params[k].defaultValue)) : 0;
}

// Posts a player for the row unless the posted one already plays it; one
// that cannot be made or posted is tried again at the next change.
void postWhenChanged(AudioEngine* e, SampleKit* const row[kEngineChannels], SampleKit** posted, uint8_t* wasPosted,
                     bool found, bool melodic) {
    if (std::memcmp(row, posted, kEngineChannels * sizeof(SampleKit*)) == 0 && !(found && !*wasPosted)) return;
    if (!e->postKitPlayer(row, melodic)) return;
    std::memcpy(posted, row, kEngineChannels * sizeof(SampleKit*));
    *wasPosted = 1;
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

bool AudioEngine::recordedPickupKit(const Track& track) const {
    if (track.kind == kTrackDrums || kitCount == 0) return false;
    const int32_t id = sourceKitId(*document, track.id);
    for (uint32_t k = 0; id != 0 && k < kitCount; ++k)
        if (kits[k].kitId == id && kits[k].kit->melodic) return kits[k].kit->recorded != 0;
    return false;
}

void AudioEngine::updateKitPlayers() {
    SampleKit* drums[kEngineChannels] = {};
    SampleKit* melodic[kEngineChannels] = {};
    bool drumFound = false, melodicFound = false;
    uint16_t seen = 0;
    const Document& doc = *document;
    for (uint32_t i = 0; i < doc.tracks.count; ++i) {
        const Track& t = doc.tracks[i];
        const uint32_t c = midiChannelSkippingDrums(i);
        if (c >= kEngineChannels || (seen >> c & 1)) continue;
        seen = uint16_t(seen | 1u << c);
        const int32_t id = kitCount ? sourceKitId(doc, t.id) : 0;
        if (id == 0) continue;
        const bool drumTrack = t.kind == kTrackDrums;
        for (uint32_t k = 0; k < kitCount; ++k) {
            if (kits[k].kitId != id || (kits[k].kit->melodic != 0) == drumTrack) continue;
            (drumTrack ? drums : melodic)[c] = kits[k].kit;
            (drumTrack ? drumFound : melodicFound) = true;
        }
    }
    postWhenChanged(this, drums, postedDrumKits, &drumKitPlayerPosted, drumFound, false);
    postWhenChanged(this, melodic, postedInstrumentKits, &instrumentPlayerPosted, melodicFound, true);
}

}  // namespace kv
