#pragma once

// Test helpers: a song engine driven from the test thread as the audio
// callback would drive it, and an instrument that records on which output
// frame each note starts and ends.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/engine/EngineSpy.h"
#include "core/audio/instruments/device/InstrumentDevice.h"
#include "core/audio/performance/PerformanceTesting.h"
#include "core/model/TimeRecords.h"

namespace kv {

// Counts the blocks alive, from any thread, so a test can see that every
// object the engine replaced came back and was freed.
struct CountingAllocator {
    Allocator record;
    std::atomic<int64_t> live{0};
    std::atomic<uint64_t> made{0};
    static void* alloc(void* user, uint64_t size, uint64_t alignment) {
        auto* self = static_cast<CountingAllocator*>(user);
        void* p = defaultAlloc(nullptr, size, alignment);
        if (p) self->live++, self->made++;
        return p;
    }
    static void free(void* user, void* p, uint64_t size) {
        if (!p) return;
        static_cast<CountingAllocator*>(user)->live--;
        defaultFree(nullptr, p, size);
    }
    CountingAllocator() { record = {alloc, free, this}; }
    Allocator* get() { return &record; }
};

struct EngineRig {
    PerfSong song;
    AudioEngine engine{};  // zeroed: a rig never started must not look started to its destructor
    double rate = 48000.0;
    uint32_t blockFrames = 128;
    uint64_t frame = 0;
    std::vector<float> out;
    std::vector<float> all;  // every frame rendered, when kept
    bool keep = false;

    ~EngineRig() {
        if (engine.commands.slots) engine.destroy();
    }
    void start(double r = 48000.0, uint32_t block = 128, Allocator* a = nullptr) {
        rate = r;
        blockFrames = block;
        ASSERT_TRUE(engine.init(&song.d, a, rate, block));
        engine.update();
        out.assign(2 * block, 0.0f);
    }
    // Renders blocks of the rig's size (the last one shorter) until `frames` more are done.
    void run(uint64_t frames) {
        while (frames > 0) {
            const uint32_t n = uint32_t(std::min<uint64_t>(frames, blockFrames));
            engine.render(out.data(), n, double(frame) / rate);
            if (keep) all.insert(all.end(), out.begin(), out.begin() + 2 * n);
            frame += n;
            frames -= n;
        }
    }
    // Replaces every instrument of the engine by spies of the caller (UI thread, between blocks).
    void spyOn(SpyInstrument* spy, uint8_t slot) {
        ASSERT_TRUE(engine.installInstrument(spy->device, slot));
    }
    void tempo(int64_t tick, double bpm, bool ramp = false) {
        putRow(&song.d, kRecordTempoPoint, TempoPointRow{tick, bpm, uint8_t(ramp), {}});
    }
    void meter(uint32_t bar, uint8_t n, uint8_t d) { putRow(&song.d, kRecordMeter, Meter{bar, n, d, 0, 0}); }
};

// Seconds at a tick of tempo steps and linear ramps, worked out in closed
// form: a constant tempo b covers t ticks in 60 t / (960 b) seconds; a ramp
// from a to b over D ticks covers x ticks in 60 D / (960 (b - a)) ln(bpm(x) / a).
struct HandTempo {
    struct Point {
        double tick, bpm;
        bool ramp;
    };
    std::vector<Point> points;
    double seconds(double tick) const {
        double s = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            const Point& p = points[i];
            if (tick <= p.tick) break;
            const double end = i + 1 < points.size() ? std::min(tick, points[i + 1].tick) : tick;
            const double x = end - p.tick;
            if (p.ramp && i + 1 < points.size() && points[i + 1].bpm != p.bpm) {
                const double D = points[i + 1].tick - p.tick, b = points[i + 1].bpm, a = p.bpm;
                s += 60.0 * D / (960.0 * (b - a)) * std::log((a + (b - a) * x / D) / a);
            } else {
                s += 60.0 * x / (960.0 * p.bpm);
            }
        }
        return s;
    }
};

}  // namespace kv
