#include "core/audio/effects/RoomReverb.h"

#include <cmath>
#include <cstring>

#include "core/audio/effects/EffectParams.h"
#include "core/model/DeviceKinds.h"

namespace kv {
namespace {

constexpr uint32_t kNetworkLengths[8] = {1051, 1277, 1493, 1741, 1973, 2239, 2521, 2819};
constexpr uint32_t kAllpassLengths[4] = {142, 107, 379, 277};
constexpr float kDiffusion = 0.62f;

void update(RoomReverb* r) {
    const double rate = r->header.sampleRate;
    r->wet = r->params[0] / 100;
    for (uint32_t i = 0; i < 8; ++i)
        r->loopGains[i] = float(std::pow(10.0, -3.0 * r->network[i].length / (rate * r->params[1])));
    r->dampingCoefficient = r->params[2] * 0.07f + 0.05f;
    const uint32_t p = uint32_t(r->params[3] * 0.001 * rate);
    r->predelaySamples = p < r->predelay.length - 1 ? p : r->predelay.length - 1;
    designHighPass(&r->lowCut, r->params[4], rate, 1.414);
}

}  // namespace

Processor* RoomReverb::create(Allocator* allocator, double sampleRate, const float* params) {
    RoomReverb* r = allocEffect<RoomReverb>(allocator, float(sampleRate));
    if (!r) return nullptr;
    readSixParams(kDeviceReverb, params, r->params);
    const float scale = float(sampleRate / 48000);
    uint32_t lengths[13], total = 0;
    for (uint32_t i = 0; i < 8; ++i) lengths[i] = uint32_t(float(kNetworkLengths[i]) * scale) + 1;
    for (uint32_t i = 0; i < 4; ++i) lengths[8 + i] = uint32_t(float(kAllpassLengths[i]) * scale) + 1;
    lengths[12] = uint32_t(0.1 * sampleRate) + 2;
    for (uint32_t n : lengths) total += n;
    r->block = allocSamples(r->header.allocator, total);
    if (!r->block) {
        freeEffect(r);
        return nullptr;
    }
    r->blockCount = total;
    float* at = r->block;
    for (uint32_t i = 0; i < 13; ++i) {
        ReverbLine* line = i < 8 ? &r->network[i] : i < 12 ? &r->allpass[i - 8] : &r->predelay;
        *line = {at, lengths[i], 0};
        at += lengths[i];
    }
    update(r);
    fillEffectHeader(r, kDeviceReverb);
    return &r->header;
}

// No transcendental functions here; every coefficient comes from update.
void RoomReverb::process(void* self, float** buffers, uint32_t channels, uint32_t frames) {
    auto* r = static_cast<RoomReverb*>(self);
    if (channels == 0) return;
    if (isSilentBlock(buffers, channels, frames)) {
        if (r->silentFrames >= uint32_t(10.0 * r->header.sampleRate)) return;
        r->silentFrames += frames;
    } else {
        r->silentFrames = 0;
    }
    float* L = buffers[0];
    float* R = channels >= 2 ? buffers[1] : buffers[0];
    const float dryGain = r->params[5] >= 0.5f ? 1.0f : 0.0f, wet = r->wet * 0.5f;
    const float keep = 1 - r->dampingCoefficient;
    const uint32_t P = r->predelaySamples;
    for (uint32_t f = 0; f < frames; ++f) {
        const float inL = L[f], inR = R[f];
        float x = runBiquad(&r->lowCut, (inL + inR) * 0.5f);

        ReverbLine& pre = r->predelay;
        float y = x;
        if (P > 0) y = pre.items[(pre.position + pre.length - P) % pre.length];
        pre.items[pre.position] = x;
        if (++pre.position >= pre.length) pre.position = 0;

        for (ReverbLine& a : r->allpass) {
            const float d = a.items[a.position];
            const float w = y + kDiffusion * d;
            a.items[a.position] = w;
            if (++a.position >= a.length) a.position = 0;
            y = d - kDiffusion * w;
        }
        const float e = y * 0.35f;

        float out[8], sum = 0;
        for (uint32_t i = 0; i < 8; ++i) {
            const float c = r->network[i].items[r->network[i].position];
            r->damping[i] += (c - r->damping[i]) * keep;
            out[i] = r->damping[i] * r->loopGains[i];
            sum += out[i];
        }
        const float m = -0.25f * sum;
        for (uint32_t i = 0; i < 8; ++i) {
            ReverbLine& n = r->network[i];
            float v = out[i] + m + ((i & 1) ? -e : e);
            if (std::fabs(v) < 1e-20f) v = 0;
            n.items[n.position] = v;
            if (++n.position >= n.length) n.position = 0;
        }
        L[f] = inL * dryGain + (out[0] + out[2] + out[4] + out[6]) * wet;
        if (channels >= 2) R[f] = inR * dryGain + (out[1] + out[3] + out[5] + out[7]) * wet;
    }
    flushTiny(&r->lowCut, 1);
}

void RoomReverb::setParam(void* self, uint32_t index, float value) {
    auto* r = static_cast<RoomReverb*>(self);
    if (index > 5 || !std::isfinite(value)) return;
    r->params[index] = clampEffectParam(kDeviceReverb, index, value);
    update(r);
}

void RoomReverb::reset(void* self) {
    auto* r = static_cast<RoomReverb*>(self);
    std::memset(r->block, 0, uint64_t(r->blockCount) * sizeof(float));
    for (float& d : r->damping) d = 0;
    clearState(&r->lowCut, 1);
    r->silentFrames = 0;
}

void RoomReverb::destroy(void* self) {
    auto* r = static_cast<RoomReverb*>(self);
    freeSamples(r->header.allocator, r->block, r->blockCount);
    freeEffect(r);
}

}  // namespace kv
