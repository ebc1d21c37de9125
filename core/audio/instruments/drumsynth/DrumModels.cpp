#include <cmath>

#include "core/audio/instruments/drumsynth/DrumEnvelopes.h"
#include "core/audio/instruments/drumsynth/DrumMath.h"
#include "core/audio/instruments/drumsynth/DrumSynth.h"

// The 27 drum sound models in their acoustic, 808 and 909 forms.

namespace kv {
namespace {

constexpr float kTwoPi = 6.28318530717958647f;
constexpr float kHatHz[6] = {205.3f, 304.4f, 369.6f, 522.7f, 540.0f, 800.0f};
constexpr float kTambourineHz[6] = {636.43f, 943.64f, 1145.76f, 1620.37f, 1674.0f, 2480.0f};
constexpr float kBellTreeHz[6] = {3200, 2976, 2752, 2528, 2304, 2080};

struct Ctx {
    DrumVoice* v;
    float t, n, rate;
};

float env(float t, float tau) { return drumExp(-t / tau); }
float after(float t, float start, float tau) { return t < start ? 0.0f : drumExp(-(t - start) / tau); }

// Phases stay in [0, 1): below 1 the floor is 0, so it is taken only past 1.
inline void advance(float& p, float step) {
    p += step;
    if (p >= 1.0f) p -= std::floor(p);
}

// Advances phase i at hz and answers sin 2 pi phase.
float sine(Ctx& c, int i, float hz) {
    float& p = c.v->phases[i];
    float s = drumSin(kTwoPi * p);
    advance(p, hz / c.rate);
    return s;
}
float square(Ctx& c, int i, float hz) {
    float& p = c.v->phases[i];
    float s = p < 0.5f ? 1.0f : -1.0f;
    advance(p, hz / c.rate);
    return s;
}
// The six steps depend only on the voice's scale: they are worked out once
// per voice, with the very division the per-sample form would make.
float squares6(Ctx& c, float scale, const float* hz) {
    DrumVoice* v = c.v;
    if (scale != v->squareScale || hz != v->squareTable) {
        v->squareScale = scale;
        v->squareTable = hz;
        for (int i = 0; i < 6; i++) v->squareSteps[i] = scale * hz[i] / c.rate;
    }
    float sum = 0;
    for (int i = 0; i < 6; i++) {
        float& p = v->phases[i];
        sum += p < 0.5f ? 1.0f : -1.0f;
        advance(p, v->squareSteps[i]);
    }
    return sum;
}
float hp(DrumVoice* v, float x) {
    float y = v->b0 * x + v->s1;
    v->s1 = v->b1 * x - v->a1 * y + v->s2;
    v->s2 = v->b2 * x - v->a2 * y;
    return y;
}
// hp over x in place, its state in registers for the block.
void hpBlock(DrumVoice* v, float* x, uint32_t count) {
    const float b0 = v->b0, b1 = v->b1, b2 = v->b2, a1 = v->a1, a2 = v->a2;
    float s1 = v->s1, s2 = v->s2;
    for (uint32_t i = 0; i < count; i++) {
        float in = x[i], y = b0 * in + s1;
        s1 = b1 * in - a1 * y + s2;
        s2 = b2 * in - a2 * y;
        x[i] = y;
    }
    v->s1 = s1;
    v->s2 = s2;
}
float lowpass(DrumVoice* v, float x, float coeff) {
    v->filter += (x - v->filter) * coeff;
    return v->filter;
}

float acoustic(Ctx& c) {
    DrumVoice* v = c.v;
    float t = c.t, n = c.n, f = v->frequency, D = v->decay;
    switch (v->model) {
    case 0: {
        float body = sine(c, 0, (1 + 2.8f * env(t, 0.025f)) * f) * env(t, 0.3f * D);
        float click = (n - v->previousNoise) * env(t, 0.0025f);
        v->previousNoise = n;
        return 0.95f * std::tanh((click * 0.5f + body) * 1.5f);
    }
    case 1:
    case 3: {
        float tone = 0.5f * sine(c, 0, f) + 0.3f * sine(c, 1, 1.75f * f);
        float snare = hp(v, n - lowpass(v, n, 0.15f));
        float s = tone * env(t, 0.09f * D) * 0.6f + snare * env(t, 0.16f * D) * 0.9f;
        if (v->model == 3)
            s = s * 1.25f + 0.35f * sine(c, 2, f / 190 * 880) * env(t, 0.05f) + 0.4f * n * env(t, 0.002f);
        return s;
    }
    case 2: {
        float click = hp(v, n) * env(t, 0.004f);
        return 0.3f * sine(c, 1, f / 190 * 620) * env(t, 0.02f) + 0.7f * click +
               0.5f * sine(c, 0, f / 190 * 1150) * env(t, 0.03f);
    }
    case 4: {
        float k = 1 + 0.6f * env(t, 0.06f);
        return 0.8f * (sine(c, 0, f * k) + 0.25f * sine(c, 1, 1.52f * f * k)) * env(t, 0.5f * D) +
               0.12f * n * env(t, 0.01f);
    }
    case 5:
    case 6:
    case 7: {
        float x = squares6(c, 1.7f * f, kHatHz) / 6 * 0.7f + 0.4f * n;
        float tau = v->model == 5 ? 0.375f * v->openness * v->openness + 0.045f : (v->model == 6 ? 0.42f : 0.028f);
        return hp(v, x) * env(t, D * tau) * (v->model == 7 ? 0.35f : 0.5f);
    }
    case 8: {
        float x = squares6(c, f, kHatHz) / 6 * 0.6f + 0.3f * n;
        return hp(v, x) * (0.8f * env(t, 1.6f * D) + 0.6f * env(t, 0.012f)) * 0.4f;
    }
    case 9: {
        float bell = sine(c, 0, f * 830) + 0.5f * sine(c, 1, f * 1235) + sine(c, 2, f * 1768) / 3 +
                     0.25f * sine(c, 3, f * 2520);
        return (bell * 0.45f + hp(v, n) * 0.1f) * env(t, 1.2f * D) * 0.45f;
    }
    case 10: {
        float x = 0.75f * n + squares6(c, 1.3f * f, kHatHz) / 6 * 0.3f;
        return hp(v, x) * (0.8f * env(t, 1.4f * D) + 0.5f * env(t, 0.02f)) * 0.45f;
    }
    case 12:
    case 13:
    case 14: {
        float k = 1 + 0.15f * env(t, 0.02f);
        float tau = v->model == 12 ? 0.28f : (v->model == 13 ? 0.045f : 0.07f);
        float body = (sine(c, 0, f * k) + 0.3f * sine(c, 1, 1.52f * f * k)) * env(t, D * tau);
        bool slap = v->model == 14;
        return 0.7f * body + hp(v, n) * env(t, slap ? 0.02f : 0.004f) * (slap ? 0.7f : 0.2f);
    }
    case 15: {
        float x = std::tanh(3 * sine(c, 0, f)) + std::tanh(3 * sine(c, 1, 1.48f * f));
        return hp(v, x) * (0.8f * env(t, 0.22f * D) + 0.4f * env(t, 0.01f)) * 0.3f;
    }
    case 16: {
        float x = sine(c, 0, f) + 0.25f * sine(c, 1, 2.7f * f);
        return 0.7f * x * env(t, 0.035f * D) + 0.3f * hp(v, n) * env(t, 0.002f);
    }
    case 17: return (1 - env(t, 0.006f)) * env(t, 0.06f * D) * hp(v, n) * 0.8f;
    case 18: {
        float x = 0.7f * hp(v, n) + squares6(c, 1.0f, kTambourineHz) / 6 * 0.3f;
        return x * env(t, 0.18f * D) * 0.6f;
    }
    case 19:
    case 20: {
        float x = sine(c, 0, f) + 0.5f * sine(c, 1, 2.76f * f) + 0.3f * sine(c, 2, 5.4f * f);
        return 0.3f * x * env(t, v->model == 19 ? 1.5f * D : 0.07f);
    }
    case 21: {
        float g = t < 0.22f * D ? 1.0f : std::exp(-(t - 0.22f * D) / 0.04f);
        return 0.4f * sine(c, 0, f * (1 + 0.02f * std::sin(kTwoPi * 6 * t))) * (1 - env(t, 0.01f)) * g;
    }
    case 22: {
        float gate = std::sin(kTwoPi * 38 * t) > 0 ? 1.0f : 0.25f;
        float g = t < 0.25f * D ? 1.0f : std::exp(-(t - 0.25f * D) / 0.02f);
        return 0.6f * gate * hp(v, n) * g;
    }
    case 23: {
        float hz = t < 0.12f ? f * (0.8f + 0.6f * t / 0.12f) : 1.4f * f;
        return 0.5f * sine(c, 0, hz) * (1 - env(t, 0.01f)) * env(t, 0.15f * D);
    }
    case 24:
        return 0.45f * hp(v, n) * (env(t, 0.003f) + after(t, 0.011f, 0.003f) + after(t, 0.022f, 0.06f * D));
    case 25: return 0.6f * (0.5f + 0.5f * std::sin(kTwoPi * 28 * t)) * hp(v, n) * env(t, 0.4f * D);
    case 26: {
        float sum = 0;
        for (int i = 0; i < 6; i++) {
            float entry = 0.03f * float(i);
            float s = sine(c, i, kBellTreeHz[i]);
            if (t >= entry) sum += s * std::exp(-(t - entry) / (0.5f * D));
        }
        return 0.15f * sum;
    }
    default: return 0;
    }
}

float electronic(Ctx& c, bool is808) {
    DrumVoice* v = c.v;
    float t = c.t, n = c.n, f = v->frequency, D = v->decay;
    switch (v->model) {
    case 0:
        if (is808) {
            float body = sine(c, 0, 0.95f * f * (1 + env(t, 0.006f))) * env(t, 0.22f * D);
            float click = (n - v->previousNoise) * env(t, 0.001f) * 0.15f;
            v->previousNoise = n;
            return 0.95f * std::tanh((click + body) * 1.9f);
        } else {
            float y = sine(c, 0, 1.05f * f * (1 + 3 * env(t, 0.0045f)));
            float body = (y + 0.15f * y * y * y) * env(t, 0.14f * D);
            float m = lowpass(v, n, 0.2f);
            return 0.92f * std::tanh((0.9f * m * env(t, 0.003f) + body) * 1.6f);
        }
    case 1: {
        float k = is808 ? 1.0f : 1 + 0.3f * env(t, 0.01f);
        float h1 = is808 ? 180.0f : 185.0f, h2 = is808 ? 330.0f : 300.0f;
        float A = is808 ? 0.6f : 0.55f, a = is808 ? 0.11f : 0.08f, b = is808 ? 0.07f : 0.05f;
        float tone = sine(c, 0, f / 190 * h1 * k) * A * env(t, a * D) + 0.4f * sine(c, 1, f / 190 * h2 * k) * env(t, b * D);
        float noise = hp(v, n - lowpass(v, n, 0.15f)) * env(t, (is808 ? 0.13f : 0.17f) * D);
        return is808 ? 0.75f * tone + 0.5f * noise : 0.55f * tone + noise;
    }
    case 2:
    case 3: {
        float x = sine(c, 0, f / 190 * (is808 ? 1700 : 1900)) + 0.8f * sine(c, 1, f / 190 * (is808 ? 470 : 520));
        return 0.5f * std::tanh(2.5f * x) * env(t, is808 ? 0.009f : 0.012f) + 0.3f * hp(v, n) * env(t, 0.0015f);
    }
    case 4: {
        float k = is808 ? 0.15f : 0.5f, tau = is808 ? 0.05f : 0.03f;
        return 0.85f * sine(c, 0, f * (1 + k * env(t, tau))) * env(t, D * (is808 ? 0.35f : 0.3f)) +
               (is808 ? 0.05f : 0.15f) * n * env(t, is808 ? 0.002f : 0.02f);
    }
    case 5:
    case 6:
    case 7: {
        float sum = squares6(c, is808 ? f : 2.2f * f, kHatHz) / 6;
        float x = is808 ? sum : sum * 0.5f + 0.6f * n;
        float tau;
        if (v->model == 5) tau = 0.3f * v->openness * v->openness + (is808 ? 0.035f : 0.05f);
        else if (v->model == 6) tau = is808 ? 0.3f : 0.45f;
        else tau = is808 ? 0.02f : 0.03f;
        return hp(v, x) * env(t, D * tau) * (v->model == 7 ? 0.35f : 0.55f);
    }
    case 12:
    case 13:
    case 14:
        return 0.75f * sine(c, 0, f * (1 + 0.08f * env(t, 0.02f))) * env(t, D * (v->model == 12 ? 0.18f : 0.06f));
    case 15: {
        float sum = square(c, 0, f / 560 * 540) + square(c, 1, f / 560 * 800);
        float y = lowpass(v, hp(v, sum), 0.25f);
        return 0.5f * y * (0.6f * env(t, 0.004f) + 0.45f * env(t, 0.22f * D));
    }
    case 16: return 0.6f * sine(c, 0, f / 1150 * 2500) * env(t, 0.025f * D);
    case 17: return 0.7f * hp(v, n) * env(t, 0.03f * D);
    case 24: {
        float y = lowpass(v, hp(v, n), is808 ? 0.33f : 0.45f);
        float sum = env(t, 0.0025f) + after(t, 0.0095f, 0.0025f) + after(t, 0.019f, 0.0025f) +
                    0.9f * after(t, 0.0285f, D * (is808 ? 0.11f : 0.13f));
        return 0.75f * y * sum;
    }
    default: return 0;
    }
}

// The block forms of the busiest models: the serial parts (phases, filters)
// run sample by sample and write arrays, the envelopes and sines then run as
// plain loops over those arrays, which the compiler turns into vector code.
// Each gives the same values as acoustic() / electronic() sample by sample.

void envBlock(const float* t, float tau, float* out, uint32_t count) { drumEnvelope(t, tau, out, count); }

// The hat family's and cymbals' squares through the high-pass: y[i] = hp(sum / 6 * a + b * n).
// form 0: sum / 6 * a + b * n; 1: b * n + sum / 6 * a; 2: sum / 6.
void squaresBlock(DrumVoice* v, float scale, float rate, const float* n, float a, float b, int form, float* y,
                  uint32_t count) {
    float sums[kDrumBlock];
    Ctx c{v, 0, 0, rate};
    float ph[6], st[6];
    bool small = true;
    if (scale != v->squareScale || kHatHz != v->squareTable) {
        v->squareScale = scale;
        v->squareTable = kHatHz;
        for (int j = 0; j < 6; j++) v->squareSteps[j] = scale * kHatHz[j] / rate;
    }
    for (int j = 0; j < 6; j++) {
        ph[j] = v->phases[j];
        st[j] = v->squareSteps[j];
        small = small && st[j] < 1.0f;
    }
    if (small) {
        // The six phases as two groups of four (the last two idle, weighted 0).
        typedef float Quad __attribute__((vector_size(16)));
        Quad pa = {ph[0], ph[1], ph[2], ph[3]}, pb = {ph[4], ph[5], 0, 0};
        const Quad sa = {st[0], st[1], st[2], st[3]}, sb = {st[4], st[5], 0, 0};
        const Quad half = {0.5f, 0.5f, 0.5f, 0.5f}, one = {1, 1, 1, 1}, minus = {-1, -1, -1, -1};
        const Quad wb = {1, 1, 0, 0}, zero = {0, 0, 0, 0};
        // The high-pass runs in the same loop, so the phases' steps overlap its
        // sample-to-sample chain.
        const float b0 = v->b0, b1 = v->b1, b2 = v->b2, a1 = v->a1, a2 = v->a2;
        float s1 = v->s1, s2 = v->s2;
        for (uint32_t i = 0; i < count; i++) {
            Quad q = (pa < half ? one : minus) + (pb < half ? one : minus) * wb;
            float sum = (q[0] + q[1]) + (q[2] + q[3]);
            pa += sa;
            pb += sb;
            pa -= pa >= one ? one : zero;
            pb -= pb >= one ? one : zero;
            float in = form == 2 ? sum / 6 : (form == 1 ? b * n[i] + sum / 6 * a : sum / 6 * a + b * n[i]);
            float out = b0 * in + s1;
            s1 = b1 * in - a1 * out + s2;
            s2 = b2 * in - a2 * out;
            y[i] = out;
        }
        v->s1 = s1;
        v->s2 = s2;
        ph[0] = pa[0], ph[1] = pa[1], ph[2] = pa[2], ph[3] = pa[3], ph[4] = pb[0], ph[5] = pb[1];
        for (int j = 0; j < 6; j++) v->phases[j] = ph[j];
        return;
    }
    for (uint32_t i = 0; i < count; i++) sums[i] = squares6(c, scale, kHatHz);
    for (uint32_t i = 0; i < count; i++)
        y[i] = form == 2 ? sums[i] / 6 : (form == 1 ? b * n[i] + sums[i] / 6 * a : sums[i] / 6 * a + b * n[i]);
    hpBlock(v, y, count);
}

bool acousticBlock(DrumVoice* v, const float* t, const float* n, float* out, uint32_t count, float rate) {
    float f = v->frequency, D = v->decay;
    float e1[kDrumBlock], e2[kDrumBlock], e3[kDrumBlock];
    switch (v->model) {
    case 0: {
        float angle[kDrumBlock];
        envBlock(t, 0.025f, e1, count);
        envBlock(t, 0.3f * D, e2, count);
        envBlock(t, 0.0025f, e3, count);
        float p = v->phases[0];
        for (uint32_t i = 0; i < count; i++) {
            angle[i] = kTwoPi * p;  // the phase before this sample's step
            advance(p, (1 + 2.8f * e1[i]) * f / rate);
        }
        v->phases[0] = p;
        for (uint32_t i = 0; i < count; i++) angle[i] = drumSin(angle[i]) * e2[i];
        float previous = v->previousNoise;
        for (uint32_t i = 0; i < count; i++) {
            float body = angle[i];
            float click = (n[i] - previous) * e3[i];
            previous = n[i];
            out[i] = 0.95f * std::tanh((click * 0.5f + body) * 1.5f);
        }
        v->previousNoise = previous;
        return true;
    }
    case 1:
    case 3: {
        if (v->model == 3) return false;
        float p0 = v->phases[0], p1 = v->phases[1], step0 = f / rate, step1 = 1.75f * f / rate;
        for (uint32_t i = 0; i < count; i++) {
            e1[i] = kTwoPi * p0;
            e2[i] = kTwoPi * p1;
            advance(p0, step0);
            advance(p1, step1);
            out[i] = n[i] - lowpass(v, n[i], 0.15f);
        }
        v->phases[0] = p0;
        v->phases[1] = p1;
        hpBlock(v, out, count);
        for (uint32_t i = 0; i < count; i++) e1[i] = 0.5f * drumSin(e1[i]) + 0.3f * drumSin(e2[i]);
        envBlock(t, 0.09f * D, e2, count);
        envBlock(t, 0.16f * D, e3, count);
        for (uint32_t i = 0; i < count; i++) out[i] = e1[i] * e2[i] * 0.6f + out[i] * e3[i] * 0.9f;
        return true;
    }
    case 5:
    case 6:
    case 7: {
        squaresBlock(v, 1.7f * f, rate, n, 0.7f, 0.4f, 0, out, count);
        float tau = v->model == 5 ? 0.375f * v->openness * v->openness + 0.045f : (v->model == 6 ? 0.42f : 0.028f);
        envBlock(t, D * tau, e1, count);
        float g = v->model == 7 ? 0.35f : 0.5f;
        for (uint32_t i = 0; i < count; i++) out[i] = out[i] * e1[i] * g;
        return true;
    }
    case 8: {
        squaresBlock(v, f, rate, n, 0.6f, 0.3f, 0, out, count);
        envBlock(t, 1.6f * D, e1, count);
        envBlock(t, 0.012f, e2, count);
        for (uint32_t i = 0; i < count; i++) out[i] = out[i] * (0.8f * e1[i] + 0.6f * e2[i]) * 0.4f;
        return true;
    }
    case 10: {
        squaresBlock(v, 1.3f * f, rate, n, 0.3f, 0.75f, 1, out, count);
        envBlock(t, 1.4f * D, e1, count);
        envBlock(t, 0.02f, e2, count);
        for (uint32_t i = 0; i < count; i++) out[i] = out[i] * (0.8f * e1[i] + 0.5f * e2[i]) * 0.45f;
        return true;
    }
    default: return false;
    }
}

bool electronicBlock(DrumVoice* v, const float* t, const float* n, float* out, uint32_t count, float rate,
                     bool is808) {
    float f = v->frequency, D = v->decay;
    float e1[kDrumBlock];
    switch (v->model) {
    case 5:
    case 6:
    case 7: {
        if (is808) squaresBlock(v, f, rate, n, 0, 0, 2, out, count);
        else squaresBlock(v, 2.2f * f, rate, n, 0.5f, 0.6f, 0, out, count);
        float tau;
        if (v->model == 5) tau = 0.3f * v->openness * v->openness + (is808 ? 0.035f : 0.05f);
        else if (v->model == 6) tau = is808 ? 0.3f : 0.45f;
        else tau = is808 ? 0.02f : 0.03f;
        envBlock(t, D * tau, e1, count);
        float g = v->model == 7 ? 0.35f : 0.55f, k = is808 ? 1.25f : 1.35f;
        for (uint32_t i = 0; i < count; i++) out[i] = out[i] * e1[i] * g * k;
        return true;
    }
    default: return false;
    }
}

}  // namespace

float drumModelLength(uint8_t model, uint8_t* kind) {
    if (*kind == kDrumKit808) {
        switch (model) {
        case 0: return 2.024f;
        case 1: return 1.196f;
        case 2: case 3: return 0.15f;
        case 4: return 3.22f;
        case 5: return 0.322f;
        case 6: return 2.76f;
        case 7: return 0.3f;
        case 12: return 1.656f;
        case 13: case 14: return 0.6f;
        case 15: return 2.024f;
        case 16: case 17: return 0.3f;
        case 24: return 1.052f;
        default: break;
        }
    } else if (*kind == kDrumKit909) {
        switch (model) {
        case 0: return 1.288f;
        case 1: return 1.564f;
        case 2: case 3: return 0.15f;
        case 4: return 2.76f;
        case 5: return 0.46f;
        case 6: return 4.14f;
        case 7: return 0.3f;
        case 24: return 1.236f;
        default: break;
        }
    }
    *kind = kDrumKitAcoustic;
    switch (model) {
    case 0: return 2.76f;
    case 1: case 3: return 1.472f;
    case 2: case 7: return 0.3f;
    case 4: return 4.6f;
    case 5: return 0.414f;
    case 6: return 3.864f;
    case 8: return 14.72f;
    case 9: return 11.04f;
    case 10: return 12.88f;
    case 12: return 2.576f;
    case 13: case 22: return 0.5f;
    case 14: return 0.8f;
    case 15: return 2.024f;
    case 16: return 0.4f;
    case 17: case 21: return 0.6f;
    case 18: return 1.656f;
    case 19: return 13.8f;
    case 20: case 24: return 0.7f;
    case 23: return 1.4f;
    case 25: return 3.7f;
    case 26: return 5.0f;
    default: return 1.0f;
    }
}

float drumOpenHatLength(uint8_t kind) {
    return kind == kDrumKit808 ? 2.76f : (kind == kDrumKit909 ? 4.14f : 3.864f);
}

float drumModelCutoff(uint8_t model) {
    switch (model) {
    case 2: return 1500;
    case 5: case 6: return 7000;
    case 7: case 17: return 5000;
    case 8: return 4500;
    case 9: case 16: return 3000;
    case 10: case 11: return 3200;
    case 14: return 2000;
    case 15: return 300;
    case 18: return 6000;
    case 22: case 25: return 2500;
    case 24: return 900;
    default: return 1800;
    }
}

float drumModelSample(DrumVoice* voice, float t, float n, float rate) {
    Ctx c{voice, t, n, rate};
    if (voice->model >= kDrumModels) return 0;
    if (voice->kind == kDrumKit808) return electronic(c, true) * 1.25f;
    if (voice->kind == kDrumKit909) return electronic(c, false) * 1.35f;
    return acoustic(c);
}

}  // namespace kv

namespace kv {

void drumModelBlock(DrumVoice* voice, const float* t, const float* n, float* out, uint32_t count, float rate) {
    bool done = false;
    if (voice->model < kDrumModels && count <= kDrumBlock) {
        if (voice->kind == kDrumKit808) done = electronicBlock(voice, t, n, out, count, rate, true);
        else if (voice->kind == kDrumKit909) done = electronicBlock(voice, t, n, out, count, rate, false);
        else done = acousticBlock(voice, t, n, out, count, rate);
    }
    if (!done)
        for (uint32_t i = 0; i < count; i++) out[i] = drumModelSample(voice, t[i], n[i], rate);
}

}  // namespace kv
