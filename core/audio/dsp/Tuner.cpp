#include "core/audio/dsp/Tuner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/model/NoteNames.h"

namespace kv {

namespace {

constexpr uint32_t kStringsCompared = 16;
constexpr float kNoStringWithin = 701.0f;
constexpr double kMinConfidence = 0.8;
constexpr float kJumpSemitones = 0.5f;
constexpr double kHoldSeconds = 1.2;

// At most eight values: insertion sort.
void sortSmall(float* v, uint32_t count) {
    for (uint32_t i = 1; i < count; ++i)
        for (uint32_t j = i; j > 0 && v[j] < v[j - 1]; --j) std::swap(v[j], v[j - 1]);
}

// Upper middle of the sorted values.
float medianOf(const float* values, uint32_t count) {
    float sorted[5];
    std::memcpy(sorted, values, count * sizeof(float));
    sortSmall(sorted, count);
    return sorted[count / 2];
}

float noteOf(float hz) { return 12.0f * std::log2(hz / 440.0f) + 69.0f; }

}  // namespace

TunerReading tunerReading(const uint8_t* strings, float hz, float a4) {
    TunerReading r{0, 0, 0, -1, 0};
    if (!(hz > 0)) return r;
    r.hz = hz;
    const float m = frequencyToNote(hz, a4);
    r.note = int32_t(std::lround(m));
    r.cents = (m - float(r.note)) * 100.0f;
    if (!strings) return r;
    const uint32_t count = std::min<uint32_t>(strings[0], kStringsCompared);
    float best = kNoStringWithin;
    for (uint32_t i = 0; i < count; ++i) {
        const float d = (m - float(strings[1 + i])) * 100.0f;
        if (std::fabs(d) < std::fabs(best)) {
            best = d;
            r.string = int32_t(i);
        }
    }
    if (r.string >= 0) r.stringCents = best;
    return r;
}

void PitchSmoother::init() { std::memset(this, 0, sizeof *this); }

bool PitchSmoother::update(const PitchResult* estimate, double now) {
    const float before = hz;
    level = float(estimate->rms);
    if (estimate->frequency > 0 && estimate->confidence >= kMinConfidence) {
        const float f = float(estimate->frequency);
        if (count > 0) {
            if (std::fabs(noteOf(f) - noteOf(medianOf(history, count))) > kJumpSemitones) {
                count = 0;
            } else if (count == 5) {
                std::memmove(history, history + 1, 4 * sizeof(float));
                count = 4;
            }
        }
        history[count++] = f;
        hz = medianOf(history, count);
        lastTime = now;
    } else if (hz > 0 && now - lastTime > kHoldSeconds) {
        count = 0;
        hz = 0;
    }
    return hz != before;
}

void Tuner::markString(const uint8_t* strings, uint32_t index, float deviation) {
    if (!strings || strings[0] == 0 || index >= strings[0] || index >= kStrings) return;
    const uint32_t listCount = strings[0];
    const bool same = count == listCount && std::memcmp(notes, strings + 1, std::min(listCount, kStrings)) == 0;
    if (!same) {
        std::memset(this, 0, sizeof *this);
        count = std::min(listCount, kStrings);
        std::memcpy(notes, strings + 1, count);
    }
    cents[index] = deviation;
    done[index] = 1;
}

int Tuner::doneCount() const {
    int n = 0;
    for (uint32_t i = 0; i < count && i < kStrings; ++i) n += done[i] ? 1 : 0;
    return n;
}

float Tuner::medianCents() const {
    float measured[kStrings];
    uint32_t n = 0;
    for (uint32_t i = 0; i < count && i < kStrings; ++i)
        if (done[i]) measured[n++] = cents[i];
    if (n == 0) return 0.0f;
    sortSmall(measured, n);
    return n % 2 ? measured[n / 2] : (measured[n / 2 - 1] + measured[n / 2]) / 2;
}

Tuner* tuner() {
    static Tuner record{};
    return &record;
}

void noteNameText(int midiNote, char* out, uint32_t size, bool withOctave) {
    if (!out || size == 0) return;
    const uint32_t pitch = midiNote < 0 ? 0 : uint32_t(midiNote);
    if (withOctave)
        formatNoteName(pitch, out, size, kSpellSharps);
    else
        std::snprintf(out, size, "%s", noteNameOf(pitch, kSpellSharps));
}

}  // namespace kv
