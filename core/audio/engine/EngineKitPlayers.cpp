#include <cmath>
#include <cstring>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/instruments/kits/SampleKit.h"
#include "core/model/DeviceKinds.h"
#include "core/model/Document.h"
#include "core/model/DrumStems.h"

// Which kit each channel's sample player plays: the first track of a channel
// decides, by the kit id its Source asks for. UI thread.

namespace kv {

namespace {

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
