#include "core/audio/effects/CaptureDevice.h"

#include <cmath>
#include <cstring>

#include "core/audio/effects/Amp.h"
#include "core/audio/effects/CaptureStore.h"
#include "core/audio/effects/CaptureSwitch.h"
#include "core/audio/effects/EffectParams.h"
#include "core/audio/nam/NamRunner.h"
#include "core/edit/AmpPresets.h"
#include "core/model/DeviceKinds.h"

namespace kv {
namespace {

constexpr uint32_t kInput = 1, kOutput = 2, kCalibrate = 3;
constexpr uint32_t kDefaultBlock = 4096;
// A capture is brought to this loudness, and its stated input level to this
// drive, when calibration is on.
constexpr double kCalibratedInputDbu = 12.0;
constexpr double kCalibratedLoudnessDb = -18.0;

// Target gains from the parameters and, while a capture plays, the levels
// its maker stated.
void computeGains(CaptureDevice* d) {
    double inputDb = d->params[kInput], outputDb = d->params[kOutput];
    if (d->params[kCalibrate] >= 0.5f && d->hasInfo && d->runnerCount) {
        if (d->info.hasInputLevel) inputDb += kCalibratedInputDbu - d->info.inputLevel;
        if (d->info.hasLoudness) outputDb += kCalibratedLoudnessDb - d->info.loudness;
    }
    d->inputGain = float(std::pow(10.0, inputDb / 20.0));
    d->outputGain = float(std::pow(10.0, outputDb / 20.0));
}

// Multiplies by a gain that moves from `last` to `target` over the block,
// reaching it on the last sample.
void applyGain(float* x, uint32_t frames, float last, float target) {
    if (last == target) {
        for (uint32_t i = 0; i < frames; ++i) x[i] *= target;
        return;
    }
    const float step = (target - last) / float(frames);
    float g = last;
    for (uint32_t i = 0; i < frames; ++i) {
        g += step;
        x[i] *= g;
    }
}

void freeRunners(CaptureDevice* d) {
    for (NamRunner*& r : d->runners) {
        if (r) namFreeRunner(r);
        r = nullptr;
    }
    d->runnerCount = 0;
}

Processor* makeStandIn(Allocator* allocator, double sampleRate, uint32_t standIn) {
    const int32_t preset = ampPresetByName(captureVoicingName(standIn));
    if (preset < 0) return nullptr;
    return Amp::create(allocator, sampleRate, ampPreset(uint32_t(preset)).values);
}

}  // namespace

Processor* CaptureDevice::create(Allocator* allocator, double sampleRate, const float* params, const NamModel* model,
                                 const NamModelInfo* info, uint32_t standIn, uint32_t channels, uint32_t blockSize,
                                 bool light) {
    CaptureDevice* d = allocEffect<CaptureDevice>(allocator, float(sampleRate));
    if (!d) return nullptr;
    Allocator* a = d->header.allocator;
    for (uint32_t i = 0; i < kCaptureParams; ++i)
        d->params[i] = sanitizeEffectParam(kDeviceCapture, i, params ? params[i] : NAN);

    uint32_t latency = 0;
    if (model && capturesOn()) {
        const uint32_t wanted = channels == 0 ? 1 : channels > 2 ? 2 : channels;
        for (uint32_t i = 0; i < wanted; ++i) {
            d->runners[i] = namCreateRunner(model, sampleRate, blockSize ? blockSize : kDefaultBlock, light, &latency, a);
            if (!d->runners[i]) break;
            d->runnerCount = i + 1;
        }
        // Half a stereo capture is no capture: the stand-in plays instead.
        if (d->runnerCount != wanted) {
            freeRunners(d);
            latency = 0;
        }
    }
    if (info) {
        d->info = *info;
        d->hasInfo = 1;
    }
    if (!d->runnerCount) {
        d->standInAmp = makeStandIn(a, sampleRate, standIn);
        if (d->standInAmp) latency = d->standInAmp->latency;
    }
    computeGains(d);
    d->lastInputGain = d->inputGain;
    d->lastOutputGain = d->outputGain;
    fillEffectHeader(d, kDeviceCapture);
    d->header.latency = latency;
    return &d->header;
}

void CaptureDevice::process(void* self, float** buffers, uint32_t channels, uint32_t frames) {
    auto* d = static_cast<CaptureDevice*>(self);
    if (!d->runnerCount) {
        if (d->standInAmp) d->standInAmp->process(d->standInAmp->self, buffers, channels, frames);
        return;
    }
    if (frames == 0) return;
    for (uint32_t ch = 0; ch < channels && ch < 2; ++ch) {
        float* x = buffers[ch];
        if (ch >= d->runnerCount) {
            // A mono capture on a stereo chain runs once; both sides hear it.
            std::memcpy(x, buffers[0], frames * sizeof(float));
            continue;
        }
        applyGain(x, frames, d->lastInputGain, d->inputGain);
        NamRunner* runner = d->runners[ch];
        for (uint32_t at = 0; at < frames; at += runner->blockSize) {
            const uint32_t n = frames - at < runner->blockSize ? frames - at : runner->blockSize;
            namRunnerProcess(runner, x + at, n);
        }
        applyGain(x, frames, d->lastOutputGain, d->outputGain);
    }
    d->lastInputGain = d->inputGain;
    d->lastOutputGain = d->outputGain;
}

void CaptureDevice::setParam(void* self, uint32_t index, float value) {
    auto* d = static_cast<CaptureDevice*>(self);
    // Another capture or quality means another graph: those indices change nothing here.
    if (index != kInput && index != kOutput && index != kCalibrate) return;
    d->params[index] = sanitizeEffectParam(kDeviceCapture, index, value);
    computeGains(d);
}

void CaptureDevice::reset(void* self) {
    auto* d = static_cast<CaptureDevice*>(self);
    if (d->standInAmp) d->standInAmp->reset(d->standInAmp->self);
}

void CaptureDevice::destroy(void* self) {
    auto* d = static_cast<CaptureDevice*>(self);
    freeRunners(d);
    if (d->standInAmp) d->standInAmp->destroy(d->standInAmp->self);
    freeEffect(d);
}

}  // namespace kv
