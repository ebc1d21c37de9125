#pragma once

// Test support: a plugin host whose plugins are a gain with a fixed latency
// (an exact delay line), an editor flag, a state blob and counters of every
// call, plus a switch that makes them fail. Single-threaded: the tests drive
// the render call from their own thread.

#include <chrono>
#include <cstring>
#include <vector>

#include "core/audio/plugins/host/PluginOps.h"

namespace kv {

struct FakePluginHost;

struct FakePlugin {
    PluginOps ops{};
    FakePluginHost* host = nullptr;
    float gain = 1.0f;
    uint32_t latency = 0;
    std::vector<float> line[2];  // delay lines, sized at creation for kMaxFakeLatency
    uint32_t position = 0;
    bool editor = true;
    bool fail = false;       // process answers false
    double spinSeconds = 0;  // process busy-waits this long
    bool offline = false;
    std::vector<uint8_t> state;
    uint32_t counter = 0;
    uint32_t parameterCalls = 0;
    uint32_t lastParameter = 0;
    double lastValue = 0;
    uint32_t setStateCalls = 0;
    uint32_t blocks = 0;
};

constexpr uint32_t kMaxFakeLatency = 4096;

struct FakePluginHost {
    PluginHostOps ops{};
    float gain = 0.5f;
    uint32_t latency = 0;
    bool editor = true;
    bool refuse = false;  // createInstance fails with `reason`
    uint8_t reason = 0;
    uint32_t created = 0;
    uint32_t destroyed = 0;
    uint32_t offlineSwitches = 0;
    uint64_t blocks = 0;  // processed by every instance together
    bool createdOffline = false;  // the last instance was made for an offline render
    std::vector<FakePlugin*> live;

    FakePluginHost() {
        ops.user = this;
        ops.createInstance = create;
    }

    static PluginOps* create(void* user, PluginRef*, const void* state, uint32_t stateLength, const void*, uint32_t,
                             double, uint32_t, bool offline, uint8_t* status) {
        auto* host = static_cast<FakePluginHost*>(user);
        if (host->refuse) {
            *status = host->reason;
            return nullptr;
        }
        auto* p = new FakePlugin;
        p->host = host;
        p->gain = host->gain;
        p->latency = host->latency;
        p->editor = host->editor;
        p->offline = offline;
        host->createdOffline = offline;
        for (auto& l : p->line) l.assign(kMaxFakeLatency, 0.0f);
        const auto* bytes = static_cast<const uint8_t*>(state);
        p->state.assign(bytes, bytes + stateLength);
        PluginOps& o = p->ops;
        o.user = p;
        o.process = process;
        o.setParameter = [](void* u, uint32_t id, double v) {
            auto* q = static_cast<FakePlugin*>(u);
            ++q->parameterCalls;
            q->lastParameter = id;
            q->lastValue = v;
            if (id == 0) q->gain = float(v);
        };
        o.latency = [](void* u) { return static_cast<FakePlugin*>(u)->latency; };
        o.getState = [](void* u, uint32_t part, void* buffer, uint32_t capacity) -> uint32_t {
            auto* q = static_cast<FakePlugin*>(u);
            if (part != 0) return 0;
            const uint32_t n = uint32_t(q->state.size());
            if (buffer && capacity >= n && n) std::memcpy(buffer, q->state.data(), n);
            return n;
        };
        o.setState = [](void* u, const void* s, uint32_t n, const void*, uint32_t) {
            auto* q = static_cast<FakePlugin*>(u);
            ++q->setStateCalls;
            const auto* b = static_cast<const uint8_t*>(s);
            q->state.assign(b, b + n);
            return true;
        };
        o.poll = [](void* u) { return static_cast<FakePlugin*>(u)->counter; };
        o.setOffline = [](void* u, bool on) {
            auto* q = static_cast<FakePlugin*>(u);
            q->offline = on;
            ++q->host->offlineSwitches;
        };
        o.hasEditor = [](void* u) { return static_cast<FakePlugin*>(u)->editor; };
        o.destroy = [](void* u) {
            auto* q = static_cast<FakePlugin*>(u);
            FakePluginHost* h = q->host;
            ++h->destroyed;
            for (auto& x : h->live)
                if (x == q) x = h->live.back(), h->live.pop_back();
            delete q;
        };
        ++host->created;
        host->live.push_back(p);
        *status = 0;
        return &p->ops;
    }

    // Gain, then an exact delay of `latency` frames; allocates nothing.
    static bool process(void* user, float** channels, uint32_t count, uint32_t frames) {
        auto* p = static_cast<FakePlugin*>(user);
        ++p->blocks;
        ++p->host->blocks;
        if (p->spinSeconds > 0) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(p->spinSeconds);
            while (std::chrono::steady_clock::now() < until) {
            }
        }
        if (p->fail) return false;
        const uint32_t l = p->latency < kMaxFakeLatency ? p->latency : kMaxFakeLatency - 1;
        for (uint32_t c = 0; c < count; ++c) {
            uint32_t pos = p->position;
            for (uint32_t i = 0; i < frames; ++i) {
                p->line[c][pos] = channels[c][i] * p->gain;
                channels[c][i] = p->line[c][(pos + kMaxFakeLatency - l) % kMaxFakeLatency];
                pos = (pos + 1) % kMaxFakeLatency;
            }
        }
        p->position = (p->position + frames) % kMaxFakeLatency;
        return true;
    }
};

}  // namespace kv
