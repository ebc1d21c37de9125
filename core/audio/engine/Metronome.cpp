#include <cmath>
#include <limits>

#include "core/app/Preferences.h"
#include "core/audio/engine/AudioEngine.h"
#include "core/audio/engine/BeatGrid.h"
#include "core/model/MeterMap.h"

// The metronome, sample-exact from the performance's own tempo and meter
// maps: where the next click falls, and the click sound itself.

namespace kv {

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

struct ClickRow {
    float frequency[3];
    float second;  // oscillator 2 as a multiple of oscillator 1, 0 none
    float seconds[3];
    float gain;
};

const ClickRow kClickRows[5] = {
    {{1760, 1320, 1100}, 0.0f, {0.035f, 0.035f, 0.035f}, 1.0f},   // sine
    {{1250, 950, 820}, 2.72f, {0.06f, 0.06f, 0.06f}, 1.0f},       // woodblock
    {{0, 0, 0}, 0.0f, {0.07f, 0.045f, 0.03f}, 1.3f},              // stick
    {{880, 660, 660}, 0.0f, {0.09f, 0.09f, 0.05f}, 0.75f},        // beep
    {{622, 587, 587}, 1.44f, {0.15f, 0.15f, 0.08f}, 0.6f},        // cowbell
};
const float kLevelGain[3] = {1.0f, 0.62f, 0.36f};

// Ticks past this are treated as this tick; no song reaches it.
constexpr double kMaxTick = 0x1p62;

}  // namespace

ClickSettings clickSettingsFromPreferences() {
    const Preferences* p = preferences();
    return ClickSettings(p->clickSubdivide) | ClickSettings(p->clickCompound) << 8 |
           ClickSettings(p->clickAccent) << 16;
}

double snapToBeat(const MeterMap* meters, double tick, const ClickSettings* settings, uint8_t* level) {
    const ClickSettings s = settings ? *settings : 1;
    const double x = tick > 0.0 ? (tick < kMaxTick ? tick : kMaxTick) : 0.0;  // NaN too
    const uint32_t bar = meters->barOf(int64_t(std::floor(x)));
    const double start = double(meters->barStart(bar));
    double beat = double(meters->beatLength(bar));
    const Meter m = meters->meterAt(bar);
    if ((s >> 8 & 0xFF) && m.numerator >= 4 && m.numerator % 3 == 0 && m.denominator >= 8) beat *= 3.0;
    uint32_t sub = s & 0xFF;
    if (sub == 0) sub = 1;
    if (sub > 4) sub = 4;
    const double stepTicks = beat / sub;
    const double k = std::ceil((x - start) / stepTicks - 1e-9);
    double t = start + k * stepTicks;
    uint8_t l;
    const double next = double(meters->barStart(bar + 1));
    if (next > start && t >= next - 1e-6) {
        t = next;
        l = 0;
    } else {
        l = k == 0.0 ? 0 : std::fmod(k, double(sub)) == 0.0 ? 1 : 2;
    }
    if (level) *level = l;
    return t;
}

ClickPos* nextClickAt(ClickPos* out, const BeatGrid* grid, double endTime, double time) {
    *out = ClickPos{0, 0, grid->beatsPerBar, 0.0f};
    if (grid->beats == 0 || !(grid->beatSeconds > 0.0) || time >= endTime) return out;
    const double start = endTime - grid->beats * grid->beatSeconds;
    if (time < start - 1e-9) return out;
    const double f = (time - start) / grid->beatSeconds;
    double i = std::floor(f + 1e-9);
    if (i > grid->beats - 1) i = grid->beats - 1;
    if (i < 0.0) i = 0.0;
    const uint32_t n = uint32_t(i);
    out->beatsLeft = grid->beats - n;
    out->beatInBar = grid->beatsPerBar ? n % grid->beatsPerBar : 0;
    const double ph = f - i;
    out->phase = float(ph < 0.0 ? 0.0 : ph > 1.0 ? 1.0 : ph);
    return out;
}

void ClickVoice::start(uint8_t s, uint8_t l, bool accent, float volume, float rate) {
    sound = s > 4 ? 0 : s;
    level = (l == 0 && !accent) ? 1 : (l > 2 ? 2 : l);
    const ClickRow& row = kClickRows[sound];
    gain = kLevelGain[level] * 0.32f * volume * row.gain;
    length = framesLeft = uint32_t(row.seconds[level] * rate);
    phase[0] = phase[1] = 0.0f;
    const float f1 = row.frequency[level];
    phaseStep[0] = kTwoPi * f1 / rate;
    phaseStep[1] = row.second > 0.0f ? kTwoPi * f1 * row.second / rate : 0.0f;
    lastNoise = 0.0f;
    noiseState = level ^ 0x9E3779B9u;
    sampleRate = rate;
}

// Audio thread: never allocates, locks or waits.
void ClickVoice::render(float* out, uint32_t frames) {
    for (uint32_t i = 0; i < frames && framesLeft > 0; ++i) {
        const float p = float(length - framesLeft) / float(length);
        float s = 0.0f;
        auto noise = [this] {
            noiseState = noiseState * 1664525u + 1013904223u;
            return float(noiseState >> 8) * (1.0f / 8388608.0f) - 1.0f;
        };
        switch (sound) {
            case 0:
                s = std::sin(phase[0]) * std::exp(-6.0f * p);
                break;
            case 1: {
                const float n = noise();
                const float burst = p < 0.04f ? (1.0f - p / 0.04f) * n * 0.5f : 0.0f;
                s = (std::sin(phase[0]) + 0.35f * std::sin(phase[1]) * std::exp(-14.0f * p) + burst) *
                    std::exp(-9.0f * p);
                break;
            }
            case 2: {
                const float n = noise();
                s = (n - lastNoise) * 0.5f * std::exp(-10.0f * p);
                lastNoise = n;
                break;
            }
            case 3: {
                const float t = float(length - framesLeft) / sampleRate;
                const float left = float(framesLeft) / sampleRate;
                float env = 1.0f;
                if (t < 0.003f) env = t / 0.003f;
                if (left < 0.015f) env = std::fmin(env, left / 0.015f);
                s = std::sin(phase[0]) * env;
                break;
            }
            default:
                s = (std::tanh(3.0f * std::sin(phase[0])) + std::tanh(3.0f * std::sin(phase[1]))) * 0.5f *
                    std::exp(-5.0f * p);
                break;
        }
        phase[0] = std::fmod(phase[0] + phaseStep[0], kTwoPi);
        phase[1] = std::fmod(phase[1] + phaseStep[1], kTwoPi);
        out[2 * i] += s * gain;
        out[2 * i + 1] += s * gain;
        --framesLeft;
    }
}

bool AudioEngine::metronomeActive() const { return stepMetronome == 1 || (stepMetronome == -1 && metronomeSwitch); }

void AudioEngine::scheduleNextClick() {
    nextClickTime = std::numeric_limits<double>::infinity();
    const Performance* p = performance;
    if (!metronomeActive() || !p) return;
    const ClickSettings s = clickSettingsFromPreferences();
    const double tick = p->tempo.tickAt(playPosition);
    nextClickTick = snapToBeat(&p->meters, tick, &s, &nextClickLevel);
    nextClickTime = p->tempo.secondsAt(nextClickTick);
}

void AudioEngine::startClick(uint8_t level) {
    const Preferences* prefs = preferences();
    click.start(prefs->clickSound, level, prefs->clickAccent != 0, float(prefs->clickVolume) / 100.0f,
                float(sampleRate));
}

}  // namespace kv
