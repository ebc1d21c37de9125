#include "core/audio/instruments/soundfont/SoundFontDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kv {
namespace {

constexpr uint32_t kPiece = 64;
constexpr float kDeviceGainDb = -6.0f;
constexpr int32_t kDeviceVoices = 192;

SoundFontDevice* deviceOf(void* self) { return static_cast<SoundFontDevice*>(self); }

float cube(float x) { return x * x * x; }

bool isSplit(const SoundFontDevice* d, uint32_t ch) { return (d->lastSplitMask >> ch) & 1; }

void applyChannelMix(SoundFontDevice* d, uint32_t ch) {
    float gain = (isSplit(d, ch) ? 1.0f : d->mixGain[ch]) * cube(d->volume[ch] * d->expression[ch]);
    d->font->channelSetVolume(int32_t(ch), gain);
    if (!isSplit(d, ch)) d->font->channelSetPan(int32_t(ch), (d->pan[ch] + 1) / 2);
}

void stopTrackers(SoundFontDevice* d, uint8_t ch, uint8_t key) {
    for (int32_t i = 0; i < d->trackerCount; i++)
        if (d->trackers[i].active && d->trackers[i].channel == ch && d->trackers[i].key == key) d->trackers[i].active = 0;
    while (d->trackerCount > 0 && !d->trackers[d->trackerCount - 1].active) d->trackerCount--;
}

float trackerValueAt(const SoundFontBendTracker& t, float time) {
    const NotePoint* p = t.points;
    uint32_t n = t.pointCount;
    if (time <= p[0].time) return p[0].value;
    for (uint32_t i = 1; i < n; i++) {
        if (time <= p[i].time) {
            float span = p[i].time - p[i - 1].time;
            if (span <= 0) return p[i].value;
            return p[i - 1].value + (p[i].value - p[i - 1].value) * (time - p[i - 1].time) / span;
        }
    }
    return p[n - 1].value;
}

void updateTrackers(SoundFontDevice* d, uint32_t frames) {
    for (int32_t i = 0; i < d->trackerCount; i++) {
        SoundFontBendTracker& t = d->trackers[i];
        if (!t.active) continue;
        float time = t.elapsed + float(frames) / (2 * d->sampleRate);
        d->font->setNotePitchOffset(t.channel, t.key, trackerValueAt(t, time) / 100.0f);
        t.elapsed += float(frames) / d->sampleRate;
        if (t.elapsed > t.points[t.pointCount - 1].time) t.active = 0;
    }
    while (d->trackerCount > 0 && !d->trackers[d->trackerCount - 1].active) d->trackerCount--;
}

struct ChannelFilter {
    uint16_t exclude;  // channels not rendered here
    int32_t only;      // -1: any channel not excluded
};

bool acceptChannel(void* user, int32_t channel) {
    auto* f = static_cast<const ChannelFilter*>(user);
    if (channel < 0 || channel >= int32_t(kInstrumentChannels)) return f->only < 0;
    if (f->only >= 0) return channel == f->only;
    return !((f->exclude >> channel) & 1);
}

// One piece: unrouted, unsplit channels into out, routed ones into their
// buffers, split ones one at a time through the scratch into their buffers.
void renderPiece(SoundFontDevice* d, float* out, uint32_t offset, uint32_t n, uint16_t split) {
    float* piece = out + 2 * offset;
    uint16_t routed = d->routingMask & uint16_t(~split);
    if (!routed && !split) {
        d->font->render(piece, n, false);
        return;
    }
    std::memset(piece, 0, sizeof(float) * 2 * n);
    ChannelFilter rest{uint16_t(routed | split), -1};
    d->font->renderWhere(piece, n, acceptChannel, &rest);
    for (uint32_t c = 0; c < kInstrumentChannels; c++) {
        if ((routed >> c) & 1) {
            ChannelFilter one{0, int32_t(c)};
            d->font->renderWhere(d->routing[c] ? d->routing[c] + 2 * offset : piece, n, acceptChannel, &one);
        }
        if ((split >> c) & 1) {
            float* scratch = d->splitBlock + 32 * d->maxBlock;
            std::memset(scratch, 0, sizeof(float) * 2 * n);
            ChannelFilter one{0, int32_t(c)};
            d->font->renderWhere(scratch, n, acceptChannel, &one);
            float* left = d->splitBlock + c * d->maxBlock + offset;
            float* right = d->splitBlock + (16 + c) * d->maxBlock + offset;
            for (uint32_t i = 0; i < n; i++) left[i] = scratch[2 * i], right[i] = scratch[2 * i + 1];
        }
    }
}

void renderBlock(SoundFontDevice* d, float* out, uint32_t frames, uint16_t split) {
    if (d->trackerCount == 0) {
        renderPiece(d, out, 0, frames, split);
        return;
    }
    for (uint32_t at = 0; at < frames;) {
        uint32_t n = std::min(kPiece, frames - at);
        updateTrackers(d, n);
        renderPiece(d, out, at, n, split);
        at += n;
    }
}

void gmProgramChange(void* self, uint8_t ch, uint8_t program) {
    if (ch >= kInstrumentChannels) return;
    deviceOf(self)->font->channelSetPresetNumber(ch, program, ch == 9);
}

void gmNoteOn(void* self, const NoteEvent* e) {
    SoundFontDevice* d = deviceOf(self);
    SoundFont* font = d->font;
    uint8_t ch = e->channel;
    stopTrackers(d, ch, e->pitch);
    if (ch < kInstrumentChannels && ch != 9 && e->style != 0) {
        float velocity = float(std::min(e->velocity + 8 + (e->style == 2 ? 8 : 0), 127)) / 127.0f;
        int32_t program = font->channelPresetNumber(ch);
        if (program >= 32 && program <= 35) {  // slap and pop on a bass: the slap bass program
            int32_t saved = font->channelPresetIndex(ch);
            font->channelSetPresetNumber(ch, 36, false);
            font->channelNoteOn(ch, e->pitch, velocity);
            font->channelSetPresetIndex(ch, saved);
        } else {
            font->channelNoteOn(ch, e->pitch, velocity);
        }
    } else {
        font->channelNoteOn(ch, e->pitch, float(e->velocity) / 127.0f);
    }
    uint32_t count = std::min<uint32_t>(e->bendCount, kNoteBendPoints);
    if (count == 0 || ch >= kInstrumentChannels) return;
    bool bent = false;
    for (uint32_t i = 0; i < count; i++) bent |= e->bends[i].value != 0;
    if (!bent) return;
    int32_t free = -1;
    for (int32_t i = 0; i < int32_t(kBendTrackers) && free < 0; i++)
        if (!d->trackers[i].active) free = i;
    if (free < 0) return;
    SoundFontBendTracker& t = d->trackers[free];
    t.channel = ch, t.key = e->pitch, t.pointCount = uint8_t(count), t.active = 1, t.elapsed = 0;
    std::memcpy(t.points, e->bends, count * sizeof(NotePoint));
    d->trackerCount = std::max(d->trackerCount, free + 1);
    float start;
    if (t.points[0].time >= 0) {
        start = t.points[0].value;
    } else {
        start = t.points[count - 1].value;
        for (uint32_t i = 1; i < count; i++)
            if (t.points[i].time > 0) {
                const NotePoint &a = t.points[i - 1], &b = t.points[i];
                start = a.value + (b.value - a.value) * (0 - a.time) / (b.time - a.time);
                break;
            }
    }
    font->setNotePitchOffset(ch, e->pitch, start / 100.0f);
}

void gmNoteOff(void* self, uint8_t ch, uint8_t pitch, uint8_t, uint8_t) {
    SoundFontDevice* d = deviceOf(self);
    stopTrackers(d, ch, pitch);
    d->font->channelNoteOff(ch, pitch);
}

void gmReleaseAll(void* self) {
    SoundFontDevice* d = deviceOf(self);
    for (auto& t : d->trackers) t.active = 0;
    d->trackerCount = 0;
    d->font->noteOffAll();
}

void gmSetChannelMix(void* self, uint8_t ch, float gain, float pan) {
    if (ch >= kInstrumentChannels) return;
    SoundFontDevice* d = deviceOf(self);
    d->mixGain[ch] = gain;
    d->pan[ch] = pan;
    applyChannelMix(d, ch);
}

void gmChannelMessage(void* self, uint8_t ch, uint8_t kind, uint8_t number, int32_t value) {
    if (ch >= kInstrumentChannels) return;
    SoundFontDevice* d = deviceOf(self);
    if (kind == kMessageProgram) {
        gmProgramChange(self, ch, uint8_t(std::clamp(value, 0, 127)));
    } else if (kind == kMessagePitchWheel) {
        d->font->channelSetPitchWheel(ch, std::clamp(value, -8192, 8191) + 8192);
    } else if (kind == kMessageController) {
        if (number == 7 || number == 11) {
            float v = float(std::clamp(value, 0, 127)) / 127.0f;
            (number == 7 ? d->volume : d->expression)[ch] = v;
            applyChannelMix(d, ch);
        } else {
            d->font->channelController(ch, number, value);
        }
    }
}

// Channels that the last renderSplit left split get their own gain and pan back.
void leaveSplit(SoundFontDevice* d, uint16_t leaving) {
    uint16_t before = d->lastSplitMask;
    d->lastSplitMask &= uint16_t(~leaving);
    for (uint32_t c = 0; c < kInstrumentChannels; c++)
        if ((leaving >> c) & 1 && (before >> c) & 1) applyChannelMix(d, c);
}

// Audio thread: never allocates, locks or waits.
void gmRender(void* self, float* out, uint32_t frames) {
    SoundFontDevice* d = deviceOf(self);
    leaveSplit(d, d->lastSplitMask);
    d->splitMask = 0;
    renderBlock(d, out, frames, 0);
}

// Audio thread: never allocates, locks or waits.
void gmRenderSplit(void* self, float* out, uint32_t frames, uint16_t mask, ChannelSplit* split) {
    SoundFontDevice* d = deviceOf(self);
    if (!d->splitBlock || frames > d->maxBlock || mask == 0) {
        if (split)
            for (uint32_t c = 0; c < kInstrumentChannels; c++)
                if ((mask >> c) & 1) split->buffers[c] = split->buffers[16 + c] = nullptr;
        gmRender(self, out, frames);
        return;
    }
    if (mask != d->lastSplitMask) {
        leaveSplit(d, uint16_t(d->lastSplitMask & ~mask));
        uint16_t entering = uint16_t(mask & ~d->lastSplitMask);
        d->lastSplitMask = mask;
        for (uint32_t c = 0; c < kInstrumentChannels; c++) {
            if (!((entering >> c) & 1)) continue;
            d->font->channelSetVolume(int32_t(c), cube(d->volume[c] * d->expression[c]));
            d->font->channelSetPan(int32_t(c), 0.5f);
            d->splitGain[c] = d->mixGain[c];
            d->peakLeft[c] = d->peakRight[c] = 0;
        }
    }
    d->splitMask = mask;
    renderBlock(d, out, frames, mask);
    for (uint32_t c = 0; c < kInstrumentChannels; c++) {
        if (!((mask >> c) & 1)) continue;
        if (split) {
            split->buffers[c] = d->splitBlock + c * d->maxBlock;
            split->buffers[16 + c] = d->splitBlock + (16 + c) * d->maxBlock;
        }
    }
}

// Audio thread: never allocates, locks or waits.
void gmMixSplit(void* self, float* out, uint32_t frames, uint16_t mask, uint16_t stereoMask) {
    SoundFontDevice* d = deviceOf(self);
    if (!d->splitBlock || frames > d->maxBlock) return;
    for (uint32_t c = 0; c < kInstrumentChannels; c++) {
        if (!((mask >> c) & 1) || !((d->lastSplitMask >> c) & 1)) continue;
        float* target = ((d->routingMask >> c) & 1) && d->routing[c] ? d->routing[c] : out;
        const float* left = d->splitBlock + c * d->maxBlock;
        const float* right = (stereoMask >> c) & 1 ? d->splitBlock + (16 + c) * d->maxBlock : nullptr;
        mixSplitChannel(target, frames, left, right, d->splitGain[c], d->mixGain[c], d->pan[c], &d->peakLeft[c], &d->peakRight[c]);
        d->splitGain[c] = d->mixGain[c];
    }
}

void gmChannelLevel(void* self, uint8_t ch, float* left, float* right) {
    SoundFontDevice* d = deviceOf(self);
    *left = *right = 0;
    if (ch >= kInstrumentChannels) return;
    if (isSplit(d, ch)) {
        *left = d->peakLeft[ch], *right = d->peakRight[ch];
        d->peakLeft[ch] = d->peakRight[ch] = 0;
        return;
    }
    d->font->channelLevels(ch, left, right);
}

void gmSetChannelOutputs(void* self, uint16_t mask, float* const buffers[16]) {
    SoundFontDevice* d = deviceOf(self);
    d->routingMask = buffers ? mask : 0;
    for (uint32_t c = 0; c < kInstrumentChannels; c++) d->routing[c] = buffers ? buffers[c] : nullptr;
}

void gmDestroy(void* self) {
    SoundFontDevice* d = deviceOf(self);
    Allocator* a = d->header.allocator;
    SoundFont::close(d->font);
    if (d->splitBlock) a->free(a->user, d->splitBlock, uint64_t(d->maxBlock) * 136);
    a->free(a->user, d, sizeof(SoundFontDevice));
}

}  // namespace

SoundFontRef* SoundFontRef::load(const char* path) {
    SoundFont* font = loadSoundFont(path);
    if (!font) return nullptr;
    Allocator* a = defaultAllocator();
    auto* ref = static_cast<SoundFontRef*>(a->alloc(a->user, sizeof(SoundFontRef), 8));
    if (!ref) {
        SoundFont::close(font);
        return nullptr;
    }
    ref->font = font;
    return ref;
}

void SoundFontRef::release(SoundFontRef* ref) {
    if (!ref) return;
    SoundFont::close(ref->font);
    Allocator* a = defaultAllocator();
    a->free(a->user, ref, sizeof(SoundFontRef));
}

void soundFontRenderChannel(SoundFont* font, float* out, uint32_t frames, int32_t firstChannel, int32_t channelCount) {
    struct Range {
        int32_t first, count;
    } range{firstChannel, channelCount};
    font->renderWhere(out, frames, [](void* user, int32_t ch) {
        auto* r = static_cast<const Range*>(user);
        return ch >= r->first && ch < r->first + r->count;
    }, &range);
}

InstrumentDevice* SoundFontDevice::create(Allocator* allocator, const SoundFontRef* ref, double sampleRate, uint32_t maxBlock) {
    if (!ref || !ref->font) return nullptr;
    Allocator* a = allocatorOrDefault(allocator);
    SoundFont* font = SoundFont::copy(ref->font);
    if (!font) return nullptr;
    font->setOutput(kOutputStereoInterleaved, float(sampleRate), kDeviceGainDb);
    bool ok = font->setMaxVoices(kDeviceVoices);
    // A font without program 0 still gets its 16 channels; only memory can fail here.
    for (int32_t c = 0; ok && c < int32_t(kInstrumentChannels); c++) {
        font->channelSetPresetNumber(c, 0, c == 9);
        ok = font->channels && font->channels->channelCount > c;
    }
    auto* d = ok ? static_cast<SoundFontDevice*>(a->alloc(a->user, sizeof(SoundFontDevice), 8)) : nullptr;
    if (!d) {
        SoundFont::close(font);
        return nullptr;
    }
    std::memset(d, 0, sizeof *d);
    if (maxBlock) {
        d->splitBlock = static_cast<float*>(a->alloc(a->user, uint64_t(maxBlock) * 136, 16));
        if (!d->splitBlock) {
            SoundFont::close(font);
            a->free(a->user, d, sizeof *d);
            return nullptr;
        }
        std::memset(d->splitBlock, 0, uint64_t(maxBlock) * 136);
        d->maxBlock = maxBlock;
    }
    InstrumentDevice& h = d->header;
    h.self = d;
    h.programChange = gmProgramChange;
    h.noteOn = gmNoteOn;
    h.noteOff = gmNoteOff;
    h.releaseAll = gmReleaseAll;
    h.setChannelMix = gmSetChannelMix;
    h.render = gmRender;
    h.destroy = gmDestroy;
    h.channelMessage = gmChannelMessage;
    h.channelLevel = gmChannelLevel;
    h.renderSplit = gmRenderSplit;
    h.mixSplit = gmMixSplit;
    h.setChannelOutputs = gmSetChannelOutputs;
    h.allocator = a;
    d->font = font;
    d->sampleRate = float(sampleRate);
    for (uint32_t c = 0; c < kInstrumentChannels; c++) d->mixGain[c] = d->volume[c] = d->expression[c] = d->splitGain[c] = 1.0f;
    return &d->header;
}

InstrumentDevice* SoundFontDevice::clone(Allocator* allocator, const InstrumentDevice* generalMidiDevice, double sampleRate) {
    if (!generalMidiDevice || generalMidiDevice->noteOn != gmNoteOn) return nullptr;
    const auto* d = static_cast<const SoundFontDevice*>(generalMidiDevice->self);
    return createSoundFontKitDevice(allocator, d->font, sampleRate);
}

}  // namespace kv
