#include "core/audio/instruments/drumsynth/DrumSynth.h"

#include <cmath>
#include <cstring>

#include "core/audio/instruments/drumsynth/DrumEnvelopes.h"
#include "core/model/DrumPieces.h"

// The drum synth instrument: lanes and their mix, hits, chokes and flams,
// and the render of the one-shot voices.

namespace kv {
namespace {

constexpr float kHalfPi = 1.57079632679489662f;
constexpr float kFlamDelay = 0.028f;
constexpr float kReleaseTau = 0.012f;
constexpr float kReleaseLength = 0.15f;

DrumSynth* synthOf(void* self) { return static_cast<DrumSynth*>(self); }

void deriveLane(DrumLane& lane) {
    const LaneMix& m = lane.mix;
    float v = float(m.volume) / 100.0f;
    float g = m.volume == 0 ? 0.0f : v * v;
    float theta = (float(m.pan) + 64.0f) / 127.0f * kHalfPi;
    lane.gainL = std::cos(theta) * g / 0.70710677f;
    lane.gainR = std::sin(theta) * g / 0.70710677f;
    lane.pitchRatio = std::pow(2.0f, float(m.tune) / 12.0f);
    lane.decayFactor = std::pow(2.0f, (float(m.decay) - 64.0f) * 0.03125f);
}

void programChange(void* self, uint8_t channel, uint8_t program) {
    if (channel >= kInstrumentChannels) return;
    synthOf(self)->channels[channel].kind =
        program == 25 ? kDrumKit808 : (program == 24 ? kDrumKit909 : kDrumKitAcoustic);
}

void release(DrumVoice& v) {
    v.releasing = 1;
    v.releaseStart = v.clock;
}

bool laneSilenced(const DrumChannel& c, uint8_t lane) {
    const LaneMix& m = c.lanes[lane].mix;
    return (m.flags & kLaneMuted) || (c.solo && !(m.flags & kLaneSolo));
}

void targetGains(const DrumSynth* s, const DrumVoice& v, float* l, float* r) {
    const DrumChannel& c = s->channels[v.channel];
    if (laneSilenced(c, v.lane)) {
        *l = *r = 0;
        return;
    }
    const DrumLane& lane = c.lanes[v.lane];
    float g = c.controllerGain * v.velocityGain;
    *l = lane.gainL * c.gainL * g;
    *r = lane.gainR * c.gainR * g;
}

void startVoice(DrumSynth* s, const NoteEvent* e, uint8_t channel, const DrumPiece* piece, uint8_t model, float gain,
                float delay) {
    DrumVoice* v = nullptr;
    for (DrumVoice& candidate : s->voices)
        if (!candidate.active) {
            v = &candidate;
            break;
        }
    if (!v) {
        v = &s->voices[0];
        for (DrumVoice& candidate : s->voices)
            if (candidate.serial < v->serial) v = &candidate;
    }
    const DrumChannel& c = s->channels[channel];
    const DrumLane& lane = c.lanes[e->string];
    std::memset(v, 0, sizeof(DrumVoice));
    v->active = 1;
    v->model = model;
    v->channel = channel;
    v->lane = e->string;
    v->chokeGroup = piece->chokeGroup;
    v->piece = e->piece;
    v->kind = c.kind;
    v->clock = -delay;
    v->velocityGain = gain;
    v->frequency = (piece->tone > 0 ? piece->tone : 1.0f) * lane.pitchRatio;
    v->decay = lane.decayFactor;
    v->serial = s->serial++;
    v->noise = (v->serial * 0x9E3779B1u) ^ (uint32_t(e->pitch) << 16) ^ 0x9E3779B9u;
    float length = drumModelLength(model, &v->kind);
    if (model == kDrumHatClosed && c.openness > 0) {
        length = drumOpenHatLength(v->kind);
        v->openness = c.openness;
    }
    v->endTime = length * v->decay + delay;
    float w = 2.0f * float(M_PI) * drumModelCutoff(model) / s->sampleRate, cw = std::cos(w);
    float alpha = std::sin(w) / 1.4f, a0 = 1 + alpha;
    v->b0 = v->b2 = (1 + cw) / 2 / a0;
    v->b1 = -(1 + cw) / a0;
    v->a1 = -2 * cw / a0;
    v->a2 = (1 - alpha) / a0;
    targetGains(s, *v, &v->gainL, &v->gainR);
}

void noteOn(void* self, const NoteEvent* e) {
    DrumSynth* s = synthOf(self);
    if (!e || e->string >= kDrumLanes) return;
    uint8_t channel = e->channel < kInstrumentChannels ? e->channel : 0;
    const DrumPiece* piece = drumPiece(e->piece);
    if (!piece || piece->techniqueCount == 0) return;
    uint32_t technique = e->technique < piece->techniqueCount ? e->technique : 0;
    const DrumTechnique& tech = piece->techniques[technique];
    uint8_t model = tech.voice;
    if (piece->chokeGroup && model != kDrumHatOpen) {
        for (DrumVoice& v : s->voices)
            if (v.active && !v.releasing && v.channel == channel && v.chokeGroup == piece->chokeGroup &&
                v.model == kDrumHatOpen)
                release(v);
    }
    if (model == kDrumCymbalChoke) {
        for (DrumVoice& v : s->voices)
            if (v.active && !v.releasing && v.channel == channel && v.lane == e->string && v.model == kDrumCymbal)
                release(v);
        return;
    }
    float vel = float(e->velocity) / 127.0f;
    float gain = vel * vel;
    if (e->gainCount > 0) gain *= e->gains[0].value;
    if (tech.flam) {
        startVoice(s, e, channel, piece, model, 0.4f * gain, 0);
        startVoice(s, e, channel, piece, model, gain, kFlamDelay);
    } else {
        startVoice(s, e, channel, piece, model, gain, 0);
    }
}

void releaseAll(void* self) {
    for (DrumVoice& v : synthOf(self)->voices)
        if (v.active && !v.releasing) release(v);
}

void setLaneMix(void* self, uint8_t channel, uint8_t lane, const LaneMix* mix) {
    if (channel >= kInstrumentChannels || lane >= kDrumLanes || !mix) return;
    DrumChannel& c = synthOf(self)->channels[channel];
    c.lanes[lane].mix = *mix;
    deriveLane(c.lanes[lane]);
    c.solo = 0;
    for (const DrumLane& l : c.lanes)
        if (l.mix.flags & kLaneSolo) c.solo = 1;
}

void setChannelMix(void* self, uint8_t channel, float gain, float pan) {
    if (channel >= kInstrumentChannels) return;
    DrumChannel& c = synthOf(self)->channels[channel];
    float phi = (pan + 1.0f) / 2.0f * kHalfPi;
    c.gainL = std::cos(phi) * gain / 0.70710677f;
    c.gainR = std::sin(phi) * gain / 0.70710677f;
}

// Adds every voice into its buffer; never allocates.
void render(void* self, float* out, uint32_t frames) {
    DrumSynth* s = synthOf(self);
    std::memset(out, 0, 2 * size_t(frames) * sizeof(float));
    float rate = s->sampleRate, dt = 1.0f / rate;
    float k = 1.0f - std::exp(-1.0f / (rate * 0.005f));
    for (DrumVoice& v : s->voices) {
        if (!v.active) continue;
        DrumChannel& c = s->channels[v.channel];
        DrumLane& lane = c.lanes[v.lane];
        float* dest = out;
        if (c.pieceOutput && c.laneOutputs) {
            uint8_t index = c.pieceOutput[v.piece];
            dest = index < c.laneOutputCount ? c.laneOutputs[index] : nullptr;
        } else if ((s->outputMask >> v.channel) & 1) {
            dest = s->outputs[v.channel];
        }
        // Nothing a block renders changes the mix, so the gains' targets hold for it.
        float tl, tr;
        targetGains(s, v, &tl, &tr);
        float gainL = v.gainL, gainR = v.gainR, clock = v.clock;
        float peakL = 0, peakR = 0;
        bool settled = false;
        float ts[kDrumBlock], ns[kDrumBlock], xs[kDrumBlock], gl[kDrumBlock], gr[kDrumBlock];
        for (uint32_t at = 0; at < frames && v.active; at += kDrumBlock) {
            uint32_t count = frames - at < kDrumBlock ? frames - at : kDrumBlock;
            // The serial part: gains, clock, noise and the voice's end; the
            // model and mix then run over the sounding stretch [first, end).
            uint32_t first = count, end = count;
            // In locals: the stores to the block arrays would otherwise send
            // the noise state through memory every sample.
            uint32_t noise = v.noise;
            const float endTime = v.endTime, releaseStart = v.releaseStart;
            const bool releasing = v.releasing;
            for (uint32_t i = 0; i < count; i++) {
                // A step that leaves both gains as they were leaves them so for good.
                if (!settled) {
                    float l = gainL + (tl - gainL) * k, r = gainR + (tr - gainR) * k;
                    settled = l == gainL && r == gainR;
                    gainL = l;
                    gainR = r;
                }
                gl[i] = gainL;
                gr[i] = gainR;
                float t = clock;
                clock += dt;
                ts[i] = t;
                if (t >= 0) {
                    if (first == count) first = i;
                    noise = noise * 1664525u + 1013904223u;
                    ns[i] = float(noise >> 8) * (1.0f / 8388608.0f) - 1.0f;
                }
                if (clock > endTime || (releasing && clock - releaseStart > kReleaseLength)) {
                    v.active = 0;
                    end = i + 1;
                    break;
                }
            }
            v.noise = noise;
            if (first >= end) continue;
            uint32_t span = end - first;
            drumModelBlock(&v, ts + first, ns + first, xs + first, span, rate);
            for (uint32_t i = first; i < end; i++) xs[i] *= 0.42f;
            if (v.releasing) {
                float fade[kDrumBlock];
                for (uint32_t i = first; i < end; i++) fade[i] = ts[i] - v.releaseStart;
                drumEnvelope(fade + first, kReleaseTau, fade + first, span);
                for (uint32_t i = first; i < end; i++) xs[i] *= fade[i];
            }
            float* d = dest ? dest + 2 * size_t(at) : nullptr;
            for (uint32_t i = first; i < end; i++) {
                float l = gl[i] * xs[i], r = gr[i] * xs[i];
                if (d) {
                    d[2 * i] += l;
                    d[2 * i + 1] += r;
                }
                float al = std::fabs(l), ar = std::fabs(r);
                peakL = al > peakL ? al : peakL;
                peakR = ar > peakR ? ar : peakR;
            }
        }
        v.gainL = gainL;
        v.gainR = gainR;
        v.clock = clock;
        if (peakL > c.peakL) c.peakL = peakL;
        if (peakR > c.peakR) c.peakR = peakR;
        if (peakL > lane.peakL) lane.peakL = peakL;
        if (peakR > lane.peakR) lane.peakR = peakR;
    }
    for (uint32_t i = 0; i < 2 * frames; i++) out[i] = softClipSample(out[i]);
}

void destroy(void* self) {
    DrumSynth* s = synthOf(self);
    Allocator* a = s->header.allocator;
    a->free(a->user, s, sizeof(DrumSynth));
}

void channelMessage(void* self, uint8_t channel, uint8_t kind, uint8_t number, int32_t value) {
    if (channel >= kInstrumentChannels || kind != kMessageController) return;
    DrumChannel& c = synthOf(self)->channels[channel];
    float v = float(value < 0 ? 0 : (value > 127 ? 127 : value)) / 127.0f;
    if (number == 4) c.openness = v;
    else if (number == 7) c.volume = v;
    else if (number == 11) c.expression = v;
    if (number == 7 || number == 11) {
        float p = c.volume * c.expression;
        c.controllerGain = p * p * p;
    }
}

void channelLevel(void* self, uint8_t channel, float* left, float* right) {
    float l = 0, r = 0;
    if (channel < kInstrumentChannels) {
        DrumChannel& c = synthOf(self)->channels[channel];
        l = c.peakL, r = c.peakR;
        c.peakL = c.peakR = 0;
    }
    if (left) *left = l;
    if (right) *right = r;
}

void laneLevel(void* self, uint8_t channel, uint8_t lane, float* left, float* right) {
    float l = 0, r = 0;
    if (channel < kInstrumentChannels && lane < kDrumLanes) {
        DrumLane& d = synthOf(self)->channels[channel].lanes[lane];
        l = d.peakL, r = d.peakR;
        d.peakL = d.peakR = 0;
    }
    if (left) *left = l;
    if (right) *right = r;
}

void setChannelOutputs(void* self, uint16_t mask, float* const buffers[16]) {
    DrumSynth* s = synthOf(self);
    s->outputMask = buffers ? mask : 0;
    for (uint32_t c = 0; c < kInstrumentChannels; c++) s->outputs[c] = buffers ? buffers[c] : nullptr;
}

void setLaneOutputs(void* self, uint8_t channel, float* const* outputs, const uint8_t* pieceOutput, uint8_t count) {
    if (channel >= kInstrumentChannels) return;
    DrumChannel& c = synthOf(self)->channels[channel];
    bool on = outputs && pieceOutput;
    c.laneOutputs = on ? outputs : nullptr;
    c.pieceOutput = on ? pieceOutput : nullptr;
    c.laneOutputCount = on ? count : 0;
}

}  // namespace

InstrumentDevice* createDrumSynth(Allocator* allocator, double sampleRate, uint32_t) {
    Allocator* a = allocatorOrDefault(allocator);
    if (!(sampleRate > 0)) return nullptr;
    buildRawNotePieces();  // the raw-note rows are filled here, not on the audio thread
    auto* s = static_cast<DrumSynth*>(a->alloc(a->user, sizeof(DrumSynth), 16));
    if (!s) return nullptr;
    std::memset(static_cast<void*>(s), 0, sizeof(DrumSynth));
    s->header.self = s;
    s->header.allocator = a;
    s->sampleRate = float(sampleRate);
    for (DrumChannel& c : s->channels) {
        for (DrumLane& lane : c.lanes) {
            LaneMix::defaults(&lane.mix);
            deriveLane(lane);
        }
        c.gainL = c.gainR = 1;
        c.volume = c.expression = c.controllerGain = 1;
    }
    InstrumentDevice& h = s->header;
    h.programChange = programChange;
    h.noteOn = noteOn;
    h.noteOff = instrumentIgnoreNoteOff;
    h.releaseAll = releaseAll;
    h.setLaneMix = setLaneMix;
    h.setChannelMix = setChannelMix;
    h.render = render;
    h.destroy = destroy;
    h.channelMessage = channelMessage;
    h.channelLevel = channelLevel;
    h.laneLevel = laneLevel;
    h.setChannelOutputs = setChannelOutputs;
    h.setLaneOutputs = setLaneOutputs;
    return &s->header;
}

}  // namespace kv
