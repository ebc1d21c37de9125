#pragma once

// Test helper: an instrument that plays a constant level per channel, times
// the gain the engine gives it, on both sides, so a mix can be worked out by
// hand. It keeps the last gain and pan each channel was given.

#include <cstdint>

namespace kv {

struct InstrumentDevice;
struct ChannelSplit;

struct DcInstrument {
    InstrumentDevice* device;
    float level[16] = {};
    float gain[16];
    float pan[16] = {};
    uint32_t mixCalls = 0;
    uint16_t outputMask = 0;
    float* outputs[16] = {};
    ChannelSplit* split = nullptr;
    uint32_t destroys = 0;
    // Per-channel settings as last given, and how many calls gave them.
    float params[16][80] = {};
    uint32_t paramCalls = 0;
    int8_t doubled[16] = {};
    float width[16] = {};
    float attack[16] = {};
    uint32_t settingCalls = 0;

    DcInstrument();
    ~DcInstrument();
    DcInstrument(const DcInstrument&) = delete;
    DcInstrument& operator=(const DcInstrument&) = delete;
};

}  // namespace kv
