#include "core/audio/instruments/strings/StringSynth.h"

#include <cmath>
#include <cstring>

// The plucked-string instrument: creation, the channel settings, note
// dispatch to takes and courses, the channel filter chains and the mix.

namespace kv {
namespace {

constexpr uint32_t kDefaultMaxBlock = 512;
constexpr float kTiny = 1e-20f;

StringSynth* synthOf(void* self) { return static_cast<StringSynth*>(self); }
float clampf(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }
uint64_t delayBytes() { return uint64_t(kStringVoices) * kStringLine * sizeof(float); }
uint64_t bufferBytes(uint32_t maxBlock) { return uint64_t(2 * kInstrumentChannels) * maxBlock * sizeof(float); }
uint64_t scratchBytes() { return kStringLine * sizeof(float); }

void programChange(void* self, uint8_t channel, uint8_t program) {
    StringSynth* s = synthOf(self);
    if (channel >= kInstrumentChannels) return;
    StringChannel& c = s->channels[channel];
    c.program = stringProgram(program);
    designStringFilters(c.program, s->sampleRate, c.left);
    designStringFilters(c.program, s->sampleRate, c.right);
}

bool channelSounds(const StringSynth* s, uint8_t channel) {
    for (const StringVoice& v : s->voices)
        if (v.active && v.channel == channel) return true;
    return false;
}

void pluckTake(StringSynth* s, const NoteEvent* e, uint8_t take) {
    bool legato = false;
    StringVoice* main = startStringVoice(s, e, take, nullptr, &legato);
    const StringChannel& c = s->channels[e->channel < kInstrumentChannels ? e->channel : 0];
    if (!main || !c.courses || e->string == kNoString) return;
    NoteEvent course = *e;
    uint8_t open = e->openPitch ? e->openPitch : e->pitch;
    if (open <= 58) {
        if (course.pitch < 116) course.pitch += 12;
        if (course.openPitch != 0 && course.openPitch < 116) course.openPitch += 12;
    }
    bool twinLegato = false;
    StringVoice* twin = startStringVoice(s, &course, take, main, &twinLegato);
    if (!twin || legato || twinLegato) return;
    float ms = 0.4f * main->strumStep / s->sampleRate * 1000.0f + 0.4f;
    int32_t extra = int32_t(ms * 0.001f * s->sampleRate);
    if (e->flags & kNoteUpstroke) twin->takeOffset += extra;
    else main->takeOffset += extra;
}

void noteOn(void* self, const NoteEvent* event) {
    StringSynth* s = synthOf(self);
    if (!event) return;
    NoteEvent e = *event;
    if (e.channel >= kInstrumentChannels) e.channel = 0;
    StringChannel& c = s->channels[e.channel];
    if (e.flags & kNoteStringNoise) {
        uint8_t takes = c.doubled ? (c.quad ? 4 : 2) : 1;
        for (uint8_t t = 0; t < takes; t++) startStringSqueak(s, &e, t);
        return;
    }
    pluckTake(s, &e, 0);
    if (!c.doubled) return;
    uint8_t takes = c.quad ? 4 : 2;
    for (uint8_t t = 1; t < takes; t++) {
        float n = stringNoise(t == 1 ? &c.noise2 : &c.noise5);
        long vel = std::lround(float(e.velocity) + 8.0f * n);
        NoteEvent copy = e;
        copy.velocity = uint8_t(vel < 1 ? 1 : (vel > 127 ? 127 : vel));
        pluckTake(s, &copy, t);
    }
}

void noteOff(void* self, uint8_t, uint8_t pitch, uint8_t track, uint8_t string) {
    StringSynth* s = synthOf(self);
    for (StringVoice& v : s->voices) {
        if (!v.active || v.released || v.squeak || v.track != track || v.string != string) continue;
        if (string == kNoString && v.note != pitch) continue;
        releaseStringVoice(s, &v);
    }
}

void releaseAll(void* self) {
    for (StringVoice& v : synthOf(self)->voices) {
        if (!v.active) continue;
        v.released = 1;
        v.decayTime = 0.07f;
    }
}

void setChannelMix(void* self, uint8_t channel, float gain, float pan) {
    StringSynth* s = synthOf(self);
    if (channel >= kInstrumentChannels) return;
    StringChannel& c = s->channels[channel];
    float theta = (pan + 1.0f) * float(M_PI) / 4.0f;
    c.targetGain[0] = std::cos(theta) * gain / 0.70710677f;
    c.targetGain[1] = std::sin(theta) * gain / 0.70710677f;
    if (!channelSounds(s, channel)) {
        c.gain[0] = c.targetGain[0];
        c.gain[1] = c.targetGain[1];
    }
}

void pedalUp(StringSynth* s, uint8_t channel) {
    for (StringVoice& v : s->voices) {
        if (!v.active || v.channel != channel || !v.sustained) continue;
        v.sustained = 0;
        v.released = 1;
        v.decayTime = 0.07f;
        v.loopCoeff *= 0.7f;
        v.brightRate = 0;
    }
}

void channelMessage(void* self, uint8_t channel, uint8_t kind, uint8_t number, int32_t value) {
    StringSynth* s = synthOf(self);
    if (channel >= kInstrumentChannels) return;
    StringChannel& c = s->channels[channel];
    if (kind == kMessagePitchWheel) {
        c.bend = float(value) * 200.0f / 8192.0f;
    } else if (kind == kMessageController) {
        float v = clampf(float(value), 0, 127) / 127.0f;
        if (number == 7 || number == 11) {
            (number == 7 ? c.cc7 : c.cc11) = v;
            float product = c.cc7 * c.cc11;
            c.volumeTarget = product * product * product;
        } else if (number == 64) {
            bool down = value > 63;
            bool was = c.sustain;
            c.sustain = down;
            if (was && !down) pedalUp(s, channel);
        }
    } else if (kind == kMessageProgram) {
        programChange(self, channel, uint8_t(value & 127));
    }
}

void channelLevel(void* self, uint8_t channel, float* left, float* right) {
    StringSynth* s = synthOf(self);
    if (channel >= kInstrumentChannels) {
        if (left) *left = 0;
        if (right) *right = 0;
        return;
    }
    if (left) *left = s->peaks[channel][0];
    if (right) *right = s->peaks[channel][1];
    s->peaks[channel][0] = s->peaks[channel][1] = 0;
}

void stopVoices(StringSynth* s, uint8_t channel, bool (*which)(const StringVoice&)) {
    for (StringVoice& v : s->voices)
        if (v.active && v.channel == channel && which(v)) v.active = 0;
}

void clearStates(Biquad* chain) {
    for (uint32_t i = 0; i < kStringFilters; i++) chain[i].s1 = chain[i].s2 = 0;
}

void setChannelSwitch(void* self, uint8_t channel, bool on) {
    StringSynth* s = synthOf(self);
    if (channel >= kInstrumentChannels) return;
    StringChannel& c = s->channels[channel];
    if (bool(c.doubled) == on) return;
    c.doubled = on;
    clearStates(c.right);
    if (!on) stopVoices(s, channel, [](const StringVoice& v) { return v.take >= 1; });
}

void setChannelAmountA(void* self, uint8_t channel, float amount) {
    if (channel < kInstrumentChannels && std::isfinite(amount))
        synthOf(self)->channels[channel].width = clampf(amount, 0, 1);
}

void setChannelAmountB(void* self, uint8_t channel, float amount) {
    if (channel < kInstrumentChannels && std::isfinite(amount))
        synthOf(self)->channels[channel].attack = clampf(amount, 0, 1);
}

void setChannelOutputs(void* self, uint16_t mask, float* const buffers[16]) {
    StringSynth* s = synthOf(self);
    s->outputMask = buffers ? mask : 0;
    for (uint32_t c = 0; c < kInstrumentChannels; c++) s->outputs[c] = buffers ? buffers[c] : nullptr;
}

void setParam(void* self, uint8_t channel, uint32_t index, float value) {
    StringSynth* s = synthOf(self);
    if (channel >= kInstrumentChannels || !std::isfinite(value)) return;
    StringChannel& c = s->channels[channel];
    switch (index) {
    case 0: {
        bool quad = value >= 2.5f;
        if (c.quad && !quad) stopVoices(s, channel, [](const StringVoice& v) { return v.take >= 2; });
        c.quad = quad;
        break;
    }
    case 59: c.fretmute = value < 0 ? 0 : (value > 100 ? 1 : value / 100.0f); break;
    case 60: c.taketiming = clampf(value, 0, 20); break;
    case 61: c.takedetune = clampf(value, 0, 20); break;
    case 73: {
        bool courses = value >= 0.5f;
        if (c.courses && !courses) stopVoices(s, channel, [](const StringVoice& v) { return v.twin != 0; });
        c.courses = courses;
        break;
    }
    default: break;
    }
}

void setStringBend(void* self, uint8_t track, uint8_t string, float value) {
    for (StringVoice& v : synthOf(self)->voices)
        if (v.active && v.track == track && v.string == string) v.stringBend = value;
}

// The mix step of one channel: smoothing, width, soft clip, into its destination.
void mixChannel(StringSynth* s, uint8_t ch, float* out, const float* a, const float* b, uint32_t frames) {
    StringChannel& c = s->channels[ch];
    float k = 1.0f - std::exp(-1.0f / (0.005f * s->sampleRate));
    bool routed = (s->outputMask >> ch) & 1;
    float* dest = routed ? s->outputs[ch] : out;
    const float* bb = b ? b : a;
    float m = 0.5f * c.width + 0.5f;
    bool narrow = b && c.width < 1.0f;
    for (uint32_t i = 0; i < frames; i++) {
        c.gain[0] += (c.targetGain[0] - c.gain[0]) * k;
        c.gain[1] += (c.targetGain[1] - c.gain[1]) * k;
        c.volume += (c.volumeTarget - c.volume) * k;
        float l = a[i], r = bb[i];
        if (narrow) {
            float l2 = l * m + r * (1 - m), r2 = r * m + l * (1 - m);
            l = l2;
            r = r2;
        }
        l = softClipSample(l * c.gain[0] * c.volume);
        r = softClipSample(r * c.gain[1] * c.volume);
        if (dest) {
            dest[2 * i] += l;
            dest[2 * i + 1] += r;
        }
        float al = std::fabs(l), ar = std::fabs(r);
        if (al > s->peaks[ch][0]) s->peaks[ch][0] = al;
        if (ar > s->peaks[ch][1]) s->peaks[ch][1] = ar;
    }
}

void flushStates(Biquad* chain) {
    for (uint32_t i = 0; i < kStringFilters; i++) {
        if (std::fabs(chain[i].s1) < kTiny) chain[i].s1 = 0;
        if (std::fabs(chain[i].s2) < kTiny) chain[i].s2 = 0;
    }
}

void filterChain(const StringProgram& p, Biquad* chain, float* x, uint32_t n, bool raw) {
    float drive = p.drive, norm = drive > 0 ? 0.35f / std::tanh(0.35f * drive) : 0;
    for (uint32_t i = 0; i < n; i++) {
        float v = biquadTick(chain[kStringBody105], x[i]);
        v = biquadTick(chain[kStringBody215], v);
        if (!raw) {
            if (drive > 0) v = std::tanh(drive * v) * norm;
            v = biquadTick(chain[kStringHighPass], v);
            v = biquadTick(chain[kStringLowPass], v);
            v = biquadTick(chain[kStringDriveLowPass], v);
        }
        x[i] = v;
    }
    flushStates(chain);
}

void addInto(float* to, const float* from, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) to[i] += from[i];
}

void renderBlock(StringSynth* s, float* out, uint32_t frames, uint16_t mask, ChannelSplit* split) {
    orderStringStrums(s);
    std::memset(s->takeWritten, 0, sizeof(s->takeWritten));
    std::memset(s->transientWritten, 0, sizeof(s->transientWritten));
    uint32_t stride = s->maxBlock;
    for (StringVoice& v : s->voices) {
        if (!v.active) continue;
        uint32_t index = v.channel + kInstrumentChannels * (v.take & 1);
        float* take = s->takeBuffers + index * stride;
        if (!s->takeWritten[index]) {
            std::memset(take, 0, frames * sizeof(float));
            s->takeWritten[index] = 1;
        }
        float* transient = nullptr;
        if (v.burstCount | v.clickCount | v.buzzCount) {
            transient = s->transientBuffers + index * stride;
            if (!s->transientWritten[index]) {
                std::memset(transient, 0, frames * sizeof(float));
                s->transientWritten[index] = 1;
            }
        }
        renderStringVoice(s, &v, take, transient, frames);
    }
    std::memset(out, 0, 2 * size_t(frames) * sizeof(float));
    for (uint8_t ch = 0; ch < kInstrumentChannels; ch++) {
        StringChannel& c = s->channels[ch];
        bool raw = (mask >> ch) & 1;
        bool use2 = raw || c.doubled;
        uint32_t ia = ch, ib = ch + kInstrumentChannels;
        float* a = s->takeBuffers + ia * stride;
        float* b = s->takeBuffers + ib * stride;
        uint32_t n;
        if (s->takeWritten[ia] || (use2 && s->takeWritten[ib])) {
            c.tail = 0;
            n = frames;
        } else if (raw) {
            n = frames;
        } else {
            if (c.tail >= kStringChannelTail) continue;
            n = kStringChannelTail - c.tail < frames ? kStringChannelTail - c.tail : frames;
            c.tail += n;
        }
        if (!s->takeWritten[ia]) std::memset(a, 0, frames * sizeof(float));
        if (use2 && !s->takeWritten[ib]) std::memset(b, 0, frames * sizeof(float));
        filterChain(c.program, c.left, a, n, raw);
        if (use2 && c.doubled) filterChain(c.program, c.right, b, n, raw);
        if (s->transientWritten[ia]) addInto(a, s->transientBuffers + ia * stride, frames);
        if (use2 && s->transientWritten[ib]) addInto(b, s->transientBuffers + ib * stride, frames);
        if (raw) {
            split->buffers[ch] = a;
            split->buffers[ch + kInstrumentChannels] = use2 ? b : nullptr;
        } else {
            mixChannel(s, ch, out, a, use2 ? b : nullptr, frames);
        }
    }
}

void renderSplit(void* self, float* out, uint32_t frames, uint16_t mask, ChannelSplit* split) {
    StringSynth* s = synthOf(self);
    auto block = [](void* synth, float* o, uint32_t n, uint16_t m, ChannelSplit* sp) {
        renderBlock(static_cast<StringSynth*>(synth), o, n, m, sp);
    };
    renderSplitInBlocks(s, block, s->maxBlock, out, frames, mask, split);
}

void render(void* self, float* out, uint32_t frames) { renderSplit(self, out, frames, 0, nullptr); }

void mixSplit(void* self, float* out, uint32_t frames, uint16_t mask, uint16_t stereoMask) {
    StringSynth* s = synthOf(self);
    uint32_t n = frames < s->maxBlock ? frames : s->maxBlock;
    for (uint8_t ch = 0; ch < kInstrumentChannels; ch++) {
        if (!((mask >> ch) & 1)) continue;
        const float* a = s->takeBuffers + ch * s->maxBlock;
        const float* b = ((stereoMask >> ch) & 1) ? s->takeBuffers + (ch + kInstrumentChannels) * s->maxBlock : nullptr;
        mixChannel(s, ch, out, a, b, n);
    }
}

void destroy(void* self) {
    StringSynth* s = synthOf(self);
    Allocator* a = s->header.allocator;
    if (s->delayMemory) a->free(a->user, s->delayMemory, delayBytes());
    if (s->takeBuffers) a->free(a->user, s->takeBuffers, bufferBytes(s->maxBlock));
    if (s->transientBuffers) a->free(a->user, s->transientBuffers, bufferBytes(s->maxBlock));
    if (s->scratch1) a->free(a->user, s->scratch1, scratchBytes());
    if (s->scratch2) a->free(a->user, s->scratch2, scratchBytes());
    a->free(a->user, s, sizeof(StringSynth));
}

void* allocCleared(Allocator* a, uint64_t bytes) {
    void* p = a->alloc(a->user, bytes, 16);
    if (p) std::memset(p, 0, bytes);
    return p;
}

}  // namespace

InstrumentDevice* createStringSynth(Allocator* allocator, double sampleRate, uint32_t maxBlock) {
    Allocator* a = allocatorOrDefault(allocator);
    if (!(sampleRate > 0)) return nullptr;
    if (maxBlock == 0) maxBlock = kDefaultMaxBlock;
    auto* s = static_cast<StringSynth*>(allocCleared(a, sizeof(StringSynth)));
    if (!s) return nullptr;
    s->header.allocator = a;
    s->header.self = s;
    s->sampleRate = float(sampleRate);
    s->maxBlock = maxBlock;
    s->delayMemory = static_cast<float*>(allocCleared(a, delayBytes()));
    s->takeBuffers = static_cast<float*>(allocCleared(a, bufferBytes(maxBlock)));
    s->transientBuffers = static_cast<float*>(allocCleared(a, bufferBytes(maxBlock)));
    s->scratch1 = static_cast<float*>(allocCleared(a, scratchBytes()));
    s->scratch2 = static_cast<float*>(allocCleared(a, scratchBytes()));
    if (!s->delayMemory || !s->takeBuffers || !s->transientBuffers || !s->scratch1 || !s->scratch2) {
        destroy(s);
        return nullptr;
    }
    for (uint32_t v = 0; v < kStringVoices; v++) s->voices[v].line = s->delayMemory + size_t(v) * kStringLine;
    for (uint32_t ch = 0; ch < kInstrumentChannels; ch++) {
        programChange(s, uint8_t(ch), kStringDefaultProgram);
        StringChannel& c = s->channels[ch];
        c.targetGain[0] = c.targetGain[1] = c.gain[0] = c.gain[1] = 1;
        c.volumeTarget = c.cc7 = c.cc11 = c.volume = 1;
        c.width = 1;
        c.attack = 0.12f;
        c.taketiming = 9;
        c.takedetune = 6;
        c.noise1 = 0x5eed1234u + ch * 0x9e3779b9u;
        c.noise2 = 0x0db1e7a4u + ch * 0x85ebca6bu;
        c.noise3 = 0x7a1ce5edu + ch * 0xc2b2ae35u;
        c.noise4 = 0x51ed270bu + ch * 0x27d4eb2fu;
        c.noise5 = 0x2545f491u + ch * 0x165667b1u;
        c.noise6 = 0x6c8e9cf5u + ch * 0xd3a2646cu;
        c.noise7 = 0x3c6ef372u + ch * 0xa54ff53au;
        c.noise8 = 0x1b873593u + ch * 0xcc9e2d51u;
    }
    InstrumentDevice& h = s->header;
    h.programChange = programChange;
    h.noteOn = noteOn;
    h.noteOff = noteOff;
    h.releaseAll = releaseAll;
    h.setChannelMix = setChannelMix;
    h.render = render;
    h.destroy = destroy;
    h.channelMessage = channelMessage;
    h.channelLevel = channelLevel;
    h.renderSplit = renderSplit;
    h.mixSplit = mixSplit;
    h.setChannelSwitch = setChannelSwitch;
    h.setChannelAmountA = setChannelAmountA;
    h.setChannelAmountB = setChannelAmountB;
    h.setChannelOutputs = setChannelOutputs;
    h.setParam = setParam;
    h.setStringBend = setStringBend;
    return &s->header;
}

}  // namespace kv
