#include <cmath>
#include <cstring>

#include "core/audio/instruments/soundfont/SoundFont.h"
#include "core/audio/instruments/soundfont/SoundFontVoice.h"

namespace kv {
namespace {

constexpr uint32_t kBlock = 64;
constexpr double kMaxRatio = 1 << 16;

void lfoAdvance(SoundFontLfo* lfo, uint32_t n) {
    if (lfo->samplesUntilStart > 0) {
        lfo->samplesUntilStart -= int32_t(n);
        return;
    }
    float x = lfo->level + lfo->delta * float(n);
    if (x > 1) {
        x = 2 - x;
        lfo->delta = -lfo->delta;
    } else if (x < -1) {
        x = -2 - x;
        lfo->delta = -lfo->delta;
    }
    lfo->level = x < -1 ? -1 : x > 1 ? 1 : x;
}

double pitchRatio(const SoundFontVoice* v, double timecents) {
    double ratio = std::exp2(timecents / 1200.0) * v->pitchOutputFactor;
    if (!(ratio > 0)) return 0;  // also a NaN from absurd generators
    return ratio < kMaxRatio ? ratio : kMaxRatio;
}

struct Output {
    float* out;
    uint32_t frames;  // of the whole call, for the second half in halves mode
    int32_t mode;
};

// Adds n samples of the voice from frame `at`; false when it reached its end.
template <bool kLooping, bool kFiltered>
bool voiceSamples(const SoundFont* font, SoundFontVoice* v, const Output& o, uint32_t at, uint32_t n, double ratio, float gain) {
    const float* data = font->samples;
    const uint32_t count = font->sampleCount;
    const double end = v->region->end;
    const uint32_t loopStart = v->loopStart, loopEnd = v->loopEnd;
    const double loopLimit = double(loopEnd) + 1.0, loopLength = double(loopEnd - loopStart) + 1.0;
    double position = v->samplePosition;
    SoundFontFilter f = v->filter;
    const float left = gain * v->panLeft, right = gain * v->panRight;
    bool alive = true;
    for (uint32_t i = 0; i < n; i++) {
        if (position >= end) {
            alive = false;
            break;
        }
        uint32_t index = uint32_t(position);
        float frac = float(position - double(index));
        float s0 = data[index];
        float s1 = kLooping && index == loopEnd ? data[loopStart] : (index + 1 < count ? data[index + 1] : 0.0f);
        float x = s0 + (s1 - s0) * frac;
        if (kFiltered) {
            double y = x * f.a0 + f.z1;
            f.z1 = x * f.a1 + f.z2 - f.b1 * y;
            f.z2 = x * f.a0 - f.b2 * y;
            x = float(y);
        }
        uint32_t j = at + i;
        if (o.mode == kOutputStereoInterleaved) {
            o.out[2 * j] += x * left;
            o.out[2 * j + 1] += x * right;
        } else if (o.mode == kOutputStereoHalves) {
            o.out[j] += x * left;
            o.out[o.frames + j] += x * right;
        } else {
            o.out[j] += x * gain;
        }
        position += ratio;
        if (kLooping && position >= loopLimit) {
            position -= loopLength;
            if (position >= loopLimit) position = loopStart + std::fmod(position - loopStart, loopLength);
        }
    }
    v->samplePosition = position;
    if (kFiltered) v->filter = f;
    return alive;
}

void renderVoice(SoundFont* font, SoundFontVoice* v, const Output& o, uint32_t frames) {
    const SoundFontRegion* r = v->region;
    const float rate = font->outputRate;
    const bool pitchModulated = r->modEnvToPitch || r->modLfoToPitch || r->vibLfoToPitch;
    const bool filterModulated = r->modEnvToFilterFc || r->modLfoToFilterFc;
    const bool modEnvUsed = r->modEnvToPitch || r->modEnvToFilterFc;
    double ratio = pitchRatio(v, v->pitchInputTimecents);
    for (uint32_t at = 0; at < frames;) {
        uint32_t n = frames - at < kBlock ? frames - at : kBlock;
        if (filterModulated) {
            double cents = r->initialFilterFc + double(v->modEnv.level) * r->modEnvToFilterFc +
                           double(v->modLfo.level) * r->modLfoToFilterFc;
            filterSetCutoff(&v->filter, cents, rate);
        }
        if (pitchModulated)
            ratio = pitchRatio(v, v->pitchInputTimecents + double(v->modEnv.level) * r->modEnvToPitch +
                                      double(v->modLfo.level) * r->modLfoToPitch + double(v->vibLfo.level) * r->vibLfoToPitch);
        double gainDb = v->noteGainDb + v->modLfo.level * r->modLfoToVolume * 0.1;
        float gain = gainDb <= -100 ? 0.0f : float(std::pow(10.0, gainDb / 20.0)) * v->ampEnv.level;
        envelopeAdvance(&v->ampEnv, n, rate);
        if (modEnvUsed) envelopeAdvance(&v->modEnv, n, rate);
        lfoAdvance(&v->modLfo, n);
        lfoAdvance(&v->vibLfo, n);
        bool looping = v->loopStart < v->loopEnd;
        bool alive;
        if (looping)
            alive = v->filter.active ? voiceSamples<true, true>(font, v, o, at, n, ratio, gain)
                                     : voiceSamples<true, false>(font, v, o, at, n, ratio, gain);
        else
            alive = v->filter.active ? voiceSamples<false, true>(font, v, o, at, n, ratio, gain)
                                     : voiceSamples<false, false>(font, v, o, at, n, ratio, gain);
        if (!alive || v->ampEnv.segment == kSegmentDone) {
            v->playingPreset = -1;
            return;
        }
        at += n;
    }
}

void clearOutput(const SoundFont* font, float* out, uint32_t frames) {
    std::memset(out, 0, sizeof(float) * frames * (font->outputMode == kOutputMono ? 1u : 2u));
}

}  // namespace

// Audio thread: never allocates, locks or waits.
void SoundFont::render(float* out, uint32_t frames, bool mixing) {
    if (!out) return;
    if (!mixing) clearOutput(this, out, frames);
    Output o{out, frames, outputMode};
    for (int32_t i = 0; i < voiceCount; i++)
        if (voices[i].playingPreset >= 0) renderVoice(this, &voices[i], o, frames);
}

// Audio thread: never allocates, locks or waits.
void SoundFont::renderWhere(float* out, uint32_t frames, bool (*accept)(void* user, int32_t channel), void* user) {
    if (!out) return;
    Output o{out, frames, outputMode};
    for (int32_t i = 0; i < voiceCount; i++)
        if (voices[i].playingPreset >= 0 && accept(user, voices[i].playingChannel)) renderVoice(this, &voices[i], o, frames);
}

}  // namespace kv
