#include "core/audio/instruments/clip/ClipPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kv {
namespace {

constexpr double kMinFade = 0.004;       // seconds; shorter fades click
constexpr double kLoopCrossfade = 0.008;  // seconds, stretched path loop wrap
constexpr double kResyncSlack = 0.02;    // seconds
constexpr double kHalfPi = 1.5707963267948966;
constexpr float kPanScale = 1.41421f;
constexpr float kPanAngle = 0.785398f;

ClipPlayer* playerOf(void* self) { return static_cast<ClipPlayer*>(self); }

bool overlaps(const Clip& c, double from, double to) { return c.start < to && c.end > from; }

// The active list: clips of the channel with samples that overlap [from, to)
// or, when given, [alsoFrom, alsoTo); at most 64, in array order.
void buildActive(ClipPlayer* p, uint32_t channel, double from, double to, double alsoFrom, double alsoTo) {
    p->activeCount = 0;
    for (uint32_t k = 0; k < p->clipCount && p->activeCount < kClipMaxActive; k++) {
        const Clip& c = p->clips[k];
        if (c.channel != channel || !c.samples || c.frameCount < 2) continue;
        if (overlaps(c, from, to) || (alsoTo > alsoFrom && overlaps(c, alsoFrom, alsoTo))) p->active[p->activeCount++] = k;
    }
}

// The sum of the active clips at song time t.
void clipSum(const ClipPlayer* p, double t, float* left, float* right) {
    double l = 0, r = 0;
    for (uint32_t a = 0; a < p->activeCount; a++) {
        const Clip& c = p->clips[p->active[a]];
        if (t < c.start || t >= c.end) continue;
        double position = (c.offset + t - c.start) * c.framesPerSecond;
        if (!(position >= 0) || position >= double(c.frameCount - 1)) continue;
        uint64_t i = uint64_t(position);
        double frac = position - double(i);
        const float* s = c.samples + 2 * i;
        double g = c.gain;
        double in = t - c.start, fadeIn = std::max(c.fadeIn, kMinFade);
        if (in < fadeIn) g *= in / fadeIn;
        double out = c.end - t, fadeOut = std::max(c.fadeOut, kMinFade);
        if (out < fadeOut) g *= out / fadeOut;
        l += (s[0] + (s[2] - s[0]) * frac) * g;
        r += (s[1] + (s[3] - s[1]) * frac) * g;
    }
    *left = float(l);
    *right = float(r);
}

double wrapIntoLoop(const ClipPlayer* p, double t) {
    if (!p->loopActive || p->loopEnd <= p->loopStart || t < p->loopEnd) return t;
    return p->loopStart + std::fmod(t - p->loopStart, p->loopEnd - p->loopStart);
}

// Reads frames from the channel's read position, one per 1 / sample rate
// seconds; with wrapping, reaching the loop end jumps to its start and
// crossfades from the old continuation for 8 ms.
void readFrames(ClipPlayer* p, uint32_t c, uint32_t frames, bool wrap) {
    double dt = 1.0 / p->sampleRate;
    uint32_t u = uint32_t(p->sampleRate * kLoopCrossfade);
    double& position = p->readPosition[c];
    for (uint32_t j = 0; j < frames; j++) {
        if (wrap && p->loopActive && p->loopEnd > p->loopStart && position >= p->loopEnd) {
            p->beforeJump[c] = position;
            position = position - p->loopEnd + p->loopStart;
            p->crossfadeLeft[c] = u;
        }
        float l, r;
        clipSum(p, position, &l, &r);
        if (wrap && p->crossfadeLeft[c] > 0 && u > 0) {
            uint32_t k = p->crossfadeLeft[c]--;
            double w = double(u - k) / u * kHalfPi;
            float ol, orr;
            clipSum(p, p->beforeJump[c], &ol, &orr);
            p->beforeJump[c] += dt;
            l = float(ol * std::cos(w) + l * std::sin(w));
            r = float(orr * std::cos(w) + r * std::sin(w));
        }
        p->inputLeft[j] = l;
        p->inputRight[j] = r;
        position += dt;
    }
}

bool renderStretched(ClipPlayer* p, uint32_t c, float* left, float* right, uint32_t n) {
    const ClipStretchOps* ops = p->stretchOps;
    void* s = p->stretchers[c];
    if (!((p->stretchMask >> c) & 1) || !ops || !s || !p->inputLeft || !p->inputRight || !p->outputLeft ||
        !p->outputRight || p->inputCapacity == 0 || !(p->sampleRate > 0))
        return false;
    double span = n * p->step, end = p->time + span;
    buildActive(p, c, p->time - 1, end + 1, 0, 0);
    if (p->activeCount == 0 && !p->primed[c]) return false;
    ops->setTranspose(s, p->transpose);
    double rate = std::clamp(span * p->sampleRate / n, 0.05, 4.0);
    double lookahead = (ops->outputLatency(s) * rate + ops->inputLatency(s)) / p->sampleRate;
    if (!p->primed[c]) {
        p->primed[c] = true;
        p->readPosition[c] = p->time;
        uint32_t k = std::min(ops->outputSeekLength(s, rate), p->inputCapacity);
        readFrames(p, c, k, true);
        ops->outputSeek(s, p->inputLeft, p->inputRight, k);
    }
    auto toRead = [&]() {
        double need = wrapIntoLoop(p, end + lookahead), at = p->readPosition[c];
        if (p->loopActive && p->loopEnd > p->loopStart && need < at) return (p->loopEnd - at) + (need - p->loopStart);
        return need - at;
    };
    double seconds = toRead();
    if (seconds < 0 || std::fabs(seconds - span) > kResyncSlack) {
        double target = wrapIntoLoop(p, p->time + lookahead);
        uint32_t k = std::min(ops->seekLength(s), p->inputCapacity);
        p->readPosition[c] = target - k / p->sampleRate;
        p->crossfadeLeft[c] = 0;
        readFrames(p, c, k, false);
        ops->seek(s, p->inputLeft, p->inputRight, k, rate);
        p->readPosition[c] = target;
        seconds = toRead();
    }
    double wanted = std::max(0.0, seconds * p->sampleRate);
    uint32_t frames = uint32_t(std::min(double(p->inputCapacity), wanted));
    readFrames(p, c, frames, true);
    ops->process(s, p->inputLeft, p->inputRight, frames, p->outputLeft, p->outputRight, n);
    std::memcpy(left, p->outputLeft, n * sizeof(float));
    std::memcpy(right, p->outputRight, n * sizeof(float));
    return true;
}

void addChannel(ClipPlayer* p, uint32_t c, float* target, const float* left, const float* right, uint32_t n) {
    float angle = (p->pan[c] + 1) * kPanAngle;
    float gl = p->gain[c] * std::cos(angle) * kPanScale, gr = p->gain[c] * std::sin(angle) * kPanScale;
    float peakL = p->peakLeft[c], peakR = p->peakRight[c];
    for (uint32_t j = 0; j < n; j++) {
        float l = left[j] * gl, r = right[j] * gr;
        target[2 * j] += l;
        target[2 * j + 1] += r;
        peakL = std::max(peakL, std::fabs(l));
        peakR = std::max(peakR, std::fabs(r));
    }
    p->peakLeft[c] = peakL, p->peakRight[c] = peakR;
}

float* targetOf(ClipPlayer* p, uint32_t c, float* out) { return ((p->routingMask >> c) & 1) && p->routing[c] ? p->routing[c] : out; }

void renderMixed(ClipPlayer* p, float* out, uint32_t frames, uint16_t skip) {
    for (uint32_t c = 0; c < kInstrumentChannels; c++) {
        if ((skip >> c) & 1) continue;
        if (clipPlayerRenderChannel(p, c, p->left, p->right, frames)) addChannel(p, c, targetOf(p, c, out), p->left, p->right, frames);
    }
}

// Audio thread: never allocates, locks or waits.
void clipRender(void* self, float* out, uint32_t frames) {
    std::memset(out, 0, sizeof(float) * 2 * frames);
    renderMixed(playerOf(self), out, frames, 0);
}

// Audio thread: never allocates, locks or waits.
void clipRenderSplit(void* self, float* out, uint32_t frames, uint16_t mask, ChannelSplit* split) {
    ClipPlayer* p = playerOf(self);
    std::memset(out, 0, sizeof(float) * 2 * frames);
    uint16_t dry = 0;
    for (uint32_t c = 0; c < kInstrumentChannels; c++) {
        p->splitLeft[c] = p->splitRight[c] = nullptr;
        if (!((mask >> c) & 1) || !split || !split->buffers[c] || !split->buffers[16 + c]) continue;
        float* l = split->buffers[c];
        float* r = split->buffers[16 + c];
        if (!clipPlayerRenderChannel(p, c, l, r, frames)) {
            std::memset(l, 0, sizeof(float) * frames);
            std::memset(r, 0, sizeof(float) * frames);
        }
        p->splitLeft[c] = l, p->splitRight[c] = r;
        dry |= uint16_t(1u << c);
    }
    renderMixed(p, out, frames, dry);
}

// Audio thread: never allocates, locks or waits.
void clipMixSplit(void* self, float* out, uint32_t frames, uint16_t mask, uint16_t stereoMask) {
    ClipPlayer* p = playerOf(self);
    for (uint32_t c = 0; c < kInstrumentChannels; c++) {
        if (!((mask >> c) & 1) || !p->splitLeft[c]) continue;
        const float* right = (stereoMask >> c) & 1 ? p->splitRight[c] : p->splitLeft[c];
        addChannel(p, c, targetOf(p, c, out), p->splitLeft[c], right, frames);
    }
}

void clipSetChannelMix(void* self, uint8_t c, float gain, float pan) {
    if (c >= kInstrumentChannels) return;
    playerOf(self)->gain[c] = gain;
    playerOf(self)->pan[c] = pan;
}

void clipChannelLevel(void* self, uint8_t c, float* left, float* right) {
    ClipPlayer* p = playerOf(self);
    *left = *right = 0;
    if (c >= kInstrumentChannels) return;
    *left = p->peakLeft[c], *right = p->peakRight[c];
    p->peakLeft[c] = p->peakRight[c] = 0;
}

void clipSetChannelOutputs(void* self, uint16_t mask, float* const buffers[16]) {
    ClipPlayer* p = playerOf(self);
    p->routingMask = buffers ? mask : 0;
    for (uint32_t c = 0; c < kInstrumentChannels; c++) p->routing[c] = buffers ? buffers[c] : nullptr;
}

}  // namespace

bool clipPlayerRenderChannel(ClipPlayer* p, uint32_t c, float* left, float* right, uint32_t n) {
    if (n > kClipMaxFrames) return false;
    std::memset(left, 0, sizeof(float) * n);
    std::memset(right, 0, sizeof(float) * n);
    bool sounding = false;
    if (p->playing) {
        if (p->stretch) {
            sounding = renderStretched(p, c, left, right, n);
        } else {
            double h = p->jumpPosition, m = p->jumpOldPosition, f = p->jumpLength;
            double blockEnd = p->time + n * p->step;
            bool fading = f > 0 && p->time < h + f && blockEnd > h;
            buildActive(p, c, p->time, blockEnd, fading ? m : 0, fading ? m + f : 0);
            sounding = p->activeCount > 0;
            for (uint32_t j = 0; sounding && j < n; j++) {
                double t = p->time + j * p->step;
                float l, r;
                clipSum(p, t, &l, &r);
                if (fading && t >= h && t < h + f) {
                    double w = (t - h) / f * kHalfPi;
                    float ol, orr;
                    clipSum(p, m + t - h, &ol, &orr);
                    l = float(l * std::sin(w) + ol * std::cos(w));
                    r = float(r * std::sin(w) + orr * std::cos(w));
                }
                left[j] = l, right[j] = r;
            }
        }
    }
    if (p->liveInput && (p->liveMask >> c) & 1) {
        for (uint32_t j = 0; j < n; j++) left[j] += p->liveInput[j], right[j] += p->liveInput[j];
        sounding = true;
    }
    return sounding;
}

void initClipPlayer(ClipPlayer* player) {
    std::memset(player, 0, sizeof *player);
    InstrumentDevice& h = player->header;
    h.self = player;
    h.programChange = instrumentIgnoreProgram;
    h.noteOn = instrumentIgnoreNote;
    h.noteOff = instrumentIgnoreNoteOff;
    h.releaseAll = instrumentIgnore;
    h.destroy = instrumentIgnore;
    h.setChannelMix = clipSetChannelMix;
    h.render = clipRender;
    h.channelLevel = clipChannelLevel;
    h.renderSplit = clipRenderSplit;
    h.mixSplit = clipMixSplit;
    h.setChannelOutputs = clipSetChannelOutputs;
    for (float& g : player->gain) g = 1.0f;
}

}  // namespace kv
