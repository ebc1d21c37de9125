#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/audio/instruments/soundfont/SoundFontDevice.h"
#include "core/model/DrumPieces.h"

namespace kv {
namespace {

constexpr uint32_t kPiece = 64;
constexpr float kDeviceGainDb = -6.0f;
constexpr int32_t kKitVoices = 128;
constexpr float kDoubleHitFirst = 0.45f;
constexpr float kDoubleHitGap = 0.028f;    // seconds
constexpr float kDecayTime = 0.06f;        // seconds, time constant after the hold
constexpr float kDecayFloor = 0.0001f;
// Technique kinds read from the piece table's sound model numbers.
constexpr uint8_t kKindChokedByGroup = 6;  // open or half-open hi-hat
constexpr uint8_t kKindChoke = 11;         // cymbal choke

SoundFontKitDevice* kitOf(void* self) { return static_cast<SoundFontKitDevice*>(self); }
int32_t laneChannel(uint32_t ch, uint32_t lane) { return int32_t(ch * kKitLanes + lane); }

// No piece of the shared table carries a double-hit mark yet.
bool techniqueIsDoubleHit(const DrumTechnique&) { return false; }

void applyLane(SoundFontKitDevice* d, uint32_t ch, uint32_t lane) {
    const LaneMix& mix = d->lanes[ch][lane];
    bool soloed = false;
    for (uint32_t l = 0; l < kKitLanes; l++) soloed |= (d->lanes[ch][l].flags & kLaneSolo) != 0;
    float gain = 0;
    if (!(mix.flags & kLaneMuted) && (!soloed || (mix.flags & kLaneSolo))) {
        float v = mix.volume / 100.0f;
        gain = v * v * d->mixGain[ch] * d->product[ch] * d->decayFactor[ch][lane];
    }
    int32_t sc = laneChannel(ch, lane);
    d->font->channelSetVolume(sc, gain);
    float pan = std::clamp(mix.pan / 64.0f + d->pan[ch], -1.0f, 1.0f);
    d->font->channelSetPan(sc, (pan + 1) / 2);
    d->font->channelSetTuning(sc, float(mix.tune));
}

void applyLanes(SoundFontKitDevice* d, uint32_t ch) {
    for (uint32_t l = 0; l < kKitLanes; l++) applyLane(d, ch, l);
}

void kitProgramChange(void* self, uint8_t ch, uint8_t program) {
    if (ch >= kInstrumentChannels) return;
    SoundFontKitDevice* d = kitOf(self);
    d->program[ch] = program;
    for (uint32_t l = 0; l < kKitLanes; l++) d->font->channelSetPresetNumber(laneChannel(ch, l), program, true);
}

void queueHit(SoundFontKitDevice* d, int32_t wait, int32_t channel, uint8_t key, uint8_t velocity) {
    if (d->delayedCount >= int32_t(kDelayedHits)) return;
    d->delayed[d->delayedCount++] = {wait, uint16_t(channel), key, velocity};
}

void kitNoteOn(void* self, const NoteEvent* e) {
    SoundFontKitDevice* d = kitOf(self);
    uint32_t ch = e->channel, lane = e->string;
    if (ch >= kInstrumentChannels || lane >= kKitLanes) return;
    const DrumPiece* piece = drumPiece(e->piece);
    if (!piece || piece->techniqueCount == 0) return;
    const DrumTechnique& technique = piece->techniques[e->technique < piece->techniqueCount ? e->technique : 0];
    d->lastPiece[ch][lane] = e->piece;
    int32_t sc = laneChannel(ch, lane);
    if (piece->chokeGroup != 0 && technique.voice != kKindChokedByGroup) {
        for (uint32_t l = 0; l < kKitLanes; l++) {
            const DrumPiece* other = drumPiece(d->lastPiece[ch][l]);
            if (!other || other->chokeGroup != piece->chokeGroup) continue;
            for (uint32_t t = 0; t < other->techniqueCount; t++)
                if (other->techniques[t].voice == kKindChokedByGroup) d->font->channelNoteOff(laneChannel(ch, l), other->techniques[t].note);
        }
    }
    if (technique.voice == kKindChoke) {
        d->font->channelNoteOffAll(sc);
        return;
    }
    float velocity = float(e->velocity) / 127.0f;
    if (techniqueIsDoubleHit(technique)) {
        d->font->channelNoteOn(sc, e->pitch, velocity * kDoubleHitFirst);
        queueHit(d, int32_t(kDoubleHitGap * d->sampleRate), sc, e->pitch, e->velocity);
    } else {
        d->font->channelNoteOn(sc, e->pitch, velocity);
    }
    if (d->decayFactor[ch][lane] != 1.0f || d->decaying[ch][lane]) {
        d->decayFactor[ch][lane] = 1.0f;
        d->decaying[ch][lane] = 0;
        applyLane(d, ch, lane);
    }
    uint8_t decay = d->lanes[ch][lane].decay;
    if (decay < 64) {
        float x = decay / 64.0f;
        d->hold[ch][lane] = uint32_t((1.5f * x * x + 0.05f) * d->sampleRate);
        d->decaying[ch][lane] = 1;
    }
}

void kitReleaseAll(void* self) {
    SoundFontKitDevice* d = kitOf(self);
    d->font->noteOffAll();
    d->delayedCount = 0;
}

void kitSetLaneMix(void* self, uint8_t ch, uint8_t lane, const LaneMix* mix) {
    if (ch >= kInstrumentChannels || lane >= kKitLanes || !mix) return;
    SoundFontKitDevice* d = kitOf(self);
    d->lanes[ch][lane] = *mix;
    applyLanes(d, ch);
}

void kitSetChannelMix(void* self, uint8_t ch, float gain, float pan) {
    if (ch >= kInstrumentChannels) return;
    SoundFontKitDevice* d = kitOf(self);
    d->mixGain[ch] = gain;
    d->pan[ch] = pan;
    applyLanes(d, ch);
}

void kitChannelMessage(void* self, uint8_t ch, uint8_t kind, uint8_t number, int32_t value) {
    if (ch >= kInstrumentChannels) return;
    SoundFontKitDevice* d = kitOf(self);
    if (kind == kMessagePitchWheel) {
        for (uint32_t l = 0; l < kKitLanes; l++) d->font->channelSetPitchWheel(laneChannel(ch, l), std::clamp(value, -8192, 8191) + 8192);
    } else if (kind == kMessageController) {
        if (number == 7 || number == 11) {
            (number == 7 ? d->volume : d->expression)[ch] = float(std::clamp(value, 0, 127)) / 127.0f;
            float ve = d->volume[ch] * d->expression[ch];
            d->product[ch] = ve * ve * ve;
            applyLanes(d, ch);
        } else {
            for (uint32_t l = 0; l < kKitLanes; l++) d->font->channelController(laneChannel(ch, l), number, value);
        }
    }
}

struct KitFilter {
    const SoundFontKitDevice* device;
    uint16_t exclude;   // MIDI channels rendered elsewhere
    int32_t only;       // a MIDI channel, or -1
    int32_t onlyLane;   // with only: -1 all lanes, else lanes whose output is this index
    uint32_t output;
};

bool acceptKit(void* user, int32_t sc) {
    auto* f = static_cast<const KitFilter*>(user);
    if (sc < 0) return f->only < 0;
    uint32_t ch = uint32_t(sc) / kKitLanes, lane = uint32_t(sc) % kKitLanes;
    if (f->only < 0) return !((f->exclude >> ch) & 1);
    if (int32_t(ch) != f->only) return false;
    if (f->onlyLane < 0) return true;
    const uint8_t* map = f->device->pieceOutput[ch];
    return map && map[f->device->lastPiece[ch][lane]] == f->output;
}

void renderKitPiece(SoundFontKitDevice* d, float* out, uint32_t offset, uint32_t n) {
    float* piece = out + 2 * offset;
    uint16_t lanes = d->laneOutputMask, routed = uint16_t(d->routingMask & ~lanes);
    if (!lanes && !routed) {
        d->font->render(piece, n, false);
        return;
    }
    std::memset(piece, 0, sizeof(float) * 2 * n);
    KitFilter rest{d, uint16_t(lanes | routed), -1, -1, 0};
    d->font->renderWhere(piece, n, acceptKit, &rest);
    for (uint32_t c = 0; c < kInstrumentChannels; c++) {
        if ((lanes >> c) & 1) {
            for (uint32_t j = 0; j < d->laneOutputCount[c]; j++) {
                float* target = d->laneOutputs[c][j];
                if (!target) continue;
                KitFilter one{d, 0, int32_t(c), 0, j};
                d->font->renderWhere(target + 2 * offset, n, acceptKit, &one);
            }
        } else if ((routed >> c) & 1) {
            KitFilter one{d, 0, int32_t(c), -1, 0};
            d->font->renderWhere(d->routing[c] ? d->routing[c] + 2 * offset : piece, n, acceptKit, &one);
        }
    }
}

void afterPiece(SoundFontKitDevice* d, uint32_t n) {
    for (int32_t i = 0; i < d->delayedCount;) {
        SoundFontDelayedHit& h = d->delayed[i];
        h.wait -= int32_t(n);
        if (h.wait > 0) {
            i++;
            continue;
        }
        if (h.velocity == 0)
            d->font->channelNoteOff(h.channel, h.key);
        else
            d->font->channelNoteOn(h.channel, h.key, h.velocity / 127.0f);
        d->delayed[i] = d->delayed[--d->delayedCount];
    }
    float factor = std::exp(float(n) / (d->sampleRate * -kDecayTime));
    for (uint32_t c = 0; c < kInstrumentChannels; c++)
        for (uint32_t l = 0; l < kKitLanes; l++) {
            if (!d->decaying[c][l]) continue;
            if (d->hold[c][l] > n) {
                d->hold[c][l] -= n;
                continue;
            }
            d->hold[c][l] = 0;
            d->decayFactor[c][l] *= factor;
            if (d->decayFactor[c][l] < kDecayFloor) d->decayFactor[c][l] = 0, d->decaying[c][l] = 0;
            applyLane(d, c, l);
        }
}

// Audio thread: never allocates, locks or waits.
void kitRender(void* self, float* out, uint32_t frames) {
    SoundFontKitDevice* d = kitOf(self);
    for (uint32_t at = 0; at < frames;) {
        uint32_t n = std::min(kPiece, frames - at);
        for (int32_t i = 0; i < d->delayedCount; i++)
            if (d->delayed[i].wait > 0 && uint32_t(d->delayed[i].wait) < n) n = uint32_t(d->delayed[i].wait);
        renderKitPiece(d, out, at, n);
        afterPiece(d, n);
        at += n;
    }
}

void kitChannelLevel(void* self, uint8_t ch, float* left, float* right) {
    SoundFontKitDevice* d = kitOf(self);
    *left = *right = 0;
    if (ch >= kInstrumentChannels) return;
    for (uint32_t l = 0; l < kKitLanes; l++) {
        float a, b;
        d->font->channelLevels(laneChannel(ch, l), &a, &b);
        *left = std::max(*left, a), *right = std::max(*right, b);
    }
}

void kitLaneLevel(void* self, uint8_t ch, uint8_t lane, float* left, float* right) {
    *left = *right = 0;
    if (ch >= kInstrumentChannels || lane >= kKitLanes) return;
    kitOf(self)->font->channelLevels(laneChannel(ch, lane), left, right);
}

void kitSetChannelOutputs(void* self, uint16_t mask, float* const buffers[16]) {
    SoundFontKitDevice* d = kitOf(self);
    d->routingMask = buffers ? mask : 0;
    for (uint32_t c = 0; c < kInstrumentChannels; c++) d->routing[c] = buffers ? buffers[c] : nullptr;
}

void kitSetLaneOutputs(void* self, uint8_t ch, float* const* outputs, const uint8_t* pieceOutput, uint8_t count) {
    if (ch >= kInstrumentChannels) return;
    SoundFontKitDevice* d = kitOf(self);
    bool on = outputs && pieceOutput && count;
    d->laneOutputs[ch] = on ? outputs : nullptr;
    d->pieceOutput[ch] = on ? pieceOutput : nullptr;
    d->laneOutputCount[ch] = on ? count : 0;
    d->laneOutputMask = uint16_t(on ? d->laneOutputMask | (1u << ch) : d->laneOutputMask & ~(1u << ch));
}

void kitDestroy(void* self) {
    SoundFontKitDevice* d = kitOf(self);
    Allocator* a = d->header.allocator;
    SoundFont::close(d->font);
    a->free(a->user, d, sizeof(SoundFontKitDevice));
}

}  // namespace

InstrumentDevice* createSoundFontKitDevice(Allocator* allocator, const SoundFont* shared, double sampleRate) {
    if (!shared) return nullptr;
    Allocator* a = allocatorOrDefault(allocator);
    buildRawNotePieces();  // the audio thread only reads the piece table
    SoundFont* font = SoundFont::copy(shared);
    if (!font) return nullptr;
    font->setOutput(kOutputStereoInterleaved, float(sampleRate), kDeviceGainDb);
    bool ok = font->setMaxVoices(kKitVoices);
    for (int32_t c = 0; ok && c < int32_t(kInstrumentChannels * kKitLanes); c++) {
        font->channelSetPresetNumber(c, 0, true);
        ok = font->channels && font->channels->channelCount > c;
    }
    auto* d = ok ? static_cast<SoundFontKitDevice*>(a->alloc(a->user, sizeof(SoundFontKitDevice), 8)) : nullptr;
    if (!d) {
        SoundFont::close(font);
        return nullptr;
    }
    std::memset(d, 0, sizeof *d);
    InstrumentDevice& h = d->header;
    h.self = d;
    h.programChange = kitProgramChange;
    h.noteOn = kitNoteOn;
    h.noteOff = instrumentIgnoreNoteOff;
    h.releaseAll = kitReleaseAll;
    h.setLaneMix = kitSetLaneMix;
    h.setChannelMix = kitSetChannelMix;
    h.render = kitRender;
    h.destroy = kitDestroy;
    h.channelMessage = kitChannelMessage;
    h.channelLevel = kitChannelLevel;
    h.laneLevel = kitLaneLevel;
    h.setChannelOutputs = kitSetChannelOutputs;
    h.setLaneOutputs = kitSetLaneOutputs;
    h.allocator = a;
    d->font = font;
    d->sampleRate = float(sampleRate);
    for (uint32_t c = 0; c < kInstrumentChannels; c++) {
        d->mixGain[c] = d->volume[c] = d->expression[c] = d->product[c] = 1.0f;
        for (uint32_t l = 0; l < kKitLanes; l++) {
            LaneMix::defaults(&d->lanes[c][l]);
            d->decayFactor[c][l] = 1.0f;
        }
    }
    return &d->header;
}

}  // namespace kv
