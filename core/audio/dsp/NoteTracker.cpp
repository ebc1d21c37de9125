#include "core/audio/dsp/NoteTracker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kv {

namespace {

constexpr float kStartFloor = 0.002f;
constexpr float kLowestFloor = 0.0005f;
constexpr float kOnsetLevel = 0.008f;
constexpr double kOnsetGap = 0.06;        // seconds between onsets
constexpr double kPitchAfter = 0.057;     // seconds from onset to the first pitch check
constexpr double kPitchGiveUp = 0.12;
constexpr double kWindowSeconds = 0.032;
constexpr double kCandidateLead = 0.016;
constexpr double kMinConfidence = 0.75;
constexpr uint32_t kCheckEvery = 6;       // blocks while a note sounds
constexpr double kHalveAbove = 32000;

struct Events {
    NoteTrackerEvent* out;
    uint32_t max;
    uint32_t count;

    void add(const NoteTrackerEvent& e) {
        if (count < max) out[count++] = e;
    }
};

uint8_t nearestNote(double hz) {
    const long n = std::lround(12 * std::log2(hz / 440.0) + 69);
    return uint8_t(std::clamp<long>(n, 0, 127));
}

// Fills the window with the newest samples (pairs averaged above 32 kHz);
// answers the values written and their rate, 0 when too few samples exist.
uint32_t takeWindow(NoteTracker& t, double* rate) {
    const uint64_t w = uint64_t(kWindowSeconds * t.sampleRate);
    if (w < 64 || w > NoteTracker::kRing || t.written < w) return 0;
    const uint64_t start = t.written - w;
    const bool halve = t.sampleRate > kHalveAbove;
    uint32_t n = 0;
    if (halve) {
        for (uint64_t i = 0; i + 1 < w && n < NoteTracker::kWindowMax; i += 2)
            t.window[n++] = 0.5f * (t.ring[(start + i) % NoteTracker::kRing] + t.ring[(start + i + 1) % NoteTracker::kRing]);
        *rate = t.sampleRate / 2;
    } else {
        for (uint64_t i = 0; i < w && n < NoteTracker::kWindowMax; ++i) t.window[n++] = t.ring[(start + i) % NoteTracker::kRing];
        *rate = t.sampleRate;
    }
    return n;
}

void emitNote(NoteTracker& t, Events& events, double time, double hz, double confidence, float level) {
    const uint8_t note = nearestNote(hz);
    events.add({time, float(hz), float(confidence), note, velocityFromLevel(level)});
    t.currentNote = note;
}

void analyseBlock(NoteTracker& t, Events& events) {
    const double rate = t.sampleRate;
    const double t0 = t.blockStartTime;
    float e = t.envelope, peak = 0;
    for (uint32_t i = 0; i < NoteTracker::kBlock; ++i) {
        const float x = std::fabs(t.block[i]);
        e = x > e ? x : e * t.release;
        peak = std::max(peak, x);
    }
    t.envelope = e;
    const float recentLow = *std::min_element(t.recentEnvelopes, t.recentEnvelopes + 4);
    t.recentEnvelopes[t.blockCount % 4] = e;
    ++t.blockCount;
    const float F = t.floor;

    if (e > kOnsetLevel && e > 4 * F && e > 2 * recentLow + 0.0001f && t0 - t.lastOnsetTime > kOnsetGap) {
        uint32_t s = 0;
        while (s + 1 < NoteTracker::kBlock && std::fabs(t.block[s]) < 0.5f * peak) ++s;
        t.inOnset = 1;
        t.onsetSample = t.written - NoteTracker::kBlock + s;
        t.onsetTime = t0 + s / rate;
        t.onsetPeak = e;
        t.lastOnsetTime = t.onsetTime;
        t.candidateCount = 0;
    }

    if (t.inOnset) {
        t.onsetPeak = std::max(t.onsetPeak, e);
        if (double(t.written) >= double(t.onsetSample) + kPitchAfter * rate) {
            double windowRate = rate;
            const uint32_t n = takeWindow(t, &windowRate);
            const PitchResult r = n ? t.detector.detect(t.window, n, windowRate) : PitchResult{0, 0, 0};
            if (r.frequency > 0 && r.confidence >= kMinConfidence) {
                t.inOnset = 0;
                emitNote(t, events, t.onsetTime, r.frequency, r.confidence, t.onsetPeak);
                return;
            }
            if (double(t.written - t.onsetSample) / rate > kPitchGiveUp) {
                t.inOnset = 0;
                if (t.reportUnpitched) events.add({t.onsetTime, 0.0f, 0.0f, 0, velocityFromLevel(t.onsetPeak)});
                t.currentNote = 0;
            }
        }
    } else if (t.currentNote != 0 && e > 3 * F) {
        if (++t.checkCounter >= kCheckEvery) {
            t.checkCounter = 0;
            double windowRate = rate;
            const uint32_t n = takeWindow(t, &windowRate);
            const PitchResult r = n ? t.detector.detect(t.window, n, windowRate) : PitchResult{0, 0, 0};
            if (r.frequency > 0 && r.confidence >= kMinConfidence) {
                const uint8_t note = nearestNote(r.frequency);
                if (note == t.currentNote) {
                    t.candidateCount = 0;
                } else if (note != t.candidateNote || t.candidateCount == 0) {
                    t.candidateNote = note;
                    t.candidateCount = 1;
                    t.candidateTime = t0 - kCandidateLead;
                } else if (++t.candidateCount >= 2 && t0 - t.lastOnsetTime > kOnsetGap) {
                    t.lastOnsetTime = t.candidateTime;
                    emitNote(t, events, t.candidateTime, r.frequency, r.confidence, e);
                    t.candidateCount = 0;
                }
            }
        }
    }

    if (!t.inOnset) {
        if (e < 2 * F && t.currentNote != 0) {
            if (t.reportNoteOffs) events.add({t0, 0.0f, 0.0f, t.currentNote, 0});
            t.currentNote = 0;
        }
        if (e < 3 * F) t.floor = 0.98f * F + 0.02f * e;
    }
    if (t.floor < kLowestFloor) t.floor = kLowestFloor;
}

}  // namespace

uint8_t velocityFromLevel(float level) {
    const double v = level > 0 ? (20 * std::log10(double(level)) + 50) / 45 * 127 : -10.0 / 45 * 127;
    if (v < 1) return 1;
    return uint8_t(std::min(v, 127.0));
}

void NoteTracker::init(double rate) {
    std::memset(this, 0, sizeof *this);
    sampleRate = rate > 0 ? rate : 48000;
    floor = kStartFloor;
    release = float(std::exp(-1.0 / (sampleRate * 0.05)));
    lastOnsetTime = -1e9;
    detector.init(60, 1400);
    detector.threshold = 0.2f;
    detector.rmsGate = 0.004f;
}

uint32_t NoteTracker::push(const float* samples, uint32_t count, double time, NoteTrackerEvent* out, uint32_t max) {
    Events events{out, max, 0};
    for (uint32_t i = 0; i < count; ++i) {
        ring[written % kRing] = samples[i];
        ++written;
        if (blockFill == 0) blockStartTime = time + double(i) / sampleRate;
        block[blockFill++] = samples[i];
        if (blockFill == kBlock) {
            analyseBlock(*this, events);
            blockFill = 0;
        }
    }
    return events.count;
}

}  // namespace kv
