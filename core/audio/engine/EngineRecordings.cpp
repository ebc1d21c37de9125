#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/engine/TimeMaps.h"
#include "core/audio/stretch/TimeStretcher.h"

// The song's audio recordings under the transport: read straight from their
// samples with linear interpolation, cross-faded with an equal-power curve
// for 8 ms after a jump so a loop wrap does not click. Audio thread only;
// never allocates, locks or waits.

namespace kv {

namespace {

constexpr uint32_t kStretchExtraFrames = 32768;
constexpr double kDrift = 0.02;

// The stereo sample at recording frame p, silence outside the recording.
void sampleAtFrame(const RecordingPlay& r, double p, float* left, float* right) {
    if (!(p >= 0.0) || !(p < double(r.frames) - 1.0)) {
        *left = *right = 0.0f;
        return;
    }
    const uint64_t i = uint64_t(p);
    const float f = float(p - double(i));
    const float* a = r.samples + 2 * i;
    *left = a[0] + (a[2] - a[0]) * f;
    *right = a[1] + (a[3] - a[1]) * f;
}

// The same at song time s of a straight recording.
void sampleAt(const RecordingPlay& r, double s, float* left, float* right) {
    sampleAtFrame(r, (s - r.offsetSeconds) * r.sampleRate, left, right);
}

double recordingSeconds(const Performance* p, const RecordingPlay& r, double songSeconds) {
    const uint64_t end = uint64_t(r.firstPoint) + r.pointCount;
    const TimePoint* points = end <= p->recordingPoints.count ? p->recordingPoints.data + r.firstPoint : nullptr;
    if (!points) return songSeconds - r.offsetSeconds;
    return timeMapInverse(points, r.pointCount, r.slopeBefore, r.slopeAfter, songSeconds);
}

}  // namespace

void AudioEngine::renderRecordings(float* out, uint32_t frames, double start, double end, bool looping) {
    const Performance* p = performance;
    if (!p) return;
    const double step = 1.0 / sampleRate;
    const double fade = double(fadeFrames);
    for (uint32_t i = 0; i < p->recordings.count; ++i) {
        const RecordingPlay& r = p->recordings.data[i];
        // Only a silent or straight recording ends its stream: a restart primes
        // the stretcher anew, and priming every call changes the level.
        RecordingStream* stream = i < kRecordingStreams ? &recordingStreams[i] : nullptr;
        if (!(r.gain > 0.0f) || !r.samples || r.frames < 2 || !(r.sampleRate > 0.0)) {
            if (stream) stream->active = 0;
            continue;
        }
        if (!r.straight || playSpeed != 1.0 || p->keyShift != 0) {
            if (i < recordingStretcherCount.load(std::memory_order_acquire))
                renderStretchedRecording(i, r, out, frames, start, end, looping);
            continue;
        }
        if (stream) stream->active = 0;
        for (uint32_t j = 0; j < frames; ++j) {
            float l, rr;
            sampleAt(r, start + double(j) * step, &l, &rr);
            if (j < fadeFramesLeft && fade > 0.0) {
                const double v = (fade + double(j) - double(fadeFramesLeft)) / fade * (std::numbers::pi / 2.0);
                float ol, orr;
                sampleAt(r, double(j) * step + fadeFromPosition, &ol, &orr);
                const float a = float(std::sin(v)), b = float(std::cos(v));
                l = l * a + ol * b;
                rr = rr * a + orr * b;
            }
            out[2 * j] += l * r.gain;
            out[2 * j + 1] += rr * r.gain;
        }
    }
    if (fadeFramesLeft) {
        const uint32_t used = frames < fadeFramesLeft ? frames : fadeFramesLeft;
        fadeFramesLeft -= used;
        fadeFromPosition += double(used) * step;
    }
}

void AudioEngine::renderStretchedRecording(uint32_t index, const RecordingPlay& r, float* out, uint32_t frames,
                                           double start, double end, bool looping) {
    TimeStretcher* t = recordingStretchers[index];
    RecordingStream& s = recordingStreams[index];
    const Performance* p = performance;
    if (!t || frames == 0 || frames > blockSize || !stretchIn[0] || !stretchOut[0]) return;
    t->setPitchSemitones(double(p->keyShift));
    const double t0 = recordingSeconds(p, r, start);
    const double t1 = recordingSeconds(p, r, end);
    const double span = t1 - t0;
    const double ratio = std::clamp(sampleRate * span / double(frames), 0.05, 4.0);
    const double from = recordingSeconds(p, r, loopStart);
    const double to = recordingSeconds(p, r, loopEnd);
    looping = looping && to > from;
    const double lead = (double(t->outputLatency()) * ratio + double(t->inputLatency())) / sampleRate;
    const float* in[2] = {stretchIn[0], stretchIn[1]};
    if (!s.active || s.id != r.placementId) {
        s.id = r.placementId;
        s.active = 1;
        s.readPosition = t0;
        s.fadeFramesLeft = 0;
        const uint32_t n = std::min<uint32_t>(uint32_t(std::max(0, t->outputSeekLength(ratio))), stretchInFrames);
        readRecordingFrames(&s, r, stretchIn[0], stretchIn[1], n, looping, from, to);
        t->outputSeek(in, int32_t(n));
    }
    auto needFor = [&](double target) {
        if (looping && target >= to) target = from + std::fmod(target - to, to - from);
        if (looping && target < s.readPosition) return (target - from) + (to - s.readPosition);
        if (!looping && target < s.readPosition) return -1.0;
        return target - s.readPosition;
    };
    double need = needFor(t1 + lead);
    if (need < 0.0 || std::fabs(need - span) > kDrift) {
        const uint32_t len = std::min<uint32_t>(uint32_t(std::max(0, t->seekLength())), stretchInFrames);
        double at = t0 + lead;
        if (looping && at >= to) at = from + std::fmod(at - to, to - from);
        s.readPosition = at - double(len) / sampleRate;
        s.fadeFramesLeft = 0;
        readRecordingFrames(&s, r, stretchIn[0], stretchIn[1], len, false, from, to);
        t->seek(in, int32_t(len), ratio);
        s.readPosition = at;
        need = needFor(t1 + lead);
    }
    const double wanted = std::max(0.0, need * sampleRate);
    const uint32_t feed = uint32_t(std::min(double(stretchInFrames), wanted));
    readRecordingFrames(&s, r, stretchIn[0], stretchIn[1], feed, looping, from, to);
    float* outs[2] = {stretchOut[0], stretchOut[1]};
    t->process(in, int32_t(feed), outs, int32_t(frames));
    for (uint32_t j = 0; j < frames; ++j) {
        out[2 * j] += r.gain * stretchOut[0][j];
        out[2 * j + 1] += r.gain * stretchOut[1][j];
    }
}

void AudioEngine::readRecordingFrames(RecordingStream* s, const RecordingPlay& r, float* left, float* right,
                                      uint32_t count, bool looping, double loopFrom, double loopTo) {
    const double step = 1.0 / sampleRate;
    const double fade = double(fadeFrames);
    for (uint32_t k = 0; k < count; ++k) {
        if (looping && s->readPosition >= loopTo) {
            s->fadeOutPosition = s->readPosition;
            s->readPosition = s->readPosition - loopTo + loopFrom;
            s->fadeFramesLeft = int32_t(fadeFrames);
        }
        float l, rr;
        sampleAtFrame(r, s->readPosition * r.sampleRate, &l, &rr);
        if (s->fadeFramesLeft > 0 && fade > 0.0) {
            const double v = (fade - double(s->fadeFramesLeft)) / fade * (std::numbers::pi / 2.0);
            float ol, orr;
            sampleAtFrame(r, s->fadeOutPosition * r.sampleRate, &ol, &orr);
            const float a = float(std::sin(v)), b = float(std::cos(v));
            l = l * a + ol * b;
            rr = rr * a + orr * b;
            s->fadeOutPosition += step;
            --s->fadeFramesLeft;
        }
        left[k] = l;
        right[k] = rr;
        s->readPosition += step;
    }
}

// UI thread. Stretching is needed at another speed or key, or for a
// recording whose time is mapped; the stretchers are kept until destroy.
void AudioEngine::makeRecordingStretchers(const Performance* built) {
    if (!built) return;
    bool needed = speed != 1.0 || built->keyShift != 0;
    for (uint32_t i = 0; i < built->recordings.count; ++i) needed = needed || !built->recordings.data[i].straight;
    for (uint32_t i = 0; i < built->stepCount; ++i) needed = needed || built->steps[i].speed != 1.0;
    if (!needed) return;
    const uint32_t want = std::min<uint32_t>(built->recordings.count, kRecordingStreams);
    uint32_t have = recordingStretcherCount.load(std::memory_order_relaxed);
    if (have >= want) return;
    if (!stretchIn[0]) {
        const uint32_t n = 4 * blockSize + kStretchExtraFrames;
        float* block = static_cast<float*>(
            allocator->alloc(allocator->user, (2 * uint64_t(n) + 2 * uint64_t(blockSize)) * sizeof(float), 16));
        if (!block) return;
        std::fill(block, block + 2 * uint64_t(n) + 2 * uint64_t(blockSize), 0.0f);
        stretchInFrames = n;
        stretchIn[0] = block;
        stretchIn[1] = block + n;
        stretchOut[0] = block + 2 * uint64_t(n);
        stretchOut[1] = stretchOut[0] + blockSize;
    }
    while (have < want) {
        TimeStretcher* t = createTimeStretcher(sampleRate, allocator);
        if (!t) return;
        recordingStretchers[have++] = t;
        recordingStretcherCount.store(have, std::memory_order_release);
    }
}

void AudioEngine::freeRecordingStretchers() {
    const uint32_t n = recordingStretcherCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < n; ++i) destroyTimeStretcher(recordingStretchers[i]);
    recordingStretcherCount.store(0);
    if (stretchIn[0])
        allocator->free(allocator->user, stretchIn[0],
                        (2 * uint64_t(stretchInFrames) + 2 * uint64_t(blockSize)) * sizeof(float));
    stretchIn[0] = stretchIn[1] = stretchOut[0] = stretchOut[1] = nullptr;
}

}  // namespace kv
