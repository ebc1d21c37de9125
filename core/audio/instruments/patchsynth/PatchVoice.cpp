#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/audio/instruments/patchsynth/PatchSynth.h"

// One patch synth voice: its start, bell set-up, 16-sample control step and
// per-sample engines, envelopes and filter. Audio thread; never allocates.

namespace kv {
namespace {

constexpr float kTwoPi = 6.28318530717958647f;
constexpr uint32_t kControlStep = 16;

enum P : uint32_t {
    kOsc1Shape = 3, kOsc1Pw, kOsc1Level, kOsc1Tune, kOsc1Fine, kOsc2Shape, kOsc2Pw, kOsc2Level, kOsc2Tune, kOsc2Fine,
    kOsc2Mode, kFm, kFmEnv, kSub, kSubOctave, kSubShape, kNoise, kNoiseColor, kUnison, kDetune, kSpread, kFilterType,
    kCutoff, kResonance, kDrive, kKeyTrack, kFilterEnv, kFAttack, kFDecay, kFSustain, kFRelease, kAAttack, kADecay,
    kASustain, kARelease, kMAttack, kMDecay, kModPitch, kLfo1Shape, kLfo1Rate, kLfo1Pitch, kLfo1Cutoff, kLfo2Shape,
    kLfo2Rate, kLfo2Morph, kLfo2Amp, kPlay, kGlide, kVelocity, kLevel, kEngine, kChipArp, kArp, kArpRate,
    kArpOctaves, kArpGate,
    kBellKindParam = 74, kBellRing, kBellHardness,
};
static_assert(kArpGate == 58 && kLevel == 52 && kEngine == 53);

float hz(float pitch) { return 440.0f * std::pow(2.0f, (pitch - 69.0f) / 12.0f); }
float clampf(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

uint32_t lcg(uint32_t* x) { return *x = *x * 1664525u + 1013904223u; }
float unit(uint32_t* x) { return float(lcg(x) >> 8) * (1.0f / 16777216.0f); }  // [0, 1)

bool isChip(const float* p) { return p[kEngine] >= 0.5f && p[kEngine] < 1.5f; }
bool isBell(const float* p) { return p[kEngine] >= 1.5f; }

// sin(2 pi phase) by an odd polynomial after folding into a quarter wave.
float polySin(float phase) {
    phase -= std::floor(phase);
    float x = phase < 0.5f ? phase : phase - 1.0f;  // -0.5..0.5
    if (x > 0.25f) x = 0.5f - x;
    else if (x < -0.25f) x = -0.5f - x;
    float y = kTwoPi * x, y2 = y * y;
    return y * (1 - y2 / 6 * (1 - y2 / 20 * (1 - y2 / 42 * (1 - y2 / 72))));
}

float blep(float phase, float step) {
    if (phase < step) {
        float t = phase / step;
        return 2 * t - t * t - 1;
    }
    if (phase > 1 - step) {
        float t = (phase - 1) / step;
        return t * t + 2 * t + 1;
    }
    return 0;
}

float wave(int shape, float phase, float step, float width) {
    switch (shape) {
    case 0: return polySin(phase);
    case 1: return 1 - 4 * std::fabs(phase - 0.5f);
    case 2: return 2 * phase - 1 - blep(phase, step);
    default: {
        float down = phase - width;
        if (down < 0) down += 1;
        return (phase < width ? 1.0f : -1.0f) + blep(phase, step) - blep(down, step);
    }
    }
}

float morph(float shape, float phase, float step, float width) {
    int s0 = int(shape);
    if (s0 >= 3) return wave(3, phase, step, width);
    float frac = shape - float(s0);
    float a = wave(s0, phase, step, width);
    return frac > 0 ? a + (wave(s0 + 1, phase, step, width) - a) * frac : a;
}

float wrapPhase(float p) { return p - std::floor(p); }

float lfoValue(float shape, float phase, float random) {
    int s = int(shape + 0.5f);
    switch (s) {
    case 0: return std::sin(kTwoPi * phase);
    case 1: return 1 - 4 * std::fabs(phase - 0.5f);
    case 2: return 2 * phase - 1;
    case 3: return phase < 0.5f ? 1.0f : -1.0f;
    default: return random;
    }
}

uint32_t unisonCount(const float* p) {
    if (isChip(p) || isBell(p)) return 1;
    int u = int(p[kUnison] + 0.5f);
    return uint32_t(u < 0 ? 0 : (u > 6 ? 6 : u)) + 1;
}

void setupBell(PatchSynth* s, PatchVoice* v, const float* p) {
    float rate = s->sampleRate;
    int kind = int(std::lround(p[kBellKindParam]));
    if (kind < 0 || kind > 3) kind = 0;
    const BellKind& b = *bellKind(uint32_t(kind));
    float f = hz(float(v->pitch));
    float ring = std::fmax(0.05f, p[kBellRing] / 100);
    float C = bellRingScale(b, f);
    float D = p[kBellHardness] / 100;
    float E = 0.35f * v->velocity + 0.45f * D + 0.25f, F = 1 - 0.25f * D;
    float sumSquares = 0;
    v->bellKind = uint8_t(kind);
    v->partialCount = uint8_t(b.partialCount);
    for (uint32_t i = 0; i < b.partialCount; i++) {
        const BellPartial& bp = b.partials[i];
        v->partialPhase[i] = 0;
        float a = bp.amplitude;
        bool above = bp.ratio > b.threshold;
        if (bp.ratio * f >= 0.45f * rate) a = 0;
        else if (E < 1 && above) a *= std::pow(E, 1.5f * std::log2(bp.ratio / b.threshold));
        float T = bp.ring * ring * C * (above ? F : 1.0f);
        v->partialAmp[i] = a;
        v->partialDecay[i] = std::exp(-6.9f / (T * rate));
        sumSquares += a * a;
    }
    float scale = b.gain / std::fmax(std::sqrt(sumSquares), 1e-3f);
    for (uint32_t i = 0; i < b.partialCount; i++) v->partialAmp[i] *= scale;
    v->strikeCount = uint32_t(b.strikeMs * 0.001f * rate);
    v->strikeGain = (0.7f * D + 0.3f) * b.strikeLevel * v->velocity * v->velocity;
    v->strikeDecay = std::exp(-5.0f / float(std::max(v->strikeCount, 1u)));
    v->strikeCoeff = std::exp(-kTwoPi * b.strikeHighPassHz / rate);
    v->strikeIn = v->strikeOut = 0;
}

// Per-sample factor of an envelope time in ms.
float fall(float ms, float rate) { return std::exp(-6.9f / (ms * 0.001f * rate + 1)); }
float rise(float ms, float rate) { return 1.0f / (ms * 0.001f * rate + 1); }

// attack is rise() of the attack time, decay and release fall() of theirs.
void adsr(float& value, uint8_t& stage, float attack, float decay, float sustain, float release) {
    switch (stage) {
    case kStageAttack:
        value += attack;
        if (value >= 1) value = 1, stage = kStageDecay;
        break;
    case kStageDecay:
        value = sustain + (value - sustain) * decay;
        if (std::fabs(value - sustain) < 0.0001f) value = sustain, stage = kStageSustain;
        break;
    case kStageSustain: value = sustain; break;
    case kStageRelease:
        value *= release;
        if (value < 0.0001f) value = 0, stage = kStageOff;
        break;
    default: break;
    }
}

void controlStep(PatchSynth* s, PatchVoice* v) {
    const PatchChannel& c = s->channels[v->channel];
    const float* p = c.params;
    float rate = s->sampleRate;
    v->stepLeft = kControlStep;
    v->lfo1Phase += p[kLfo1Rate] * kControlStep / rate;
    if (v->lfo1Phase >= 1) v->lfo1Phase -= std::floor(v->lfo1Phase), v->lfo1Random = 2 * unit(&v->noiseSeed) - 1;
    v->lfo2Phase += p[kLfo2Rate] * kControlStep / rate;
    if (v->lfo2Phase >= 1) v->lfo2Phase -= std::floor(v->lfo2Phase), v->lfo2Random = 2 * unit(&v->noiseSeed) - 1;
    float lfo1 = lfoValue(p[kLfo1Shape], v->lfo1Phase, v->lfo1Random);
    float lfo2 = lfoValue(p[kLfo2Shape], v->lfo2Phase, v->lfo2Random);
    v->lfo1Value = lfo1;
    v->lfo2Value = lfo2;

    float base = v->target;
    if (v->glideClock < v->glideTime) base = v->glideFrom + (v->target - v->glideFrom) * v->glideClock / v->glideTime;
    v->glideClock += kControlStep / rate;
    float b = p[kLfo1Pitch] * lfo1 + c.bend + notePointsAt(v->bends, v->bendCount, v->time, 0.0f);
    if (isChip(p) && p[kChipArp] > 0 && c.heldCount >= 2)
        base = c.held[uint32_t(std::floor(p[kChipArp] * v->time)) % c.heldCount];
    float pitch = base + p[kModPitch] * v->modValue + b / 100;

    uint32_t n = unisonCount(p);
    for (uint32_t u = 0; u < n; u++) {
        float d = n == 1 ? 0.0f : (2.0f * float(u) / float(n - 1) - 1) * p[kDetune] / 100;
        v->osc1Step[u] = std::fmin(hz(pitch + p[kOsc1Tune] + p[kOsc1Fine] / 100 + d) / rate, 0.49f);
        v->osc2Step[u] = std::fmin(hz(pitch + p[kOsc2Tune] + p[kOsc2Fine] / 100 - d) / rate, 0.49f);
    }
    if (isBell(p)) {
        float f = hz(pitch);
        const BellKind& bk = *bellKind(v->bellKind);
        for (uint32_t i = 0; i < v->partialCount; i++)
            v->partialStep[i] = std::fmin(bk.partials[i].ratio * f / rate, 0.49f);
    }
    v->subStep = std::fmin(hz(pitch - (p[kSubOctave] >= 0.5f ? 12.0f : 24.0f)) / rate, 0.49f);

    float m = p[kLfo2Morph] / 100 * lfo2;
    v->shape1 = clampf(p[kOsc1Shape] + 1.5f * m, 0, 3);
    v->shape2 = clampf(p[kOsc2Shape] + 1.5f * m, 0, 3);
    v->width1 = clampf(p[kOsc1Pw] / 100 + 0.3f * m, 0.05f, 0.95f);
    v->width2 = clampf(p[kOsc2Pw] / 100 + 0.3f * m, 0.05f, 0.95f);
    if (isChip(p)) {
        auto snap = [](float w) { return w < 0.19f ? 0.125f : (w < 0.375f ? 0.25f : (w < 0.625f ? 0.5f : 0.75f)); };
        v->width1 = snap(v->width1);
        v->width2 = snap(v->width2);
    }
    float octaves = 2 * p[kLfo1Cutoff] / 100 * lfo1 + 5 * p[kFilterEnv] / 100 * v->filterValue +
                    (pitch - 60) * p[kKeyTrack] / 100 / 12;
    v->cutoffHz = clampf(p[kCutoff] * std::pow(2.0f, octaves), 20, 0.45f * rate);
    v->filterG = std::tan(float(M_PI) * v->cutoffHz / rate);
    v->filterK = 2 - 1.94f * p[kResonance] / 100;
    v->filterH = 1 / (1 + v->filterG * (v->filterG + v->filterK));
    v->filterH2 = 1 / (1 + v->filterG * (v->filterG + 1.414f));
    v->fmIndex = 3 * (p[kFm] + p[kFmEnv] * v->modValue) / 100;
    float sv = p[kVelocity] / 100;
    float gain = std::pow(10.0f, p[kLevel] / 20) * (1 - p[kLfo2Amp] / 100 * (0.5f * lfo2 + 0.5f)) *
                 (1 - sv + sv * v->velocity * v->velocity) * 0.28f / std::sqrt(float(n));
    if (v->gainCount > 0) gain *= notePointsAt(v->gains, v->gainCount, v->time, 1.0f);
    v->voiceGain = gain;
    v->time += kControlStep / rate;
    for (float& st : v->filterState)
        if (std::fabs(st) < 1e-20f) st = 0;
    if (isBell(p) && v->strikeCount == 0) {
        float sum = 0;
        for (uint32_t i = 0; i < v->partialCount; i++) sum += v->partialAmp[i];
        if (sum < 0.0001f) v->active = 0;
    }
}

// Inlined: both sides' chains then overlap within a sample. h is 1 / (1 + g (g + k)).
inline __attribute__((always_inline)) float svf(float* st, float x, float g, float h, float* band) {
    float bp = (st[0] + g * (x - st[1])) * h;
    float lp = st[1] + g * bp;
    st[0] = 2 * bp - st[0];
    st[1] = 2 * lp - st[1];
    *band = bp;
    return lp;
}

// t is the filter type parameter rounded: int(type + 0.5).
inline __attribute__((always_inline)) float filterSide(float* st, float x, float g, float k, float h, float h2,
                                                      int t) {
    float band;
    float low = svf(st, x, g, h, &band);
    if (t == 0) return low;
    if (t == 1) {
        float band2;
        return svf(st + 4, low, g, h2, &band2);
    }
    if (t == 2) return k * band;
    return x - k * band - low;
}

}  // namespace

PatchVoice* takePatchVoice(PatchSynth* s) {
    PatchVoice* best = nullptr;
    for (uint32_t i = 0; i < s->maxVoices; i++)
        if (!s->voices[i].active) return &s->voices[i];
    for (uint32_t i = 0; i < s->maxVoices; i++) {
        PatchVoice& v = s->voices[i];
        if (!best || (v.released && !best->released) || (v.released == best->released && v.serial < best->serial))
            best = &v;
    }
    return best;
}

void releasePatchVoice(PatchVoice* v) {
    v->released = 1;
    v->sustained = 0;
    if (v->ampStage != kStageOff) v->ampStage = kStageRelease;
    if (v->filterStage != kStageOff) v->filterStage = kStageRelease;
    if (v->modStage != kStageOff) v->modStage = kStageRelease;
}

void startPatchVoice(PatchSynth* s, PatchVoice* v, uint8_t channel, uint8_t pitch, float velocity,
                     const NoteEvent* e, bool retrigger) {
    PatchChannel& c = s->channels[channel];
    const float* p = c.params;
    bool wasActive = v->active;
    float previousTarget = v->target;
    v->active = 1;
    v->channel = channel;
    v->pitch = pitch;
    v->released = v->sustained = 0;
    v->arpOwned = 0;
    v->serial = s->voiceCounter++;
    v->velocity = velocity;
    v->time = 0;
    float g = p[kGlide];
    v->glideFrom = g > 0 && c.lastPitch > 0 ? c.lastPitch : float(pitch);
    if (!retrigger && wasActive) v->glideFrom = previousTarget;
    v->target = float(pitch);
    v->glideTime = g * 0.001f;
    v->glideClock = 0;
    c.lastPitch = float(pitch);
    v->bendCount = v->gainCount = 0;
    if (e) {
        v->bendCount = std::min<uint32_t>(e->bendCount, kNoteBendPoints);
        v->gainCount = std::min<uint32_t>(e->gainCount, kNoteGainPoints);
        std::memcpy(v->bends, e->bends, sizeof(v->bends));
        std::memcpy(v->gains, e->gains, sizeof(v->gains));
    }
    if (!retrigger && wasActive) return;
    v->ampStage = v->filterStage = v->modStage = kStageAttack;
    if (!wasActive) {
        v->ampValue = v->filterValue = v->modValue = 0;
        std::memset(v->filterState, 0, sizeof(v->filterState));
        v->noiseState = 0;
        v->lfsr = 1;
        v->lfsrClock = v->chipClock = v->chipLevel = 0;
    }
    if (isBell(p)) setupBell(s, v, p);
    else v->partialCount = 0, v->strikeCount = 0;
    for (uint32_t u = 0; u < kPatchUnison; u++) {
        if (isChip(p)) {
            v->osc1Phase[u] = v->osc2Phase[u] = 0;
        } else {
            v->osc1Phase[u] = unit(&s->seed);
            v->osc2Phase[u] = unit(&s->seed);
        }
    }
    v->subPhase = v->lfo1Phase = v->lfo2Phase = 0;
    v->lfo1Random = 2 * unit(&s->seed) - 1;
    v->lfo2Random = 2 * unit(&s->seed) - 1;
    v->noiseSeed = (uint32_t(pitch) + 1) * 0x9e3779b9u ^ s->seed;
    v->gate = 0;
    v->stepLeft = 0;
}

uint8_t patchArpPitch(PatchSynth* s, const PatchChannel& c, uint32_t step) {
    const float* p = c.params;
    uint32_t n = c.heldCount;
    if (n == 0) return 0;
    uint8_t notes[kPatchHeld];
    std::memcpy(notes, c.held, n);
    int mode = int(p[kArp] + 0.5f);
    if (mode != 5) std::sort(notes, notes + n);
    int octaves = int(p[kArpOctaves] + 0.5f);
    octaves = octaves < 0 ? 0 : (octaves > 2 ? 2 : octaves);
    uint32_t total = n * uint32_t(octaves + 1), i;
    switch (mode) {
    case 4: i = uint32_t(std::floor(float(total) * unit(&s->seed))) % total; break;
    case 3: {
        uint32_t period = total == 1 ? 1 : 2 * total - 2, q = step % period;
        i = q < total ? q : period - q;
        break;
    }
    case 2: i = total - 1 - step % total; break;
    default: i = step % total; break;
    }
    uint32_t pitch = notes[i % n] + 12 * (i / n);
    return uint8_t(pitch > 127 ? 127 : pitch);
}

void renderPatchVoice(PatchSynth* s, PatchVoice* v, float* left, float* right, uint32_t frames) {
    const PatchChannel& c = s->channels[v->channel];
    const float* p = c.params;
    float rate = s->sampleRate;
    bool chip = isChip(p), bell = isBell(p);
    float noiseCoeff = 1 - std::exp(-kTwoPi * p[kNoiseColor] / rate);
    float driveD = 6 * p[kDrive] / 100 + 1, driveNorm = p[kDrive] > 0 ? 1.2f / std::tanh(driveD) : 0;
    // The envelopes' per-sample factors: the parameters hold for the block.
    const float ampRise = rise(p[kAAttack], rate), ampFall = fall(p[kADecay], rate), ampEnd = fall(p[kARelease], rate);
    const float filterRise = rise(p[kFAttack], rate), filterFall = fall(p[kFDecay], rate);
    const float filterEnd = fall(p[kFRelease], rate), modRise = rise(p[kMAttack], rate), modFall = fall(p[kMDecay], rate);
    const float ampSustain = p[kASustain] / 100, filterSustain = p[kFSustain] / 100;
    // So are the engines' settings and the unison voices' pans.
    const uint32_t n = unisonCount(p);
    const int mode = int(p[kOsc2Mode] + 0.5f), filterType = int(p[kFilterType] + 0.5f);
    const float level1 = p[kOsc1Level] / 100, level2 = p[kOsc2Level] / 100;
    const float sub = p[kSub] / 100, noise = p[kNoise] / 100;
    const bool subSquare = p[kSubShape] >= 0.5f, drive = p[kDrive] > 0;
    const uint32_t lfsrTap = p[kNoiseColor] < 2000 ? 6 : 1;
    const bool stereo = n > 1 && p[kSpread] > 0;
    float panL[kPatchUnison], panR[kPatchUnison];
    for (uint32_t u = 0; stereo && u < n; u++) {
        float theta = ((2.0f * float(u) / float(n - 1) - 1) * p[kSpread] / 100 + 1) * float(M_PI) / 4;
        panL[u] = polySin(0.25f - theta / kTwoPi);
        panR[u] = polySin(theta / kTwoPi);
    }
    for (uint32_t i = 0; i < frames && v->active; i++) {
        if (v->stepLeft == 0) {
            controlStep(s, v);
            if (!v->active) return;
        }
        v->stepLeft--;
        adsr(v->ampValue, v->ampStage, ampRise, ampFall, ampSustain, ampEnd);
        adsr(v->filterValue, v->filterStage, filterRise, filterFall, filterSustain, filterEnd);
        if (v->modStage == kStageAttack) {
            v->modValue += modRise;
            if (v->modValue >= 1) v->modValue = 1, v->modStage = kStageDecay;
        } else if (v->modStage == kStageDecay) {
            v->modValue *= modFall;
            if (v->modValue < 0.0001f) v->modValue = 0, v->modStage = kStageSustain;
        } else if (v->modStage == kStageSustain) {
            v->modValue = 0;
        } else if (v->modStage == kStageRelease) {
            v->modValue *= ampFall;
            if (v->modValue < 0.0001f) v->modValue = 0, v->modStage = kStageOff;
        }
        if (v->gate > 0 && --v->gate == 0) releasePatchVoice(v);

        float l = 0, r = 0;
        if (bell) {
            float sum = 0;
            for (uint32_t k = 0; k < v->partialCount; k++) {
                sum += polySin(v->partialPhase[k]) * v->partialAmp[k];
                v->partialAmp[k] *= v->partialDecay[k];
                v->partialPhase[k] = wrapPhase(v->partialPhase[k] + v->partialStep[k]);
            }
            if (v->strikeCount > 0) {
                float nz = 2 * unit(&v->noiseSeed) - 1;
                v->strikeOut = (v->strikeOut + nz - v->strikeIn) * v->strikeCoeff;
                v->strikeIn = nz;
                sum += v->strikeOut * v->strikeGain;
                v->strikeGain *= v->strikeDecay;
                v->strikeCount--;
            }
            l = r = sum;
        } else if (chip) {
            auto chipWave = [](float shape, float phase, float width) {
                if (shape >= 1.5f) return phase < width ? 1.0f : -1.0f;
                return std::floor((1 - 4 * std::fabs(phase - 0.5f)) * 7.5f + 7.5f) / 7.5f - 1;
            };
            float o1 = chipWave(v->shape1, v->osc1Phase[0], v->width1);
            float o2 = chipWave(v->shape2, v->osc2Phase[0], v->width2);
            float x = o1 * level1 + (mode == 1 ? o1 * o2 * level2 : (mode == 0 ? o2 * level2 : 0.0f));
            v->osc1Phase[0] = wrapPhase(v->osc1Phase[0] + v->osc1Step[0]);
            v->osc2Phase[0] = wrapPhase(v->osc2Phase[0] + v->osc2Step[0]);
            l = r = x;
        } else {
            for (uint32_t u = 0; u < n; u++) {
                float o2 = morph(v->shape2, v->osc2Phase[u], v->osc2Step[u], v->width2);
                float ph1 = v->osc1Phase[u];
                if (mode == 2) ph1 = wrapPhase(ph1 + v->fmIndex * o2 * 0.25f);
                float o1 = morph(v->shape1, ph1, v->osc1Step[u], v->width1);
                float x = o1 * level1 + (mode == 0 ? o2 * level2 : (mode == 1 ? o1 * o2 * level2 : 0.0f));
                v->osc1Phase[u] = wrapPhase(v->osc1Phase[u] + v->osc1Step[u]);
                v->osc2Phase[u] = wrapPhase(v->osc2Phase[u] + v->osc2Step[u]);
                if (stereo) {
                    l += x * 1.41421356f * panL[u];
                    r += x * 1.41421356f * panR[u];
                } else {
                    l += x * 0.99999994f;
                    r += x * 0.99999994f;
                }
            }
        }
        if (sub > 0) {
            float so = subSquare ? (v->subPhase < 0.5f ? 1.0f : -1.0f) : polySin(v->subPhase);
            l += sub * so;
            r += sub * so;
        }
        v->subPhase = wrapPhase(v->subPhase + v->subStep);
        if (noise > 0) {
            float nz;
            if (chip) {
                v->lfsrClock += 16 * v->osc1Step[0];
                const uint32_t k = lfsrTap;
                while (v->lfsrClock >= 1) {
                    v->lfsrClock -= 1;
                    uint32_t bit = (v->lfsr ^ (v->lfsr >> k)) & 1;
                    v->lfsr = (v->lfsr >> 1) | (bit << 14);
                }
                nz = (v->lfsr & 1) ? noise : -noise;
            } else {
                v->noiseState += (2 * unit(&v->noiseSeed) - 1 - v->noiseState) * noiseCoeff;
                nz = v->noiseState * noise;
            }
            l += nz;
            r += nz;
        }
        if (drive) {
            l = std::tanh(driveD * l) * driveNorm;
            r = std::tanh(driveD * r) * driveNorm;
        }
        l = filterSide(v->filterState, l, v->filterG, v->filterK, v->filterH, v->filterH2, filterType);
        r = filterSide(v->filterState + 2, r, v->filterG, v->filterK, v->filterH, v->filterH2, filterType);

        float amp = v->ampValue;
        if (chip) {
            v->chipClock += 60.0f / rate;
            if (v->chipClock >= 1 || v->chipLevel == 0) {
                if (v->chipClock >= 1) v->chipClock -= std::floor(v->chipClock);
                v->chipLevel = std::floor(v->ampValue * 15 + 0.5f) / 15;
            }
            amp = v->chipLevel;
        }
        left[i] += l * amp * v->voiceGain;
        right[i] += r * amp * v->voiceGain;
        if (v->ampStage == kStageOff && (!chip || v->chipLevel == 0)) v->active = 0;
    }
}

}  // namespace kv
