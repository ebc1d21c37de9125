#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/audio/instruments/soundfont/SoundFont.h"
#include "core/audio/instruments/soundfont/SoundFontVoice.h"

namespace kv {
namespace {

constexpr double kDecayLog = -9.226;  // e^-9.226: about -80 dB at the end of a decay or release
constexpr float kMinRelease = 0.01f;
constexpr int32_t kForever = INT32_MAX;

int32_t samplesOf(double seconds, float rate) {
    double n = seconds * double(rate);
    if (!(n > 0)) return 0;
    return n >= double(kForever) ? kForever : int32_t(n);
}

void freeVoices(SoundFont* font) {
    if (font->voices) font->allocator->free(font->allocator->user, font->voices, uint64_t(font->voiceCount) * sizeof(SoundFontVoice));
    font->voices = nullptr;
    font->voiceCount = 0;
}

void freeChannels(SoundFont* font) {
    if (font->channels)
        font->allocator->free(font->allocator->user, font->channels,
                              sizeof(SoundFontChannels) + uint64_t(font->channels->channelCount) * sizeof(SoundFontChannel));
    font->channels = nullptr;
}

bool growVoices(SoundFont* font, int32_t count) {
    if (count <= font->voiceCount) return true;
    uint64_t bytes = uint64_t(count) * sizeof(SoundFontVoice);
    void* grown = allocatorResize(font->allocator, font->voices, uint64_t(font->voiceCount) * sizeof(SoundFontVoice), &bytes, 8);
    if (!grown) return false;
    font->voices = static_cast<SoundFontVoice*>(grown);
    // A larger block answered holds more voices, ready for later.
    count = int32_t(std::min<uint64_t>(bytes / sizeof(SoundFontVoice), INT32_MAX));
    for (int32_t i = font->voiceCount; i < count; i++) {
        std::memset(&font->voices[i], 0, sizeof(SoundFontVoice));
        font->voices[i].playingPreset = -1;
    }
    font->voiceCount = count;
    return true;
}

// A voice for a new region: the first free one, else (with a fixed pool) the
// one furthest into its release, else (without) a grown array; null when
// none can be had.
SoundFontVoice* takeVoice(SoundFont* font) {
    for (int32_t i = 0; i < font->voiceCount; i++)
        if (font->voices[i].playingPreset < 0) return &font->voices[i];
    if (font->maxVoices > 0) {
        SoundFontVoice* best = nullptr;
        double bestDepth = -1e300;
        for (int32_t i = 0; i < font->voiceCount; i++) {
            SoundFontVoice& v = font->voices[i];
            if (v.ampEnv.segment != kSegmentRelease) continue;
            double length = double(std::max(v.ampEnv.parameters[kEnvRelease], kMinRelease)) * font->outputRate;
            double depth = length - v.ampEnv.samplesUntilNextSegment;
            if (depth > bestDepth) bestDepth = depth, best = &v;
        }
        return best;
    }
    int32_t at = font->voiceCount;
    if (!growVoices(font, font->voiceCount + 4)) return nullptr;
    return &font->voices[at];
}

void envelopeStart(SoundFontEnvelope* env, const float* parameters, int32_t key, int32_t midiVelocity, bool exponential,
                   float rate) {
    std::memset(env, 0, sizeof *env);
    std::memcpy(env->parameters, parameters, sizeof env->parameters);
    env->exponential = exponential;
    env->midiVelocity = midiVelocity;
    if (parameters[kEnvKeyToHold] != 0) {
        double t = parameters[kEnvHold] + parameters[kEnvKeyToHold] * (60.0 - key);
        env->parameters[kEnvHold] = t < -10000 ? 0.0f : float(std::exp2(t / 1200.0));
    }
    if (parameters[kEnvKeyToDecay] != 0) {
        double t = parameters[kEnvDecay] + parameters[kEnvKeyToDecay] * (60.0 - key);
        env->parameters[kEnvDecay] = t < -10000 ? 0.0f : float(std::exp2(t / 1200.0));
    }
    envelopeNextSegment(env, kSegmentNone, rate);
}

}  // namespace

void envelopeNextSegment(SoundFontEnvelope* env, int32_t from, float rate) {
    const float* p = env->parameters;
    env->multiplicative = false;
    switch (from) {
        case kSegmentNone: {
            int32_t n = samplesOf(p[kEnvDelay], rate);
            if (n > 0) {
                env->segment = kSegmentDelay, env->level = 0, env->slope = 0, env->samplesUntilNextSegment = n;
                return;
            }
        }
            [[fallthrough]];
        case kSegmentDelay: {
            double seconds = p[kEnvAttack];
            if (!env->exponential) seconds *= (145.0 - env->midiVelocity) / 144.0;
            int32_t n = samplesOf(seconds, rate);
            if (n > 0) {
                env->segment = kSegmentAttack, env->level = 0, env->slope = 1.0f / float(n), env->samplesUntilNextSegment = n;
                return;
            }
        }
            [[fallthrough]];
        case kSegmentAttack: {
            int32_t n = samplesOf(p[kEnvHold], rate);
            if (n > 0) {
                env->segment = kSegmentHold, env->level = 1, env->slope = 0, env->samplesUntilNextSegment = n;
                return;
            }
        }
            [[fallthrough]];
        case kSegmentHold: {
            env->segment = kSegmentDecay;
            env->level = 1;
            int32_t n = samplesOf(p[kEnvDecay], rate);
            if (n > 0) {
                float sustain = p[kEnvSustain];
                if (env->exponential) {
                    double perSample = kDecayLog / double(n);
                    env->slope = float(std::exp(perSample));
                    env->multiplicative = true;
                    double length = sustain > 0 ? std::log(double(sustain)) / perSample : double(n);
                    env->samplesUntilNextSegment = length >= kForever ? kForever : int32_t(length);
                } else {
                    env->slope = -1.0f / float(n);
                    env->samplesUntilNextSegment = samplesOf(p[kEnvDecay] * (1.0 - sustain), rate);
                }
                if (env->samplesUntilNextSegment > 0) return;
            }
        }
            [[fallthrough]];
        case kSegmentDecay:
            env->segment = kSegmentSustain, env->level = p[kEnvSustain], env->slope = 0, env->samplesUntilNextSegment = kForever;
            return;
        case kSegmentSustain:  // only a release ends it
            env->samplesUntilNextSegment = kForever;
            return;
        default:
            env->segment = kSegmentDone, env->level = 0, env->slope = 0, env->samplesUntilNextSegment = kForever;
            return;
    }
}

void envelopeAdvance(SoundFontEnvelope* env, uint32_t n, float rate) {
    if (env->segment == kSegmentDone || env->segment == kSegmentSustain) return;
    if (env->multiplicative)
        env->level *= std::pow(env->slope, float(n));
    else
        env->level += env->slope * float(n);
    env->samplesUntilNextSegment -= int32_t(n);
    if (env->samplesUntilNextSegment <= 0) envelopeNextSegment(env, env->segment, rate);
}

void envelopeRelease(SoundFontEnvelope* env, float releaseSeconds, float rate) {
    int32_t n = samplesOf(std::max(releaseSeconds, kMinRelease), rate);
    if (n < 1) n = 1;
    env->segment = kSegmentRelease;
    env->samplesUntilNextSegment = n;
    if (env->exponential) {
        env->slope = float(std::exp(kDecayLog / double(n)));
        env->multiplicative = true;
    } else {
        env->slope = -env->level / float(n);
        env->multiplicative = false;
    }
}

void voiceRelease(SoundFontVoice* voice, float rate) {
    envelopeRelease(&voice->ampEnv, voice->ampEnv.parameters[kEnvRelease], rate);
    envelopeRelease(&voice->modEnv, voice->modEnv.parameters[kEnvRelease], rate);
    if (voice->region->loopMode == 2) voice->loopEnd = voice->loopStart;
}

void voiceEndQuickly(SoundFontVoice* voice, float rate) {
    envelopeRelease(&voice->ampEnv, 0.0f, rate);
    envelopeRelease(&voice->modEnv, 0.0f, rate);
    if (voice->region->loopMode == 2) voice->loopEnd = voice->loopStart;
}

void voiceSetPitch(const SoundFont* font, SoundFontVoice* voice, double shift) {
    const SoundFontRegion* r = voice->region;
    double center = r->pitchKeyCenter;
    double tc = r->pitchKeyTrack / 100.0 * (r->tune / 100.0 + r->transpose + voice->playingKey - center) + center;
    if (shift != 0) tc += shift;
    voice->pitchInputTimecents = tc * 100.0;
    voice->pitchOutputFactor = double(r->sampleRate) / (double(font->outputRate) * std::exp2(center * 100.0 / 1200.0));
}

void voiceSetPan(SoundFontVoice* voice, float pan) {
    if (pan <= -0.5f)
        voice->panLeft = 1, voice->panRight = 0;
    else if (pan >= 0.5f)
        voice->panLeft = 0, voice->panRight = 1;
    else
        voice->panLeft = std::sqrt(0.5f - pan), voice->panRight = std::sqrt(0.5f + pan);
}

bool filterSetCutoff(SoundFontFilter* f, double cents, float rate) {
    if (cents > 13500) return f->active = false;
    double cutoff = std::exp2(cents / 1200.0) * 8.176 / rate;
    if (!(cutoff < 0.499)) return f->active = false;
    double k = std::tan(3.141592653589793 * cutoff);
    double norm = 1.0 / (1.0 + k * f->inverseQ + k * k);
    f->a0 = k * k * norm;
    f->a1 = 2 * f->a0;
    f->b1 = 2 * (k * k - 1) * norm;
    f->b2 = (1 - k * f->inverseQ + k * k) * norm;
    return f->active = true;
}

double channelPitchShift(const SoundFontChannel* c) {
    if (c->pitchWheel == 8192) return c->tuning;
    return c->pitchWheel / 16383.0 * c->pitchRange * 2.0 - c->pitchRange + c->tuning;
}

SoundFontChannel* channelAt(SoundFont* font, int32_t channel) {
    if (!font->channels || channel < 0 || channel >= font->channels->channelCount) return nullptr;
    return &font->channels->channels[channel];
}

const SoundFontChannel* channelAt(const SoundFont* font, int32_t channel) {
    if (!font->channels || channel < 0 || channel >= font->channels->channelCount) return nullptr;
    return &font->channels->channels[channel];
}

void SoundFont::setOutput(int32_t mode, float sampleRate, float gainDb) {
    outputMode = mode >= 0 && mode <= 2 ? mode : kOutputStereoInterleaved;
    outputRate = sampleRate > 0 ? sampleRate : 44100.0f;
    globalGainDb = gainDb;
}

bool SoundFont::setMaxVoices(int32_t count) {
    if (count < 1) count = 1;
    if (!growVoices(this, count)) return false;
    maxVoices = voiceCount;
    return true;
}

SoundFont* SoundFont::copy(const SoundFont* font) {
    if (!font) return nullptr;
    Allocator* a = font->allocator;
    auto* out = static_cast<SoundFont*>(a->alloc(a->user, sizeof(SoundFont), 8));
    if (!out) return nullptr;
    SoundFont* original = const_cast<SoundFont*>(font);
    if (!original->refCount) {
        original->refCount = static_cast<int32_t*>(a->alloc(a->user, sizeof(int32_t), 4));
        if (!original->refCount) {
            a->free(a->user, out, sizeof(SoundFont));
            return nullptr;
        }
        *original->refCount = 1;
    }
    __atomic_add_fetch(original->refCount, 1, __ATOMIC_ACQ_REL);
    std::memset(out, 0, sizeof *out);
    out->presets = font->presets;
    out->presetCount = font->presetCount;
    out->samples = font->samples;
    out->sampleCount = font->sampleCount;
    out->sampleCapacity = font->sampleCapacity;
    out->outputMode = font->outputMode;
    out->outputRate = font->outputRate;
    out->globalGainDb = font->globalGainDb;
    out->refCount = original->refCount;
    out->allocator = a;
    return out;
}

void SoundFont::close(SoundFont* font) {
    if (!font) return;
    Allocator* a = font->allocator;
    freeVoices(font);
    freeChannels(font);
    bool last = !font->refCount || __atomic_sub_fetch(font->refCount, 1, __ATOMIC_ACQ_REL) == 0;
    if (last) {
        freeSoundFontShared(font);
        if (font->refCount) a->free(a->user, font->refCount, sizeof(int32_t));
    }
    a->free(a->user, font, sizeof(SoundFont));
}

void SoundFont::noteOn(int32_t presetIndex, int32_t key, float velocity) {
    if (presetIndex < 0 || presetIndex >= presetCount) return;
    if (!(velocity > 0)) {
        noteOff(presetIndex, key);
        return;
    }
    if (velocity > 1) velocity = 1;
    uint32_t playIndex = uint32_t(voicePlayIndex++);
    int32_t midiVelocity = int32_t(127 * velocity);
    double inverse = 1.0 / velocity;
    float velocityDb = inverse <= 0.00001 ? -100.0f : float(20 * std::log10(inverse));
    const SoundFontPreset& preset = presets[presetIndex];
    SoundFontChannel* channel = nullptr;
    if (channels && channels->activeChannel >= 0) channel = channelAt(this, channels->activeChannel);
    for (int32_t i = 0; i < preset.regionCount; i++) {
        const SoundFontRegion* r = &preset.regions[i];
        if (key < r->keyLow || key > r->keyHigh || midiVelocity < r->velocityLow || midiVelocity > r->velocityHigh) continue;
        if (r->group) {
            for (int32_t k = 0; k < voiceCount; k++) {
                SoundFontVoice& other = voices[k];
                if (other.playingPreset == presetIndex && other.playIndex != playIndex && other.region->group == r->group &&
                    other.ampEnv.segment < kSegmentRelease)
                    voiceEndQuickly(&other, outputRate);
            }
        }
        SoundFontVoice* v = takeVoice(this);
        if (!v) return;
        std::memset(v, 0, sizeof *v);
        v->region = r;
        v->playingPreset = presetIndex;
        v->playingKey = key;
        v->playingChannel = -1;
        v->playIndex = playIndex;
        v->noteGainDb = globalGainDb - r->attenuation - velocityDb;
        if (channel) {
            v->playingChannel = channels->activeChannel;
            v->noteGainDb += channel->gainDb;
            voiceSetPitch(this, v, channelPitchShift(channel));
            voiceSetPan(v, r->pan + channel->panOffset);
        } else {
            voiceSetPitch(this, v, 0);
            voiceSetPan(v, r->pan);
        }
        v->samplePosition = r->offset;
        // Loops stay inside the pool so that rendering needs no bounds checks.
        uint32_t loopEnd = sampleCount ? std::min(r->loopEnd, sampleCount - 1) : 0;
        if (r->loopMode != 0 && r->loopStart < loopEnd) v->loopStart = r->loopStart, v->loopEnd = loopEnd;
        envelopeStart(&v->ampEnv, r->ampEnv, key, midiVelocity, true, outputRate);
        envelopeStart(&v->modEnv, r->modEnv, key, midiVelocity, false, outputRate);
        v->filter.inverseQ = 1.0 / std::pow(10.0, r->initialFilterQ / 200.0);
        if (r->initialFilterFc <= 13500) filterSetCutoff(&v->filter, r->initialFilterFc, outputRate);
        v->modLfo.samplesUntilStart = samplesOf(r->delayModLfo, outputRate);
        v->modLfo.delta = float(std::exp2(r->freqModLfo / 1200.0) * 8.176 * 4.0 / outputRate);
        v->vibLfo.samplesUntilStart = samplesOf(r->delayVibLfo, outputRate);
        v->vibLfo.delta = float(std::exp2(r->freqVibLfo / 1200.0) * 8.176 * 4.0 / outputRate);
    }
}

namespace {

// Releases the oldest sounding note of (preset or channel, key): every voice
// with the lowest play index; with the pedal down they are only marked.
void releaseOldest(SoundFont* font, bool byChannel, int32_t owner, int32_t key, bool pedal) {
    bool found = false;
    uint32_t oldest = 0;
    for (int32_t i = 0; i < font->voiceCount; i++) {
        const SoundFontVoice& v = font->voices[i];
        if (v.playingPreset < 0 || v.playingKey != key || v.ampEnv.segment > kSegmentSustain || v.sustained) continue;
        if ((byChannel ? v.playingChannel : v.playingPreset) != owner) continue;
        if (!found || v.playIndex < oldest) oldest = v.playIndex, found = true;
    }
    if (!found) return;
    for (int32_t i = 0; i < font->voiceCount; i++) {
        SoundFontVoice& v = font->voices[i];
        if (v.playingPreset < 0 || v.playingKey != key || v.ampEnv.segment > kSegmentSustain || v.sustained) continue;
        if ((byChannel ? v.playingChannel : v.playingPreset) != owner || v.playIndex != oldest) continue;
        if (pedal)
            v.sustained = true;
        else
            voiceRelease(&v, font->outputRate);
    }
}

}  // namespace

void SoundFont::noteOff(int32_t presetIndex, int32_t key) { releaseOldest(this, false, presetIndex, key, false); }

void SoundFont::noteOffAll() {
    for (int32_t i = 0; i < voiceCount; i++)
        if (voices[i].playingPreset >= 0 && voices[i].ampEnv.segment <= kSegmentSustain) voiceRelease(&voices[i], outputRate);
}

void SoundFont::channelNoteOff(int32_t channel, int32_t key) {
    const SoundFontChannel* c = channelAt(this, channel);
    if (!c) return;
    releaseOldest(this, true, channel, key, (c->midiData & 0x4000) != 0);
}

void SoundFont::channelNoteOffAll(int32_t channel) {
    for (int32_t i = 0; i < voiceCount; i++) {
        SoundFontVoice& v = voices[i];
        if (v.playingPreset >= 0 && v.playingChannel == channel && v.ampEnv.segment <= kSegmentSustain) voiceRelease(&v, outputRate);
    }
}

}  // namespace kv
