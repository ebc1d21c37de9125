#include "core/audio/instruments/sampler/KitPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/audio/instruments/sampler/SampleRead.h"
#include "core/model/DrumPieces.h"

namespace kv {

namespace {

constexpr uint32_t kLanes = 16;
constexpr uint32_t kChunk = 256;
constexpr float kInvSqrtHalf = 1.0f / 0.70710677f;
constexpr float kHalfPi = 1.5707963267948966f;

struct KitVoice {
    uint8_t active, channel, lane, piece, releasing, chokedBy;
    uint32_t hit;
    const SampleKit* kit;
    double sampleTime;
    float pitch, duration, gain, clock, releaseClock, releaseTime, decay, smoothL, smoothR;
    uint32_t serial;
    int32_t streams[kKitMaxMics];
};

struct LaneState {
    LaneMix mix;
    float gainL, gainR, pitch, decay;
};

struct KitPlayer {
    InstrumentDevice header;
    float rate;
    SampleKit* kits[16];
    SampleKit* refs[16];
    InstrumentDevice* inner;
    uint32_t* lastHit[16];      // per layer, 1-based
    uint32_t* lastLayer[16];    // per articulation, 1-based
    uint32_t layerCounts[16], articulationCounts[16];
    KitVoice voices[kKitPlayerVoices];
    LaneState lanes[16][kLanes];
    bool solo[16];
    float chanL[16], chanR[16], volume[16], expression[16], ccGain[16];
    float peakL[16], peakR[16], lanePeakL[16][kLanes], lanePeakR[16][kLanes];
    uint16_t routeMask;
    float* route[16];
    float* const* laneOutputs[16];
    const uint8_t* pieceOutput[16];
    uint8_t laneOutputCount[16];
    uint32_t random;
    uint32_t serial;
    uint32_t misses;
    float frameL[kChunk], frameR[kChunk];
};

KitPlayer* playerOf(void* self) { return static_cast<KitPlayer*>(self); }

uint32_t draw(KitPlayer* p) { return kitRandom(&p->random); }

void deriveLane(LaneState& l) {
    const float v = l.mix.volume / 100.0f;
    const float g = v * v;
    const float theta = (float(l.mix.pan) + 64.0f) / 127.0f * kHalfPi;
    l.gainL = std::cos(theta) * g * kInvSqrtHalf;
    l.gainR = std::sin(theta) * g * kInvSqrtHalf;
    l.pitch = std::exp2(float(l.mix.tune) / 12.0f);
    const float d = l.mix.decay / 64.0f;
    l.decay = l.mix.decay >= 64 ? 0.0f : 1.5f * d * d + 0.05f;
}

void stopStreams(KitVoice& v) {
    SampleStreamer* s = v.kit ? v.kit->streamer : nullptr;
    for (int32_t& h : v.streams) {
        if (h >= 0 && s) SampleStreamer::cancel(s, uint32_t(h));
        h = -1;
    }
}

void release(KitVoice& v, float time) {
    v.releasing = 1;
    v.releaseClock = v.clock;
    v.releaseTime = time;
}

void startVoice(KitPlayer* p, uint32_t ch, uint32_t lane, uint32_t piece, uint32_t layerIndex, uint8_t chokedBy,
                float gain, float delay) {
    const SampleKit* kit = p->kits[ch];
    const KitLayer& layer = kit->layers[layerIndex];
    if (layer.hitCount == 0) return;
    const uint32_t choice = kitChooseHit(layer, &p->lastHit[ch][layerIndex], &p->random);
    const uint32_t hit = (layer.firstHit + choice) * kit->micCount;
    float duration = 0;
    for (uint32_t m = 0; m < kit->micCount; ++m) {
        const uint32_t s = kit->hitSamples[hit + m];
        if (s < kit->samples.count) duration = std::max(duration, float(kit->samples[s].frames) / kit->samples[s].rate);
    }
    if (duration <= 0) return;
    uint32_t ringing = 0, oldest = UINT32_MAX, oldestSerial = UINT32_MAX;
    for (uint32_t i = 0; i < kKitPlayerVoices; ++i) {
        const KitVoice& v = p->voices[i];
        if (!v.active || v.releasing || v.channel != ch || v.lane != lane) continue;
        ++ringing;
        if (v.serial < oldestSerial) oldestSerial = v.serial, oldest = i;
    }
    if (ringing > 3) release(p->voices[oldest], 0.03f);
    KitVoice* voice = nullptr;
    for (KitVoice& v : p->voices)
        if (!v.active) {
            voice = &v;
            break;
        }
    if (!voice) {
        voice = &p->voices[0];
        for (KitVoice& v : p->voices)
            if (v.serial < voice->serial) voice = &v;
        stopStreams(*voice);
    }
    KitVoice& v = *voice;
    std::memset(&v, 0, sizeof v);
    for (int32_t& h : v.streams) h = -1;
    v.kit = kit;
    for (uint32_t m = 0; m < kit->micCount; ++m) {
        const uint32_t s = kit->hitSamples[hit + m];
        if (s < kit->samples.count) v.streams[m] = openKitSampleStream(kit, kit->samples[s]);
    }
    const LaneState& l = p->lanes[ch][lane];
    v.active = 1;
    v.channel = uint8_t(ch);
    v.lane = uint8_t(lane);
    v.piece = uint8_t(piece);
    v.chokedBy = chokedBy;
    v.hit = hit / std::max(kit->micCount, 1u);
    v.pitch = l.pitch;
    v.duration = duration;
    v.gain = gain * p->ccGain[ch];
    v.clock = -delay;
    v.decay = l.decay;
    v.serial = ++p->serial;
    const bool silent = (l.mix.flags & kLaneMuted) || (p->solo[ch] && !(l.mix.flags & kLaneSolo));
    v.smoothL = silent ? 0.0f : v.gain * p->chanL[ch] * l.gainL;
    v.smoothR = silent ? 0.0f : v.gain * p->chanR[ch] * l.gainR;
}

void noteOn(void* self, const NoteEvent* e) {
    KitPlayer* p = playerOf(self);
    const uint32_t ch = e->channel > 15 ? 0 : e->channel;
    const SampleKit* kit = p->kits[ch];
    if (!kit) return;
    const uint32_t lane = e->string > 15 ? 0 : e->string;
    const DrumPiece* piece = drumPiece(e->piece);
    const DrumTechnique* row =
        piece && e->technique < piece->techniqueCount ? &piece->techniques[e->technique] : nullptr;
    const int32_t art = SampleKit::articulationFor(kit, e->piece, e->technique);
    const uint8_t group = art >= 0 ? kit->articulations[uint32_t(art)].group : 0;
    for (KitVoice& v : p->voices) {
        if (!v.active || v.releasing || v.channel != ch) continue;
        if ((group && v.chokedBy == group) || (row && row->voice == 11 && v.lane == lane)) release(v, 0.0025f);
    }
    if (art < 0) {
        if (kit->pieceArticulation[e->piece][0] >= 0) return;
        if (p->inner) p->inner->noteOn(p->inner->self, e);
        return;
    }
    const KitArticulation& a = kit->articulations[uint32_t(art)];
    if (a.layerCount == 0) return;
    uint32_t chosen = a.firstLayer;
    int32_t best = INT32_MAX;
    for (uint32_t i = a.firstLayer; i < a.firstLayer + a.layerCount; ++i) {
        const KitLayer& L = kit->layers[i];
        if (e->velocity >= L.velLo && e->velocity <= L.velHi) {
            chosen = i;
            break;
        }
        const int32_t d = e->velocity < L.velLo ? L.velLo - e->velocity : e->velocity - L.velHi;
        if (d < best) best = d, chosen = i;
    }
    if (a.layerCount >= 3 && kit->layers[chosen].hitCount == 1) {
        const uint32_t first = a.firstLayer, lastLayerIndex = a.firstLayer + a.layerCount - 1;
        const uint32_t lo = chosen > first ? chosen - 1 : chosen;
        const uint32_t hi = chosen < lastLayerIndex ? chosen + 1 : chosen;
        uint32_t c = lo + draw(p) % (hi - lo + 1);
        uint32_t& remembered = p->lastLayer[ch][uint32_t(art)];
        if (remembered && c == remembered - 1) c = c < hi ? c + 1 : lo;
        remembered = c + 1;
        chosen = c;
    }
    const KitLayer& layer = kit->layers[chosen];
    const float v127 = e->velocity / 127.0f;
    const float velocityGain = layer.fullVelocity ? std::min(float(e->velocity) / layer.fullVelocity, 1.0f)
                                                  : a.velTrack * v127 * v127 + (1.0f - a.velTrack);
    float gain = a.gain * kit->normalGain * velocityGain;
    if (e->gainCount > 0) gain *= e->gains[0].value;
    if (row && row->flam) {
        startVoice(p, ch, lane, e->piece, chosen, a.offBy, 0.4f * gain, 0.0f);
        startVoice(p, ch, lane, e->piece, chosen, a.offBy, gain, 0.028f);
    } else {
        startVoice(p, ch, lane, e->piece, chosen, a.offBy, gain, 0.0f);
    }
}

void renderVoice(KitPlayer* p, KitVoice& v, float* out, uint32_t offset, uint32_t n) {
    const uint32_t ch = v.channel;
    const LaneState& l = p->lanes[ch][v.lane];
    const bool silent = (l.mix.flags & kLaneMuted) || (p->solo[ch] && !(l.mix.flags & kLaneSolo));
    const float targetL = silent ? 0.0f : v.gain * p->chanL[ch] * l.gainL;
    const float targetR = silent ? 0.0f : v.gain * p->chanR[ch] * l.gainR;
    const float k = 1.0f - std::exp(-1.0f / (p->rate * 0.005f));
    uint32_t start = n;
    for (uint32_t j = 0; j < n; ++j) {
        v.smoothL += (targetL - v.smoothL) * k;
        v.smoothR += (targetR - v.smoothR) * k;
        float env = 0.0f;
        if (v.clock >= 0) {
            if (start == n) start = j;
            env = 1.0f;
            if (v.releasing) env *= std::exp(-(v.clock - v.releaseClock) / v.releaseTime);
            if (v.decay > 0 && v.clock > v.decay) env *= std::exp((v.clock - v.decay) / -0.05f);
        }
        p->frameL[j] = v.smoothL * env;
        p->frameR[j] = v.smoothR * env;
        v.clock += 1.0f / p->rate;
    }
    if (start < n) {
        const SampleKit* kit = v.kit;
        float* destination = ((p->routeMask >> ch) & 1) && p->route[ch] ? p->route[ch] : out;
        float pl = 0, pr = 0;
        for (uint32_t m = 0; m < kit->micCount; ++m) {
            const uint32_t si = kit->hitSamples[uint64_t(v.hit) * kit->micCount + m];
            if (si >= kit->samples.count) continue;
            const KitSample& s = kit->samples[si];
            const KitMic& mic = kit->mics[m];
            float* dest = destination;
            if (p->laneOutputs[ch] && p->pieceOutput[ch]) {
                const bool layout = p->laneOutputCount[ch] >= 16;
                uint32_t index = layout ? mic.stem : mic.group;
                if (index == 255) index = p->pieceOutput[ch][v.piece];
                if (index >= (layout ? 16u : 8u) || index >= p->laneOutputCount[ch]) index = 0;
                dest = p->laneOutputs[ch][index] ? p->laneOutputs[ch][index] : destination;
            }
            const float pan = s.hasPan ? s.pan : mic.pan;
            const float theta = (pan + 1.0f) * (kHalfPi * 0.5f);
            float fl = std::cos(theta) * kInvSqrtHalf, fr = std::sin(theta) * kInvSqrtHalf;
            if (s.channels == 2) fl = std::min(fl, 1.0f), fr = std::min(fr, 1.0f);
            const float g = s.scale * mic.gain;
            const double step = double(v.pitch) * s.rate / p->rate;
            const double base = v.sampleTime * s.rate;
            const int32_t stream = v.streams[m];
            for (uint32_t j = start; j < n; ++j) {
                const double pos = base + double(j - start) * step;
                if (pos >= double(s.frames) + 2) break;
                const int64_t i = int64_t(std::floor(pos));
                const float d = float(pos - double(i));
                float left, right;
                if (s.channels == 1 && step == 1.0 && d == 0.0f) {
                    left = right = kitSampleValue(kit, s, stream, i, 0, &p->misses);
                } else {
                    left = kitSampleCubic(kit, s, stream, i, d, 0, &p->misses);
                    right = s.channels == 2 ? kitSampleCubic(kit, s, stream, i, d, 1, &p->misses) : left;
                }
                const float a = left * g * fl * p->frameL[j], b = right * g * fr * p->frameR[j];
                dest[2 * (offset + j)] += a;
                dest[2 * (offset + j) + 1] += b;
                pl = std::max(pl, std::fabs(a));
                pr = std::max(pr, std::fabs(b));
            }
            if (stream >= 0) {
                const double end = base + double(n - start) * step;
                if (end > double(s.headFrames) + 2)
                    SampleStreamer::consume(kit->streamer, uint32_t(stream),
                                            uint64_t(end) + s.fileOffsetFrames - 2);
            }
        }
        p->peakL[ch] = std::max(p->peakL[ch], pl);
        p->peakR[ch] = std::max(p->peakR[ch], pr);
        p->lanePeakL[ch][v.lane] = std::max(p->lanePeakL[ch][v.lane], pl);
        p->lanePeakR[ch][v.lane] = std::max(p->lanePeakR[ch][v.lane], pr);
        v.sampleTime += double(v.pitch) * double(n - start) / p->rate;
    }
    const bool ended = v.sampleTime >= v.duration ||
                       (v.releasing && v.clock - v.releaseClock > std::max(8.0f * v.releaseTime, 0.15f)) ||
                       (v.decay > 0 && v.clock - v.decay > 0.6f);
    if (ended) {
        stopStreams(v);
        v.active = 0;
    }
}

void render(void* self, float* out, uint32_t frames) {
    KitPlayer* p = playerOf(self);
    const uint32_t missesBefore = p->misses;
    if (p->inner)
        p->inner->render(p->inner->self, out, frames);
    else
        std::memset(out, 0, sizeof(float) * 2 * frames);
    for (uint32_t offset = 0; offset < frames; offset += kChunk) {
        const uint32_t n = std::min(kChunk, frames - offset);
        for (KitVoice& v : p->voices)
            if (v.active) renderVoice(p, v, out, offset, n);
    }
    if (p->misses != missesBefore) {
        for (const SampleKit* kit : p->kits)
            if (kit && kit->streamer) {
                SampleStreamer::addUnderruns(kit->streamer, int32_t(p->misses - missesBefore));
                break;
            }
    }
}

void releaseAll(void* self) {
    KitPlayer* p = playerOf(self);
    if (p->inner) p->inner->releaseAll(p->inner->self);
    for (KitVoice& v : p->voices)
        if (v.active && !v.releasing) release(v, 0.0025f);
}

void setLaneMix(void* self, uint8_t ch, uint8_t lane, const LaneMix* mix) {
    KitPlayer* p = playerOf(self);
    if (p->inner && p->inner->setLaneMix) p->inner->setLaneMix(p->inner->self, ch, lane, mix);
    if (ch > 15 || lane >= kLanes || !mix) return;
    p->lanes[ch][lane].mix = *mix;
    deriveLane(p->lanes[ch][lane]);
    p->solo[ch] = false;
    for (const LaneState& l : p->lanes[ch]) p->solo[ch] |= (l.mix.flags & kLaneSolo) != 0;
}

void setChannelMix(void* self, uint8_t ch, float gain, float pan) {
    KitPlayer* p = playerOf(self);
    if (p->inner && p->inner->setChannelMix) p->inner->setChannelMix(p->inner->self, ch, gain, pan);
    if (ch > 15) return;
    const float phi = (pan + 1.0f) * 0.5f * kHalfPi;
    p->chanL[ch] = std::cos(phi) * gain * kInvSqrtHalf;
    p->chanR[ch] = std::sin(phi) * gain * kInvSqrtHalf;
}

void channelMessage(void* self, uint8_t ch, uint8_t kind, uint8_t number, int32_t value) {
    KitPlayer* p = playerOf(self);
    if (p->inner && p->inner->channelMessage) p->inner->channelMessage(p->inner->self, ch, kind, number, value);
    if (ch > 15 || kind != kMessageController || (number != 7 && number != 11)) return;
    (number == 7 ? p->volume : p->expression)[ch] = float(std::clamp(value, 0, 127)) / 127.0f;
    const float ve = p->volume[ch] * p->expression[ch];
    p->ccGain[ch] = ve * ve * ve;
}

void peaks(float* own, float* inner, float* out) { *out = std::max(*own, *inner), *own = 0; }

void channelLevel(void* self, uint8_t ch, float* left, float* right) {
    KitPlayer* p = playerOf(self);
    float il = 0, ir = 0;
    if (p->inner && p->inner->channelLevel) p->inner->channelLevel(p->inner->self, ch, &il, &ir);
    if (ch > 15) {
        *left = il, *right = ir;
        return;
    }
    peaks(&p->peakL[ch], &il, left);
    peaks(&p->peakR[ch], &ir, right);
}

void laneLevel(void* self, uint8_t ch, uint8_t lane, float* left, float* right) {
    KitPlayer* p = playerOf(self);
    float il = 0, ir = 0;
    if (p->inner && p->inner->laneLevel) p->inner->laneLevel(p->inner->self, ch, lane, &il, &ir);
    if (ch > 15 || lane >= kLanes) {
        *left = il, *right = ir;
        return;
    }
    peaks(&p->lanePeakL[ch][lane], &il, left);
    peaks(&p->lanePeakR[ch][lane], &ir, right);
}

void setChannelOutputs(void* self, uint16_t mask, float* const buffers[16]) {
    KitPlayer* p = playerOf(self);
    if (p->inner && p->inner->setChannelOutputs) p->inner->setChannelOutputs(p->inner->self, mask, buffers);
    p->routeMask = buffers ? mask : 0;
    for (uint32_t c = 0; c < 16; ++c) p->route[c] = buffers ? buffers[c] : nullptr;
}

void setLaneOutputs(void* self, uint8_t ch, float* const* outputs, const uint8_t* map, uint8_t count) {
    KitPlayer* p = playerOf(self);
    if (p->inner && p->inner->setLaneOutputs) p->inner->setLaneOutputs(p->inner->self, ch, outputs, map, count);
    if (ch > 15) return;
    const bool on = outputs && map && count;
    p->laneOutputs[ch] = on ? outputs : nullptr;
    p->pieceOutput[ch] = on ? map : nullptr;
    p->laneOutputCount[ch] = on ? count : 0;
}

void destroy(void* self) {
    KitPlayer* p = playerOf(self);
    if (p->inner) p->inner->destroy(p->inner->self);
    for (KitVoice& v : p->voices)
        if (v.active) stopStreams(v);
    Allocator* a = p->header.allocator;
    for (uint32_t c = 0; c < 16; ++c) {
        if (p->lastHit[c]) a->free(a->user, p->lastHit[c], sizeof(uint32_t) * std::max(p->layerCounts[c], 1u));
        if (p->lastLayer[c])
            a->free(a->user, p->lastLayer[c], sizeof(uint32_t) * std::max(p->articulationCounts[c], 1u));
        SampleKit::release(p->refs[c]);
    }
    a->free(a->user, p, sizeof(KitPlayer));
}

}  // namespace

InstrumentDevice* createKitPlayer(Allocator* allocator, float sampleRate, uint32_t maxBlock,
                                  SampleKit* const kits[16], uint32_t seed, InstrumentDevice* inner) {
    (void)maxBlock;
    Allocator* a = allocatorOrDefault(allocator);
    KitPlayer* p = static_cast<KitPlayer*>(a->alloc(a->user, sizeof(KitPlayer), alignof(KitPlayer)));
    KV_CHECK_MSG(p, "grown");
    std::memset(static_cast<void*>(p), 0, sizeof *p);
    p->header.self = p;
    p->header.allocator = a;
    p->header.programChange = instrumentIgnoreProgram;
    p->header.noteOn = noteOn;
    p->header.noteOff = instrumentIgnoreNoteOff;
    p->header.releaseAll = releaseAll;
    p->header.setLaneMix = setLaneMix;
    p->header.setChannelMix = setChannelMix;
    p->header.render = render;
    p->header.destroy = destroy;
    p->header.channelMessage = channelMessage;
    p->header.channelLevel = channelLevel;
    p->header.laneLevel = laneLevel;
    p->header.setChannelOutputs = setChannelOutputs;
    p->header.setLaneOutputs = setLaneOutputs;
    p->rate = sampleRate > 0 ? sampleRate : 48000.0f;
    p->inner = inner;
    p->random = seed ? seed : kKitPlayerSeed;
    for (uint32_t c = 0; c < 16; ++c) {
        SampleKit* kit = kits ? kits[c] : nullptr;
        p->refs[c] = kit;
        SampleKit::retain(kit);
        p->kits[c] = kit && kit->layers.count ? kit : nullptr;
        p->layerCounts[c] = kit ? kit->layers.count : 0;
        p->articulationCounts[c] = kit ? kit->articulations.count : 0;
        p->lastHit[c] = static_cast<uint32_t*>(a->alloc(a->user, sizeof(uint32_t) * std::max(p->layerCounts[c], 1u), 4));
        p->lastLayer[c] =
            static_cast<uint32_t*>(a->alloc(a->user, sizeof(uint32_t) * std::max(p->articulationCounts[c], 1u), 4));
        KV_CHECK_MSG(p->lastHit[c] && p->lastLayer[c], "grown");
        std::memset(p->lastHit[c], 0, sizeof(uint32_t) * std::max(p->layerCounts[c], 1u));
        std::memset(p->lastLayer[c], 0, sizeof(uint32_t) * std::max(p->articulationCounts[c], 1u));
        p->chanL[c] = p->chanR[c] = p->volume[c] = p->expression[c] = p->ccGain[c] = 1.0f;
        for (LaneState& l : p->lanes[c]) {
            LaneMix::defaults(&l.mix);
            deriveLane(l);
        }
    }
    for (KitVoice& v : p->voices)
        for (int32_t& h : v.streams) h = -1;
    return &p->header;
}

uint32_t kitPlayerMisses(const InstrumentDevice* player) {
    return static_cast<const KitPlayer*>(player->self)->misses;
}

}  // namespace kv
