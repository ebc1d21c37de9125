#include "core/audio/instruments/device/InstrumentDevice.h"

#include <cmath>

namespace kv {

uint8_t noteArticulation(uint32_t flags) {
    if (flags & kNoteDead) return kArticulationDead;
    if (flags & kNoteHarmonicBits) return kArticulationHarmonic;
    if (flags & kNotePalmMute) return kArticulationPalm;
    if (flags & (kNoteHammerOn | kNotePullOff | kNoteLegatoSlide)) return kArticulationLegato;
    if (flags & kNoteGhost) return kArticulationGhost;
    if (flags & kNoteShort) return kArticulationShort;
    return kArticulationSustain;
}

float softClipSample(float x) {
    float m = std::fabs(x);
    return m <= 0.6f ? x : std::copysign(0.6f + 0.4f * std::tanh((m - 0.6f) / 0.4f), x);
}

float notePointsAt(const NotePoint* points, uint32_t count, float t, float none) {
    if (count == 0) return none;
    if (t <= points[0].time) return points[0].value;
    for (uint32_t i = 1; i < count; i++) {
        if (t > points[i].time) continue;
        float span = points[i].time - points[i - 1].time;
        if (span <= 0) return points[i].value;
        return points[i - 1].value + (points[i].value - points[i - 1].value) * (t - points[i - 1].time) / span;
    }
    return points[count - 1].value;
}

void instrumentIgnoreProgram(void*, uint8_t, uint8_t) {}
void instrumentIgnoreNote(void*, const NoteEvent*) {}
void instrumentIgnoreNoteOff(void*, uint8_t, uint8_t, uint8_t, uint8_t) {}
void instrumentIgnore(void*) {}

bool instrumentSlotsComplete(const InstrumentDevice* device) {
    if (!device || !device->programChange || !device->noteOn || !device->noteOff || !device->releaseAll ||
        !device->render || !device->destroy)
        return false;
    return !device->renderSplit || device->mixSplit;
}

void splitPanFactors(float pan, float* left, float* right) {
    if (pan < -1.0f) pan = -1.0f;
    if (pan > 1.0f) pan = 1.0f;
    double angle = (pan + 1.0) * 0.5 * 1.5707963267948966;
    *left = float(std::cos(angle) / 0.70710677);
    *right = float(std::sin(angle) / 0.70710677);
}

void mixSplitChannel(float* out, uint32_t frames, const float* left, const float* right, float previousGain,
                     float gain, float pan, float* peakLeft, float* peakRight) {
    if (!out || !left || frames == 0) return;
    if (!right) right = left;
    float panLeft, panRight;
    splitPanFactors(pan, &panLeft, &panRight);
    float step = (gain - previousGain) / float(frames);
    float peakL = *peakLeft, peakR = *peakRight;
    for (uint32_t j = 0; j < frames; j++) {
        float g = previousGain + step * float(j + 1);
        float l = left[j] * g * panLeft;
        float r = right[j] * g * panRight;
        out[2 * j] += l;
        out[2 * j + 1] += r;
        peakL = std::fmax(peakL, std::fabs(l));
        peakR = std::fmax(peakR, std::fabs(r));
    }
    *peakLeft = peakL;
    *peakRight = peakR;
}

void renderSplitInBlocks(void* synth, InstrumentBlockRender block, uint32_t maxBlock, float* out, uint32_t frames,
                         uint16_t mask, ChannelSplit* split) {
    if (split)
        for (uint32_t c = 0; c < kInstrumentChannels; c++)
            if ((mask >> c) & 1) split->buffers[c] = split->buffers[c + kInstrumentChannels] = nullptr;
    if (mask && split && frames <= maxBlock) {
        block(synth, out, frames, mask, split);
        return;
    }
    while (frames > 0) {
        uint32_t n = frames < maxBlock ? frames : maxBlock;
        block(synth, out, n, 0, nullptr);
        out += 2 * size_t(n);
        frames -= n;
    }
}

}  // namespace kv
