#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/engine/DeviceGraph.h"
#include "core/audio/instruments/device/InstrumentDevice.h"
#include "core/model/DrumStems.h"

// What automation lanes change while the song plays (controllers, channel
// volume and pan, drum lanes, device parameters) and the channel mix the
// instruments are given. Audio thread; never allocates, locks or waits.

namespace kv {

namespace {

constexpr int32_t kUnsent = INT_MIN;
constexpr int32_t kNoValue = INT_MIN + 1;
constexpr uint32_t kMaxLanes = 256;

enum AutomationTarget : uint8_t {
    kTargetController = 0,
    kTargetProgram = 3,
    kTargetVolume = 4,
    kTargetPan = 5,
    kTargetLaneVolume = 6,
    kTargetLaneDecay = 9,
    kTargetDevice = 10,
};

// A parameter value from thousandths of its range; stepped values round to whole numbers.
float nodeValue(float min, float max, bool stepped, int32_t thousandths) {
    const int32_t v = thousandths < 0 ? 0 : thousandths > 1000 ? 1000 : thousandths;
    const float value = min + (max - min) * float(v) / 1000.0f;
    return stepped ? std::floor(value + 0.5f) : value;
}

}  // namespace

void AudioEngine::sendChannelMix(uint32_t slot, const TrackPlay& t) {
    InstrumentDevice* d = instruments[slot];
    if (!d || !d->setChannelMix) return;
    const uint32_t c = t.channel & 15u;
    const int32_t volume = automatedVolume[c] != kNoValue ? automatedVolume[c] : t.volume;
    const int32_t pan = automatedPan[c] != kNoValue ? automatedPan[c] : t.pan;
    float gain = t.silenced ? 0.0f : velocityGain(uint32_t(volume < 0 ? 0 : volume));
    if (layerActive) gain *= channelLevel[c];
    const float p = float(pan) / 64.0f;
    if (t.kind == kTrackDrums && (multiInput >> c & 1)) {
        // Mixed after the graph by the engine itself.
        channelGain[c] = gain;
        channelPan[c] = p;
        d->setChannelMix(d->self, uint8_t(c), 1.0f, 0.0f);
        return;
    }
    d->setChannelMix(d->self, uint8_t(c), gain, p);
}

void AudioEngine::sendLane(uint32_t slot, const TrackPlay& t, uint32_t lane) {
    InstrumentDevice* d = instruments[slot];
    if (!d || !d->setLaneMix || lane >= 16) return;
    const uint32_t c = t.channel & 15u;
    const LaneMix& l = t.lanes[lane];
    uint8_t fields[4] = {l.volume, uint8_t(l.pan), uint8_t(l.tune), l.decay};
    for (uint32_t k = 0; k < 4; ++k)
        if (laneOverride[c][lane] >> k & 1) fields[k] = laneOverrideValue[c][lane][k];
    LaneMix mix{fields[0], int8_t(fields[1]), int8_t(fields[2]), fields[3], l.flags};
    d->setLaneMix(d->self, uint8_t(c), uint8_t(lane), &mix);
}

void AudioEngine::applyChannelMix(uint16_t mask) {
    const Performance* p = performance;
    if (!p || !mask) return;
    for (uint32_t i = 0; i < p->tracks.count; ++i) {
        const TrackPlay& t = p->tracks.data[i];
        if (!(mask >> (t.channel & 15u) & 1)) continue;
        const int32_t s = playingSlot(t.instrumentClass);
        if (s >= 0) sendChannelMix(uint32_t(s), t);
    }
}

void AudioEngine::applyAutomation(double seconds) {
    const Performance* p = performance;
    if (!p || p->automationLanes.count == 0) return;
    uint16_t mixMarked = 0;
    uint16_t laneMarked[kEngineChannels] = {};
    int32_t trackOf[kEngineChannels];
    const uint32_t lanes = p->automationLanes.count < kMaxLanes ? p->automationLanes.count : kMaxLanes;
    for (uint32_t i = 0; i < lanes; ++i) {
        const AutomationLanePlay& lane = p->automationLanes.data[i];
        if (lane.track >= p->tracks.count) continue;
        const AutomationPointPlay* points = p->automationPoints.data + lane.firstPoint;
        if (uint64_t(lane.firstPoint) + lane.pointCount > p->automationPoints.count) continue;
        double value = 0.0;
        const bool has = automationValueAt(points, lane.pointCount, seconds + 1e-7, &value);
        const int32_t v = has ? int32_t(std::lround(value)) : kNoValue;
        if (v == automationSent[i]) continue;
        automationSent[i] = v;
        const TrackPlay& t = p->tracks.data[lane.track];
        const uint32_t c = t.channel & 15u;
        const int32_t s = playingSlot(t.instrumentClass);
        if (lane.target <= kTargetProgram) {
            if (has && s >= 0 && instruments[s]->channelMessage)
                instruments[s]->channelMessage(instruments[s]->self, uint8_t(c), lane.target, lane.number, v);
        } else if (lane.target == kTargetVolume || lane.target == kTargetPan) {
            (lane.target == kTargetVolume ? automatedVolume : automatedPan)[c] = v;
            mixMarked = uint16_t(mixMarked | 1u << c);
            trackOf[c] = lane.track;
        } else if (lane.target >= kTargetLaneVolume && lane.target <= kTargetLaneDecay) {
            if (lane.lane >= 16) continue;
            const uint32_t bit = lane.target - kTargetLaneVolume;
            if (has) {
                laneOverride[c][lane.lane] = uint8_t(laneOverride[c][lane.lane] | 1u << bit);
                laneOverrideValue[c][lane.lane][bit] = uint8_t(v & 0xFF);
            } else {
                laneOverride[c][lane.lane] = uint8_t(laneOverride[c][lane.lane] & ~(1u << bit));
            }
            laneMarked[c] = uint16_t(laneMarked[c] | 1u << lane.lane);
            trackOf[c] = lane.track;
        } else if (lane.target == kTargetDevice) {
            const float x = has ? nodeValue(lane.min, lane.max, lane.stepped, v) : lane.value;
            if (t.instrumentClass == kPlacePatchSynth && lane.number <= 76 && lane.isSource && s >= 0 &&
                instruments[s]->setParam)
            {
                instruments[s]->setParam(instruments[s]->self, uint8_t(c), lane.number, x);
                patchSent[c][lane.number] = std::numeric_limits<float>::quiet_NaN();  // the track's own value returns
            }
            if (DeviceGraph* g = graphs[c])
                for (uint32_t k = 0; k < g->nodeCount; ++k)
                    if (g->nodes[k].id == lane.nodeId) setNodeParameter(g, k, lane.number, x);
        }
    }
    for (uint32_t c = 0; c < kEngineChannels; ++c) {
        if (!(mixMarked >> c & 1) && !laneMarked[c]) continue;
        const TrackPlay& t = p->tracks.data[trackOf[c]];
        const int32_t s = playingSlot(t.instrumentClass);
        if (s < 0) continue;
        automationTouched = 1;
        if (mixMarked >> c & 1) {
            sendChannelMix(uint32_t(s), t);
            mixSent[s][c] = ~0u;
        }
        for (uint32_t l = 0; l < 16; ++l)
            if (laneMarked[c] >> l & 1) {
                sendLane(uint32_t(s), t, l);
                std::memset(laneSent[c][l], 0xFF, 5);
            }
    }
}

void AudioEngine::resetControllers(bool force) {
    const Performance* p = performance;
    if (force && p) {
        const uint32_t lanes = p->automationLanes.count < kMaxLanes ? p->automationLanes.count : kMaxLanes;
        for (uint32_t i = 0; i < lanes; ++i) {
            const AutomationLanePlay& lane = p->automationLanes.data[i];
            if (automationSent[i] == kUnsent || automationSent[i] == kNoValue || lane.track >= p->tracks.count) continue;
            const TrackPlay& t = p->tracks.data[lane.track];
            const uint32_t c = t.channel & 15u;
            const int32_t s = playingSlot(t.instrumentClass);
            if (lane.target == kTargetDevice) {
                if (t.instrumentClass == kPlacePatchSynth && lane.number <= 76 && lane.isSource && s >= 0 &&
                    instruments[s]->setParam)
                    instruments[s]->setParam(instruments[s]->self, uint8_t(c), lane.number, lane.value);
                if (DeviceGraph* g = graphs[c])
                    for (uint32_t k = 0; k < g->nodeCount; ++k)
                        if (g->nodes[k].id == lane.nodeId) setNodeParameter(g, k, lane.number, lane.value);
            }
            if (s >= 0 && instruments[s]->channelMessage) {
                InstrumentDevice* d = instruments[s];
                if (lane.target == 1) d->channelMessage(d->self, uint8_t(c), kMessagePitchWheel, 0, 0);
                if (lane.target == kTargetController && lane.number == 64)
                    d->channelMessage(d->self, uint8_t(c), kMessageController, 64, 0);
            }
        }
    }
    for (int32_t& v : automationSent) v = kUnsent;
    if (force && automationTouched) {
        for (int32_t& v : automatedVolume) v = kNoValue;
        for (int32_t& v : automatedPan) v = kNoValue;
        std::memset(laneOverride, 0, sizeof laneOverride);
        std::memset(laneSent, 0xFF, sizeof laneSent);
        std::memset(mixSent, 0xFF, sizeof mixSent);
        automationTouched = 0;
        syncChannels();
    }
}

}  // namespace kv
