#include "core/audio/instruments/sampler/InstrumentPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/audio/instruments/sampler/SampleRead.h"

namespace kv {

namespace {

constexpr uint32_t kChunk = 256;
constexpr float kInvSqrtHalf = 1.0f / 0.70710677f;
constexpr float kQuarterPi = 0.7853981633974483f;

enum Stage : uint8_t { kAttack = 0, kHold = 1, kDecay = 2, kSustain = 3, kRelease = 4 };

struct PlayerChannel {
    float targetL, targetR, gainL, gainR;
    float volume, expression, ccTarget, ccGain;
    float bend;
    uint8_t pedal;
    float peakL, peakR;
    float addedAttack, releaseFactor, sensitivity, cutoff;
};

struct InstrumentVoice {
    uint8_t active, channel, note, velocity, stage, releasing, held, fading, releaseVoice, bendCount, gainCount;
    uint32_t zone, hit;
    const SampleKit* kit;
    double positions[kKitMaxMics];
    int32_t streams[kKitMaxMics];
    uint16_t finished;  // microphones past their end
    float pitchOffset, gain, level, fade, fadeTime, holdTimer, time;
    float filter, states[4];
    uint8_t string, palm, harmonic;
    float vibrato, palmLevel, palmFactor, harmonicLevel;
    uint32_t serial;
    NotePoint bends[kNoteBendPoints];
    NotePoint gains[kNoteGainPoints];
};

struct InstrumentPlayer {
    InstrumentDevice header;
    float rate;
    uint32_t maxBlock;
    SampleKit* kits[16];
    SampleKit* refs[16];
    uint32_t* lastHit[16];
    uint32_t layerCounts[16];
    InstrumentVoice voices[kInstrumentPlayerVoices];
    PlayerChannel channels[16];
    uint32_t random, serial, misses;
    uint8_t articulationMask[16];
    float* scratch;  // 16 channels x left and right x maxBlock
    bool touched[16];
    float frameGain[kChunk];
    float sumL[kChunk], sumR[kChunk];
    uint16_t routeMask;
    float* route[16];
    uint16_t guitarMask;
    InstrumentDevice* strings;  // plays dead notes and string noises of guitar kits
    float* stringsOut;
    ChannelSplit stringsSplit;
};

InstrumentPlayer* playerOf(void* self) { return static_cast<InstrumentPlayer*>(self); }

float* left(InstrumentPlayer* p, uint32_t c) { return p->scratch + size_t(c) * 2 * p->maxBlock; }
float* right(InstrumentPlayer* p, uint32_t c) { return left(p, c) + p->maxBlock; }

// A curve of points at time t: linear between them, held outside.
float curveAt(const NotePoint* points, uint32_t count, float t, float none) {
    if (count == 0) return none;
    if (t <= points[0].time) return points[0].value;
    for (uint32_t i = 1; i < count; ++i)
        if (t < points[i].time) {
            const float span = points[i].time - points[i - 1].time;
            const float f = span > 0 ? (t - points[i - 1].time) / span : 1.0f;
            return points[i - 1].value + (points[i].value - points[i - 1].value) * f;
        }
    return points[count - 1].value;
}

int32_t layerFor(const SampleKit* kit, const KitZone& z, uint32_t velocity, int32_t* distance) {
    int32_t best = -1, bestDistance = INT32_MAX;
    for (uint32_t l = z.firstLayer; l < z.firstLayer + z.layerCount; ++l) {
        const KitLayer& L = kit->layers[l];
        const int32_t d = int32_t(velocity) < L.velLo ? L.velLo - int32_t(velocity)
                          : int32_t(velocity) > L.velHi ? int32_t(velocity) - L.velHi
                                                         : 0;
        if (d < bestDistance) bestDistance = d, best = int32_t(l);
        if (d == 0) break;
    }
    *distance = bestDistance;
    return best;
}

void stopStreams(InstrumentVoice& v) {
    for (int32_t& h : v.streams) {
        if (h >= 0 && v.kit && v.kit->streamer) SampleStreamer::cancel(v.kit->streamer, uint32_t(h));
        h = -1;
    }
}

void startFade(InstrumentVoice& v, float time) {
    if (v.fading && v.fadeTime <= time) return;
    v.fading = 1;
    v.fadeTime = time;
}

void startVoice(InstrumentPlayer* p, uint32_t ch, uint32_t zoneIndex, uint32_t note, uint32_t velocity, float heldTime,
                const NoteEvent* e) {
    const SampleKit* kit = p->kits[ch];
    const KitZone& z = kit->zones[zoneIndex];
    const PlayerChannel& c = p->channels[ch];
    const float attenuation = z.release ? std::pow(10.0f, heldTime * z.releaseDecay / -20.0f) : 1.0f;
    int32_t distance = 0;
    const int32_t layerIndex = layerFor(kit, z, velocity, &distance);
    if (layerIndex < 0) return;
    const KitLayer& layer = kit->layers[uint32_t(layerIndex)];
    if (layer.hitCount == 0) return;
    const float v127 = float(velocity) / 127.0f;
    float velocityGain = layer.fullVelocity ? std::min(float(velocity) / layer.fullVelocity, 1.0f)
                                            : z.velTrack * v127 * v127 + (1.0f - z.velTrack);
    if (c.sensitivity != 1.0f) velocityGain = std::max(1.0f - c.sensitivity * (1.0f - velocityGain), 0.02f);
    const float gain = attenuation * z.gain * kit->normalGain * c.ccTarget * velocityGain;
    if (!(gain > 0)) return;
    InstrumentVoice* voice = nullptr;
    for (InstrumentVoice& v : p->voices)
        if (!v.active) {
            voice = &v;
            break;
        }
    if (!voice)
        for (InstrumentVoice& v : p->voices)
            if ((v.releasing || v.fading) && (!voice || v.serial < voice->serial)) voice = &v;
    if (!voice) {
        voice = &p->voices[0];
        for (InstrumentVoice& v : p->voices)
            if (v.serial < voice->serial) voice = &v;
    }
    if (voice->active) stopStreams(*voice);
    const uint32_t choice = kitChooseHit(layer, &p->lastHit[ch][uint32_t(layerIndex)], &p->random);
    InstrumentVoice& v = *voice;
    std::memset(&v, 0, sizeof v);
    v.active = 1;
    v.channel = uint8_t(ch);
    v.note = uint8_t(note);
    v.velocity = uint8_t(velocity);
    v.zone = zoneIndex;
    v.hit = layer.firstHit + choice;
    v.kit = kit;
    v.pitchOffset = (float(note) - float(z.root)) * z.keytrack;
    v.gain = gain;
    v.releaseVoice = z.release;
    v.serial = ++p->serial;
    v.fade = 1.0f;
    for (uint32_t m = 0; m < kKitMaxMics; ++m) v.streams[m] = -1;
    for (uint32_t m = 0; m < kit->micCount; ++m) {
        const uint32_t s = kit->hitSamples[uint64_t(v.hit) * kit->micCount + m];
        if (s < kit->samples.count) v.streams[m] = openKitSampleStream(kit, kit->samples[s]);
    }
    const float attack = z.attack + c.addedAttack;
    if (attack > 0)
        v.stage = kAttack, v.level = 0;
    else if (z.hold > 0)
        v.stage = kHold, v.level = 1;
    else if (z.decay > 0)
        v.stage = kDecay, v.level = 1;
    else
        v.stage = kSustain, v.level = z.sustain;
    v.string = kNoString;
    if (e && kit->guitar) {
        const float f = 440.0f * std::exp2((float(note) - 69.0f) / 12.0f);
        const float vel = float(velocity) / 127.0f;
        v.string = e->string == kNoString ? kNoString : uint8_t(e->string & 0x7F);
        v.vibrato = (e->flags & kNoteVibrato) ? 22.0f : 0.0f;
        float cutoff = 0;
        if ((e->flags & kNotePalmMute) && z.articulation != kArticulationPalm) {
            const float T = (0.6f + 0.4f * std::min(1.0f, 82.0f / f)) * (0.14f + 0.16f * vel);
            v.palm = 1;
            v.palmLevel = 1.0f;
            v.palmFactor = std::exp(-6.9f / (T * p->rate));
            cutoff = std::clamp((2.5f * vel + 1.5f) * f, 200.0f, 1800.0f);
        }
        if ((e->flags & kNoteHarmonicNatural) && z.articulation != kArticulationHarmonic && !v.palm) {
            v.harmonic = 1;
            v.harmonicLevel = 0;
            cutoff = 1.5f * f;
        }
        if (cutoff > 0) v.filter = 1.0f - std::exp(-2.0f * 3.14159265f * cutoff / p->rate);
    }
    if (c.cutoff > 0) {
        const float k = 1.0f - std::exp(-2.0f * 3.14159265f * c.cutoff / p->rate);
        if (v.filter == 0 || k < v.filter) v.filter = k;
    }
    if (e) {
        v.bendCount = std::min<uint8_t>(e->bendCount, kNoteBendPoints);
        v.gainCount = std::min<uint8_t>(e->gainCount, kNoteGainPoints);
        std::memcpy(v.bends, e->bends, sizeof(NotePoint) * v.bendCount);
        std::memcpy(v.gains, e->gains, sizeof(NotePoint) * v.gainCount);
    }
}

void chooseZones(InstrumentPlayer* p, uint32_t ch, uint32_t note, uint32_t velocity, uint8_t release,
                 uint32_t articulation, float heldTime, const NoteEvent* e) {
    const SampleKit* kit = p->kits[ch];
    uint32_t count = 0;
    const uint16_t* run = SampleKit::zonesForKey(kit, note, &count);
    bool found = false;
    for (uint32_t i = 0; i < count; ++i) {
        const KitZone& z = kit->zones[run[i]];
        if (z.release == release && z.articulation == articulation) found = true;
    }
    if (!found) articulation = 0;
    bool any = false;
    int32_t nearest = -1, nearestDistance = INT32_MAX;
    for (uint32_t i = 0; i < count; ++i) {
        const KitZone& z = kit->zones[run[i]];
        if (z.release != release || z.articulation != articulation || z.layerCount == 0) continue;
        int32_t distance = 0;
        layerFor(kit, z, velocity, &distance);
        if (distance == 0) {
            startVoice(p, ch, run[i], note, velocity, heldTime, e);
            any = true;
        } else if (distance < nearestDistance) {
            nearestDistance = distance, nearest = run[i];
        }
    }
    if (!any && nearest >= 0) startVoice(p, ch, uint32_t(nearest), note, velocity, heldTime, e);
}

void fadeString(InstrumentPlayer* p, uint32_t ch, uint8_t string) {
    for (InstrumentVoice& v : p->voices)
        if (v.active && v.channel == ch && !v.releaseVoice && v.string == (string & 0x7F)) startFade(v, 0.03f);
}

// A legato note glides the string's sounding voice; true when it did.
bool glide(InstrumentPlayer* p, uint32_t ch, const NoteEvent* e) {
    InstrumentVoice* newest = nullptr;
    for (InstrumentVoice& v : p->voices)
        if (v.active && v.channel == ch && v.string == (e->string & 0x7F) && !v.fading && !v.releaseVoice &&
            v.level * v.fade >= 0.01f && (!newest || v.serial > newest->serial))
            newest = &v;
    if (!newest || std::abs(int32_t(newest->note) - int32_t(e->pitch)) > 7) return false;
    InstrumentVoice& v = *newest;
    const KitZone& z = v.kit->zones[v.zone];
    v.note = e->pitch;
    v.velocity = e->velocity;
    v.pitchOffset = (float(e->pitch) - float(z.root)) * z.keytrack;
    v.time = 0;
    v.releasing = v.held = 0;
    if (v.stage == kRelease) v.stage = kSustain;
    v.vibrato = (e->flags & kNoteVibrato) ? 22.0f : 0.0f;
    v.bendCount = std::min<uint8_t>(e->bendCount, kNoteBendPoints);
    v.gainCount = std::min<uint8_t>(e->gainCount, kNoteGainPoints);
    std::memcpy(v.bends, e->bends, sizeof(NotePoint) * v.bendCount);
    std::memcpy(v.gains, e->gains, sizeof(NotePoint) * v.gainCount);
    return true;
}

// Zones recorded on the note's string; false when the choice by key must run.
bool chooseByString(InstrumentPlayer* p, uint32_t ch, const NoteEvent* e, uint32_t a) {
    const SampleKit* kit = p->kits[ch];
    bool stringZones = false;
    for (const KitZone& z : kit->zones)
        if (!z.release && z.articulation == a && z.string) stringZones = true;
    if (!stringZones) a = 0;
    int32_t winner = -1;
    int32_t bestCost = INT32_MAX, bestDistance = INT32_MAX;
    for (uint32_t i = 0; i < kit->zones.count; ++i) {
        const KitZone& z = kit->zones[i];
        if (z.release || z.articulation != a || !z.string || !z.layerCount) continue;
        const int32_t distance = std::abs(int32_t(e->pitch) - int32_t(z.root));
        const int32_t cost = distance + (std::fabs(float(z.string) - float(e->openPitch)) <= 2.5f ? 0 : 2);
        if (cost < bestCost || (cost == bestCost && distance < bestDistance))
            bestCost = cost, bestDistance = distance, winner = int32_t(i);
    }
    if (winner < 0 || bestDistance > 12) return false;
    const KitZone& w = kit->zones[uint32_t(winner)];
    bool any = false;
    int32_t nearest = -1, nearestDistance = INT32_MAX;
    for (uint32_t i = 0; i < kit->zones.count; ++i) {
        const KitZone& z = kit->zones[i];
        if (z.release || z.articulation != a || z.root != w.root || z.string != w.string || !z.layerCount) continue;
        int32_t distance = 0;
        layerFor(kit, z, e->velocity, &distance);
        if (distance == 0) {
            startVoice(p, ch, i, e->pitch, e->velocity, 0.0f, e);
            any = true;
        } else if (distance < nearestDistance) {
            nearestDistance = distance, nearest = int32_t(i);
        }
    }
    if (!any && nearest >= 0) startVoice(p, ch, uint32_t(nearest), e->pitch, e->velocity, 0.0f, e);
    return true;
}

void noteOn(void* self, const NoteEvent* e) {
    InstrumentPlayer* p = playerOf(self);
    const uint32_t ch = e->channel > 15 ? 0 : e->channel;
    if (!p->kits[ch]) return;
    const bool guitar = (p->guitarMask >> ch) & 1;
    if ((e->flags & kNoteStringNoise) && !guitar) return;
    uint32_t a = uint32_t(SampleKit::articulationOfFlags(e->flags));
    if (!((p->articulationMask[ch] >> a) & 1)) a = (e->flags & kNoteShort) ? 1 : 0;
    const bool hasString = e->string != kNoString;
    if (guitar) {
        if (e->flags & kNoteStringNoise) {
            if (p->strings) p->strings->noteOn(p->strings->self, e);
            return;
        }
        if ((e->flags & kNoteDead) && a != kArticulationDead) {
            if (hasString) fadeString(p, ch, e->string);
            if (p->strings) p->strings->noteOn(p->strings->self, e);
            return;
        }
        if (hasString && (e->flags & (kNoteHammerOn | kNotePullOff | kNoteLegatoSlide)) && a != kArticulationLegato &&
            glide(p, ch, e))
            return;
    }
    for (InstrumentVoice& v : p->voices)
        if (v.active && v.channel == ch && !v.releaseVoice && v.note == e->pitch) startFade(v, 0.03f);
    if (guitar && hasString) fadeString(p, ch, e->string);
    if (guitar && e->openPitch && !(e->flags & (kNoteHarmonicNatural | kNoteHarmonicPinch)) && chooseByString(p, ch, e, a))
        return;
    chooseZones(p, ch, e->pitch, e->velocity, 0, a, 0.0f, e);
}

void releaseVoice(InstrumentPlayer* p, InstrumentVoice& v) {
    v.releasing = 1;
    const SampleKit* kit = v.kit;
    bool oneShot = false;
    for (uint32_t m = 0; m < kit->micCount; ++m) {
        const uint32_t s = kit->hitSamples[uint64_t(v.hit) * kit->micCount + m];
        if (s < kit->samples.count) {
            oneShot = kit->samples[s].mode == 3;
            break;
        }
    }
    if (!oneShot) v.stage = kRelease;
    const KitZone& z = kit->zones[v.zone];
    if (!v.releaseVoice && !z.release) chooseZones(p, v.channel, v.note, v.velocity, 1, z.articulation, v.time, nullptr);
}

void noteOff(void* self, uint8_t channel, uint8_t pitch, uint8_t track, uint8_t string) {
    InstrumentPlayer* p = playerOf(self);
    if (channel < 16 && ((p->guitarMask >> channel) & 1) && p->strings)
        p->strings->noteOff(p->strings->self, channel, pitch, track, string);
    if (channel > 15 || (string >= 128 && string <= 254)) return;
    for (InstrumentVoice& v : p->voices) {
        if (!v.active || v.channel != channel || v.note != pitch || v.releasing || v.held || v.fading || v.releaseVoice)
            continue;
        if (p->channels[channel].pedal)
            v.held = 1;
        else
            releaseVoice(p, v);
    }
}

void releaseAll(void* self) {
    InstrumentPlayer* p = playerOf(self);
    if (p->strings) p->strings->releaseAll(p->strings->self);
    for (InstrumentVoice& v : p->voices)
        if (v.active) startFade(v, 0.01f);
    for (PlayerChannel& c : p->channels) c.pedal = 0;
}

void setChannelMix(void* self, uint8_t ch, float gain, float pan) {
    InstrumentPlayer* p = playerOf(self);
    if (ch > 15) return;
    PlayerChannel& c = p->channels[ch];
    c.targetL = gain * (pan > 0 ? 1.0f - pan : 1.0f);
    c.targetR = gain * (pan < 0 ? 1.0f + pan : 1.0f);
    for (const InstrumentVoice& v : p->voices)
        if (v.active && v.channel == ch) return;
    c.gainL = c.targetL, c.gainR = c.targetR;
}

void channelMessage(void* self, uint8_t ch, uint8_t kind, uint8_t number, int32_t value) {
    InstrumentPlayer* p = playerOf(self);
    if (ch > 15) return;
    PlayerChannel& c = p->channels[ch];
    if (kind == kMessagePitchWheel) {
        c.bend = float(value) * 200.0f / 8192.0f;
    } else if (kind == kMessageController && (number == 7 || number == 11)) {
        (number == 7 ? c.volume : c.expression) = float(std::clamp(value, 0, 127)) / 127.0f;
        const float ve = c.volume * c.expression;
        c.ccTarget = ve * ve * ve;
    } else if (kind == kMessageController && number == 64) {
        const bool down = value > 63;
        const bool lifted = c.pedal && !down;
        c.pedal = down;
        if (lifted)
            for (InstrumentVoice& v : p->voices)
                if (v.active && v.channel == ch && v.held) {
                    v.held = 0;
                    releaseVoice(p, v);
                }
    }
}

void setParam(void* self, uint8_t ch, uint32_t index, float value) {
    InstrumentPlayer* p = playerOf(self);
    if (ch > 15) return;
    PlayerChannel& c = p->channels[ch];
    switch (index) {
        case 69: c.addedAttack = value > 0 ? value / 1000.0f : 0.0f; break;
        case 70: c.releaseFactor = value > 0 ? value / 100.0f : 1.0f; break;
        case 71: c.sensitivity = value >= 0 ? value / 100.0f : 1.0f; break;
        case 72: c.cutoff = value >= 100 ? 0.0f : 400.0f * std::exp2(5.6f * value / 100.0f); break;
        default: break;
    }
}

void renderVoice(InstrumentPlayer* p, InstrumentVoice& v, uint32_t offset, uint32_t n) {
    const uint32_t ch = v.channel;
    if (!p->touched[ch]) {
        std::memset(left(p, ch), 0, sizeof(float) * p->maxBlock);
        std::memset(right(p, ch), 0, sizeof(float) * p->maxBlock);
        p->touched[ch] = true;
    }
    const SampleKit* kit = v.kit;
    const KitZone& z = kit->zones[v.zone];
    const PlayerChannel& c = p->channels[ch];
    const float u = curveAt(v.gains, v.gainCount, v.time, 1.0f);
    const float releaseTime = std::max(z.releaseTime * (c.releaseFactor != 1.0f ? c.releaseFactor : 1.0f), 0.001f);
    const float releaseStep = std::exp(-1.0f / (p->rate * releaseTime / 6.9f));
    const float decayStep = std::exp(-1.0f / (p->rate * std::max(z.decay, 0.001f) / 6.9f));
    const float fadeStep = v.fading ? std::exp(-1.0f / (p->rate * v.fadeTime)) : 1.0f;
    const float attackStep = (1.0f / p->rate) / std::max(z.attack + c.addedAttack, 0.0001f);
    for (uint32_t j = 0; j < n; ++j) {
        switch (v.stage) {
            case kAttack:
                v.level += attackStep;
                if (v.level >= 1.0f) v.level = 1.0f, v.stage = kHold, v.holdTimer = 0;
                break;
            case kHold:
                v.holdTimer += 1.0f / p->rate;
                if (v.holdTimer >= z.hold) v.stage = kDecay;
                break;
            case kDecay:
                v.level = z.sustain + (v.level - z.sustain) * decayStep;
                if (std::fabs(v.level - z.sustain) < 0.0001f) v.level = z.sustain, v.stage = kSustain;
                break;
            case kSustain: break;
            default: v.level *= releaseStep; break;
        }
        v.fade *= fadeStep;
        float gain = v.fade * v.level * v.gain * u;
        if (v.palm) {
            gain *= v.palmLevel;
            v.palmLevel *= v.palmFactor;
        }
        if (v.harmonic) {
            gain *= v.harmonicLevel;
            v.harmonicLevel = std::min(1.0f, v.harmonicLevel + (1.0f / p->rate) / 0.004f);
        }
        p->frameGain[j] = gain;
    }
    // Pitch at the sub-block's start and end; guitars glide between them.
    auto centsAt = [&](float t) {
        float cents = v.pitchOffset + curveAt(v.bends, v.bendCount, t, 0.0f) + c.bend;
        if (v.vibrato > 0 && t > 0.08f)
            cents += v.vibrato * std::min(1.0f, (t - 0.08f) * 4.0f) * std::sin(2.0f * 3.14159265f * 5.3f * (t - 0.08f));
        return cents;
    };
    const double ratio = std::exp2(double(centsAt(v.time)) / 1200.0);
    const double ratioEnd = kit->guitar ? std::exp2(double(centsAt(v.time + float(n) / p->rate)) / 1200.0) : ratio;
    std::memset(p->sumL, 0, sizeof(float) * n);
    std::memset(p->sumR, 0, sizeof(float) * n);
    uint32_t present = 0;
    for (uint32_t m = 0; m < kit->micCount; ++m) {
        const uint32_t si = kit->hitSamples[uint64_t(v.hit) * kit->micCount + m];
        if (si >= kit->samples.count || ((v.finished >> m) & 1)) continue;
        ++present;
        const KitSample& s = kit->samples[si];
        const KitMic& mic = kit->mics[m];
        const float pan = s.hasPan ? s.pan : mic.pan;
        float fl, fr;
        if (s.channels == 2) {
            fl = pan > 0 ? 1.0f - pan : 1.0f;
            fr = pan < 0 ? 1.0f + pan : 1.0f;
        } else {
            const float theta = (pan + 1.0f) * kQuarterPi;
            fl = std::cos(theta) * kInvSqrtHalf;
            fr = std::sin(theta) * kInvSqrtHalf;
        }
        const float g = s.scale * mic.gain;
        const double step = ratio * s.rate / p->rate;
        const double stepGrowth = (ratioEnd - ratio) * s.rate / p->rate / double(n);
        const bool loops = (s.mode == 1 || (s.mode == 2 && !v.releasing)) && s.loopEnd > s.loopStart + 1;
        const double loopLength = double(s.loopEnd) - double(s.loopStart);
        double pos = v.positions[m];
        for (uint32_t j = 0; j < n; ++j) {
            if (loops && pos >= double(s.loopEnd)) pos -= std::ceil((pos - double(s.loopEnd) + 1e-9) / loopLength) * loopLength;
            if (!loops && pos >= double(s.frames)) {
                v.finished |= uint16_t(1u << m);
                break;
            }
            const int64_t i = int64_t(std::floor(pos));
            const float d = float(pos - double(i));
            const float l = kitSampleCubic(kit, s, v.streams[m], i, d, 0, &p->misses);
            const float r = s.channels == 2 ? kitSampleCubic(kit, s, v.streams[m], i, d, 1, &p->misses) : l;
            p->sumL[j] += l * g * fl * p->frameGain[j];
            p->sumR[j] += r * g * fr * p->frameGain[j];
            pos += step + stepGrowth * double(j);
        }
        v.positions[m] = pos;
        if (v.streams[m] >= 0 && pos > double(s.headFrames) + 2)
            SampleStreamer::consume(kit->streamer, uint32_t(v.streams[m]), uint64_t(pos) + s.fileOffsetFrames - 2);
    }
    float* outL = left(p, ch) + offset;
    float* outR = right(p, ch) + offset;
    for (uint32_t j = 0; j < n; ++j) {
        float a = p->sumL[j], b = p->sumR[j];
        if (v.filter > 0) {
            v.states[0] += (a - v.states[0]) * v.filter;
            v.states[1] += (v.states[0] - v.states[1]) * v.filter;
            v.states[2] += (b - v.states[2]) * v.filter;
            v.states[3] += (v.states[2] - v.states[3]) * v.filter;
            a = v.states[1], b = v.states[3];
        }
        outL[j] += a;
        outR[j] += b;
    }
    v.time += float(n) / p->rate;
    const bool ended = present == 0 || (v.fading && v.fade < 0.0001f) ||
                       (v.stage == kRelease && v.level * v.fade < 0.0001f) ||
                       (v.palm && v.level * v.fade * v.palmLevel < 0.0001f);
    if (ended) {
        stopStreams(v);
        v.active = 0;
    }
}

void mixChannel(InstrumentPlayer* p, uint32_t ch, float* out, uint32_t frames, bool stereo) {
    PlayerChannel& c = p->channels[ch];
    const float k = 1.0f - std::exp(-1.0f / (p->rate * 0.005f));
    float* dest = ((p->routeMask >> ch) & 1) && p->route[ch] ? p->route[ch] : out;
    const float* l = left(p, ch);
    const float* r = stereo ? right(p, ch) : l;
    for (uint32_t j = 0; j < frames; ++j) {
        c.gainL += (c.targetL - c.gainL) * k;
        c.gainR += (c.targetR - c.gainR) * k;
        c.ccGain += (c.ccTarget - c.ccGain) * k;
        const float a = l[j] * c.gainL * c.ccGain, b = r[j] * c.gainR * c.ccGain;
        dest[2 * j] += a;
        dest[2 * j + 1] += b;
        c.peakL = std::max(c.peakL, std::fabs(a));
        c.peakR = std::max(c.peakR, std::fabs(b));
    }
}

void renderSplit(void* self, float* out, uint32_t frames, uint16_t mask, ChannelSplit* split) {
    InstrumentPlayer* p = playerOf(self);
    frames = std::min(frames, p->maxBlock);
    std::memset(out, 0, sizeof(float) * 2 * frames);
    std::memset(p->touched, 0, sizeof p->touched);
    if (p->strings && p->guitarMask) {
        p->strings->renderSplit(p->strings->self, p->stringsOut, frames, p->guitarMask, &p->stringsSplit);
        for (uint32_t c = 0; c < 16; ++c) {
            const float* l = p->stringsSplit.buffers[c];
            if (!((p->guitarMask >> c) & 1) || !l) continue;
            const float k = p->kits[c]->level * 0.5f;
            for (uint32_t j = 0; j < frames; ++j) left(p, c)[j] = right(p, c)[j] = l[j] * k;
            p->touched[c] = true;
        }
    }
    const uint32_t missesBefore = p->misses;
    for (InstrumentVoice& v : p->voices) {
        for (uint32_t offset = 0; v.active && offset < frames; offset += kChunk)
            renderVoice(p, v, offset, std::min(kChunk, frames - offset));
    }
    if (p->misses != missesBefore)
        for (const SampleKit* kit : p->kits)
            if (kit && kit->streamer) {
                SampleStreamer::addUnderruns(kit->streamer, int32_t(p->misses - missesBefore));
                break;
            }
    for (uint32_t c = 0; c < 16; ++c) {
        const bool masked = (mask >> c) & 1;
        if (masked && split) {
            if (!p->touched[c]) {
                std::memset(left(p, c), 0, sizeof(float) * p->maxBlock);
                std::memset(right(p, c), 0, sizeof(float) * p->maxBlock);
            }
            split->buffers[c] = left(p, c);
            split->buffers[16 + c] = right(p, c);
        } else {
            if (split) split->buffers[c] = split->buffers[16 + c] = nullptr;
            if (p->touched[c]) mixChannel(p, c, out, frames, true);
        }
    }
}

void render(void* self, float* out, uint32_t frames) { renderSplit(self, out, frames, 0, nullptr); }

void mixSplit(void* self, float* out, uint32_t frames, uint16_t mask, uint16_t stereoMask) {
    InstrumentPlayer* p = playerOf(self);
    frames = std::min(frames, p->maxBlock);
    for (uint32_t c = 0; c < 16; ++c)
        if ((mask >> c) & 1) mixChannel(p, c, out, frames, (stereoMask >> c) & 1);
}

void channelLevel(void* self, uint8_t ch, float* l, float* r) {
    InstrumentPlayer* p = playerOf(self);
    if (ch > 15) {
        *l = *r = 0;
        return;
    }
    *l = p->channels[ch].peakL, *r = p->channels[ch].peakR;
    p->channels[ch].peakL = p->channels[ch].peakR = 0;
}

void setChannelOutputs(void* self, uint16_t mask, float* const buffers[16]) {
    InstrumentPlayer* p = playerOf(self);
    p->routeMask = buffers ? mask : 0;
    for (uint32_t c = 0; c < 16; ++c) p->route[c] = buffers ? buffers[c] : nullptr;
}

void ignoreLaneMix(void*, uint8_t, uint8_t, const LaneMix*) {}

void destroy(void* self) {
    InstrumentPlayer* p = playerOf(self);
    for (InstrumentVoice& v : p->voices)
        if (v.active) stopStreams(v);
    Allocator* a = p->header.allocator;
    for (uint32_t c = 0; c < 16; ++c) {
        a->free(a->user, p->lastHit[c], sizeof(uint32_t) * std::max(p->layerCounts[c], 1u));
        SampleKit::release(p->refs[c]);
    }
    a->free(a->user, p->scratch, sizeof(float) * 32 * p->maxBlock);
    if (p->strings) p->strings->destroy(p->strings->self);
    if (p->stringsOut) a->free(a->user, p->stringsOut, sizeof(float) * 2 * p->maxBlock);
    a->free(a->user, p, sizeof(InstrumentPlayer));
}

}  // namespace

InstrumentDevice* createInstrumentPlayer(Allocator* allocator, float sampleRate, uint32_t maxBlock,
                                         SampleKit* const kits[16], uint32_t seed, InstrumentDevice* stringSynth) {
    Allocator* a = allocatorOrDefault(allocator);
    InstrumentPlayer* p = static_cast<InstrumentPlayer*>(a->alloc(a->user, sizeof(InstrumentPlayer), alignof(InstrumentPlayer)));
    KV_CHECK_MSG(p, "grown");
    std::memset(static_cast<void*>(p), 0, sizeof *p);
    InstrumentDevice& h = p->header;
    h.self = p;
    h.allocator = a;
    h.programChange = instrumentIgnoreProgram;
    h.noteOn = noteOn;
    h.noteOff = noteOff;
    h.releaseAll = releaseAll;
    h.setLaneMix = ignoreLaneMix;
    h.setChannelMix = setChannelMix;
    h.render = render;
    h.destroy = destroy;
    h.channelMessage = channelMessage;
    h.channelLevel = channelLevel;
    h.renderSplit = renderSplit;
    h.mixSplit = mixSplit;
    h.setChannelOutputs = setChannelOutputs;
    h.setParam = setParam;
    p->rate = sampleRate > 0 ? sampleRate : 48000.0f;
    p->maxBlock = maxBlock ? maxBlock : 512;
    p->random = seed ? seed : kInstrumentPlayerSeed;
    p->scratch = static_cast<float*>(a->alloc(a->user, sizeof(float) * 32 * p->maxBlock, 16));
    KV_CHECK_MSG(p->scratch, "grown");
    for (uint32_t c = 0; c < 16; ++c) {
        SampleKit* kit = kits ? kits[c] : nullptr;
        p->refs[c] = kit;
        SampleKit::retain(kit);
        p->kits[c] = kit && kit->melodic && kit->zones.count && kit->layers.count ? kit : nullptr;
        p->layerCounts[c] = kit ? kit->layers.count : 0;
        p->lastHit[c] = static_cast<uint32_t*>(a->alloc(a->user, sizeof(uint32_t) * std::max(p->layerCounts[c], 1u), 4));
        KV_CHECK_MSG(p->lastHit[c], "grown");
        std::memset(p->lastHit[c], 0, sizeof(uint32_t) * std::max(p->layerCounts[c], 1u));
        if (kit)
            for (const KitZone& z : kit->zones)
                if (!z.release && z.articulation < 8) p->articulationMask[c] |= uint8_t(1u << z.articulation);
        if (p->kits[c] && kit->guitar) p->guitarMask |= uint16_t(1u << c);
        PlayerChannel& ch = p->channels[c];
        ch.targetL = ch.targetR = ch.gainL = ch.gainR = 1.0f;
        ch.volume = ch.expression = ch.ccTarget = ch.ccGain = 1.0f;
        ch.releaseFactor = ch.sensitivity = 1.0f;
    }
    // The string synth is only kept while some channel plays a guitar.
    if (stringSynth && p->guitarMask && stringSynth->renderSplit) {
        p->strings = stringSynth;
        p->stringsOut = static_cast<float*>(a->alloc(a->user, sizeof(float) * 2 * p->maxBlock, 16));
        KV_CHECK_MSG(p->stringsOut, "grown");
    } else if (stringSynth) {
        stringSynth->destroy(stringSynth->self);
    }
    return &p->header;
}

}  // namespace kv
