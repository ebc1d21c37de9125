#include <cmath>
#include <cstring>

#include "core/audio/instruments/strings/StringSynth.h"

// One waveguide string voice: its setup at a note, its control step and
// per-sample loop, release and lookup. Audio thread only; never allocates.

namespace kv {
namespace {

constexpr uint32_t kLineMask = kStringLine - 1;
constexpr float kTiny = 1e-20f;
constexpr uint32_t kLegatoBits = kNoteHammerOn | kNotePullOff | kNoteLegatoSlide;
constexpr uint32_t kSmoothHarmonics = kNoteHarmonicNatural | kNoteHarmonicTapped | kNoteHarmonicPinch;
constexpr uint32_t kNoClickHarmonics = kNoteHarmonicNatural | kNoteHarmonicPinch;

float hz(float pitch) { return 440.0f * std::pow(2.0f, (pitch - 69.0f) / 12.0f); }
float clampf(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }
float flush(float x) { return std::fabs(x) < kTiny ? 0.0f : x; }

StringChannel& channelOf(StringSynth* synth, const StringVoice* v) { return synth->channels[v->channel & 15]; }

// The voice's own noise state: take 0 state 1, take 1 state 3, takes 2-3 state 4, squeaks 6, twins 8.
uint32_t* voiceNoise(StringChannel& c, const StringVoice* v) {
    if (v->squeak) return &c.noise6;
    if (v->twin) return &c.noise8;
    if (v->take == 0) return &c.noise1;
    if (v->take == 1) return &c.noise3;
    return &c.noise4;
}
// The state of a take's random spread: state 2 for take 1, 5 for takes 2 and 3.
uint32_t* spreadNoise(StringChannel& c, uint8_t take) { return take == 1 ? &c.noise2 : &c.noise5; }

// The loop's read distance for a period of rate / frequency: the phase delays of
// the loop low-pass and the allpasses at that frequency come off. The low-pass
// delay is taken at the frequency itself, not its low-frequency limit (1 - c) / c,
// which runs a cent sharp near the top of the guitar's range.
float loopDelay(float rate, float frequency, float c, float allpassDelay) {
    float w = 2.0f * float(M_PI) * frequency / rate, b = 1.0f - c;
    float lowPassDelay = std::atan2(b * std::sin(w), 1.0f - b * std::cos(w)) / w;
    return clampf(rate / frequency - lowPassDelay, kStringMinDelay, kStringMaxDelay) - allpassDelay;
}

// The line read `back` samples behind writeIndex with 4-point Catmull-Rom.
// back is always positive, so truncation is the floor.
inline float readLine(const float* line, uint32_t writeIndex, float back) {
    uint32_t k = uint32_t(back);
    float t = 1.0f - (back - float(k));
    uint32_t base = writeIndex - k;
    float p0 = line[(base - 2) & kLineMask], p1 = line[(base - 1) & kLineMask];
    float p2 = line[base & kLineMask], p3 = line[(base + 1) & kLineMask];
    return p1 + 0.5f * t * (p2 - p0 + t * (2 * p0 - 5 * p1 + 4 * p2 - p3 + t * (3 * (p1 - p2) + p3 - p0)));
}

void bandPass(float* f, float centre, float q, float rate) {
    float w = 2.0f * float(M_PI) * centre / rate, alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
    f[0] = alpha / a0;
    f[1] = 0;
    f[2] = -alpha / a0;
    f[3] = -2 * std::cos(w) / a0;
    f[4] = (1 - alpha) / a0;
    f[5] = f[6] = 0;
}

float bandTick(float* f, float x) {
    float y = f[0] * x + f[5];
    f[5] = f[1] * x - f[3] * y + f[6];
    f[6] = f[2] * x - f[4] * y;
    return y;
}

// Two cascaded one-pole smoothers over a filled array, answering its sum.
float smoothTwice(float* e, uint32_t n, float s) {
    float y1 = 0, y2 = 0, sum = 0;
    for (uint32_t j = 0; j < n; j++) {
        y1 += (e[j] - y1) * s;
        y2 += (y1 - y2) * s;
        e[j] = y2;
        sum += y2;
    }
    return sum;
}

float peakOf(const float* e, uint32_t n) {
    float p = 0;
    for (uint32_t j = 0; j < n; j++) p = std::fmax(p, std::fabs(e[j]));
    return std::fmax(p, 1e-6f);
}

// Adds one period of excitation into the line, just behind writeIndex.
void excite(StringSynth* synth, StringVoice* v, float a, float q, float s, float g, bool sine) {
    StringChannel& c = channelOf(synth, v);
    uint32_t n = uint32_t(std::floor(v->delay));
    if (n < 2) n = 2;
    if (n > kStringLine) n = kStringLine;
    float* e = synth->scratch1;
    uint32_t* noise = voiceNoise(c, v);
    for (uint32_t j = 0; j < n; j++)
        e[j] = sine ? std::sin(2.0f * float(M_PI) * float(j) / float(n)) : stringNoise(noise);
    float mean = smoothTwice(e, n, s) / float(n);
    uint32_t k = uint32_t(std::floor(q * float(n)));
    if (k < 1) k = 1;
    for (uint32_t j = n; j-- > 0;) {
        e[j] -= mean;
        if (j >= k) e[j] += -0.9f * e[j - k];
    }
    float peak = peakOf(e, n);
    float u = c.attack;
    if (!sine && u < 1.0f) {
        float w = clampf(q, 0.02f, 0.98f);
        uint32_t ones = uint32_t(std::floor(w * float(n)));
        if (ones < 1) ones = 1;
        float* r = synth->scratch2;
        for (uint32_t j = 0; j < n; j++) r[j] = j < ones ? 1.0f - w : -w;
        float rmean = smoothTwice(r, n, s) / float(n);
        for (uint32_t j = 0; j < n; j++) r[j] -= rmean;
        float rpeak = peakOf(r, n);
        for (uint32_t j = 0; j < n; j++) e[j] = e[j] * u / peak + r[j] * (1.0f - u) / rpeak;
        peak = peakOf(e, n) / ((1.0f - u) * 0.62f + u);
    }
    float t = a * g / peak;
    for (uint32_t j = 0; j < n; j++) {
        float& slot = v->line[(v->writeIndex - n + j) & kLineMask];
        slot = 0.25f * slot + e[j] * t;
    }
}

void clearString(StringVoice* v) {
    std::memset(v->line, 0, kStringLine * sizeof(float));
    v->loopState = 0;
    v->dcIn = v->dcOut = 0;
    v->allpassState1 = v->allpassState2 = 0;
    v->level = 0;
}

struct TransientRow {
    float position, smoothBase, smoothVel, gain, coeffFloor, burstSeconds, burstGain, burstHp, burstLp;
    float thumpTau, thumpAmp, clickSeconds, clickGain, clickHz, buzzSeconds, buzzGain, buzzHz, transientHz;
};
constexpr TransientRow kSlap = {0.27f, 0.74f, 0.26f, 0.85f, 0.9f, 0.008f, 0.35f, 2000, 7000,
                                0.025f, 1.2f, 0.005f, 13, 1400, 0.04f, 5, 3200, 6000};
constexpr TransientRow kPop = {0.19f, 0.9f, 0.1f, 1.1f, 0.94f, 0.003f, 0.9f, 3000, 10000,
                               0.012f, 0.15f, 0.0025f, 8, 3000, 0.018f, 4, 4000, 8000};

void startSlapOrPop(StringSynth* synth, StringVoice* v, const NoteEvent* e, float vel, bool muted, bool dead, float f,
                    bool twin) {
    StringChannel& c = synth->channels[v->channel];
    const TransientRow& row = e->style == 1 ? kSlap : kPop;
    float rate = synth->sampleRate;
    float level = vel * vel * c.program.level;
    float q = row.position;
    if (v->take > 0 && !twin) q *= 1.0f + 0.1f * stringNoise(spreadNoise(c, v->take));
    float s = row.smoothBase + row.smoothVel * vel;
    if (dead) s *= 0.5f;
    if (muted) s *= 0.85f;
    float g = row.gain * (dead ? 0.4f : 1.0f);
    float coeff = v->loopCoeff;
    v->brightTarget = e->style == 1 ? 0.75f * coeff : coeff + 0.3f * (1.0f - coeff);
    float tauB = e->style == 1 ? 0.02f : 0.12f;
    v->brightRate = 1.0f - std::exp(-16.0f / (tauB * rate));
    if (v->loopCoeff < row.coeffFloor) v->loopCoeff = row.coeffFloor;
    v->delay = loopDelay(rate, f, v->loopCoeff, v->allpassDelay);
    excite(synth, v, vel, q, s, g, false);

    v->burstCount = uint32_t(row.burstSeconds * rate);
    v->burstGain = row.burstGain * level;
    v->burstDecay = std::exp(-5.0f / float(v->burstCount));
    v->burstHp = std::exp(-2.0f * float(M_PI) * row.burstHp / rate);
    v->burstLp = std::exp(-2.0f * float(M_PI) * std::fmin(row.burstLp, 0.45f * rate) / rate);
    v->burstHpIn = v->burstHpOut = v->burstLpState = 0;

    float thumpHz = clampf(2 * f, 90, 320), w = 2.0f * float(M_PI) * thumpHz / rate;
    float r = std::exp(-1.0f / (row.thumpTau * rate));
    v->thumpA1 = 2 * r * std::cos(w);
    v->thumpA2 = -r * r;
    v->thumpY1 = std::sin(w) * row.thumpAmp * level;
    v->thumpY2 = 0;
    v->thumpCount = uint32_t(6 * row.thumpTau * rate);

    float clickSeconds = row.clickSeconds * (dead ? 1.3f : 1.0f);
    v->clickCount = uint32_t(clickSeconds * rate);
    v->clickGain = row.clickGain * level;
    v->clickDecay = std::exp(-5.0f / float(v->clickCount));
    bandPass(v->clickBand, std::fmin(row.clickHz * (0.5f * vel + 0.75f), 0.4f * rate), 1.2f, rate);

    float buzzSeconds = row.buzzSeconds * (dead ? 0.5f : 1.0f) * (muted ? 0.6f : 1.0f);
    v->buzzCount = uint32_t(buzzSeconds * rate);
    v->buzzGain = row.buzzGain * (0.5f * vel + 0.5f);
    v->buzzDecay = std::exp(-4.6f / float(v->buzzCount));
    bandPass(v->buzzBand, std::fmin(row.buzzHz, 0.4f * rate), 3, rate);

    v->transientLp = std::exp(-2.0f * float(M_PI) * std::fmin(row.transientHz, 0.4f * rate) / rate);
    v->transientLp1 = v->transientLp2 = 0;
}

// The filtered noise of hiss and click: a fresh sample through the voice's 1500 Hz high-pass and 6000 Hz low-pass.
float filteredNoise(StringVoice* v, uint32_t* state, float hp, float lp) {
    float n = stringNoise(state);
    v->noiseHpOut = (v->noiseHpOut + n - v->noiseHpIn) * hp;
    v->noiseHpIn = n;
    v->noiseLp = v->noiseHpOut + (v->noiseLp - v->noiseHpOut) * lp;
    return v->noiseLp;
}

}  // namespace

float stringPitchNow(const StringVoice* v) {
    float base = v->pitch;
    if (v->glideTime > 0 && v->time < v->glideTime)
        base = v->glideFrom + (v->pitch - v->glideFrom) * v->time / v->glideTime;
    float b = notePointsAt(v->bends, v->bendCount, v->time, 0.0f);
    if (v->vibratoDepth > 0 && v->time > 0.08f) {
        float t = v->time - 0.08f;
        b += std::sin(t * 33.300884f) * v->vibratoDepth * std::fmin(1.0f, 4.0f * t);
    }
    return base + (b + v->takeDetune) / 100.0f;
}

StringVoice* findStringVoice(StringSynth* synth, uint8_t track, uint8_t string, uint8_t take, bool allowSteal,
                             bool twin) {
    if (string != kNoString) {
        for (StringVoice& v : synth->voices)
            if (v.active && v.track == track && v.string == string && v.take == take && (v.twin != 0) == twin)
                return &v;
    }
    for (StringVoice& v : synth->voices)
        if (!v.active) return &v;
    if (!allowSteal) return nullptr;
    StringVoice* best = nullptr;
    for (StringVoice& v : synth->voices) {
        if (v.startDelay != 0) continue;
        if (!best) {
            best = &v;
        } else if (v.released != best->released) {
            if (v.released) best = &v;
        } else if (v.level < best->level) {
            best = &v;
        }
    }
    return best;
}

StringVoice* startStringVoice(StringSynth* synth, const NoteEvent* e, uint8_t take, const StringVoice* main,
                              bool* legatoOut) {
    uint8_t ch = e->channel < kInstrumentChannels ? e->channel : 0;
    StringChannel& c = synth->channels[ch];
    const StringProgram& p = c.program;
    float rate = synth->sampleRate;
    uint8_t velocity = e->velocity < 1 ? 1 : (e->velocity > 127 ? 127 : e->velocity);
    float vel = float(velocity) / 127.0f;
    uint32_t flags = e->flags;
    bool muted = (flags & kNotePalmMute) || p.muted > 0;
    bool dead = flags & kNoteDead;
    bool twin = main != nullptr;
    float pitch = float(e->pitch);
    float f = hz(pitch);

    StringVoice* v = findStringVoice(synth, e->track, e->string, take, false, twin);
    bool legato = v && v->active && !v->squeak && (flags & kLegatoBits) && v->level > 0.001f;
    float glideStart = legato ? stringPitchNow(v) : pitch;
    if (!legato) v = findStringVoice(synth, e->track, e->string, take, true, twin);
    if (legatoOut) *legatoOut = legato;
    if (!v) return nullptr;

    bool keeps = v->active && !v->squeak && e->string != kNoString && v->track == e->track && v->string == e->string;
    float oldDelay = v->delay;
    if (!keeps) clearString(v);

    float decay = p.decay * std::sqrt(82.0f / f);
    if (decay > 12) decay = 12;
    if (decay < 0.35f) decay = 0.35f;
    float coeff = p.brightness;
    if (muted) {
        decay = (std::fmin(82.0f / f, 1.0f) * 0.4f + 0.6f) * (0.16f * vel + 0.14f);
        coeff = p.brightness * (0.22f * vel + 0.34f);
    }
    if (dead) {
        decay = 0.018f;
        coeff *= 0.25f;
    }
    if (flags & kSmoothHarmonics) decay *= 1.3f;
    if (flags & kNoteHarmonicArtificial) decay *= 1.5f;
    if (flags & kNoteHarmonicSemi) decay *= 1.2f;

    v->active = 1;
    v->released = 0;
    v->sustained = 0;
    v->squeak = 0;
    v->muteGain = v->muteFloor = 1;
    v->muteStep = 0;
    v->take = take;
    v->twin = twin ? 1 : 0;
    v->startDelay = 0;

    if (!legato) {
        if (twin) {
            v->takeOffset = main->takeOffset;
            float extra = pitch > main->pitch ? 3.0f : ((e->string & 1) ? 2.5f : -2.5f);
            v->takeDetune = main->takeDetune + extra;
        } else if (take > 0) {
            uint32_t* spread = spreadNoise(c, take);
            float r = stringNoise(spread), s = stringNoise(spread);
            v->takeOffset = int32_t((0.009f + 0.005f * r) * (c.taketiming / 9.0f) * rate);
            v->takeDetune = s * 6.0f * (c.takedetune / 6.0f);
        } else {
            v->takeOffset = 0;
            v->takeDetune = 0;
        }
    }

    v->pickCount = 0;
    v->struck = 0;
    v->stepLeft = 0;
    v->meterLeft = int32_t(kStringMeterWindow);
    v->meterPeak = 0;
    v->track = e->track;
    v->string = e->string;
    v->channel = ch;
    v->note = e->pitch;
    v->loopCoeff = coeff;
    v->brightRate = 0;
    v->burstCount = v->thumpCount = v->clickCount = v->buzzCount = 0;

    double a = 0, apDelay = 0;
    if (e->pitch < 55) {
        double g = 1.0 - 0.00182 * double(f);
        a = g > 0.95 ? -0.95 : -g;
        if (a != 0) {
            double w = 2.0 * M_PI * double(f) / double(rate);
            apDelay = -2.0 * (std::atan2(-std::sin(w), std::cos(w) + a) -
                              std::atan2(-a * std::sin(w), 1.0 + a * std::cos(w))) / w;
        }
    }
    v->allpassCoeff = float(a);
    v->allpassDelay = float(apDelay);

    v->decayTime = decay;
    float outGain = p.level * 1.1f;
    if (c.doubled && c.quad) outGain *= 0.70710677f;
    if (c.courses && e->string != kNoString) {
        if (!twin) outGain *= 0.8f;
        else outGain *= pitch > main->pitch ? 0.62f : 0.72f;
    }
    v->outGain = outGain;
    v->pickup = p.pickup;
    v->time = 0;
    v->serial = synth->voiceCounter++;
    v->pitch = pitch;
    v->glideFrom = pitch;
    v->glideTime = 0;
    v->vibratoDepth = (flags & kNoteVibrato) ? 22.0f : 0.0f;
    v->stringBend = 0;

    v->bendCount = e->bendCount > kNoteBendPoints ? kNoteBendPoints : e->bendCount;
    std::memcpy(v->bends, e->bends, sizeof(v->bends));
    v->gainCount = e->gainCount > kNoteGainPoints ? kNoteGainPoints : e->gainCount;
    std::memcpy(v->gains, e->gains, sizeof(v->gains));

    v->slideNoiseScale = (flags & kNoteSlideBits) ? (a != 0 ? 0.16f : 0.03f) * vel * p.level : 0.0f;
    float bendNow = notePointsAt(v->bends, v->bendCount, 0.0f, 0.0f);
    v->lastSlidePitch = pitch + bendNow / 100.0f;

    if (legato) {
        if (!(flags & kNoteLegatoSlide)) {
            v->delay = loopDelay(rate, f, coeff, v->allpassDelay);
            excite(synth, v, vel, p.pluck, 0.3f, 0.12f, false);
        } else {
            v->glideTime = 0.01f;
            v->glideFrom = glideStart;
            v->lastSlidePitch = glideStart + bendNow / 100.0f;
        }
        return v;
    }

    v->glideFrom = pitch;
    float target = loopDelay(rate, f, coeff, v->allpassDelay);
    if (keeps && c.fretmute > 0) {
        float damp = (1.0f - c.fretmute) * (1.0f - c.fretmute);
        uint32_t span = uint32_t(std::fmax(oldDelay, target)) + 4;
        if (span > kStringLine) span = kStringLine;
        for (uint32_t j = 1; j <= span; j++) v->line[(v->writeIndex - j) & kLineMask] *= damp;
        v->loopState *= damp;
        v->allpassState1 *= damp;
        v->allpassState2 *= damp;
    }
    v->delay = target;
    v->struck = 1;

    if (e->style == 1 || e->style == 2) {
        startSlapOrPop(synth, v, e, vel, muted, dead, f, twin);
        v->upstroke = 0;
    } else {
        float s = 0.18f + 0.42f * vel * vel;
        if (muted) s *= 0.8f;
        bool up = flags & kNoteUpstroke;
        float va = vel;
        if (up) {
            va *= 0.9f;
            s *= 1.12f;
        }
        if (flags & kNoteHarmonicArtificial) s = 0.85f;
        if ((flags & kNoteHarmonicSemi) && s < 0.7f) s = 0.7f;
        if (dead) s *= 0.5f;
        float q = p.pluck;
        if (twin) q = p.pluck * 1.06f;
        else if (take > 0) q *= 1.0f + 0.15f * stringNoise(spreadNoise(c, take));
        excite(synth, v, va, q, s, dead ? 0.35f : 0.9f, (flags & kSmoothHarmonics) != 0);
        if (!(flags & kNoClickHarmonics)) {
            float seconds = dead ? 0.022f : (muted ? 0.004f : 0.0025f);
            v->pickCount = uint32_t(seconds * rate);
            v->pickGain = (dead ? 0.22f : (muted ? 0.07f : 0.05f)) * vel * vel * p.level;
            v->pickDecay = std::exp(-5.0f / float(v->pickCount));
        }
        v->upstroke = up ? 1 : 0;
    }
    v->strumStep = (2.6f - 1.4f * vel) * (muted ? 0.6f : 1.0f) * 0.001f * rate;
    return v;
}

void startStringSqueak(StringSynth* synth, const NoteEvent* e, uint8_t take) {
    uint8_t ch = e->channel < kInstrumentChannels ? e->channel : 0;
    StringChannel& c = synth->channels[ch];
    StringVoice* v = findStringVoice(synth, e->track, e->string, take, true, false);
    if (!v) return;
    float rate = synth->sampleRate;
    uint8_t velocity = e->velocity < 1 ? 1 : (e->velocity > 127 ? 127 : e->velocity);
    v->active = 1;
    v->squeak = 1;
    v->released = 0;
    v->sustained = 0;
    v->struck = 0;
    v->pickCount = 0;
    v->burstCount = v->thumpCount = v->clickCount = v->buzzCount = 0;
    v->level = 0;
    v->serial = synth->voiceCounter++;
    v->take = take;
    v->twin = 0;
    v->track = e->track;
    v->string = e->string;
    v->channel = ch;
    v->note = e->pitch;
    v->time = 0;
    v->stepLeft = 0;
    v->meterLeft = int32_t(kStringMeterWindow);
    v->meterPeak = 0;
    v->slideNoiseScale = 0;
    v->squeakY1 = v->squeakY2 = 0;
    v->noiseHpIn = v->noiseHpOut = v->noiseLp = 0;
    v->startDelay = take == 0 ? 0 : uint32_t((0.8f + 0.1f * float(take)) * c.taketiming * 0.001f * rate);
    v->squeakLength = clampf(e->duration, 0.02f, 0.15f);
    v->squeakGain = float(velocity) / 127.0f * 0.006f * c.program.level;
    float ratio = (52.0f - float(e->pitch)) / 12.0f;
    float w = 0.00025f + 0.00015f * clampf(ratio, 0, 1);
    float sweep = e->technique != 0 ? float(e->technique) * 0.028f * float(M_PI) / 2 : 0.087964594f;
    v->squeakTop = clampf(sweep / v->squeakLength / w, 600, 6000);
}

void releaseStringVoice(StringSynth* synth, StringVoice* v) {
    StringChannel& c = channelOf(synth, v);
    if (c.sustain) {
        v->sustained = 1;
        return;
    }
    v->released = 1;
    v->sustained = 0;
    float m = c.fretmute;
    if (m > 0) {
        v->decayTime = 0.07f * (1.0f - 0.85f * m);
        v->muteFloor = (1.0f - m) * (1.0f - m);
        v->muteStep = (v->muteGain - v->muteFloor) / (synth->sampleRate * 0.002f);
    } else {
        v->decayTime = 0.07f;
    }
    v->loopCoeff *= 0.7f;
    v->brightRate = 0;
}

void orderStringStrums(StringSynth* synth) {
    for (StringVoice& v : synth->voices) {
        if (!v.active || !v.struck) continue;
        uint32_t n = 0, before = 0;
        for (const StringVoice& o : synth->voices) {
            if (!o.active || !o.struck || o.track != v.track || o.take != v.take || o.twin != v.twin) continue;
            n++;
            if (v.upstroke ? o.string < v.string : o.string > v.string) before++;
        }
        int32_t wait = v.takeOffset + (n >= 2 ? int32_t(float(before) * v.strumStep + 0.5f) : 0);
        v.startDelay = wait > 0 ? uint32_t(wait) : 0;
    }
    for (StringVoice& v : synth->voices) v.struck = 0;
}

namespace {

// The loop low-pass and the two allpasses, written so each state's own
// feedback is one multiply and one add: the loop is bound by those chains.
inline float loopTick(float state, float x, float coeff, float keep) { return state * keep + x * coeff; }

// aa is 1 - a * a. The same pair as u = a y + s1, s1 = y - a u, y' = a u + s2, s2 = u - a y'.
inline float allpassPair(float y, float a, float aa, float* s1, float* s2) {
    float u = a * y + *s1;
    float out = a * u + *s2;
    *s1 = y * aa - a * *s1;
    *s2 = u * aa - a * *s2;
    return out;
}

// True when the voice ended at this meter window.
bool meterTick(StringVoice* v, float sample) {
    float magnitude = std::fabs(sample);
    if (magnitude > v->meterPeak) v->meterPeak = magnitude;
    if (--v->meterLeft > 0) return false;
    v->level = 0.7f * v->level + 0.3f * v->meterPeak;
    v->meterLeft = int32_t(kStringMeterWindow);
    v->meterPeak = 0;
    if (v->level < 2e-5f && (v->released || v->time > 0.5f)) {
        v->active = 0;
        return true;
    }
    return false;
}

void renderSqueak(StringSynth* synth, StringVoice* v, float* out, uint32_t from, uint32_t frames) {
    float rate = synth->sampleRate;
    uint32_t* noise = voiceNoise(channelOf(synth, v), v);
    float hp = std::exp(-2.0f * float(M_PI) * 1500.0f / rate), lp = std::exp(-2.0f * float(M_PI) * 6000.0f / rate);
    for (uint32_t i = from; i < frames; i++) {
        if (v->stepLeft == 0) {
            v->stepLeft = kStringControlStep;
            v->time += float(kStringControlStep) / rate;
            float u = v->time / v->squeakLength;
            if (u >= 1) {
                v->active = 0;
                return;
            }
            float e = std::sin(float(M_PI) * u);
            float f = (v->squeakTop - 300.0f) * e + 300.0f;
            float r = std::exp(-float(M_PI) * (f / 5.0f) / rate);
            v->squeakA1 = 2 * r * std::cos(2.0f * float(M_PI) * f / rate);
            v->squeakA2 = -r * r;
            v->squeakNoiseGain = e * v->squeakGain * (1 - r) * 4;
            v->squeakHissGain = e * v->squeakGain * 0.3f;
        }
        v->stepLeft--;
        float n = stringNoise(noise);
        float y = flush(v->squeakA1 * v->squeakY1 + v->squeakA2 * v->squeakY2 + v->squeakNoiseGain * n);
        v->squeakY2 = v->squeakY1;
        v->squeakY1 = y;
        v->noiseHpOut = (v->noiseHpOut + n - v->noiseHpIn) * hp;
        v->noiseHpIn = n;
        v->noiseLp = v->noiseHpOut + (v->noiseLp - v->noiseHpOut) * lp;
        float o = y + v->noiseLp * v->squeakHissGain;
        out[i] += o;
        if (meterTick(v, o)) return;
    }
}

void controlStep(StringSynth* synth, StringVoice* v) {
    float rate = synth->sampleRate;
    const StringChannel& c = channelOf(synth, v);
    v->stepLeft = kStringControlStep;
    v->time += float(kStringControlStep) / rate;
    if (v->brightRate > 0) v->loopCoeff += (v->brightTarget - v->loopCoeff) * v->brightRate;
    float p = stringPitchNow(v) + (c.bend + v->stringBend) / 100.0f;
    float target = loopDelay(rate, hz(p), v->loopCoeff, v->allpassDelay);
    if (v->slideNoiseScale > 0) {
        float base = v->pitch;
        if (v->glideTime > 0 && v->time < v->glideTime)
            base = v->glideFrom + (v->pitch - v->glideFrom) * v->time / v->glideTime;
        float s = base + notePointsAt(v->bends, v->bendCount, v->time, 0.0f) / 100.0f;
        v->slideNoise = v->slideNoiseScale * std::fmin(std::fabs(s - v->lastSlidePitch) * rate / 640.0f, 1.0f);
        v->lastSlidePitch = s;
    } else {
        v->slideNoise = 0;
    }
    v->delayStep = (target - v->delay) / float(kStringControlStep);
    v->loopGain = std::pow(10.0f, -3.0f * target / (rate * v->decayTime));
    v->envGain = notePointsAt(v->gains, v->gainCount, v->time, 1.0f);
    v->allpassState1 = flush(v->allpassState1);
    v->allpassState2 = flush(v->allpassState2);
}

}  // namespace

void renderStringVoice(StringSynth* synth, StringVoice* v, float* out, float* transientOut, uint32_t frames) {
    uint32_t from = 0;
    if (v->startDelay > 0) {
        if (v->startDelay >= frames) {
            v->startDelay -= frames;
            return;
        }
        from = v->startDelay;
        v->startDelay = 0;
    }
    if (v->squeak) {
        renderSqueak(synth, v, out, from, frames);
        return;
    }
    float rate = synth->sampleRate;
    StringChannel& c = channelOf(synth, v);
    uint32_t* noise = voiceNoise(c, v);
    float hp = std::exp(-2.0f * float(M_PI) * 1500.0f / rate), lp = std::exp(-2.0f * float(M_PI) * 6000.0f / rate);
    float* __restrict line = v->line;
    const float a = v->allpassCoeff, aa = 1 - a * a;
    uint32_t i = from;
    while (i < frames) {
        if (v->stepLeft == 0) controlStep(synth, v);
        uint32_t run = frames - i < v->stepLeft ? frames - i : v->stepLeft;
        // The loop's values live in locals for one control step: the line never aliases them.
        float delay = v->delay, delayStep = v->delayStep, loopState = v->loopState, coeff = v->loopCoeff;
        float loopGain = v->loopGain, outGain = v->outGain, envGain = v->envGain, keep = 1 - coeff;
        float s1 = v->allpassState1, s2 = v->allpassState2, dcIn = v->dcIn, dcOut = v->dcOut;
        uint32_t writeIndex = v->writeIndex;
        const float pickup = v->pickup;
        uint32_t done = 0;
        bool ended = false;
        while (done < run) {
            // Samples with no mute ramp, noise, pick, thump or transient, inside
            // the meter window, take the short loop; the general one below does
            // the rest one sample at a time.
            bool plain = v->muteStep <= 0 && !(v->slideNoise > 0) && v->pickCount == 0 && v->thumpCount == 0 &&
                         !(transientOut && (v->burstCount | v->clickCount | v->buzzCount));
            if (plain && v->meterLeft > 1) {
                uint32_t m = run - done;
                if (uint32_t(v->meterLeft - 1) < m) m = uint32_t(v->meterLeft - 1);
                const float muteGain = v->muteGain;
                const bool muting = muteGain < 1;
                const bool picking = pickup > 0;
                float peak = v->meterPeak;
                for (uint32_t j = 0; j < m; j++) {
                    delay += delayStep;
                    float x = readLine(line, writeIndex, delay);
                    float y = loopState = loopTick(loopState, x, coeff, keep);
                    if (a != 0) y = allpassPair(y, a, aa, &s1, &s2);
                    float w = y * loopGain;
                    if (muting) w *= muteGain;
                    line[writeIndex & kLineMask] = flush(w);
                    writeIndex++;
                    float pick = (pickup + 1.0f) * delay;
                    if (picking && pick < kStringMaxDelay) x += -0.65f * readLine(line, writeIndex, pick);
                    float o = x * outGain * envGain;
                    if (muting) o *= muteGain;
                    float sample = o - dcIn + 0.995f * dcOut;
                    dcIn = o;
                    dcOut = sample;
                    out[i++] += sample;
                    float magnitude = std::fabs(sample);
                    peak = magnitude > peak ? magnitude : peak;
                }
                v->meterPeak = peak;
                v->meterLeft -= int32_t(m);
                done += m;
                if (done == run) break;
            }
            done++;
            delay += delayStep;
            float x = readLine(line, writeIndex, delay);
            float y = loopState = loopTick(loopState, x, coeff, keep);
            if (a != 0) y = allpassPair(y, a, aa, &s1, &s2);
            if (v->muteStep > 0) {
                float lowered = v->muteGain - v->muteStep;
                v->muteGain = lowered > v->muteFloor ? lowered : v->muteFloor;
                if (v->muteGain <= v->muteFloor) v->muteStep = 0;
            }
            float w = y * loopGain;
            if (v->muteGain < 1) w *= v->muteGain;
            line[writeIndex & kLineMask] = flush(w);
            writeIndex++;
            float pick = (pickup + 1.0f) * delay;
            if (pickup > 0 && pick < kStringMaxDelay) x += -0.65f * readLine(line, writeIndex, pick);
            float o = x * outGain * envGain;
            if (v->muteGain < 1) o *= v->muteGain;
            float sample = o - dcIn + 0.995f * dcOut;
            dcIn = o;
            dcOut = sample;
            if (v->slideNoise > 0) sample += filteredNoise(v, noise, hp, lp) * v->slideNoise;
            if (v->pickCount > 0) {
                sample += filteredNoise(v, noise, hp, lp) * v->pickGain;
                v->pickGain *= v->pickDecay;
                v->pickCount--;
            }
            if (v->thumpCount > 0) {
                float t = v->thumpA1 * v->thumpY1 + v->thumpA2 * v->thumpY2;
                v->thumpY2 = v->thumpY1;
                v->thumpY1 = t;
                sample += t;
                if (--v->thumpCount == 0) v->thumpY1 = v->thumpY2 = 0;
            }
            float tr = 0;
            if (transientOut && (v->burstCount | v->clickCount | v->buzzCount)) {
                uint32_t* tnoise = &c.noise7;
                if (v->burstCount > 0) {
                    float n = stringNoise(tnoise);
                    v->burstHpOut = (v->burstHpOut + n - v->burstHpIn) * v->burstHp;
                    v->burstHpIn = n;
                    float h = v->burstHpOut;
                    v->burstLpState = h + (v->burstLpState - h) * v->burstLp;
                    tr += v->burstLpState * v->burstGain;
                    v->burstGain *= v->burstDecay;
                    v->burstCount--;
                }
                if (v->clickCount > 0) {
                    tr += bandTick(v->clickBand, stringNoise(tnoise)) * v->clickGain;
                    v->clickGain *= v->clickDecay;
                    v->clickCount--;
                }
                if (v->buzzCount > 0) {
                    tr += bandTick(v->buzzBand, stringNoise(tnoise)) * v->buzzGain * std::fabs(o);
                    v->buzzGain *= v->buzzDecay;
                    if (--v->buzzCount == 0) v->buzzBand[5] = v->buzzBand[6] = 0;
                }
                v->transientLp1 = tr + (v->transientLp1 - tr) * v->transientLp;
                v->transientLp2 = v->transientLp1 + (v->transientLp2 - v->transientLp1) * v->transientLp;
                tr = v->transientLp2;
                transientOut[i] += tr;
            }
            out[i] += sample;
            i++;
            if (meterTick(v, sample + tr)) {
                ended = true;
                break;
            }
        }
        v->delay = delay;
        v->loopState = loopState;
        v->allpassState1 = s1;
        v->allpassState2 = s2;
        v->dcIn = dcIn;
        v->dcOut = dcOut;
        v->writeIndex = writeIndex;
        v->stepLeft -= done;
        if (ended) return;
    }
}

}  // namespace kv
