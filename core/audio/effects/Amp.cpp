#include "core/audio/effects/Amp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/audio/effects/EffectParams.h"
#include "core/audio/effects/SyntheticCabinets.h"
#include "core/audio/effects/ToneStack.h"
#include "core/model/DeviceKinds.h"

namespace kv {

const AmpVoicing kAmpVoicings[4] = {
    // Clean
    {2, 0, 40, -14, 16, {0, 10, 0, 0}, {0.1, 0.15, 0, 0}, {18, 25, 0, 0}, {14000, 11000, 0, 0}, 6, 0.15, 90, 3500, -7},
    // Crunch
    {3, 1, 60, -8, 26, {0, 16, 12, 0}, {0.15, 0.2, 0.25, 0}, {25, 160, 60, 0}, {11000, 8500, 7500, 0}, 12, 0.25, 100,
     3200, -14},
    // Chime
    {2, 2, 55, -8, 22, {0, 14, 0, 0}, {0.12, 0.2, 0, 0}, {20, 80, 0, 0}, {12000, 9500, 0, 0}, 20, 0.4, 110, 4000, -12},
    // High Gain
    {4, 3, 90, -2, 38, {0, 18, 14, 10}, {0.18, 0.22, 0.25, 0.28}, {30, 320, 180, 90}, {9000, 7500, 6500, 6000}, 12, 0.3,
     95, 3300, -8.5},
};

namespace {

enum AmpParam : uint32_t {
    kVoicing = 0, kGain, kBass, kMiddle, kTreble, kPresence, kMaster, kBoost, kGate, kCabinet, kLevel, kPickup,
    kLowCut, kHighCut, kTight, kDepth, kGateRelease, kGateHold, kGateHysteresis, kGateLookAhead, kRibbon, kMic,
    kMicPlace,
};

// Soft clip saturating at +1 and -1.6, and its antiderivative.
inline double shape(double z) { return z > 0 ? z / std::sqrt(z * z + 1) : z / std::sqrt(z * z / 2.56 + 1); }
inline double shapeIntegral(double z) {
    return z > 0 ? std::sqrt(z * z + 1) - 1 : 2.56 * (std::sqrt(z * z / 2.56 + 1) - 1);
}

inline float onePole(double hz, double rate) { return float(std::exp(-2 * M_PI * hz / rate)); }

inline double runBiquad64(Biquad64* q, double x) {
    const double y = q->b0 * x + q->z1;
    q->z1 = q->b1 * x - q->a1 * y + q->z2;
    q->z2 = q->b2 * x - q->a2 * y;
    return y;
}

void storeBiquad64(Biquad64* q, double b0, double b1, double b2, double a0, double a1, double a2) {
    q->b0 = b0 / a0;
    q->b1 = b1 / a0;
    q->b2 = b2 / a0;
    q->a1 = a1 / a0;
    q->a2 = a2 / a0;
}

void designDepth(Biquad64* q, double hz, double rate, double depth) {
    const double w = 2 * M_PI * hz / rate, c = std::cos(w), s = std::sin(w);
    const double A = std::pow(10.0, depth / 40), d = depth <= 4 ? 2 : 2 * (1 - 0.05 * (depth - 4));
    const double alpha = s / d;
    storeBiquad64(q, 1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A);
}

void designPresence(Biquad64* q, double hz, double rate, double presence) {
    const double w = 2 * M_PI * hz / rate, c = std::cos(w), s = std::sin(w);
    const double A = std::pow(10.0, (presence - 5) * 1.6 / 40), alpha = s / 2 * std::sqrt(2.0);
    const double r = 2 * std::sqrt(A) * alpha;
    storeBiquad64(q, A * ((A + 1) + (A - 1) * c + r), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - r),
                  (A + 1) - (A - 1) * c + r, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - r);
}

inline float flushed(float v) { return std::fabs(v) < 1e-20f ? 0.0f : v; }

void flushChannel(AmpChannel* ch) {
    flushTiny(&ch->pickupPeak, 1);
    flushTiny(&ch->pickupLowPass, 1);
    flushTiny(&ch->tight, 1);
    flushTiny(ch->cabinet, kAmpCabinetBands);
    flushTiny(&ch->ribbonShelf, 1);
    flushTiny(&ch->ribbonPeak, 1);
    flushTiny(&ch->ribbonLowPass, 1);
    flushTiny(&ch->lowCut, 1);
    flushTiny(&ch->highCut, 1);
    ch->boostHigh = flushed(ch->boostHigh);
    ch->boostLow = flushed(ch->boostLow);
    for (uint32_t k = 0; k < kAmpMaxStages; ++k) {
        ch->stageLow[k] = flushed(ch->stageLow[k]);
        ch->stageHigh[k] = flushed(ch->stageHigh[k]);
    }
    ch->sag = flushed(ch->sag);
}

// Frames per pass. The clipping stages run stage by stage over a pass, so
// their square roots and divisions are not one long chain from sample to
// sample; each value is computed exactly as it would be one frame at a time.
constexpr uint32_t kPass = 64;

// The gate, pickup and tight filter of one frame.
float frontEnd(Amp* amp, AmpChannel* ch, float s, float envAttack, float envRelease, float gateOpen, float gateClose,
               uint32_t hold) {
    if (amp->openThreshold > 0) {
        ch->ring[ch->ringIndex] = s;
        const float delayed = amp->lookAhead ? ch->ring[(ch->ringIndex + kAmpGateRing - amp->lookAhead) % kAmpGateRing] : s;
        ch->ringIndex = (ch->ringIndex + 1) % kAmpGateRing;
        const float level = std::fabs(s);
        ch->envelope = level + (level > ch->envelope ? envAttack : envRelease) * (ch->envelope - level);
        const float threshold = ch->hold > 0 ? amp->closeThreshold : amp->openThreshold;
        float target;
        if (ch->envelope >= threshold) {
            ch->hold = hold;
            target = 1;
        } else if (ch->hold > 0) {
            --ch->hold;
            target = ch->hold > 0 ? 1.0f : 0.0f;
        } else {
            target = 0;
        }
        ch->gateGain = target + (target > ch->gateGain ? gateOpen : gateClose) * (ch->gateGain - target);
        s = delayed * ch->gateGain;
    }
    if (!amp->pickupOff) s = runBiquad(&ch->pickupLowPass, runBiquad(&ch->pickupPeak, s)) * amp->pickupGain;
    return runBiquad(&ch->tight, s);
}

// One clipping stage over n sub-samples of y, in place.
void clipStage(Amp* amp, AmpChannel* ch, uint32_t k, double* y, uint32_t n) {
    double z[4 * kPass], F[4 * kPass];
    const double bias = amp->voicing->bias[k], gain = amp->stageGain[k], rest = amp->rest[k];
    for (uint32_t j = 0; j < n; ++j) z[j] = bias + (k == 0 ? y[j] : y[j] * gain);
    for (uint32_t j = 0; j < n; ++j) F[j] = shapeIntegral(z[j]);
    double lastZ = ch->shaperLast[k], lastF = ch->shaperLastF[k];
    for (uint32_t j = 0; j < n; ++j) {
        const double d = z[j] - lastZ;
        const double S = std::fabs(d) > 1e-5 ? (F[j] - lastF) / d : shape((z[j] + lastZ) / 2);
        lastZ = z[j];
        lastF = F[j];
        y[j] = double(float(rest - S));
    }
    ch->shaperLast[k] = lastZ;
    ch->shaperLastF[k] = lastF;
    const float lowPole = amp->stageLowPole[k], highPole = amp->stageHighPole[k];
    float low = ch->stageLow[k], high = ch->stageHigh[k], highLast = ch->stageHighLast[k];
    for (uint32_t j = 0; j < n; ++j) {
        const float out = float(y[j]);
        low = lowPole * (low - out) + out;
        high = highPole * (high + low - highLast);
        highLast = low;
        y[j] = high;
    }
    ch->stageLow[k] = low;
    ch->stageHigh[k] = high;
    ch->stageHighLast[k] = highLast;
}

void processChannel(Amp* amp, AmpChannel* ch, float* x, uint32_t frames) {
    const AmpVoicing& v = *amp->voicing;
    const double sr = amp->header.sampleRate, osr = amp->osr;
    const float gs = float(std::exp(-1 / (0.01 * sr)));
    const float envAttack = float(std::exp(-1 / (0.0005 * sr))), envRelease = float(std::exp(-1 / (0.03 * sr)));
    const float gateOpen = float(std::exp(-1 / (0.001 * sr)));
    const float gateClose = float(std::exp(-1 / (amp->params[kGateRelease] / 1000 * sr)));
    const uint32_t hold = std::max<uint32_t>(1, uint32_t(amp->params[kGateHold] / 1000 * sr));
    const float sagAttack = float(std::exp(-1 / (0.01 * osr))), sagRelease = float(std::exp(-1 / (0.15 * osr)));
    const float smooth = 1 - gs;
    const uint32_t stages = v.stages;
    for (uint32_t at = 0; at < frames; at += kPass) {
        const uint32_t n = std::min(kPass, frames - at), subs = 4 * n;
        float* xs = x + at;
        float inputGain[kPass], masterGain[kPass], outputGain[kPass];
        float sub[4 * kPass];
        double y[4 * kPass];
        for (uint32_t i = 0; i < n; ++i) {
            ch->inputGain += smooth * (amp->inputGain - ch->inputGain);
            ch->masterGain += smooth * (amp->masterGain - ch->masterGain);
            ch->outputGain += smooth * (amp->outputGain - ch->outputGain);
            inputGain[i] = ch->inputGain;
            masterGain[i] = ch->masterGain;
            outputGain[i] = ch->outputGain;
            const float s = frontEnd(amp, ch, xs[i], envAttack, envRelease, gateOpen, gateClose, hold);
            Oversampler::up(&ch->oversampler, s, sub + 4 * i);
        }
        for (uint32_t j = 0; j < subs; ++j) {
            float u = sub[j];
            if (amp->boostOn) {
                ch->boostHigh = amp->boostHighPole * (ch->boostHigh + u - ch->boostLast);
                ch->boostLast = u;
                const float h = 25 * ch->boostHigh;
                const float w = u + 0.35f * h / std::sqrt(h * h + 1);
                ch->boostLow = amp->boostLowPole * (ch->boostLow - w) + w;
                u = 1.8f * ch->boostLow;
            }
            u *= inputGain[j / 4];
            y[j] = u;
        }
        for (uint32_t k = 0; k < stages; ++k) clipStage(amp, ch, k, y, subs);
        for (uint32_t j = 0; j < subs; ++j) {
            // Tone stack, third order in transposed direct form.
            const double yj = y[j];
            const double t = amp->toneB[0] * yj + ch->tone[0];
            ch->tone[0] = amp->toneB[1] * yj - amp->toneA[1] * t + ch->tone[1];
            ch->tone[1] = amp->toneB[2] * yj - amp->toneA[2] * t + ch->tone[2];
            ch->tone[2] = amp->toneB[3] * yj - amp->toneA[3] * t;
            const double shaped = runBiquad64(&ch->presence, runBiquad64(&ch->depth, t));
            // Power amp with sag.
            double q = shaped * masterGain[j / 4] / (v.sag * ch->sag * 4 + 1);
            q = q / std::sqrt(q * q + 1);
            const float level = float(std::fabs(q));
            ch->sag = level + (level > ch->sag ? sagAttack : sagRelease) * (ch->sag - level);
            sub[j] = float(q);
        }
        for (uint32_t i = 0; i < n; ++i) {
            float s = Oversampler::down(&ch->oversampler, sub + 4 * i);
            for (uint32_t b = 0; b < amp->cabinetBands; ++b) s = runBiquad(&ch->cabinet[b], s);
            xs[i] = s;
        }
        if (amp->mikedOn) ch->convolver.process(xs, n);
        for (uint32_t i = 0; i < n; ++i) {
            float s = xs[i];
            if (amp->ribbonMix > 0) {
                ch->ribbonRing[ch->ribbonIndex] = s;
                float r = ch->ribbonRing[(ch->ribbonIndex + kAmpRibbonRing - amp->ribbonDelay) % kAmpRibbonRing];
                ch->ribbonIndex = (ch->ribbonIndex + 1) % kAmpRibbonRing;
                r = runBiquad(&ch->ribbonLowPass, runBiquad(&ch->ribbonPeak, runBiquad(&ch->ribbonShelf, r)));
                s = (1 - amp->ribbonMix) * s + amp->ribbonMix * r;
            }
            if (amp->lowCutOn) s = runBiquad(&ch->lowCut, s);
            if (amp->highCutOn) s = runBiquad(&ch->highCut, s);
            xs[i] = s * outputGain[i];
        }
    }
    flushChannel(ch);
}

}  // namespace

float ampParamValue(uint32_t index, float value) {
    if (!std::isfinite(value)) return 0;
    if (index == kPickup && value >= 1.5f) return 2;
    const DeviceParam& p = deviceKindInfo(kDeviceAmp)->params[index];
    value = value < p.min ? p.min : (value > p.max ? p.max : value);
    if (p.choiceCount) value = std::floor(value + 0.5f);
    return value;
}

void Amp::update(Amp* amp) {
    const float* p = amp->params;
    const double sr = amp->header.sampleRate, osr = amp->osr;
    const uint32_t vi = p[kVoicing] >= 0 && p[kVoicing] <= 3 ? uint32_t(p[kVoicing]) : 0;
    const AmpVoicing& v = kAmpVoicings[vi];
    amp->voicing = &v;
    amp->inputGain = float(std::pow(10.0, (v.gainLow + (v.gainHigh - v.gainLow) * p[kGain] / 10) / 20));
    for (uint32_t k = 0; k < kAmpMaxStages; ++k) {
        amp->stageGain[k] = k == 0 ? 1.0 : std::pow(10.0, v.stageGainDb[k] / 20);
        amp->rest[k] = shape(v.bias[k]);
        const double highHz = k == 0 ? v.stageHighPassHz[0] : v.stageHighPassHz[k] * (0.25 + 0.075 * p[kTight]);
        amp->stageHighPole[k] = onePole(highHz, osr);
        amp->stageLowPole[k] = onePole(v.stageLowPassHz[k], osr);
    }
    amp->masterGain = float(std::pow(10.0, ((p[kMaster] - 5) * 3 + v.masterOffset) / 20));
    amp->boostOn = p[kBoost] >= 0.5f;
    amp->boostHighPole = onePole(720, osr);
    amp->boostLowPole = onePole(3200, osr);
    amp->pickupOff = p[kPickup] >= 1.5f;
    const bool humbucker = p[kPickup] < 0.5f;
    amp->pickupGain = amp->pickupOff ? 1.0f : (humbucker ? 1.25f : 0.8f);
    amp->openThreshold = p[kGate] <= -99.5f ? 0.0f : float(std::pow(10.0, p[kGate] / 20));
    amp->closeThreshold = p[kGateHysteresis] > 0 ? amp->openThreshold * float(std::pow(10.0, -p[kGateHysteresis] / 20))
                                                 : amp->openThreshold;
    amp->lookAhead = 0;
    if (amp->openThreshold > 0) {
        const double samples = std::round(p[kGateLookAhead] / 1000.0 * sr);
        amp->lookAhead = samples <= 0 ? 0 : (samples > 1000 ? 1000 : uint32_t(samples));
    }
    amp->header.latency = amp->lookAhead + 31;

    Biquad tight, peak, lowPass, lowCut, highCut;
    designHighPass(&tight, (0.6 + 0.04 * p[kTight]) * v.tightHz, sr, 1.414);
    const double pickupHz = humbucker ? 2600 : 4200;
    designPeak(&peak, pickupHz, sr, humbucker ? 5 : 3, humbucker ? 1.8 : 1.4);
    designLowPass(&lowPass, 1.5 * pickupHz, sr, 1.2);
    amp->lowCutOn = p[kLowCut] > 20.5f;
    amp->highCutOn = p[kHighCut] < 19999 && p[kHighCut] < 0.45 * sr;
    designHighPass(&lowCut, p[kLowCut], sr, 1.414);
    designLowPass(&highCut, p[kHighCut], sr, 1.414);
    double tone[8];
    toneStackDesign(v.toneStackPreset, p[kTreble] / 10, p[kMiddle] / 10, p[kBass] / 10, osr, tone);
    for (int i = 0; i < 4; ++i) {
        amp->toneB[i] = tone[i];
        amp->toneA[i] = tone[4 + i];
    }

    // Cabinet, microphone and ribbon.
    const uint32_t cabinet = uint32_t(p[kCabinet]);
    Biquad bands[kAmpCabinetBands];
    amp->cabinetBands = designAmpCabinet(cabinet, sr, bands);
    amp->cabinetLevelDb = kAmpCabinets[cabinet <= 4 ? cabinet : 0].levelDb;
    amp->mikedOn = cabinet >= 5 && cabinet <= 8 && amp->impulseCapacity > 0;
    if (amp->mikedOn) {
        const uint32_t mic = uint32_t(p[kMic]), place = uint32_t(p[kMicPlace]);
        const uint32_t key = cabinet * 65536 + mic * 256 + place + 1;
        if (key != amp->impulseKey) {
            const uint32_t n = ampMikedImpulse(cabinet, mic, place, sr, amp->impulseCapacity, amp->impulse);
            for (AmpChannel& ch : amp->channels) ch.convolver.setImpulse(amp->impulse, n);
            amp->impulseKey = key;
        }
    }
    amp->ribbonMix = p[kRibbon] / 100;
    const double delay = std::round(0.0002 * sr);
    amp->ribbonDelay = delay > 63 ? 63 : uint32_t(delay);
    amp->outputGain = float(std::pow(10.0, (v.outputOffset + p[kLevel] + amp->cabinetLevelDb) / 20));

    for (AmpChannel& ch : amp->channels) {
        copyCoefficients(&ch.tight, tight);
        copyCoefficients(&ch.pickupPeak, peak);
        copyCoefficients(&ch.pickupLowPass, lowPass);
        copyCoefficients(&ch.lowCut, lowCut);
        copyCoefficients(&ch.highCut, highCut);
        for (uint32_t b = 0; b < amp->cabinetBands; ++b) copyCoefficients(&ch.cabinet[b], bands[b]);
        designDepth(&ch.depth, v.depthHz, osr, p[kDepth]);
        designPresence(&ch.presence, v.presenceHz, osr, p[kPresence]);
        designLowShelf(&ch.ribbonShelf, 180, sr, 3);
        designPeak(&ch.ribbonPeak, 2800, sr, -3, 1.2);
        designLowPass(&ch.ribbonLowPass, 4500, sr, 1.2);
    }
}

void Amp::resetChannel(Amp* amp, AmpChannel* ch) {
    Oversampler::reset(&ch->oversampler);
    clearState(&ch->pickupPeak, 1);
    clearState(&ch->pickupLowPass, 1);
    clearState(&ch->tight, 1);
    clearState(ch->cabinet, kAmpCabinetBands);
    clearState(&ch->ribbonShelf, 1);
    clearState(&ch->ribbonPeak, 1);
    clearState(&ch->ribbonLowPass, 1);
    clearState(&ch->lowCut, 1);
    clearState(&ch->highCut, 1);
    ch->boostHigh = ch->boostLast = ch->boostLow = 0;
    for (uint32_t k = 0; k < kAmpMaxStages; ++k) {
        ch->shaperLast[k] = amp->voicing->bias[k];
        ch->shaperLastF[k] = shapeIntegral(amp->voicing->bias[k]);
        ch->stageLow[k] = ch->stageHigh[k] = ch->stageHighLast[k] = 0;
    }
    ch->tone[0] = ch->tone[1] = ch->tone[2] = 0;
    ch->depth.z1 = ch->depth.z2 = ch->presence.z1 = ch->presence.z2 = 0;
    ch->sag = 0;
    if (amp->impulseCapacity) ch->convolver.reset();
    std::memset(ch->ribbonRing, 0, sizeof(ch->ribbonRing));
    ch->ribbonIndex = 0;
    ch->envelope = ch->gateGain = 0;
    ch->hold = 0;
    std::memset(ch->ring, 0, sizeof(ch->ring));
    ch->ringIndex = 0;
}

Processor* Amp::create(Allocator* allocator, double sampleRate, const float* params) {
    Amp* amp = allocEffect<Amp>(allocator, float(sampleRate));
    if (!amp) return nullptr;
    amp->osr = float(4 * sampleRate);
    for (uint32_t i = 0; i < kAmpParams; ++i) {
        const float given = params ? params[i] : deviceKindInfo(kDeviceAmp)->params[i].defaultValue;
        amp->params[i] = ampParamValue(i, given);
    }
    for (AmpChannel& ch : amp->channels) Oversampler::init(&ch.oversampler);
    // Responses are built here, off the audio thread, so a later change of cabinet only copies.
    prewarmSyntheticImpulses();
    amp->impulseCapacity = ampImpulseCapacity(sampleRate);
    for (AmpChannel& ch : amp->channels) {
        if (!ch.convolver.init(amp->header.allocator, amp->impulseCapacity)) amp->impulseCapacity = 0;
    }
    update(amp);
    for (AmpChannel& ch : amp->channels) {
        resetChannel(amp, &ch);
        ch.inputGain = amp->inputGain;
        ch.masterGain = amp->masterGain;
        ch.outputGain = amp->outputGain;
    }
    amp->header.kind = kDeviceAmp;
    amp->header.process = process;
    amp->header.setParam = setParam;
    amp->header.reset = reset;
    amp->header.destroy = destroy;
    return &amp->header;
}

void Amp::process(void* self, float** buffers, uint32_t channels, uint32_t frames) {
    Amp* amp = static_cast<Amp*>(self);
    const uint64_t limit = uint64_t(0.5 * amp->header.sampleRate);
    for (uint32_t c = 0; c < channels && c < 2; ++c) {
        AmpChannel* ch = &amp->channels[c];
        float* x = buffers[c];
        bool silent = true;
        for (uint32_t i = 0; i < frames && silent; ++i) silent = x[i] == 0.0f;
        if (!silent) {
            ch->silentFrames = 0;
        } else {
            const bool wasBelow = ch->silentFrames < limit;
            ch->silentFrames += frames;
            if (ch->silentFrames >= limit) {
                // Half a second of digital silence: stop working until sound returns.
                if (wasBelow) resetChannel(amp, ch);
                ch->silentFrames = limit;
                std::memset(x, 0, sizeof(float) * frames);
                continue;
            }
        }
        processChannel(amp, ch, x, frames);
    }
}

void Amp::setParam(void* self, uint32_t index, float value) {
    if (index >= kAmpParams) return;
    Amp* amp = static_cast<Amp*>(self);
    amp->params[index] = ampParamValue(index, value);
    update(amp);
}

void Amp::reset(void* self) {
    Amp* amp = static_cast<Amp*>(self);
    for (AmpChannel& ch : amp->channels) resetChannel(amp, &ch);
}

void Amp::destroy(void* self) {
    Amp* amp = static_cast<Amp*>(self);
    for (AmpChannel& ch : amp->channels) ch.convolver.free();
    freeEffect(amp);
}

}  // namespace kv
