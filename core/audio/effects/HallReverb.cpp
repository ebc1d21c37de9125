#include "core/audio/effects/HallReverb.h"

#include <cmath>
#include <cstring>

#include "core/audio/effects/EffectParams.h"
#include "core/model/DeviceKinds.h"

namespace kv {
namespace {

// Line sizes in seconds: each network line's time at the largest size plus
// 3 ms of modulation; the diffusers 1.2 times their times.
constexpr double kNetworkSizes[8] = {0.052005, 0.064215, 0.070815, 0.075105, 0.090945, 0.101835, 0.114705, 0.123615};
constexpr double kDiffuserSizes[4] = {0.005724, 0.004308, 0.015276, 0.01116};
constexpr float kNominalMs[8] = {29.7f, 37.1f, 41.1f, 43.7f, 53.3f, 59.9f, 67.7f, 73.1f};
constexpr float kDiffuserSeconds[4] = {0.00477f, 0.00359f, 0.01273f, 0.0093f};
constexpr float kLfoHz[4] = {0.31f, 0.43f, 0.57f, 0.71f};
constexpr float kDiffusion = 0.6f;
constexpr uint32_t kLineCount = 19;

DelayLine* lineAt(HallReverb* h, uint32_t i) {
    if (i < 8) return &h->network[i];
    if (i < 16) return &h->diffusers[(i - 8) / 4][(i - 8) % 4];
    if (i < 18) return &h->predelay[i - 16];
    return &h->shimmerLine;
}

inline float diffuse(DelayLine* line, float delay, float x) {
    const float d = readDelayLine(*line, delay);
    const float w = x + kDiffusion * d;
    writeDelayLine(line, w);
    return d - kDiffusion * w;
}

}  // namespace

void HallReverb::updateNetwork(HallReverb* h) {
    const float rate = h->header.sampleRate;
    const float sizeFactor = h->params[1] / 100 * 1.3f + 0.35f;
    for (uint32_t i = 0; i < 8; ++i) {
        h->delays[i] = kNominalMs[i] * sizeFactor * 0.001f * rate;
        h->loopGains[i] = float(std::pow(10.0, -3.0 * h->delays[i] / (double(rate) * h->params[0])));
    }
    h->dampingCoefficient = float(1 - std::exp(-2 * M_PI * h->params[3] / rate));
}

Processor* HallReverb::create(Allocator* allocator, double sampleRate, const float* params) {
    HallReverb* h = allocEffect<HallReverb>(allocator, float(sampleRate));
    if (!h) return nullptr;
    uint32_t lengths[kLineCount], total = 0;
    for (uint32_t i = 0; i < 8; ++i) lengths[i] = uint32_t(kNetworkSizes[i] * sampleRate) + 4;
    for (uint32_t i = 0; i < 8; ++i) lengths[8 + i] = uint32_t(kDiffuserSizes[i % 4] * sampleRate) + 4;
    lengths[16] = lengths[17] = uint32_t(0.25 * sampleRate) + 4;
    lengths[18] = uint32_t(0.06 * sampleRate) + 8;
    for (uint32_t n : lengths) total += n;
    h->block = allocSamples(h->header.allocator, total);
    if (!h->block) {
        freeEffect(h);
        return nullptr;
    }
    h->blockCount = total;
    float* at = h->block;
    for (uint32_t i = 0; i < kLineCount; ++i) {
        *lineAt(h, i) = {at, lengths[i], 0};
        at += lengths[i];
    }
    for (uint32_t i = 0; i < 4; ++i) h->lfoPhases[i] = 0.25f * float(i);
    sanitizeEffectParams(kDeviceHall, params, h->params, 8);
    updateNetwork(h);
    fillEffectHeader(h, kDeviceHall);
    return &h->header;
}

void HallReverb::process(void* self, float** buffers, uint32_t channels, uint32_t frames) {
    auto* h = static_cast<HallReverb*>(self);
    if (channels == 0) return;
    const float rate = h->header.sampleRate;
    if (isSilentBlock(buffers, channels, frames)) {
        const float tail = ((h->params[5] / 50 + 1) * h->params[0] + 1) * rate;
        if (float(h->silentFrames) >= tail) return;
        h->silentFrames += frames;
    } else {
        h->silentFrames = 0;
    }
    float lfoSteps[4];
    for (uint32_t i = 0; i < 4; ++i) lfoSteps[i] = kLfoHz[i] / rate;
    const float lc = 1 - std::exp(-565.4867f / rate);
    const float modDepth = h->params[4] / 100 * 0.0012f * rate;
    const float amount = h->params[5] / 100 * 0.55f;
    const float window = 0.06f * rate;
    float diffuserDelays[2][4];
    for (uint32_t k = 0; k < 4; ++k) {
        diffuserDelays[0][k] = kDiffuserSeconds[k] * rate;
        diffuserDelays[1][k] = kDiffuserSeconds[k] * rate * 1.13f;
    }
    const float P = h->params[2] * 0.001f * rate;
    const float wet = h->params[6] / 100, dryGain = h->params[7] >= 0.5f ? 1.0f : 0.0f;
    const float dc = h->dampingCoefficient;
    float* Lb = buffers[0];
    float* Rb = channels >= 2 ? buffers[1] : buffers[0];
    for (uint32_t f = 0; f < frames; ++f) {
        const float L = Lb[f], R = Rb[f];
        float dl = L, dr = R;
        writeDelayLine(&h->predelay[0], L);
        writeDelayLine(&h->predelay[1], R);
        if (P > 0.5f) {
            dl = readDelayLine(h->predelay[0], P);
            dr = readDelayLine(h->predelay[1], P);
        }
        for (uint32_t k = 0; k < 4; ++k) {
            dl = diffuse(&h->diffusers[0][k], diffuserDelays[0][k], dl);
            dr = diffuse(&h->diffusers[1][k], diffuserDelays[1][k], dr);
        }

        float shim = 0;
        if (amount > 0) {
            const float p1 = h->shimmerRamp;
            float p2 = p1 + window / 2;
            if (p2 >= window) p2 -= window;
            const float h1 = std::sin(float(M_PI) * p1 / window), h2 = std::sin(float(M_PI) * p2 / window);
            const float s1 = readDelayLine(h->shimmerLine, p1 + 1), s2 = readDelayLine(h->shimmerLine, p2 + 1);
            h->shimmerRamp -= 1;
            if (h->shimmerRamp < 0) h->shimmerRamp += window;
            const float s = s1 * h1 * h1 + s2 * h2 * h2;
            h->shimmerState += (s - h->shimmerState) * 0.35f;
            shim = std::tanh(h->shimmerState * amount) * 0.5f;
        }

        float y[8], sum = 0;
        for (uint32_t i = 0; i < 8; ++i) {
            float delay = h->delays[i];
            if (i < 4) {
                delay += std::sin(2 * float(M_PI) * h->lfoPhases[i]) * modDepth;
                h->lfoPhases[i] += lfoSteps[i];
                if (h->lfoPhases[i] >= 1) h->lfoPhases[i] -= 1;
            }
            const float c = readDelayLine(h->network[i], delay);
            h->damping[i] += (c - h->damping[i]) * dc;
            y[i] = h->damping[i] * h->loopGains[i];
            sum += y[i];
        }
        const float S = 0.25f * sum;
        const float feedL = dl * 0.5f + shim, feedR = dr * 0.5f + shim;
        for (uint32_t i = 0; i < 8; ++i) writeDelayLine(&h->network[i], y[i] - S + ((i & 1) ? feedR : feedL));

        float oL = 0.6f * (y[0] - y[2] + y[4] - y[6]) + 0.15f * (y[1] + y[5]);
        float oR = 0.6f * (y[1] - y[3] + y[5] - y[7]) + 0.15f * (y[0] + y[4]);
        h->lowCut[0] += (oL - h->lowCut[0]) * lc;
        oL -= 0.7f * h->lowCut[0];
        h->lowCut[1] += (oR - h->lowCut[1]) * lc;
        oR -= 0.7f * h->lowCut[1];
        writeDelayLine(&h->shimmerLine, (oL + oR) * 0.5f);

        Lb[f] = L * dryGain + oL * wet;
        if (channels >= 2) Rb[f] = R * dryGain + oR * wet;
    }
    for (float& d : h->damping)
        if (std::fabs(d) < 1e-20f) d = 0;
    if (std::fabs(h->shimmerState) < 1e-20f) h->shimmerState = 0;
    for (float& s : h->lowCut)
        if (std::fabs(s) < 1e-20f) s = 0;
}

void HallReverb::setParam(void* self, uint32_t index, float value) {
    auto* h = static_cast<HallReverb*>(self);
    storeEffectParam(kDeviceHall, h->params, 8, index, value);
    updateNetwork(h);
}

void HallReverb::reset(void* self) {
    auto* h = static_cast<HallReverb*>(self);
    std::memset(h->block, 0, uint64_t(h->blockCount) * sizeof(float));
    for (float& d : h->damping) d = 0;
    h->shimmerState = 0;
    h->lowCut[0] = h->lowCut[1] = 0;
    h->silentFrames = 0;
}

void HallReverb::destroy(void* self) {
    auto* h = static_cast<HallReverb*>(self);
    freeSamples(h->header.allocator, h->block, h->blockCount);
    freeEffect(h);
}

}  // namespace kv
