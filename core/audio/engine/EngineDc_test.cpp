// The constant-level instrument of the mix tests (no tests of its own here).

#include <cstring>

#include "core/audio/engine/EngineDc.h"
#include "core/audio/instruments/device/InstrumentDevice.h"

namespace kv {

namespace {

DcInstrument* dcOf(void* self) { return static_cast<DcInstrument*>(self); }

// Channel c's samples: into its send buffer when it has one, else onto out.
void addChannel(DcInstrument* d, uint32_t c, float* out, uint32_t n, float left, float right) {
    float* to = (d->outputMask >> c & 1) && d->outputs[c] ? d->outputs[c] : out;
    for (uint32_t i = 0; i < n; ++i) {
        to[2 * i] += left;
        to[2 * i + 1] += right;
    }
}

}  // namespace

DcInstrument::DcInstrument() {
    for (float& g : gain) g = 1.0f;
    device = new InstrumentDevice{};
    device->self = this;
    device->programChange = instrumentIgnoreProgram;
    device->noteOn = instrumentIgnoreNote;
    device->noteOff = instrumentIgnoreNoteOff;
    device->releaseAll = instrumentIgnore;
    device->destroy = [](void* self) { dcOf(self)->destroys++; };
    device->setChannelMix = [](void* self, uint8_t c, float g, float p) {
        DcInstrument* d = dcOf(self);
        d->gain[c] = g;
        d->pan[c] = p;
        d->mixCalls++;
    };
    device->setChannelOutputs = [](void* self, uint16_t mask, float* const buffers[16]) {
        DcInstrument* d = dcOf(self);
        d->outputMask = mask;
        for (uint32_t c = 0; c < 16; ++c) d->outputs[c] = buffers ? buffers[c] : nullptr;
    };
    device->render = [](void* self, float* out, uint32_t n) {
        DcInstrument* d = dcOf(self);
        std::memset(out, 0, 2 * uint64_t(n) * sizeof(float));
        for (uint32_t c = 0; c < 16; ++c)
            if (d->level[c] != 0.0f) addChannel(d, c, out, n, d->level[c] * d->gain[c], d->level[c] * d->gain[c]);
    };
    device->renderSplit = [](void* self, float* out, uint32_t n, uint16_t mask, ChannelSplit* split) {
        DcInstrument* d = dcOf(self);
        d->split = split;
        std::memset(out, 0, 2 * uint64_t(n) * sizeof(float));
        for (uint32_t c = 0; c < 16; ++c) {
            const float v = d->level[c] * d->gain[c];
            if (mask >> c & 1) {
                for (uint32_t i = 0; i < n; ++i) split->buffers[c][i] = split->buffers[16 + c][i] = v;
            } else if (v != 0.0f) {
                addChannel(d, c, out, n, v, v);
            }
        }
    };
    device->setParam = [](void* self, uint8_t c, uint32_t index, float value) {
        DcInstrument* d = dcOf(self);
        if (c < 16 && index < 80) d->params[c][index] = value;
        d->paramCalls++;
    };
    device->setChannelSwitch = [](void* self, uint8_t c, bool on) {
        dcOf(self)->doubled[c & 15] = on ? 1 : 0;
        dcOf(self)->settingCalls++;
    };
    device->setChannelAmountA = [](void* self, uint8_t c, float v) {
        dcOf(self)->width[c & 15] = v;
        dcOf(self)->settingCalls++;
    };
    device->setChannelAmountB = [](void* self, uint8_t c, float v) {
        dcOf(self)->attack[c & 15] = v;
        dcOf(self)->settingCalls++;
    };
    // A sounding channel reports its level times 1..9 as its voice state.
    device->channelVoiceInfo = [](void* self, uint8_t c, float out[9]) {
        DcInstrument* d = dcOf(self);
        if (c >= 16 || d->level[c] == 0.0f) return false;
        for (uint32_t k = 0; k < 9; ++k) out[k] = d->level[c] * float(k + 1);
        return true;
    };
    device->mixSplit = [](void* self, float* out, uint32_t n, uint16_t mask, uint16_t stereo) {
        DcInstrument* d = dcOf(self);
        for (uint32_t c = 0; c < 16; ++c) {
            if (!(mask >> c & 1)) continue;
            const float* l = d->split->buffers[c];
            const float* r = (stereo >> c & 1) ? d->split->buffers[16 + c] : l;
            float* to = (d->outputMask >> c & 1) && d->outputs[c] ? d->outputs[c] : out;
            for (uint32_t i = 0; i < n; ++i) {
                to[2 * i] += l[i];
                to[2 * i + 1] += r[i];
            }
        }
    };
}

DcInstrument::~DcInstrument() { delete device; }

}  // namespace kv
