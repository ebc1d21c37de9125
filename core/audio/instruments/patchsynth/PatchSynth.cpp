#include "core/audio/instruments/patchsynth/PatchSynth.h"

#include <cmath>
#include <cstring>

// The patch synth instrument: play modes, the held list and arpeggiator,
// the block render cut at arpeggio steps, and the channel mix.

namespace kv {
namespace {

constexpr uint32_t kDefaultMaxBlock = 512;
constexpr uint32_t kPlay = 49, kEngine = 53, kChipArp = 54, kArp = 55, kArpRate = 56, kArpGate = 58;

PatchSynth* synthOf(void* self) { return static_cast<PatchSynth*>(self); }
uint64_t bufferBytes(uint32_t maxBlock) { return uint64_t(2 * kInstrumentChannels) * maxBlock * sizeof(float); }

bool arpOn(const PatchChannel& c) { return c.params[kArp] >= 0.5f; }
bool chipArp(const PatchChannel& c) {
    return c.params[kEngine] >= 0.5f && c.params[kEngine] < 1.5f && c.params[kChipArp] > 0;
}
int playMode(const PatchChannel& c) { return int(c.params[kPlay] + 0.5f); }

void addHeld(PatchChannel& c, uint8_t pitch, uint8_t velocity) {
    for (uint32_t i = 0; i < c.heldCount; i++)
        if (c.held[i] == pitch) return;
    if (c.heldCount >= kPatchHeld) return;
    c.held[c.heldCount] = pitch;
    c.heldVelocity[c.heldCount] = velocity;
    c.heldCount++;
}

bool removeHeld(PatchChannel& c, uint8_t pitch) {
    for (uint32_t i = 0; i < c.heldCount; i++) {
        if (c.held[i] != pitch) continue;
        for (uint32_t j = i + 1; j < c.heldCount; j++) c.held[j - 1] = c.held[j], c.heldVelocity[j - 1] = c.heldVelocity[j];
        c.heldCount--;
        return true;
    }
    return false;
}

void releaseOrHold(PatchChannel& c, PatchVoice& v) {
    if (c.sustain) v.sustained = 1;
    else releasePatchVoice(&v);
}

void noteOn(void* self, const NoteEvent* e) {
    PatchSynth* s = synthOf(self);
    if (!e || e->channel >= kInstrumentChannels) return;
    PatchChannel& c = s->channels[e->channel];
    uint8_t velocity = e->velocity > 127 ? 127 : e->velocity;
    float v = float(velocity) / 127.0f;
    if (arpOn(c)) {
        if (c.heldCount == 0) c.arpStep = 0, c.arpCountdown = 0;
        addHeld(c, e->pitch, velocity);
        return;
    }
    int play = playMode(c);
    if (play == 0 && !chipArp(c)) {
        PatchVoice* voice = takePatchVoice(s);
        if (voice) startPatchVoice(s, voice, e->channel, e->pitch, v, e, true);
        return;
    }
    addHeld(c, e->pitch, velocity);
    PatchVoice* last = c.lastVoice >= 0 ? &s->voices[c.lastVoice] : nullptr;
    if (last && last->active && last->channel == e->channel) {
        startPatchVoice(s, last, e->channel, e->pitch, v, e, last->released || play == 1);
    } else {
        last = takePatchVoice(s);
        if (!last) return;
        startPatchVoice(s, last, e->channel, e->pitch, v, e, true);
    }
    c.lastVoice = int32_t(last - s->voices);
}

void noteOff(void* self, uint8_t channel, uint8_t pitch, uint8_t, uint8_t) {
    PatchSynth* s = synthOf(self);
    if (channel >= kInstrumentChannels) return;
    PatchChannel& c = s->channels[channel];
    if (arpOn(c)) {
        removeHeld(c, pitch);
        return;
    }
    if (playMode(c) != 0 || chipArp(c)) {
        removeHeld(c, pitch);
        PatchVoice* last = c.lastVoice >= 0 ? &s->voices[c.lastVoice] : nullptr;
        if (!last || !last->active || last->channel != channel) return;
        if (c.heldCount == 0) {
            releaseOrHold(c, *last);
        } else if (last->pitch == pitch) {
            uint8_t back = c.held[c.heldCount - 1];
            startPatchVoice(s, last, channel, back, last->velocity, nullptr, false);
        }
        return;
    }
    for (PatchVoice& v : s->voices)
        if (v.active && v.channel == channel && v.pitch == pitch && !v.released && !v.arpOwned) releaseOrHold(c, v);
}

void releaseAll(void* self) {
    PatchSynth* s = synthOf(self);
    for (PatchVoice& v : s->voices)
        if (v.active) releasePatchVoice(&v);
    for (PatchChannel& c : s->channels) {
        c.heldCount = 0;
        c.lastVoice = -1;
    }
}

bool channelSounds(const PatchSynth* s, uint8_t channel) {
    for (const PatchVoice& v : s->voices)
        if (v.active && v.channel == channel) return true;
    return false;
}

void setChannelMix(void* self, uint8_t channel, float gain, float pan) {
    PatchSynth* s = synthOf(self);
    if (channel >= kInstrumentChannels) return;
    PatchChannel& c = s->channels[channel];
    c.targetGain[0] = pan > 0 ? gain * (1 - pan) : gain;
    c.targetGain[1] = pan < 0 ? gain * (1 + pan) : gain;
    if (!channelSounds(s, channel)) c.gain[0] = c.targetGain[0], c.gain[1] = c.targetGain[1];
}

void channelMessage(void* self, uint8_t channel, uint8_t kind, uint8_t number, int32_t value) {
    PatchSynth* s = synthOf(self);
    if (channel >= kInstrumentChannels) return;
    PatchChannel& c = s->channels[channel];
    if (kind == kMessagePitchWheel) {
        c.bend = float(value) * 200.0f / 8192.0f;
    } else if (kind == kMessageController) {
        float v = float(value < 0 ? 0 : (value > 127 ? 127 : value)) / 127.0f;
        if (number == 7 || number == 11) {
            (number == 7 ? c.cc7 : c.cc11) = v;
            float p = c.cc7 * c.cc11;
            c.volumeTarget = p * p * p;
        } else if (number == 64) {
            bool was = c.sustain;
            c.sustain = value > 63;
            if (was && !c.sustain)
                for (PatchVoice& voice : s->voices)
                    if (voice.active && voice.channel == channel && voice.sustained) releasePatchVoice(&voice);
        }
    }
}

void channelLevel(void* self, uint8_t channel, float* left, float* right) {
    float l = 0, r = 0;
    if (channel < kInstrumentChannels) {
        PatchChannel& c = synthOf(self)->channels[channel];
        l = c.peak[0], r = c.peak[1];
        c.peak[0] = c.peak[1] = 0;
    }
    if (left) *left = l;
    if (right) *right = r;
}

void setChannelOutputs(void* self, uint16_t mask, float* const buffers[16]) {
    PatchSynth* s = synthOf(self);
    s->outputMask = buffers ? mask : 0;
    for (uint32_t c = 0; c < kInstrumentChannels; c++) s->outputs[c] = buffers ? buffers[c] : nullptr;
}

void setParam(void* self, uint8_t channel, uint32_t index, float value) {
    if (channel >= kInstrumentChannels || index >= kSoundParamCount || !std::isfinite(value)) return;
    synthOf(self)->channels[channel].params[index] = value;
}

void setTempo(void* self, double bpm) { synthOf(self)->tempo = bpm; }

bool channelVoiceInfo(void* self, uint8_t channel, float out[9]) {
    PatchSynth* s = synthOf(self);
    if (channel >= kInstrumentChannels) return false;
    const PatchVoice* best = nullptr;
    for (const PatchVoice& v : s->voices)
        if (v.active && v.channel == channel && (!best || v.serial > best->serial)) best = &v;
    if (!best) return false;
    float values[9] = {float(best->ampStage), best->ampValue, float(best->filterStage), best->filterValue,
                       float(best->modStage), best->modValue, best->lfo1Phase, best->lfo2Phase, best->cutoffHz};
    std::memcpy(out, values, sizeof(values));
    return true;
}

void mixChannel(PatchSynth* s, uint8_t ch, float* out, const float* left, const float* right, uint32_t frames) {
    PatchChannel& c = s->channels[ch];
    float k = 1.0f - std::exp(-1.0f / (0.005f * s->sampleRate));
    float* dest = ((s->outputMask >> ch) & 1) ? s->outputs[ch] : out;
    for (uint32_t i = 0; i < frames; i++) {
        c.gain[0] += (c.targetGain[0] - c.gain[0]) * k;
        c.gain[1] += (c.targetGain[1] - c.gain[1]) * k;
        c.volume += (c.volumeTarget - c.volume) * k;
        float l = softClipSample(left[i] * c.gain[0] * c.volume), r = softClipSample(right[i] * c.gain[1] * c.volume);
        if (dest) dest[2 * i] += l, dest[2 * i + 1] += r;
        c.peak[0] = std::fmax(c.peak[0], std::fabs(l));
        c.peak[1] = std::fmax(c.peak[1], std::fabs(r));
    }
}

float arpStepSamples(const PatchSynth* s, const PatchChannel& c) {
    static constexpr float kBeats[6] = {1.0f, 0.5f, 1.0f / 3, 0.25f, 1.0f / 6, 0.125f};
    int rate = int(c.params[kArpRate] + 0.5f) % 6;
    if (rate < 0) rate += 6;
    double beat = s->tempo <= 1 ? 0.5 : 60.0 / s->tempo;
    return float(beat * kBeats[rate] * s->sampleRate);
}

void arpeggiate(PatchSynth* s) {
    for (uint8_t ch = 0; ch < kInstrumentChannels; ch++) {
        PatchChannel& c = s->channels[ch];
        if (!arpOn(c) || c.heldCount == 0) continue;
        while (c.arpCountdown <= 0) {
            float step = arpStepSamples(s, c);
            c.arpCountdown += step;
            uint32_t st = c.arpStep++;
            uint8_t pitch = patchArpPitch(s, c, st);
            PatchVoice* v = takePatchVoice(s);
            if (!v) continue;
            startPatchVoice(s, v, ch, pitch, float(c.heldVelocity[st % c.heldCount]) / 127.0f, nullptr, true);
            v->arpOwned = 1;
            v->gate = uint32_t(std::floor(c.params[kArpGate] * step / 100)) + 1;
            c.arpNote = pitch;
        }
    }
}

void renderBlock(PatchSynth* s, float* out, uint32_t frames, uint16_t mask, ChannelSplit* split) {
    std::memset(out, 0, 2 * size_t(frames) * sizeof(float));
    std::memset(s->written, 0, sizeof(s->written));
    uint32_t stride = s->maxBlock;
    for (uint32_t at = 0; at < frames;) {
        arpeggiate(s);
        uint32_t n = frames - at;
        for (const PatchChannel& c : s->channels)
            if (arpOn(c) && c.heldCount > 0) {
                uint32_t next = uint32_t(std::ceil(c.arpCountdown));
                if (next < n) n = next < 1 ? 1 : next;
            }
        for (PatchVoice& v : s->voices) {
            if (!v.active) continue;
            float* left = s->buffers + size_t(v.channel) * stride;
            float* right = s->buffers + size_t(v.channel + kInstrumentChannels) * stride;
            if (!s->written[v.channel]) {
                std::memset(left, 0, frames * sizeof(float));
                std::memset(right, 0, frames * sizeof(float));
                s->written[v.channel] = 1;
            }
            renderPatchVoice(s, &v, left + at, right + at, n);
        }
        for (PatchChannel& c : s->channels)
            if (arpOn(c) && c.heldCount > 0) c.arpCountdown -= float(n);
        at += n;
    }
    for (uint8_t ch = 0; ch < kInstrumentChannels; ch++) {
        float* left = s->buffers + size_t(ch) * stride;
        float* right = s->buffers + size_t(ch + kInstrumentChannels) * stride;
        if ((mask >> ch) & 1) {
            if (!s->written[ch]) {
                std::memset(left, 0, frames * sizeof(float));
                std::memset(right, 0, frames * sizeof(float));
            }
            split->buffers[ch] = left;
            split->buffers[ch + kInstrumentChannels] = right;
        } else if (s->written[ch]) {
            mixChannel(s, ch, out, left, right, frames);
        }
    }
}

void renderSplit(void* self, float* out, uint32_t frames, uint16_t mask, ChannelSplit* split) {
    PatchSynth* s = synthOf(self);
    auto block = [](void* synth, float* o, uint32_t n, uint16_t m, ChannelSplit* sp) {
        renderBlock(static_cast<PatchSynth*>(synth), o, n, m, sp);
    };
    renderSplitInBlocks(s, block, s->maxBlock, out, frames, mask, split);
}

void render(void* self, float* out, uint32_t frames) { renderSplit(self, out, frames, 0, nullptr); }

void mixSplit(void* self, float* out, uint32_t frames, uint16_t mask, uint16_t stereoMask) {
    PatchSynth* s = synthOf(self);
    uint32_t n = frames < s->maxBlock ? frames : s->maxBlock;
    for (uint8_t ch = 0; ch < kInstrumentChannels; ch++) {
        if (!((mask >> ch) & 1)) continue;
        const float* left = s->buffers + size_t(ch) * s->maxBlock;
        const float* right = ((stereoMask >> ch) & 1) ? s->buffers + size_t(ch + kInstrumentChannels) * s->maxBlock : left;
        mixChannel(s, ch, out, left, right, n);
    }
}

void destroy(void* self) {
    PatchSynth* s = synthOf(self);
    Allocator* a = s->header.allocator;
    if (s->buffers) a->free(a->user, s->buffers, bufferBytes(s->maxBlock));
    a->free(a->user, s, sizeof(PatchSynth));
}

}  // namespace

InstrumentDevice* createPatchSynth(Allocator* allocator, double sampleRate, uint32_t maxBlock, uint32_t voices) {
    Allocator* a = allocatorOrDefault(allocator);
    if (!(sampleRate > 0)) return nullptr;
    if (maxBlock == 0) maxBlock = kDefaultMaxBlock;
    auto* s = static_cast<PatchSynth*>(a->alloc(a->user, sizeof(PatchSynth), 16));
    if (!s) return nullptr;
    std::memset(static_cast<void*>(s), 0, sizeof(PatchSynth));
    s->header.self = s;
    s->header.allocator = a;
    s->sampleRate = float(sampleRate);
    s->maxBlock = maxBlock;
    s->buffers = static_cast<float*>(a->alloc(a->user, bufferBytes(maxBlock), 16));
    if (!s->buffers) {
        destroy(s);
        return nullptr;
    }
    std::memset(s->buffers, 0, bufferBytes(maxBlock));
    s->tempo = 120;
    s->seed = 0x5eed5eedu;
    s->maxVoices = voices >= 1 && voices <= kPatchVoices ? voices : kPatchVoices;
    for (PatchChannel& c : s->channels) {
        for (uint32_t i = 0; i < kSoundParamCount; i++) c.params[i] = soundParam(i)->defaultValue;
        c.targetGain[0] = c.targetGain[1] = c.gain[0] = c.gain[1] = 1;
        c.volumeTarget = c.cc7 = c.cc11 = c.volume = 1;
        c.lastVoice = -1;
    }
    InstrumentDevice& h = s->header;
    h.programChange = instrumentIgnoreProgram;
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
    h.setChannelOutputs = setChannelOutputs;
    h.setParam = setParam;
    h.setTempo = setTempo;
    h.channelVoiceInfo = channelVoiceInfo;
    return &s->header;
}

}  // namespace kv
