#pragma once

// Test helper: an instrument that records on which of its own output frames
// each note starts and ends.

#include <cstdint>
#include <vector>

namespace kv {

struct InstrumentDevice;

// Notes as frames of the instrument's own output: the frames it had
// rendered when the call came. Fixed storage: it runs in the render call.
// The instrument record itself is filled in EngineSpy_test.cpp.
struct SpyInstrument {
    struct Call {
        uint64_t frame;
        uint8_t on;
        uint8_t channel;
        uint8_t pitch;
        uint8_t track;
        uint8_t string;
        float duration;
        uint8_t velocity;
        uint8_t piece;
        uint8_t technique;
        uint32_t flags;
    };
    // Controller and pitch-wheel messages (kind 0, 1) and string bends (kind 2, value in cents).
    struct Message {
        uint64_t frame;
        uint8_t kind;
        uint8_t channel;  // the track on a string bend
        uint8_t number;   // the string on a string bend
        float value;
    };
    InstrumentDevice* device;
    uint64_t frames = 0;
    uint32_t count = 0;
    Call calls[8192];
    uint32_t destroys = 0;
    uint32_t allOff = 0;
    Message messages[1024];
    uint32_t messageCount = 0;

    SpyInstrument();
    ~SpyInstrument();
    SpyInstrument(const SpyInstrument&) = delete;
    SpyInstrument& operator=(const SpyInstrument&) = delete;
    void add(Call c) {
        if (count < 8192) calls[count++] = c;
    }
    std::vector<Call> ons() const {
        std::vector<Call> r;
        for (uint32_t i = 0; i < count; ++i)
            if (calls[i].on) r.push_back(calls[i]);
        return r;
    }
    std::vector<Call> offs() const {
        std::vector<Call> r;
        for (uint32_t i = 0; i < count; ++i)
            if (!calls[i].on) r.push_back(calls[i]);
        return r;
    }
};

}  // namespace kv
