#include "core/audio/effects/Delay.h"

#include <cmath>
#include <cstring>

#include "core/audio/effects/EffectParams.h"
#include "core/model/DeviceKinds.h"

namespace kv {
namespace {

// Both lines of `length` samples in one block; false when memory runs out.
template <typename T>
bool allocLines(T* fx, uint32_t length) {
    Allocator* a = fx->header.allocator;
    fx->lineBlockCount = 2 * length;
    fx->lineBlock = static_cast<float*>(a->alloc(a->user, uint64_t(fx->lineBlockCount) * sizeof(float), 16));
    if (!fx->lineBlock) return false;
    fx->left = {fx->lineBlock, length, 0};
    fx->right = {fx->lineBlock + length, length, 0};
    return true;
}

template <typename T>
void freeLinesAndObject(T* fx) {
    Allocator* a = fx->header.allocator;
    if (fx->lineBlock) a->free(a->user, fx->lineBlock, uint64_t(fx->lineBlockCount) * sizeof(float));
    freeEffect(fx);
}

template <typename T>
void clearLines(T* fx) {
    std::memset(fx->lineBlock, 0, uint64_t(fx->lineBlockCount) * sizeof(float));
    fx->left.writeIndex = fx->right.writeIndex = 0;
}

}  // namespace

void Delay::updateFilters(Delay* d) {
    const double rate = d->header.sampleRate;
    designLowPass(&d->toneLeft, d->params[3], rate, 1.2);
    designHighPass(&d->lowcutLeft, d->params[4], rate, 1.2);
    copyCoefficients(&d->toneRight, d->toneLeft);
    copyCoefficients(&d->lowcutRight, d->lowcutLeft);
    d->targetDelay = float(d->params[0] * 0.001 * rate);
}

Processor* Delay::create(Allocator* allocator, double sampleRate, const float* params) {
    Delay* d = allocEffect<Delay>(allocator, float(sampleRate));
    if (!d) return nullptr;
    sanitizeEffectParams(kDeviceDelay, params, d->params, 7);
    if (!allocLines(d, uint32_t(2 * sampleRate) + 4)) {
        freeEffect(d);
        return nullptr;
    }
    updateFilters(d);
    reset(d);
    d->header.kind = kDeviceDelay;
    d->header.process = process;
    d->header.setParam = setParam;
    d->header.reset = reset;
    d->header.destroy = destroy;
    return &d->header;
}

void Delay::process(void* self, float** buffers, uint32_t channels, uint32_t frames) {
    auto* d = static_cast<Delay*>(self);
    if (channels == 0) return;
    float* L = buffers[0];
    float* R = channels >= 2 ? buffers[1] : buffers[0];
    const float rate = d->header.sampleRate;

    bool silent = true;
    for (uint32_t i = 0; i < frames && silent; ++i) silent = L[i] == 0.0f && R[i] == 0.0f;
    if (silent) {
        if (d->silentFrames >= uint32_t(60.0 * rate)) return;
        d->silentFrames += frames;
    } else {
        d->silentFrames = 0;
    }

    const float g = std::exp(-1.0f / (0.05f * rate));
    const float fb = d->params[1] / 100, wet = d->params[2] / 100, dryGain = d->params[6] >= 0.5f ? 1.0f : 0.0f;
    const bool pingpong = d->params[5] >= 0.5f;
    for (uint32_t i = 0; i < frames; ++i) {
        d->currentDelay += (d->targetDelay - d->currentDelay) * (1 - g);
        const float xL = L[i], xR = R[i];
        const float dL = readDelayLine(d->left, d->currentDelay);
        const float dR = readDelayLine(d->right, d->currentDelay);
        const float fL = runBiquad(&d->lowcutLeft, runBiquad(&d->toneLeft, dL));
        const float fR = runBiquad(&d->lowcutRight, runBiquad(&d->toneRight, dR));
        if (pingpong) {
            writeDelayLine(&d->left, (xL + xR) * 0.5f + fb * fR);
            writeDelayLine(&d->right, fb * fL);
        } else {
            writeDelayLine(&d->left, xL + fb * fL);
            writeDelayLine(&d->right, xR + fb * fR);
        }
        L[i] = xL * dryGain + wet * dL;
        if (channels >= 2) R[i] = xR * dryGain + wet * dR;
    }
    flushTiny(&d->toneLeft, 1);
    flushTiny(&d->toneRight, 1);
    flushTiny(&d->lowcutLeft, 1);
    flushTiny(&d->lowcutRight, 1);
}

void Delay::setParam(void* self, uint32_t index, float value) {
    auto* d = static_cast<Delay*>(self);
    if (index > 6) return;
    float p[7];
    std::memcpy(p, d->params, sizeof p);
    p[index] = value;
    sanitizeEffectParams(kDeviceDelay, p, d->params, 7);
    updateFilters(d);
}

void Delay::reset(void* self) {
    auto* d = static_cast<Delay*>(self);
    clearLines(d);
    clearState(&d->toneLeft, 1);
    clearState(&d->toneRight, 1);
    clearState(&d->lowcutLeft, 1);
    clearState(&d->lowcutRight, 1);
    d->silentFrames = 0;
    d->currentDelay = d->targetDelay;
}

void Delay::destroy(void* self) { freeLinesAndObject(static_cast<Delay*>(self)); }

Processor* Chorus::create(Allocator* allocator, double sampleRate, const float* params) {
    Chorus* c = allocEffect<Chorus>(allocator, float(sampleRate));
    if (!c) return nullptr;
    sanitizeEffectParams(kDeviceChorus, params, c->params, 4);
    if (!allocLines(c, uint32_t(0.024 * sampleRate) + 4)) {
        freeEffect(c);
        return nullptr;
    }
    reset(c);
    c->header.kind = kDeviceChorus;
    c->header.process = process;
    c->header.setParam = setParam;
    c->header.reset = reset;
    c->header.destroy = destroy;
    return &c->header;
}

void Chorus::process(void* self, float** buffers, uint32_t channels, uint32_t frames) {
    auto* c = static_cast<Chorus*>(self);
    if (channels == 0 || frames == 0) return;
    float* L = buffers[0];
    float* R = channels >= 2 ? buffers[1] : buffers[0];
    const float rate = c->header.sampleRate;
    const float wet = c->params[2] / 100, dryGain = c->params[3] >= 0.5f ? 1.0f : 0.0f;
    const float step = c->params[0] / rate, base = 0.012f * rate, swing = c->params[1] * 0.001f * rate * 0.5f;
    for (uint32_t i = 0; i < frames; ++i) {
        const float xL = L[i], xR = R[i];
        writeDelayLine(&c->left, xL);
        writeDelayLine(&c->right, xR);
        const float m = std::sin(2 * float(M_PI) * c->phase);
        const float cL = readDelayLine(c->left, base + (1 + m) * swing);
        const float cR = readDelayLine(c->right, base + (1 - m) * swing);
        c->phase += step;
        if (c->phase >= 1) c->phase -= 1;
        L[i] = xL * dryGain + cL * wet * 0.9f;
        if (channels >= 2) R[i] = xR * dryGain + cR * wet * 0.9f;
    }
}

void Chorus::setParam(void* self, uint32_t index, float value) {
    auto* c = static_cast<Chorus*>(self);
    if (index > 3) return;
    float p[4];
    std::memcpy(p, c->params, sizeof p);
    p[index] = value;
    sanitizeEffectParams(kDeviceChorus, p, c->params, 4);
}

void Chorus::reset(void* self) {
    auto* c = static_cast<Chorus*>(self);
    clearLines(c);
    c->phase = 0;
}

void Chorus::destroy(void* self) { freeLinesAndObject(static_cast<Chorus*>(self)); }

}  // namespace kv
