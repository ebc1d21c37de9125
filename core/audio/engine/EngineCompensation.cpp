#include <algorithm>
#include <cstring>

#include "core/audio/engine/AudioEngine.h"

// Delay compensation: built on the UI thread whenever the graphs' latencies
// change, posted with command 18, and used by the audio thread to line up
// every path through the mix and to render ahead of the total latency.

namespace kv {

namespace {

constexpr uint32_t kMasterSlot = 16;
constexpr uint32_t kFirstBusSlot = 17;

void freeCompensation(DelayCompensation* d) {
    if (!d) return;
    Allocator* a = d->allocator;
    if (d->buffer) a->free(a->user, d->buffer, uint64_t(d->bufferLength) * sizeof(float));
    a->free(a->user, d, sizeof(DelayCompensation));
}

}  // namespace

void delayThrough(DelayRing* ring, float* samples, uint32_t count) {
    if (!ring || ring->length == 0) return;
    uint32_t pos = ring->position;
    for (uint32_t i = 0; i < count; ++i) {
        const float old = ring->samples[pos];
        ring->samples[pos] = samples[i];
        samples[i] = old;
        if (++pos == ring->length) pos = 0;
    }
    ring->position = pos;
}

void AudioEngine::updateCompensation() {
    uint32_t latency[kEngineGraphSlots];
    bool same = true;
    for (uint32_t s = 0; s < kEngineGraphSlots; ++s) {
        latency[s] = (graphsPosted >> s & 1) && !(s == kMasterSlot && options.plainMaster) ? graphLatency[s] : 0;
        same = same && latency[s] == compensatedLatency[s];
    }
    if (same) return;
    uint32_t channel = 0, bus = 0;
    for (uint32_t s = 0; s < kMasterSlot; ++s) channel = std::max(channel, latency[s]);
    for (uint32_t s = kFirstBusSlot; s < kEngineGraphSlots; ++s) bus = std::max(bus, latency[s]);
    const uint64_t total64 = uint64_t(channel) + bus + latency[kMasterSlot];
    if (total64 > 0x7FFFFFFFull) return;  // no device chain is that late
    const uint32_t total = uint32_t(total64);

    DelayCompensation* d = nullptr;
    if (total > 0) {
        d = static_cast<DelayCompensation*>(allocator->alloc(allocator->user, sizeof(DelayCompensation), 8));
        if (!d) return;
        std::memset(static_cast<void*>(d), 0, sizeof *d);
        d->allocator = allocator;
        d->channelLatency = channel;
        d->busLatency = bus;
        d->masterLatency = latency[kMasterSlot];
        d->totalLatency = total;
        DelayRing* r = d->rings;
        for (uint32_t i = 0; i < kEngineInstruments; ++i) r[kRingSlot + i].length = 2 * channel;
        for (uint32_t c = 0; c < kEngineChannels; ++c) {
            const uint32_t own = graphsPosted >> c & 1 ? channel - latency[c] : 0;
            r[kRingChannelGraph + 2 * c].length = own;
            r[kRingChannelGraph + 2 * c + 1].length = own;
            r[kRingChannelDry + c].length = 2 * channel;
        }
        r[kRingMainMix].length = 2 * bus;
        for (uint32_t b = 0; b < kEngineGraphSlots - kFirstBusSlot; ++b) {
            const uint32_t slot = kFirstBusSlot + b;
            const uint32_t own = graphsPosted >> slot & 1 ? bus - latency[slot] : 0;
            r[kRingBus + 2 * b].length = own;
            r[kRingBus + 2 * b + 1].length = own;
        }
        r[kRingOutput].length = 2 * total;
        uint64_t floats = 0;
        for (const DelayRing& ring : d->rings) floats += ring.length;
        if (floats > 0xFFFFFFFFull) {
            freeCompensation(d);
            return;
        }
        d->bufferLength = uint32_t(floats);
        d->buffer = static_cast<float*>(allocator->alloc(allocator->user, floats * sizeof(float), 16));
        if (!d->buffer) {
            freeCompensation(d);  // the old one stays in force; the next update tries again
            return;
        }
        std::memset(d->buffer, 0, floats * sizeof(float));
        float* at = d->buffer;
        for (DelayRing& ring : d->rings) {
            if (ring.length) ring.samples = at;
            at += ring.length;
        }
    }
    EngineCommand c{};
    c.kind = kCommandCompensation;
    c.object = d;
    if (post(&c) == 0) {
        freeCompensation(d);
        return;
    }
    std::memcpy(compensatedLatency, latency, sizeof latency);
    totalLatency = total;
}

void AudioEngine::installCompensation(DelayCompensation* fresh) {
    if (compensation) pushRelease(kReleaseCompensation, compensation);
    compensation = fresh;
    appliedLatency.store(fresh ? fresh->totalLatency : 0, std::memory_order_relaxed);
}

float* AudioEngine::unlatentFor(float* out) {
    if (!aheadOutput || out < aheadOutput) return out;
    return unlatentBuffer + (out - aheadOutput);
}

void releaseCompensation(DelayCompensation* d) { freeCompensation(d); }

}  // namespace kv
