#include <cmath>
#include <numbers>

#include "core/audio/engine/AudioEngine.h"

// The song's audio recordings under the transport: read straight from their
// samples with linear interpolation, cross-faded with an equal-power curve
// for 8 ms after a jump so a loop wrap does not click. Audio thread only;
// never allocates, locks or waits.

namespace kv {

namespace {

// The stereo sample at song time s, silence outside the recording.
void sampleAt(const RecordingPlay& r, double s, float* left, float* right) {
    const double p = (s - r.offsetSeconds) * r.sampleRate;
    if (!(p >= 0.0) || !(p < double(r.frames) - 1.0)) {
        *left = *right = 0.0f;
        return;
    }
    const uint64_t i = uint64_t(p);
    const float f = float(p - double(i));
    const float* a = r.samples + 2 * i;
    *left = a[0] + (a[2] - a[0]) * f;
    *right = a[1] + (a[3] - a[1]) * f;
}

}  // namespace

void AudioEngine::renderRecordings(float* out, uint32_t frames, double start, double, bool) {
    const Performance* p = performance;
    if (!p) return;
    const double step = 1.0 / sampleRate;
    const double fade = double(fadeFrames);
    for (uint32_t i = 0; i < p->recordings.count; ++i) {
        const RecordingPlay& r = p->recordings.data[i];
        if (i < kRecordingStreams) recordingStreams[i].active = 0;
        if (!(r.gain > 0.0f) || !r.samples || r.frames < 2 || !(r.sampleRate > 0.0)) continue;
        // Recordings that need a stretcher (a time map, another speed, a key shift) are not played here.
        if (!r.straight || playSpeed != 1.0 || p->keyShift != 0) continue;
        for (uint32_t j = 0; j < frames; ++j) {
            float l, rr;
            sampleAt(r, start + double(j) * step, &l, &rr);
            if (j < fadeFramesLeft && fade > 0.0) {
                const double v = (fade + double(j) - double(fadeFramesLeft)) / fade * (std::numbers::pi / 2.0);
                float ol, orr;
                sampleAt(r, double(j) * step + fadeFromPosition, &ol, &orr);
                const float a = float(std::sin(v)), b = float(std::cos(v));
                l = l * a + ol * b;
                rr = rr * a + orr * b;
            }
            out[2 * j] += l * r.gain;
            out[2 * j + 1] += rr * r.gain;
        }
    }
    if (fadeFramesLeft) {
        const uint32_t used = frames < fadeFramesLeft ? frames : fadeFramesLeft;
        fadeFramesLeft -= used;
        fadeFromPosition += double(used) * step;
    }
}

}  // namespace kv
