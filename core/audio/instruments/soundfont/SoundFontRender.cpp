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

// Reads n interpolated samples of the voice into x (fewer when it reaches
// its end: the count read is returned). The position runs in 32.32 fixed
// point inside the block; the pool holds a zero past its last value, so the
// partner of the last sample needs no test.
template <bool kLooping>
uint32_t voiceRead(const SoundFont* font, SoundFontVoice* v, float* x, uint32_t n, double ratio) {
    constexpr double kOne = 4294967296.0;
    const float* data = font->samples;
    const uint64_t end = uint64_t(v->region->end) << 32;
    const uint32_t loopStart = v->loopStart, loopEnd = v->loopEnd;
    const uint64_t loopLimit = (uint64_t(loopEnd) + 1) << 32, loopLength = (uint64_t(loopEnd - loopStart) + 1) << 32;
    double start = v->samplePosition;
    if (start >= double(v->region->end)) return 0;
    uint64_t position = uint64_t(start * kOne);
    const uint64_t step = uint64_t(ratio * kOne);
    const uint64_t loopFirst = uint64_t(loopStart) << 32;
    // Up to this position a sample's partner is the next value and nothing
    // ends or wraps, so runs of samples below it need no tests.
    const uint64_t plain = kLooping && (uint64_t(loopEnd) << 32) < end ? uint64_t(loopEnd) << 32 : end;
    uint32_t i = 0;
    while (i < n) {
        if (position < plain) {
            uint64_t run = step ? (plain - position + step - 1) / step : n;
            uint32_t stop = run < uint64_t(n - i) ? i + uint32_t(run) : n;
            for (; i < stop; i++) {
                uint32_t index = uint32_t(position >> 32);
                float frac = float(uint32_t(position)) * float(1.0 / kOne);
                float s0 = data[index], s1 = data[index + 1];
                x[i] = s0 + (s1 - s0) * frac;
                position += step;
            }
        } else {
            if (position >= end) break;
            uint32_t index = uint32_t(position >> 32);
            float frac = float(uint32_t(position)) * float(1.0 / kOne);
            float s0 = data[index];
            float s1 = data[kLooping && index == loopEnd ? loopStart : index + 1];
            x[i++] = s0 + (s1 - s0) * frac;
            position += step;
        }
        if (kLooping && position >= loopLimit) {
            position -= loopLength;
            if (position >= loopLimit) position = loopFirst + (position - loopFirst) % loopLength;
        }
    }
    v->samplePosition = double(position) / kOne;
    return i;
}

void filterRun(SoundFontFilter* filter, float* x, uint32_t n) {
    SoundFontFilter f = *filter;
    for (uint32_t i = 0; i < n; i++) {
        double in = x[i];
        double y = in * f.a0 + f.z1;
        f.z1 = in * f.a1 + f.z2 - f.b1 * y;
        f.z2 = in * f.a0 - f.b2 * y;
        x[i] = float(y);
    }
    filter->z1 = f.z1;
    filter->z2 = f.z2;
}

void mixOut(const Output& o, const float* __restrict x, uint32_t at, uint32_t n, float gain, float left, float right) {
    float* __restrict out = o.out;
    if (o.mode == kOutputStereoInterleaved) {
        // Four frames at a time as two vectors of left-right pairs.
        typedef float Four __attribute__((vector_size(16)));
        out += 2 * at;
        const Four sides = {left, right, left, right};
        uint32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            Four v, lo, hi, a, b;
            std::memcpy(&v, x + i, sizeof v);
            lo = __builtin_shufflevector(v, v, 0, 0, 1, 1);
            hi = __builtin_shufflevector(v, v, 2, 2, 3, 3);
            std::memcpy(&a, out + 2 * i, sizeof a);
            std::memcpy(&b, out + 2 * i + 4, sizeof b);
            a += lo * sides;
            b += hi * sides;
            std::memcpy(out + 2 * i, &a, sizeof a);
            std::memcpy(out + 2 * i + 4, &b, sizeof b);
        }
        for (; i < n; i++) {
            out[2 * i] += x[i] * left;
            out[2 * i + 1] += x[i] * right;
        }
    } else if (o.mode == kOutputStereoHalves) {
        for (uint32_t i = 0; i < n; i++) {
            out[at + i] += x[i] * left;
            out[o.frames + at + i] += x[i] * right;
        }
    } else {
        for (uint32_t i = 0; i < n; i++) out[at + i] += x[i] * gain;
    }
}

// Two voices' filters in one loop: the same operations as filterRun on each
// lane of a pair of doubles, so both chains advance together.
void filterRunPair(SoundFontFilter* f1, float* x1, SoundFontFilter* f2, float* x2, uint32_t n) {
    typedef double Pair __attribute__((vector_size(16)));
    const Pair a0 = {f1->a0, f2->a0}, a1 = {f1->a1, f2->a1}, b1 = {f1->b1, f2->b1}, b2 = {f1->b2, f2->b2};
    Pair z1 = {f1->z1, f2->z1}, z2 = {f1->z2, f2->z2};
    for (uint32_t i = 0; i < n; i++) {
        Pair in = {x1[i], x2[i]};
        Pair y = in * a0 + z1;
        z1 = in * a1 + z2 - b1 * y;
        z2 = in * a0 - b2 * y;
        x1[i] = float(y[0]);
        x2[i] = float(y[1]);
    }
    f1->z1 = z1[0], f1->z2 = z2[0];
    f2->z1 = z1[1], f2->z2 = z2[1];
}

// One voice's block of n frames: its parameters from the state at the block's
// start, then envelopes and LFOs advanced, then the samples read into x.
struct VoiceBlock {
    float gain;
    uint32_t got;
};

VoiceBlock voiceBlock(SoundFont* font, SoundFontVoice* v, float* x, uint32_t n) {
    const SoundFontRegion* r = v->region;
    const float rate = font->outputRate;
    if (r->modEnvToFilterFc || r->modLfoToFilterFc) {
        double cents = r->initialFilterFc + double(v->modEnv.level) * r->modEnvToFilterFc + double(v->modLfo.level) * r->modLfoToFilterFc;
        filterSetCutoff(&v->filter, cents, rate);
    }
    double timecents = v->pitchInputTimecents;
    if (r->modEnvToPitch || r->modLfoToPitch || r->vibLfoToPitch)
        timecents += double(v->modEnv.level) * r->modEnvToPitch + double(v->modLfo.level) * r->modLfoToPitch +
                     double(v->vibLfo.level) * r->vibLfoToPitch;
    double ratio = pitchRatio(v, timecents);
    double gainDb = v->noteGainDb + v->modLfo.level * r->modLfoToVolume * 0.1;
    float gain = gainDb <= -100 ? 0.0f : float(std::exp2(gainDb * 0.16609640474436813)) * v->ampEnv.level;  // 10^(dB/20)
    envelopeAdvance(&v->ampEnv, n, rate);
    if (r->modEnvToPitch || r->modEnvToFilterFc) envelopeAdvance(&v->modEnv, n, rate);
    lfoAdvance(&v->modLfo, n);
    lfoAdvance(&v->vibLfo, n);
    uint32_t got = v->loopStart < v->loopEnd ? voiceRead<true>(font, v, x, n, ratio) : voiceRead<false>(font, v, x, n, ratio);
    return {gain, got};
}

// Mixes a read and filtered block; false (and the voice freed) when it ended.
bool voiceBlockEnd(SoundFontVoice* v, const Output& o, const float* x, uint32_t at, uint32_t n, VoiceBlock b) {
    mixOut(o, x, at, b.got, b.gain, b.gain * v->panLeft, b.gain * v->panRight);
    if (b.got < n || v->ampEnv.segment == kSegmentDone) {
        v->playingPreset = -1;
        return false;
    }
    return true;
}

// Renders one voice, or two side by side (second may be null), in blocks of
// at most 64 frames.
void renderVoices(SoundFont* font, SoundFontVoice* v1, SoundFontVoice* v2, const Output& o, uint32_t frames) {
    float x1[kBlock], x2[kBlock];
    for (uint32_t at = 0; at < frames && (v1 || v2);) {
        uint32_t n = frames - at < kBlock ? frames - at : kBlock;
        VoiceBlock b1{}, b2{};
        if (v1) b1 = voiceBlock(font, v1, x1, n);
        if (v2) b2 = voiceBlock(font, v2, x2, n);
        bool paired = v1 && v2 && v1->filter.active && v2->filter.active;
        uint32_t both = paired ? (b1.got < b2.got ? b1.got : b2.got) : 0;
        if (paired) filterRunPair(&v1->filter, x1, &v2->filter, x2, both);
        if (v1 && v1->filter.active) filterRun(&v1->filter, x1 + both, b1.got - both);
        if (v2 && v2->filter.active) filterRun(&v2->filter, x2 + both, b2.got - both);
        if (v1 && !voiceBlockEnd(v1, o, x1, at, n, b1)) v1 = nullptr;
        if (v2 && !voiceBlockEnd(v2, o, x2, at, n, b2)) v2 = nullptr;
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
    SoundFontVoice* waiting = nullptr;
    for (int32_t i = 0; i < voiceCount; i++) {
        if (voices[i].playingPreset < 0) continue;
        if (!waiting) {
            waiting = &voices[i];
            continue;
        }
        renderVoices(this, waiting, &voices[i], o, frames);
        waiting = nullptr;
    }
    if (waiting) renderVoices(this, waiting, nullptr, o, frames);
}

// Audio thread: never allocates, locks or waits.
void SoundFont::renderWhere(float* out, uint32_t frames, bool (*accept)(void* user, int32_t channel), void* user) {
    if (!out) return;
    Output o{out, frames, outputMode};
    SoundFontVoice* waiting = nullptr;
    for (int32_t i = 0; i < voiceCount; i++) {
        if (voices[i].playingPreset < 0 || !accept(user, voices[i].playingChannel)) continue;
        if (!waiting) {
            waiting = &voices[i];
            continue;
        }
        renderVoices(this, waiting, &voices[i], o, frames);
        waiting = nullptr;
    }
    if (waiting) renderVoices(this, waiting, nullptr, o, frames);
}

}  // namespace kv
