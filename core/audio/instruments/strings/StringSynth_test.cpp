#include "core/audio/instruments/strings/StringSynth.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "core/audio/dsp/Fft.h"
#include "core/audio/dsp/PitchDetector.h"
#include "tests/support/GuardAllocator.h"

namespace kv {
namespace {

constexpr double kRate = 48000;
constexpr uint32_t kBlock = 256;

struct Synth {
    InstrumentDevice* device = createStringSynth(nullptr, kRate, kBlock);
    ~Synth() { device->destroy(device->self); }
    StringSynth* s() { return static_cast<StringSynth*>(device->self); }
    void note(uint8_t pitch, uint8_t string, uint32_t flags = 0, uint8_t velocity = 100, uint8_t channel = 0) {
        NoteEvent e{};
        e.channel = channel;
        e.pitch = pitch;
        e.velocity = velocity;
        e.string = string;
        e.flags = flags;
        device->noteOn(device->self, &e);
    }
    // Interleaved stereo of `frames` frames, rendered in engine-sized blocks.
    std::vector<float> render(uint32_t frames) {
        std::vector<float> out(2 * size_t(frames));
        for (uint32_t at = 0; at < frames; at += kBlock)
            device->render(device->self, out.data() + 2 * size_t(at), std::min(kBlock, frames - at));
        return out;
    }
    uint32_t activeVoices() {
        uint32_t n = 0;
        for (const StringVoice& v : s()->voices) n += v.active;
        return n;
    }
};

std::vector<float> channelOf(const std::vector<float>& stereo, int side, size_t from = 0) {
    std::vector<float> m;
    for (size_t i = from; 2 * i < stereo.size(); i++) m.push_back(stereo[2 * i + side]);
    return m;
}

double midiHz(double pitch) { return 440.0 * std::pow(2.0, (pitch - 69.0) / 12.0); }
double cents(double hz, double ref) { return 1200.0 * std::log2(hz / ref); }

// The frequency of the strongest FFT peak within +-60 cents of near:
// Hann window, 4x zero padding, log-parabola interpolation.
double fftPeakHz(const std::vector<float>& x, double near) {
    constexpr uint32_t kWindow = 32768, kPoints = 8 * kWindow;
    Fft fft{};
    EXPECT_TRUE(fft.init(nullptr, kPoints));
    std::vector<float> data(2 * size_t(kPoints), 0.0f);
    for (uint32_t i = 0; i < kWindow && i < x.size(); i++)
        data[2 * i] = x[i] * float(0.5 - 0.5 * std::cos(2 * M_PI * i / kWindow));
    fft.forward(data.data());
    fft.free();
    auto mag = [&](uint32_t k) { return std::log(std::hypot(double(data[2 * k]), double(data[2 * k + 1])) + 1e-30); };
    double binHz = kRate / kPoints;
    uint32_t lo = uint32_t(near * std::pow(2.0, -0.05) / binHz), hi = uint32_t(near * std::pow(2.0, 0.05) / binHz);
    uint32_t best = lo;
    for (uint32_t k = lo; k <= hi; k++)
        if (mag(k) > mag(best)) best = k;
    double a = mag(best - 1), b = mag(best), c = mag(best + 1);
    double offset = 0.5 * (a - c) / (a - 2 * b + c);
    return (best + offset) * binHz;
}

double rms(const std::vector<float>& x, size_t from, size_t count) {
    double sum = 0;
    for (size_t i = from; i < from + count && i < x.size(); i++) sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(count));
}

size_t onset(const std::vector<float>& x, float threshold) {
    for (size_t i = 0; i < x.size(); i++)
        if (std::fabs(x[i]) > threshold) return i;
    return x.size();
}

TEST(StringSynth, SlotsOfThePluckedStringSynth) {
    Synth synth;
    InstrumentDevice* d = synth.device;
    EXPECT_TRUE(instrumentSlotsComplete(d));
    EXPECT_EQ(d->self, static_cast<void*>(d));
    EXPECT_TRUE(d->channelMessage && d->channelLevel && d->renderSplit && d->mixSplit && d->setChannelSwitch &&
                d->setChannelAmountA && d->setChannelAmountB && d->setChannelOutputs && d->setParam &&
                d->setStringBend && d->setChannelMix);
    EXPECT_FALSE(d->setLaneMix || d->laneLevel || d->setTempo || d->setLaneOutputs || d->channelVoiceInfo);
}

// Standard guitar (E2 A2 D3 G3 B3 E4) and five-string bass (B0 E1 A1 D2 G2),
// every fret up to 24 that lands on MIDI 28..88, measured on the output.
TEST(StringSynth, EveryStringAndFretWithinOneCent) {
    struct Instrument {
        uint8_t program;
        std::vector<uint8_t> open;
    };
    const Instrument instruments[] = {{27, {64, 59, 55, 50, 45, 40}}, {33, {43, 38, 33, 28, 23}}};
    double worst = 0;
    for (const Instrument& inst : instruments) {
        bool seen[128] = {};
        for (size_t string = 0; string < inst.open.size(); string++) {
            for (uint8_t fret = 0; fret <= 24; fret++) {
                uint8_t pitch = uint8_t(inst.open[string] + fret);
                // The string only names the voice: a pitch sounds the same on every string.
                if (pitch < 28 || pitch > 88 || seen[pitch]) continue;
                seen[pitch] = true;
                Synth synth;
                synth.device->programChange(synth.device->self, 0, inst.program);
                NoteEvent e{};
                e.pitch = pitch;
                e.velocity = 100;
                e.string = uint8_t(string + 1);
                e.openPitch = inst.open[string];
                synth.device->noteOn(synth.device->self, &e);
                std::vector<float> out = synth.render(4800 + 32768);
                std::vector<float> left = channelOf(out, 0, 4800);
                double measured = fftPeakHz(left, midiHz(pitch));
                double error = cents(measured, midiHz(pitch));
                worst = std::max(worst, std::fabs(error));
                EXPECT_LT(std::fabs(error), 1.0) << "program " << int(inst.program) << " string " << string + 1
                                                 << " fret " << int(fret) << " pitch " << int(pitch);
            }
        }
    }
    RecordProperty("worstCents", std::to_string(worst));
}

TEST(StringSynth, PitchDetectorAgreesOnOpenStrings) {
    PitchDetector detector;
    detector.init(30, 1500);
    for (uint8_t pitch : {40, 45, 50, 55, 59, 64}) {
        Synth synth;
        synth.note(pitch, 1);
        std::vector<float> left = channelOf(synth.render(9600 + 4096), 0, 9600);
        PitchResult r = detector.detect(left.data(), 4096, kRate);
        EXPECT_NEAR(cents(r.frequency, midiHz(pitch)), 0.0, 10.0) << int(pitch);  // YIN: a coarse second opinion
    }
}

TEST(StringSynth, SameNotesGiveIdenticalSamples) {
    auto play = [] {
        Synth synth;
        synth.device->setChannelSwitch(synth.device->self, 0, true);
        synth.device->setParam(synth.device->self, 0, 0, 3);
        synth.device->setParam(synth.device->self, 0, 73, 1);
        for (uint8_t s = 1; s <= 6; s++) synth.note(uint8_t(40 + 5 * s), s);
        NoteEvent slap{};
        slap.pitch = 33;
        slap.velocity = 110;
        slap.string = 4;
        slap.style = 1;
        slap.channel = 1;
        synth.device->noteOn(synth.device->self, &slap);
        return synth.render(24000);
    };
    std::vector<float> a = play(), b = play();
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    EXPECT_GT(rms(a, 0, a.size()), 1e-3);
}

TEST(StringSynth, RenderNeverAllocates) {
    GuardAllocator guard;
    InstrumentDevice* d = createStringSynth(guard.get(), kRate, kBlock);
    ASSERT_NE(d, nullptr);
    std::vector<float> out(2 * kBlock);
    guard.arm();
    d->setChannelSwitch(d->self, 0, true);
    d->setParam(d->self, 0, 0, 3);
    d->setParam(d->self, 0, 73, 1);
    d->setParam(d->self, 0, 59, 50);
    for (int round = 0; round < 30; round++) {
        NoteEvent e{};
        e.pitch = uint8_t(30 + round * 2);
        e.velocity = 90;
        e.string = uint8_t(round % 6 + 1);
        e.style = uint8_t(round % 3);
        e.flags = round % 5 == 0 ? 0x80000000u : (round % 4 == 0 ? kNoteLegatoSlide : 0u);
        e.duration = 0.1f;
        e.channel = uint8_t(round % 3);
        d->noteOn(d->self, &e);
        d->channelMessage(d->self, 0, kMessagePitchWheel, 0, round * 100);
        d->render(d->self, out.data(), kBlock);
        d->noteOff(d->self, e.channel, e.pitch, 0, e.string);
    }
    ChannelSplit split{};
    d->renderSplit(d->self, out.data(), kBlock, 1, &split);
    d->mixSplit(d->self, out.data(), kBlock, 1, 0);
    d->releaseAll(d->self);
    d->render(d->self, out.data(), kBlock);
    EXPECT_EQ(guard.disarm(), 0u);
    d->destroy(d->self);
}

TEST(StringSynth, RenderOverwritesTheBuffer) {
    Synth synth;
    std::vector<float> out(2 * kBlock, 123.0f);
    synth.device->render(synth.device->self, out.data(), kBlock);
    for (float x : out) ASSERT_EQ(x, 0.0f);
}

// 60 dB of fall in the decay time: the level ratio of two windows dt apart is 10^(-3 dt / T).
double decaySeconds(const std::vector<float>& x, size_t a, size_t b) {
    double ratio = rms(x, b, 4800) / rms(x, a, 4800);
    return -3.0 * (double(b - a) / kRate) / std::log10(ratio);
}

TEST(StringSynth, DecayTimesFollowTheProgramAndArticulations) {
    const double pitch = 45;  // A2, 110 Hz: below the dispersion limit, so the loop still rings at f
    const double plain = 4.0 * std::sqrt(82.0 / midiHz(pitch));
    struct Case {
        uint32_t flags;
        double expected;
        const char* why;
    } cases[] = {
        {0, plain, "program 27 decay scaled by sqrt(82 / f)"},
        {kNoteHarmonicNatural, plain * 1.3, "smooth harmonics ring 1.3 times longer"},
        {kNoteHarmonicArtificial, plain * 1.5, "artificial harmonics 1.5 times"},
    };
    for (const Case& c : cases) {
        Synth synth;
        synth.note(uint8_t(pitch), 5, c.flags);
        std::vector<float> left = channelOf(synth.render(96000), 0);
        double t = decaySeconds(left, 24000, 72000);
        EXPECT_NEAR(t, c.expected, 0.12 * c.expected) << c.why;
    }
}

TEST(StringSynth, MutedAndDeadNotesStopQuickly) {
    Synth open, palm, dead, program28;
    open.note(45, 5);
    palm.note(45, 5, kNotePalmMute);
    dead.note(45, 5, kNoteDead);
    program28.device->programChange(program28.device->self, 0, 28);
    program28.note(45, 5);
    std::vector<float> o = channelOf(open.render(24000), 0), p = channelOf(palm.render(24000), 0),
                       d = channelOf(dead.render(24000), 0), m = channelOf(program28.render(24000), 0);
    // Palm mute at v = 100/127: T = (0.4 min(82/110, 1) + 0.6) (0.16 v + 0.14) = 0.248 s.
    double v = 100.0 / 127.0, expected = (0.4 * 82.0 / 110.0 + 0.6) * (0.16 * v + 0.14);
    EXPECT_NEAR(decaySeconds(p, 4800, 14400), expected, 0.25 * expected);
    EXPECT_LT(rms(p, 19200, 4800), 0.05 * rms(o, 19200, 4800));
    EXPECT_LT(rms(d, 9600, 4800), 1e-4) << "a dead note is gone within 0.2 s";
    EXPECT_NEAR(rms(m, 19200, 4800) / rms(p, 19200, 4800), 1.0, 0.6) << "program 28 mutes every note";
}

TEST(StringSynth, LegatoSlideGlidesWithoutANewPluck) {
    Synth synth;
    synth.note(45, 5);
    std::vector<float> before = channelOf(synth.render(24000), 0);
    synth.note(47, 5, kNoteLegatoSlide);
    std::vector<float> after = channelOf(synth.render(4800 + 65536), 0);
    EXPECT_NEAR(cents(fftPeakHz(std::vector<float>(after.begin() + 4800, after.end()), midiHz(47)), midiHz(47)), 0,
                1.0);
    // No new excitation: the level right after the slide does not jump above the ringing level.
    EXPECT_LT(rms(after, 0, 2400), 1.2 * rms(before, 21600, 2400));
    Synth plucked;
    plucked.note(45, 5);
    plucked.render(24000);
    plucked.note(47, 5);
    std::vector<float> again = channelOf(plucked.render(2400), 0);
    EXPECT_GT(rms(again, 0, 2400), 1.5 * rms(before, 21600, 2400)) << "a plain note on the same string re-plucks";
}

// A quiet re-pluck of a ringing string: with fretmute 0 the old vibration
// rings on under it, with fretmute 100 only the quiet new pluck is left.
TEST(StringSynth, FretMuteSilencesTheOldVibration) {
    double level[2];
    for (int i = 0; i < 2; i++) {
        Synth synth;
        synth.device->setParam(synth.device->self, 0, 59, i == 0 ? 0.0f : 100.0f);
        synth.note(45, 5, 0, 127);
        std::vector<float> ringing = channelOf(synth.render(24000), 0);
        synth.note(45, 5, 0, 1);
        EXPECT_EQ(synth.activeVoices(), 1u) << "the same string reuses its voice";
        std::vector<float> after = channelOf(synth.render(9600), 0);
        level[i] = rms(after, 4800, 4800) / rms(ringing, 19200, 4800);
    }
    EXPECT_GT(level[0], 0.15) << "the old vibration keeps a quarter of its level under the new period";
    EXPECT_LT(level[1], 0.05);
}

// A downstroke sounds the highest string number first, an upstroke the lowest;
// strings follow each other by (2.6 - 1.4 v) ms.
TEST(StringSynth, StrumOrderAndStepFromVelocity) {
    for (bool up : {false, true}) {
        for (uint8_t velocity : {40, 127}) {
            Synth synth;
            for (uint8_t s = 1; s <= 6; s++)
                synth.note(uint8_t(40 + 5 * (6 - s)), s, up ? uint32_t(kNoteUpstroke) : 0u, velocity);
            orderStringStrums(synth.s());
            double v = velocity / 127.0 * (up ? 1.0 : 1.0), step = (2.6 - 1.4 * v) * 0.001 * kRate;
            for (uint8_t s = 1; s <= 6; s++) {
                StringVoice* voice = findStringVoice(synth.s(), 0, s, 0, false, false);
                ASSERT_NE(voice, nullptr);
                uint32_t before = up ? s - 1 : 6 - s;
                EXPECT_EQ(voice->startDelay, uint32_t(before * step + 0.5)) << "string " << int(s) << " up " << up;
            }
        }
    }
}

TEST(StringSynth, DoubleTrackedTakeIsLateDetunedAndOnTheRight) {
    Synth synth;
    synth.device->setChannelSwitch(synth.device->self, 0, true);
    synth.note(57, 3, 0, 100);
    EXPECT_EQ(synth.activeVoices(), 2u);
    std::vector<float> out = synth.render(4800 + 65536);
    std::vector<float> left = channelOf(out, 0), right = channelOf(out, 1);
    size_t l = onset(left, 1e-4f), r = onset(right, 1e-4f);
    double lateMs = double(r - l) / kRate * 1000.0;
    EXPECT_GE(lateMs, 4.0 - 0.2);   // (0.009 - 0.005) s
    EXPECT_LE(lateMs, 14.0 + 0.2);  // (0.009 + 0.005) s
    double detune = cents(fftPeakHz(std::vector<float>(right.begin() + 4800, right.end()), midiHz(57)), midiHz(57));
    EXPECT_LE(std::fabs(detune), 6.0 + 0.5);
    EXPECT_NEAR(cents(fftPeakHz(std::vector<float>(left.begin() + 4800, left.end()), midiHz(57)), midiHz(57)), 0,
                1.0);

    synth.device->setParam(synth.device->self, 0, 0, 3);
    synth.note(60, 2, 0, 100);
    EXPECT_EQ(synth.activeVoices(), 2u + 4u) << "quad plays four takes";
    synth.device->setParam(synth.device->self, 0, 0, 1);
    EXPECT_EQ(synth.activeVoices(), 2u + 2u) << "leaving quad stops takes 2 and 3";
    synth.device->setChannelSwitch(synth.device->self, 0, false);
    EXPECT_EQ(synth.activeVoices(), 2u) << "the second take off stops takes 1 to 3";
}

TEST(StringSynth, WidthZeroCentresBothTakes) {
    Synth synth;
    synth.device->setChannelSwitch(synth.device->self, 0, true);
    synth.device->setChannelAmountA(synth.device->self, 0, 0.0f);
    synth.note(57, 3);
    std::vector<float> out = synth.render(9600);
    for (size_t i = 0; i < out.size(); i += 2) ASSERT_NEAR(out[i], out[i + 1], 1e-6f);
}

TEST(StringSynth, TwelveStringCourses) {
    struct Case {
        uint8_t pitch, string;
        double twinPitch;
        const char* why;
    } cases[] = {
        {40, 6, 52, "E2 gets an octave string"}, {55, 3, 67, "G3 gets an octave string"},
        {59, 2, 59, "B3 gets a unison string"},  {64, 1, 64, "E4 gets a unison string"},
    };
    for (const Case& c : cases) {
        Synth synth;
        synth.device->setParam(synth.device->self, 0, 73, 1);
        NoteEvent e{};
        e.pitch = c.pitch;
        e.openPitch = c.pitch;
        e.velocity = 100;
        e.string = c.string;
        synth.device->noteOn(synth.device->self, &e);
        ASSERT_EQ(synth.activeVoices(), 2u) << c.why;
        StringVoice* twin = findStringVoice(synth.s(), 0, c.string, 0, false, true);
        ASSERT_TRUE(twin && twin->twin);
        EXPECT_EQ(twin->pitch, float(c.twinPitch)) << c.why;
        if (c.twinPitch == c.pitch) {
            // Unison: 2.5 cents up on an odd string number, down on an even one.
            EXPECT_FLOAT_EQ(twin->takeDetune, (c.string & 1) ? 2.5f : -2.5f) << c.why;
            continue;
        }
        std::vector<float> left = channelOf(synth.render(4800 + 32768), 0, 4800);
        double measured = fftPeakHz(left, midiHz(c.twinPitch));
        EXPECT_NEAR(cents(measured, midiHz(c.twinPitch)), 0.0, 4.0) << c.why;  // the main string's 2nd harmonic and the twin (3 cents up) share the peak
    }
    Synth none;
    none.device->setParam(none.device->self, 0, 73, 1);
    none.note(40, kNoString);
    EXPECT_EQ(none.activeVoices(), 1u) << "a note without a string gets no twin";
}

TEST(StringSynth, FullPoolTakesAReleasedVoiceFirstThenTheQuietest) {
    Synth synth;
    for (int i = 0; i < 64; i++) synth.note(uint8_t(30 + i), kNoString, 0, uint8_t(20 + i));
    synth.render(2048);
    EXPECT_EQ(synth.activeVoices(), 64u);
    synth.device->noteOff(synth.device->self, 0, 80, 0, kNoString);
    synth.note(100, kNoString);
    bool found80 = false;
    for (const StringVoice& v : synth.s()->voices) found80 |= v.active && v.note == 80;
    EXPECT_FALSE(found80) << "the released voice was taken";
    // Held voices only: the quietest goes.
    synth.render(512);
    float quietest = 1e9f;
    uint8_t quietNote = 0;
    for (const StringVoice& v : synth.s()->voices)
        if (v.active && v.level < quietest) quietest = v.level, quietNote = v.note;
    synth.note(101, kNoString);
    bool still = false;
    for (const StringVoice& v : synth.s()->voices) still |= v.active && v.note == quietNote;
    EXPECT_FALSE(still);
    EXPECT_EQ(synth.activeVoices(), 64u);
}

TEST(StringSynth, SqueakStaysInItsRanges) {
    struct Case {
        float duration;
        uint8_t technique, pitch;
        float length;
    } cases[] = {{0.001f, 0, 40, 0.02f}, {1.0f, 0, 40, 0.15f}, {0.05f, 200, 70, 0.05f}, {0.05f, 1, 30, 0.05f}};
    for (const Case& c : cases) {
        Synth synth;
        NoteEvent e{};
        e.pitch = c.pitch;
        e.velocity = 100;
        e.string = 6;
        e.technique = c.technique;
        e.duration = c.duration;
        e.flags = kNoteStringNoise;
        synth.device->noteOn(synth.device->self, &e);
        StringVoice* v = findStringVoice(synth.s(), 0, 6, 0, false, false);
        ASSERT_TRUE(v && v->squeak);
        EXPECT_FLOAT_EQ(v->squeakLength, c.length);
        EXPECT_GE(v->squeakTop, 600.0f);
        EXPECT_LE(v->squeakTop, 6000.0f);
        std::vector<float> out = synth.render(uint32_t(c.length * kRate) + 2 * kBlock);
        EXPECT_EQ(synth.activeVoices(), 0u) << "a squeak ends when its length has passed";
        EXPECT_GT(rms(out, 0, out.size()), 0.0);
    }
}

TEST(StringSynth, ChannelMixLevelsAndTail) {
    Synth synth;
    InstrumentDevice* d = synth.device;
    d->setChannelMix(d->self, 0, 1.0f, -1.0f);  // hard left, taken at once while silent
    synth.note(57, 3);
    std::vector<float> out = synth.render(4800);
    EXPECT_GT(rms(out, 0, out.size()), 0.0);
    for (size_t i = 1; i < out.size(); i += 2) ASSERT_NEAR(out[i], 0.0f, 1e-7f);
    float l = 0, r = 0;
    d->channelLevel(d->self, 0, &l, &r);
    EXPECT_GT(l, 0.0f);
    EXPECT_EQ(r, 0.0f);
    d->channelLevel(d->self, 0, &l, &r);
    EXPECT_EQ(l, 0.0f) << "peaks clear after each call";

    // Once the voice ended, 4608 more samples run through the filters and then nothing.
    d->releaseAll(d->self);
    synth.render(48000);
    EXPECT_EQ(synth.activeVoices(), 0u);
    EXPECT_GE(synth.s()->channels[0].tail, kStringChannelTail);
}

TEST(StringSynth, SoftClipAboveSixTenths) {
    // Volume controllers and gain push a loud pluck into the clip: the output never passes 1.0.
    Synth synth;
    synth.device->setChannelMix(synth.device->self, 0, 40.0f, 0.0f);
    synth.note(45, 5, 0, 127);
    std::vector<float> out = synth.render(9600);
    float peak = 0;
    for (float x : out) peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 0.6f);
    EXPECT_LE(peak, 1.0f);
}

TEST(StringSynth, SplitRenderingContract) {
    Synth synth;
    InstrumentDevice* d = synth.device;
    synth.note(57, 3, 0, 100, 2);
    ChannelSplit split{};
    std::vector<float> out(2 * kBlock);
    d->renderSplit(d->self, out.data(), kBlock, 1u << 2, &split);
    ASSERT_NE(split.buffers[2], nullptr);
    for (float x : out) ASSERT_EQ(x, 0.0f);
    double dry = 0;
    for (uint32_t i = 0; i < kBlock; i++) dry += std::fabs(split.buffers[2][i]);
    EXPECT_GT(dry, 0.0);
    d->mixSplit(d->self, out.data(), kBlock, 1u << 2, 0);
    for (uint32_t i = 0; i < kBlock; i++) ASSERT_EQ(out[2 * i], out[2 * i + 1]) << "mono split mixes to both sides";

    std::vector<float> big(2 * 4 * kBlock);
    d->renderSplit(d->self, big.data(), 4 * kBlock, 1u << 2, &split);
    EXPECT_EQ(split.buffers[2], nullptr);
    EXPECT_EQ(split.buffers[18], nullptr);
    EXPECT_GT(rms(big, 0, big.size()), 0.0) << "too long a block renders everything into out";
}

TEST(StringSynth, ChannelsAboveFifteenAreIgnoredOrPlayOnZero) {
    Synth synth;
    InstrumentDevice* d = synth.device;
    d->programChange(d->self, 16, 33);
    d->setParam(d->self, 16, 0, 3);
    d->channelMessage(d->self, 20, kMessagePitchWheel, 0, 8191);
    synth.note(50, 4, 0, 100, 40);
    EXPECT_EQ(synth.activeVoices(), 1u);
    EXPECT_EQ(synth.s()->voices[0].channel, 0);
    EXPECT_EQ(synth.s()->channels[0].bend, 0.0f);
}

std::vector<float> difference(const std::vector<float>& a, const std::vector<float>& b) {
    std::vector<float> d(a.size());
    for (size_t i = 0; i < a.size(); i++) d[i] = a[i] - b[i];
    return d;
}

// Natural and tapped harmonics both start from the same smooth sine period;
// only the tapped one keeps the pick click, so their difference is the click:
// present in its first 2.5 ms, gone once the channel filters have rung out.
TEST(StringSynth, HarmonicsWithAndWithoutTheClick) {
    Synth natural, tapped;
    natural.note(57, 3, kNoteHarmonicNatural);
    tapped.note(57, 3, kNoteHarmonicTapped);
    std::vector<float> click = difference(tapped.render(4800), natural.render(4800));
    EXPECT_GT(rms(click, 0, 240), 1e-4);
    // What is left later is rounding noise of the single-precision 70 Hz high-pass.
    EXPECT_LT(rms(click, 2 * 2400, 2 * 2400), 0.05 * rms(click, 0, 240));
}

// A legato slide with a slide flag hisses while the pitch moves (10 ms);
// the string itself is the same with or without the flag.
TEST(StringSynth, SlideHissFollowsThePitchMovement) {
    std::vector<float> out[2];
    for (int i = 0; i < 2; i++) {
        Synth synth;
        synth.note(45, 5);
        synth.render(4800);
        synth.note(52, 5, kNoteLegatoSlide | (i ? (1u << 2) : 0u));
        out[i] = synth.render(4800);
    }
    std::vector<float> hiss = difference(out[1], out[0]);
    EXPECT_GT(rms(hiss, 0, 2 * 480), 1e-4);
    EXPECT_LT(rms(hiss, 2 * 2400, 2 * 2400), 0.01 * rms(hiss, 0, 2 * 480));
}

}  // namespace
}  // namespace kv
