#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/audio/instruments/soundfont/SoundFont.h"
#include "core/audio/instruments/soundfont/SoundFontVoice.h"

namespace kv {
namespace {

constexpr int32_t kMaxChannels = 4096;

SoundFontChannel channelDefaults() {
    SoundFontChannel c{};
    c.pitchWheel = 8192;
    c.midiPan = 8192;
    c.midiVolume = 16383;
    c.midiExpression = 16383;
    c.midiRpn = 0xFFFF;
    c.pitchRange = 2.0f;
    return c;
}

void applyVoiceSetup(SoundFont*, SoundFontVoice*) {}

// The channel record, created with those below it when first touched; null
// when memory runs out or the index is unusable.
SoundFontChannel* channelMake(SoundFont* font, int32_t channel) {
    if (channel < 0 || channel >= kMaxChannels) return nullptr;
    int32_t have = font->channels ? font->channels->channelCount : 0;
    if (channel < have) return &font->channels->channels[channel];
    uint64_t oldSize = font->channels ? sizeof(SoundFontChannels) + uint64_t(have) * sizeof(SoundFontChannel) : 0;
    uint64_t newSize = sizeof(SoundFontChannels) + uint64_t(channel + 1) * sizeof(SoundFontChannel);
    void* grown = allocatorResize(font->allocator, font->channels, oldSize, &newSize, 8);
    if (!grown) return nullptr;
    auto* channels = static_cast<SoundFontChannels*>(grown);
    if (!font->channels) {
        channels->setupVoice = applyVoiceSetup;
        channels->activeChannel = -1;
    }
    // A larger block answered holds more channels: they are made now, so
    // that the block is freed with the size it has.
    const int32_t fit = int32_t(std::min<uint64_t>((newSize - sizeof(SoundFontChannels)) / sizeof(SoundFontChannel), kMaxChannels));
    for (int32_t i = have; i < fit; i++) channels->channels[i] = channelDefaults();
    channels->channelCount = fit;
    font->channels = channels;
    return &channels->channels[channel];
}

void applyPitch(SoundFont* font, int32_t channel, const SoundFontChannel* c) {
    double shift = channelPitchShift(c);
    for (int32_t i = 0; i < font->voiceCount; i++) {
        SoundFontVoice& v = font->voices[i];
        if (v.playingPreset >= 0 && v.playingChannel == channel) voiceSetPitch(font, &v, shift);
    }
}

void applyVolumeFromControllers(SoundFont* font, int32_t channel, const SoundFontChannel* c) {
    double g = (c->midiVolume / 16383.0) * (c->midiExpression / 16383.0);
    font->channelSetVolume(channel, float(g * g * g));
}

void applyRpn(SoundFont* font, int32_t channel, SoundFontChannel* c, bool coarseOnly, int32_t value) {
    int32_t data = c->midiData & 0x3FFF;
    switch (c->midiRpn) {
        case 0: c->pitchRange = float((data >> 7) + (data & 0x7F) * 0.01); break;
        case 1: c->tuning = float(std::trunc(c->tuning) + (data - 8192) / 8192.0); break;
        case 2:
            if (coarseOnly) c->tuning = float(c->tuning - std::trunc(c->tuning) + (value - 64));
            break;
        default: return;
    }
    applyPitch(font, channel, c);
}

}  // namespace

int32_t SoundFont::presetIndexOf(int32_t bank, int32_t number) const {
    for (int32_t i = 0; i < presetCount; i++)
        if (presets[i].bank == bank && presets[i].preset == number) return i;
    return -1;
}

bool SoundFont::channelSetPresetNumber(int32_t channel, int32_t number, bool drums) {
    SoundFontChannel* c = channelMake(this, channel);
    if (!c) return false;
    int32_t bank = c->bank & 0x7FFF;
    int32_t index = -1;
    if (drums) {
        index = presetIndexOf(bank | 128, number);
        if (index < 0) index = presetIndexOf(128, number);
        if (index < 0) index = presetIndexOf(128, 0);
        if (index < 0) index = presetIndexOf(bank, number);
    } else {
        index = presetIndexOf(bank, number);
    }
    if (index < 0) index = presetIndexOf(0, number);
    if (index < 0) return false;
    c->presetIndex = uint16_t(index);
    return true;
}

bool SoundFont::channelSetPresetIndex(int32_t channel, int32_t index) {
    SoundFontChannel* c = channelMake(this, channel);
    if (!c) return false;
    c->presetIndex = uint16_t(index);
    return true;
}

int32_t SoundFont::channelPresetIndex(int32_t channel) const {
    const SoundFontChannel* c = channelAt(this, channel);
    return c ? c->presetIndex : 0;
}

int32_t SoundFont::channelPresetNumber(int32_t channel) const {
    const SoundFontChannel* c = channelAt(this, channel);
    if (!c || c->presetIndex >= presetCount) return 0;
    return presets[c->presetIndex].preset;
}

bool SoundFont::channelSetVolume(int32_t channel, float gain) {
    SoundFontChannel* c = channelMake(this, channel);
    if (!c) return false;
    float db = gain <= 0.00001f ? -100.0f : float(20 * std::log10(gain));
    if (db == c->gainDb) return true;
    float change = db - c->gainDb;
    c->gainDb = db;
    for (int32_t i = 0; i < voiceCount; i++)
        if (voices[i].playingPreset >= 0 && voices[i].playingChannel == channel) voices[i].noteGainDb += change;
    return true;
}

bool SoundFont::channelSetPan(int32_t channel, float pan) {
    SoundFontChannel* c = channelMake(this, channel);
    if (!c) return false;
    c->panOffset = pan - 0.5f;
    for (int32_t i = 0; i < voiceCount; i++) {
        SoundFontVoice& v = voices[i];
        if (v.playingPreset >= 0 && v.playingChannel == channel) voiceSetPan(&v, v.region->pan + c->panOffset);
    }
    return true;
}

bool SoundFont::channelSetPitchWheel(int32_t channel, int32_t value) {
    SoundFontChannel* c = channelMake(this, channel);
    if (!c) return false;
    value = value < 0 ? 0 : value > 16383 ? 16383 : value;
    if (c->pitchWheel == value) return true;
    c->pitchWheel = uint16_t(value);
    applyPitch(this, channel, c);
    return true;
}

bool SoundFont::channelSetTuning(int32_t channel, float semitones) {
    SoundFontChannel* c = channelMake(this, channel);
    if (!c) return false;
    if (c->tuning == semitones) return true;
    c->tuning = semitones;
    applyPitch(this, channel, c);
    return true;
}

void SoundFont::channelNoteOn(int32_t channel, int32_t key, float velocity) {
    const SoundFontChannel* c = channelAt(this, channel);
    if (!c) return;
    if (!(velocity > 0)) {
        channelNoteOff(channel, key);
        return;
    }
    channels->activeChannel = channel;
    noteOn(c->presetIndex, key, velocity);
    channels->activeChannel = -1;
}

void SoundFont::setNotePitchOffset(int32_t channel, int32_t key, float semitones) {
    const SoundFontChannel* c = channelAt(this, channel);
    if (!c) return;
    double shift = channelPitchShift(c) + semitones;
    for (int32_t i = 0; i < voiceCount; i++) {
        SoundFontVoice& v = voices[i];
        if (v.playingPreset >= 0 && v.playingChannel == channel && v.playingKey == key) voiceSetPitch(this, &v, shift);
    }
}

void SoundFont::channelLevels(int32_t channel, float* left, float* right) const {
    float l = 0, r = 0;
    for (int32_t i = 0; i < voiceCount; i++) {
        const SoundFontVoice& v = voices[i];
        if (v.playingPreset < 0 || v.playingChannel != channel) continue;
        float g = v.noteGainDb <= -100 ? 0.0f : float(std::pow(10.0, v.noteGainDb / 20.0)) * v.ampEnv.level;
        l = std::fmax(l, g * v.panLeft);
        r = std::fmax(r, g * v.panRight);
    }
    *left = l;
    *right = r;
}

bool SoundFont::channelController(int32_t channel, int32_t controller, int32_t value) {
    SoundFontChannel* c = channelMake(this, channel);
    if (!c) return false;
    value = value < 0 ? 0 : value > 127 ? 127 : value;
    switch (controller) {
        case 0: c->bank = uint16_t(0x8000 | value); break;
        case 32: c->bank = uint16_t((c->bank & 0x8000) ? ((c->bank & 0x7F) * 128 + value) : value); break;
        case 6:
            c->midiData = uint16_t((c->midiData & 0xC07F) | (value << 7));
            applyRpn(this, channel, c, true, value);
            break;
        case 38:
            c->midiData = uint16_t((c->midiData & 0xFF80) | value);
            applyRpn(this, channel, c, false, value);
            break;
        case 7: c->midiVolume = uint16_t((c->midiVolume & 0x7F) | (value << 7)), applyVolumeFromControllers(this, channel, c); break;
        case 39: c->midiVolume = uint16_t((c->midiVolume & 0x3F80) | value), applyVolumeFromControllers(this, channel, c); break;
        case 11: c->midiExpression = uint16_t((c->midiExpression & 0x7F) | (value << 7)), applyVolumeFromControllers(this, channel, c); break;
        case 43: c->midiExpression = uint16_t((c->midiExpression & 0x3F80) | value), applyVolumeFromControllers(this, channel, c); break;
        case 10: c->midiPan = uint16_t((c->midiPan & 0x7F) | (value << 7)), channelSetPan(channel, c->midiPan / 16383.0f); break;
        case 42: c->midiPan = uint16_t((c->midiPan & 0x3F80) | value), channelSetPan(channel, c->midiPan / 16383.0f); break;
        case 64:
            if (value >= 64) {
                c->midiData |= 0x4000;
            } else if (c->midiData & 0x4000) {
                c->midiData &= ~0x4000;
                for (int32_t i = 0; i < voiceCount; i++) {
                    SoundFontVoice& v = voices[i];
                    if (v.playingPreset >= 0 && v.playingChannel == channel && v.sustained && v.ampEnv.segment <= kSegmentSustain) {
                        v.sustained = false;
                        voiceRelease(&v, outputRate);
                    }
                }
            }
            break;
        case 98:
        case 99: c->midiRpn = 0xFFFF; break;
        case 100: c->midiRpn = uint16_t(c->midiRpn == 0xFFFF ? value : ((c->midiRpn & 0x3F80) | value)); break;
        case 101: c->midiRpn = uint16_t(value * 128 + (c->midiRpn == 0xFFFF ? 0 : (c->midiRpn & 0x7F))); break;
        case 120:
            for (int32_t i = 0; i < voiceCount; i++) {
                SoundFontVoice& v = voices[i];
                if (v.playingPreset < 0 || v.playingChannel != channel) continue;
                if (v.ampEnv.segment <= kSegmentSustain || v.ampEnv.parameters[kEnvRelease] != 0) voiceEndQuickly(&v, outputRate);
            }
            break;
        case 121: {
            uint16_t wheel = c->pitchWheel, pedal = uint16_t(c->midiData & 0x4000), preset = c->presetIndex;
            float gainDb = c->gainDb;
            *c = channelDefaults();
            c->pitchWheel = wheel;
            c->midiData = pedal;
            c->presetIndex = preset;
            c->gainDb = gainDb;  // so that the sounding voices follow the move to 0 dB
            channelSetVolume(channel, 1.0f);
            channelSetPan(channel, 0.5f);
            applyPitch(this, channel, c);
            break;
        }
        case 123: channelNoteOffAll(channel); break;
        default: break;
    }
    return true;
}

}  // namespace kv
