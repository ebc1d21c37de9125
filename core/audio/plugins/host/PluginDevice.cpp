#include "core/audio/plugins/host/PluginDevice.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/audio/plugins/guard/PluginGuard.h"
#include "core/audio/plugins/host/PluginOps.h"
#include "core/base/Allocator.h"
#include "core/model/DeviceKinds.h"
#include "core/model/SoundRecords.h"

namespace kv {

namespace {

constexpr uint32_t kParamTrim = 2;
constexpr uint32_t kParamMix = 3;
// A call this long stops the plugin at once; eight late blocks in a row do too.
constexpr double kStopSeconds = 0.25;
constexpr uint32_t kLateBlocksToStop = 8;

float trimGain(float db) { return std::pow(10.0f, db / 20.0f); }

float mixShare(float percent) { return percent <= 0.0f ? 0.0f : percent >= 100.0f ? 1.0f : percent / 100.0f; }

float* allocFloats(Allocator* a, uint64_t count) {
    auto* p = static_cast<float*>(a->alloc(a->user, count * sizeof(float), 16));
    if (p) std::memset(p, 0, count * sizeof(float));
    return p;
}

void freeFloats(Allocator* a, float* p, uint64_t count) {
    if (p) a->free(a->user, p, count * sizeof(float));
}

void freeDevice(PluginDevice* d) {
    Allocator* a = d->allocator;
    freeFloats(a, d->dry, 2ull * d->maxFrames);
    freeFloats(a, d->delay, 2ull * d->delayLength);
    d->~PluginDevice();
    a->free(a->user, d, sizeof(PluginDevice));
}

// Swaps each sample with the line's, so `samples` comes out delayLength old.
void delayLine(float* line, uint32_t length, uint32_t start, float* samples, uint32_t n) {
    uint32_t pos = start;
    for (uint32_t i = 0; i < n; ++i) {
        const float old = line[pos];
        line[pos] = samples[i];
        samples[i] = old;
        if (++pos == length) pos = 0;
    }
}

}  // namespace

PluginDevice* asPluginDevice(const Processor* p) {
    if (!p || p->kind != kDevicePlugin || p->destroy != PluginDevice::destroy) return nullptr;
    return static_cast<PluginDevice*>(p->self);
}

Processor* PluginDevice::create(Allocator* allocator, PluginOps* instance, int32_t pluginId, const PatchNode* node,
                                uint32_t maxFrames) {
    if (!instance || !instance->process || maxFrames == 0) return nullptr;
    Allocator* a = allocatorOrDefault(allocator);
    uint32_t latency = instance->latency ? instance->latency(instance->user) : 0;
    if (latency > kMaxPluginLatency) latency = kMaxPluginLatency;
    void* block = a->alloc(a->user, sizeof(PluginDevice), alignof(PluginDevice));
    if (!block) return nullptr;
    std::memset(block, 0, sizeof(PluginDevice));
    auto* d = new (block) PluginDevice();
    d->allocator = a;
    d->maxFrames = maxFrames;
    d->dry = allocFloats(a, 2ull * maxFrames);
    d->delayLength = latency;
    d->delay = latency ? allocFloats(a, 2ull * latency) : nullptr;
    if (!d->dry || (latency && !d->delay)) {
        freeDevice(d);
        return nullptr;
    }
    d->gain = trimGain(node ? node->params[kParamTrim] : 0.0f);
    d->mix = mixShare(node ? node->params[kParamMix] : 100.0f);
    d->instance = instance;
    d->pluginId = pluginId;
    d->watch[0] = instance->poll ? instance->poll(instance->user) : 0;
    d->header.self = d;
    d->header.kind = kDevicePlugin;
    d->header.latency = latency;
    d->header.process = process;
    d->header.setParam = setParam;
    d->header.reset = reset;
    d->header.destroy = destroy;
    d->header.allocator = a;
    return &d->header;
}

void PluginDevice::process(void* self, float** channels, uint32_t channelCount, uint32_t frames) {
    auto* d = static_cast<PluginDevice*>(self);
    const uint32_t n = frames < d->maxFrames ? frames : d->maxFrames;
    const uint32_t c = channelCount < 2 ? channelCount : 2;
    if (c == 0 || n == 0) return;
    float* dry[2] = {d->dry, d->dry + d->maxFrames};
    for (uint32_t k = 0; k < c; ++k) std::memcpy(dry[k], channels[k], n * sizeof(float));

    const bool timed = d->timed.load(std::memory_order_relaxed);
    const uint32_t slot = d->guardNumber;
    const double start = guardNowSeconds();
    if (slot) PluginGuard::enterAudioCall(slot, timed ? start : 0.0);
    bool ok = false;
    if (!d->failed.load(std::memory_order_relaxed) && !PluginGuard::isStopped(slot))
        ok = d->instance->process(d->instance->user, channels, c, n);
    const double elapsed = guardNowSeconds() - start;
    if (slot) PluginGuard::enterAudioCall(0, 0.0);

    if (timed && ok && slot) {
        if (elapsed > kStopSeconds) {
            PluginGuard::stopSlot(slot, elapsed);
        } else if (d->sampleRate > 0.0 && elapsed > double(n) / d->sampleRate) {
            if (++d->lateBlocks >= kLateBlocksToStop) PluginGuard::stopSlot(slot, elapsed);
        } else {
            d->lateBlocks = 0;
        }
    }
    ok = ok && !PluginGuard::isStopped(slot);
    if (elapsed > 0.0) d->processNanoseconds.fetch_add(uint64_t(elapsed * 1e9), std::memory_order_relaxed);
    d->processFrames.fetch_add(n, std::memory_order_relaxed);

    if (d->delay) {
        const uint32_t from = d->delayPosition;
        for (uint32_t k = 0; k < c; ++k) delayLine(d->delay + uint64_t(k) * d->delayLength, d->delayLength, from, dry[k], n);
        d->delayPosition = uint32_t((uint64_t(from) + n) % d->delayLength);
    }
    if (!ok) {
        // The track goes on without the effect, in time with the rest.
        d->failed.store(1, std::memory_order_relaxed);
        for (uint32_t k = 0; k < c; ++k) std::memcpy(channels[k], dry[k], n * sizeof(float));
        return;
    }
    if (d->gain == 1.0f && d->mix >= 1.0f) return;
    for (uint32_t k = 0; k < c; ++k) {
        float* x = channels[k];
        if (d->mix < 1.0f) {
            const float wet = d->mix, keep = 1.0f - d->mix;
            for (uint32_t i = 0; i < n; ++i) x[i] = (x[i] * wet + dry[k][i] * keep) * d->gain;
        } else {
            for (uint32_t i = 0; i < n; ++i) x[i] *= d->gain;
        }
    }
}

void PluginDevice::setParam(void* self, uint32_t index, float value) {
    auto* d = static_cast<PluginDevice*>(self);
    if (index == kParamTrim) d->gain = trimGain(value);
    else if (index == kParamMix) d->mix = mixShare(value);
}

void PluginDevice::reset(void*) {}

void PluginDevice::destroy(void* self) {
    auto* d = static_cast<PluginDevice*>(self);
    const uint32_t slot = d->guardNumber;
    if (d->instance && d->instance->destroy) {
        // A plugin that hangs while going away is named by the hang marker.
        if (slot) PluginGuard::mark(slot, uint8_t(kCallLoading));
        d->instance->destroy(d->instance->user);
        if (slot) PluginGuard::mark(slot, 0);
    }
    PluginGuard::freeSlot(slot);
    freeDevice(d);
}

void PluginDevice::freeWrapper(Processor* p) {
    if (PluginDevice* d = asPluginDevice(p)) freeDevice(d);
}

void PluginDevice::setTiming(Processor* p, double sampleRate, bool timed) {
    if (PluginDevice* d = asPluginDevice(p)) {
        // The audio thread may be running the device: the rate is written
        // only when it changes, which happens before the device is posted.
        if (d->sampleRate != sampleRate) {
            d->sampleRate = sampleRate;
            d->header.sampleRate = float(sampleRate);
        }
        d->timed.store(timed ? 1 : 0, std::memory_order_relaxed);
    }
}

void PluginDevice::setGuardSlot(Processor* p, uint32_t slot) {
    if (PluginDevice* d = asPluginDevice(p)) d->guardNumber = slot;
}

uint32_t PluginDevice::guardSlot(const Processor* p) {
    const PluginDevice* d = asPluginDevice(p);
    return d ? d->guardNumber : 0;
}

void PluginDevice::setStateId(Processor* p, int32_t stateId) {
    if (PluginDevice* d = asPluginDevice(p)) d->stateRevision = stateId;
}

int32_t PluginDevice::stateId(const Processor* p) {
    const PluginDevice* d = asPluginDevice(p);
    return d ? d->stateRevision : 0;
}

uint32_t* PluginDevice::changeWatch(Processor* p) {
    PluginDevice* d = asPluginDevice(p);
    return d ? d->watch : nullptr;
}

bool PluginDevice::takeStats(Processor* p, double* seconds, uint64_t* frames) {
    PluginDevice* d = asPluginDevice(p);
    const uint64_t ns = d ? d->processNanoseconds.exchange(0, std::memory_order_relaxed) : 0;
    const uint64_t n = d ? d->processFrames.exchange(0, std::memory_order_relaxed) : 0;
    if (seconds) *seconds = double(ns) / 1e9;
    if (frames) *frames = n;
    return d != nullptr;
}

PluginOps* pluginDeviceOps(const Processor* p) {
    const PluginDevice* d = asPluginDevice(p);
    return d ? d->instance : nullptr;
}

int32_t pluginDeviceId(const Processor* p) {
    const PluginDevice* d = asPluginDevice(p);
    return d ? d->pluginId : 0;
}

bool pluginDeviceFailed(const Processor* p) {
    const PluginDevice* d = asPluginDevice(p);
    return d && (d->failed.load(std::memory_order_relaxed) != 0 || PluginGuard::isStopped(d->guardNumber));
}

}  // namespace kv
