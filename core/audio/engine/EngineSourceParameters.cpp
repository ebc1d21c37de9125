#include <cstring>
#include <limits>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/instruments/device/InstrumentDevice.h"

// The per-channel settings the instruments take from each channel's first
// track: the patch synth's Source parameters, the string synth's take and
// fret settings, doubling, width and attack, and the sampler's envelope and
// filter. Audio thread; each value is sent only when it changed.

namespace kv {

namespace {

constexpr float kUnset = std::numeric_limits<float>::quiet_NaN();
constexpr uint32_t kStringParams[5] = {59, 60, 61, 0, 73};
constexpr uint32_t kSamplerParams[4] = {69, 70, 71, 72};

void fill(float* values, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) values[i] = kUnset;
}

// Sends value when it differs from what was sent (NaN never equals).
void sendIfChanged(InstrumentDevice* d, uint8_t channel, uint32_t index, float value, float* sent) {
    if (*sent == value) return;
    *sent = value;
    d->setParam(d->self, channel, index, value);
}

}  // namespace

void AudioEngine::forgetSourceParameters(uint32_t slot) {
    for (uint32_t c = 0; c < kEngineChannels; ++c) {
        if (slot == kPlacePatchSynth) fill(patchSent[c], kSourceValues);
        if (slot == kPlaceStrings) {
            fill(stringSent[c], 5);
            doubleSent[c] = 0xFF;
            attackSent[c] = kUnset;
            widthSent[c] = kUnset;
        }
        if (slot == kPlaceMelodicKit) fill(samplerSent[c], 4);
    }
}

void AudioEngine::syncSourceParameters(const uint8_t firstTrack[kEngineChannels]) {
    const Performance* p = performance;
    auto first = [&](uint32_t c, uint32_t cls) -> const TrackPlay* {
        if (firstTrack[c] >= p->tracks.count) return nullptr;
        const TrackPlay& t = p->tracks.data[firstTrack[c]];
        return t.instrumentClass == cls ? &t : nullptr;
    };
    InstrumentDevice* synth = instruments[kPlacePatchSynth];
    InstrumentDevice* strings = instruments[kPlaceStrings];
    InstrumentDevice* sampler = instruments[kPlaceMelodicKit];
    for (uint32_t c = 0; c < kEngineChannels; ++c) {
        const uint8_t ch = uint8_t(c);
        if (synth && synth->setParam)
            if (const TrackPlay* t = first(c, kPlacePatchSynth))
                for (uint32_t i = 0; i < kSourceValues; ++i) sendIfChanged(synth, ch, i, t->source[i], &patchSent[c][i]);
        if (strings && strings->setParam)
            if (const TrackPlay* t = first(c, kPlaceStrings))
                for (uint32_t k = 0; k < 5; ++k)
                    sendIfChanged(strings, ch, kStringParams[k], t->source[kStringParams[k]], &stringSent[c][k]);
        if (sampler && sampler->setParam)
            if (const TrackPlay* t = first(c, kPlaceMelodicKit))
                for (uint32_t k = 0; k < 4; ++k)
                    sendIfChanged(sampler, ch, kSamplerParams[k], t->source[kSamplerParams[k]], &samplerSent[c][k]);
    }
    if (!strings) return;
    if (strings->setChannelSwitch) {
        for (uint32_t c = 0; c < kEngineChannels; ++c) {
            const TrackPlay* t = first(c, kPlaceStrings);
            const uint8_t doubled = t && t->doubled ? 1 : 0;
            if (doubleSent[c] == doubled) continue;
            doubleSent[c] = doubled;
            strings->setChannelSwitch(strings->self, uint8_t(c), doubled != 0);
        }
    }
    if (!strings->setChannelAmountA) return;
    for (uint32_t c = 0; c < kEngineChannels; ++c) {
        const TrackPlay* t = first(c, kPlaceStrings);
        if (!t) continue;
        const float attack = float(t->attack), width = float(t->width);
        if (strings->setChannelAmountB && attackSent[c] != attack) {
            attackSent[c] = attack;
            strings->setChannelAmountB(strings->self, uint8_t(c), attack / 100.0f);
        }
        if (widthSent[c] != width) {
            widthSent[c] = width;
            strings->setChannelAmountA(strings->self, uint8_t(c), width / 100.0f);
        }
    }
}

}  // namespace kv
