#include "core/audio/instruments/patchsynth/PatchSynth.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "core/audio/dsp/Fft.h"
#include "tests/support/GuardAllocator.h"

namespace kv {
namespace {

constexpr double kRate = 48000;
constexpr uint32_t kBlock = 256;

struct Patch {
    InstrumentDevice* device;
    explicit Patch(uint32_t voices = 64) : device(createPatchSynth(nullptr, kRate, kBlock, voices)) {}
    ~Patch() { device->destroy(device->self); }
    PatchSynth* s() { return static_cast<PatchSynth*>(device->self); }
    void set(uint32_t index, float value, uint8_t channel = 0) { device->setParam(device->self, channel, index, value); }
    void on(uint8_t pitch, uint8_t velocity = 100, uint8_t channel = 0) {
        NoteEvent e{};
        e.channel = channel;
        e.pitch = pitch;
        e.velocity = velocity;
        device->noteOn(device->self, &e);
    }
    void off(uint8_t pitch, uint8_t channel = 0) { device->noteOff(device->self, channel, pitch, 0, kNoString); }
    std::vector<float> render(uint32_t frames) {
        std::vector<float> out(2 * size_t(frames));
        for (uint32_t at = 0; at < frames; at += kBlock)
            device->render(device->self, out.data() + 2 * size_t(at), std::min(kBlock, frames - at));
        return out;
    }
    uint32_t active() {
        uint32_t n = 0;
        for (const PatchVoice& v : s()->voices) n += v.active;
        return n;
    }
};

TEST(PatchSynth, SlotsOfThePatchSynth) {
    Patch p;
    InstrumentDevice* h = p.device;
    EXPECT_TRUE(instrumentSlotsComplete(h));
    EXPECT_TRUE(h->setChannelMix && h->channelMessage && h->channelLevel && h->renderSplit && h->mixSplit &&
                h->setChannelOutputs && h->setParam && h->setTempo && h->channelVoiceInfo);
    EXPECT_FALSE(h->setLaneMix || h->laneLevel || h->setChannelSwitch || h->setChannelAmountA ||
                 h->setChannelAmountB || h->setLaneOutputs || h->setStringBend);
    EXPECT_EQ(Patch(0).s()->maxVoices, 64u);
    EXPECT_EQ(Patch(65).s()->maxVoices, 64u);
    EXPECT_EQ(Patch(8).s()->maxVoices, 8u);
    EXPECT_EQ(p.s()->channels[3].params[25], 3500.0f) << "patches start on the defaults";
}

TEST(PatchSynth, AnalogPitchWithinOneCent) {
    for (uint8_t pitch : {45, 57, 69, 81}) {
        Patch p;
        p.set(24, 0);  // low 12
        p.set(25, 18000);
        p.on(pitch);
        std::vector<float> out = p.render(4800 + 32768);
        constexpr uint32_t kPoints = 8 * 32768;
        Fft fft{};
        ASSERT_TRUE(fft.init(nullptr, kPoints));
        std::vector<float> data(2 * size_t(kPoints), 0.0f);
        for (uint32_t i = 0; i < 32768; i++)
            data[2 * i] = out[2 * (4800 + i)] * float(0.5 - 0.5 * std::cos(2 * M_PI * i / 32768));
        fft.forward(data.data());
        fft.free();
        double expected = 440.0 * std::pow(2.0, (pitch - 69) / 12.0);
        auto mag = [&](uint32_t k) { return std::log(std::hypot(double(data[2 * k]), double(data[2 * k + 1])) + 1e-30); };
        uint32_t lo = uint32_t(expected * 0.97 * kPoints / kRate), hi = uint32_t(expected * 1.03 * kPoints / kRate), best = lo;
        for (uint32_t k = lo; k <= hi; k++)
            if (mag(k) > mag(best)) best = k;
        double off = 0.5 * (mag(best - 1) - mag(best + 1)) / (mag(best - 1) - 2 * mag(best) + mag(best + 1));
        double hz = (best + off) * kRate / kPoints;
        EXPECT_NEAR(1200 * std::log2(hz / expected), 0.0, 1.0) << int(pitch);
    }
}

TEST(PatchSynth, ArpeggiatorPatterns) {
    struct Case {
        float mode, octaves;
        std::vector<uint8_t> steps;
        const char* why;
    } cases[] = {
        {1, 2, {60, 64, 67, 72, 76, 79, 84, 88, 91, 60}, "Up over three octaves, then again"},
        {3, 0, {60, 64, 67, 64, 60, 64}, "Up & Down turns without repeating the ends"},
        {2, 0, {67, 64, 60, 67}, "Down"},
        {5, 0, {67, 60, 64, 67}, "As Played keeps the order"},
    };
    for (const Case& c : cases) {
        Patch p;
        p.set(55, c.mode);
        p.set(57, c.octaves);
        if (c.mode == 5) p.on(67), p.on(60), p.on(64);
        else p.on(64), p.on(60), p.on(67);
        for (uint32_t s = 0; s < c.steps.size(); s++)
            EXPECT_EQ(patchArpPitch(p.s(), p.s()->channels[0], s), c.steps[s]) << c.why << " step " << s;
    }
}

// Steps land on the exact sample: 1/16 at 120 bpm is 6000 samples at 48 kHz.
TEST(PatchSynth, ArpeggiatorInTimeWithTheTempo) {
    for (double tempo : {120.0, 0.5, 90.0}) {
        Patch p;
        p.device->setTempo(p.device->self, tempo);
        p.set(55, 1);
        p.set(56, 3);
        p.on(60);
        p.on(64);
        double beat = tempo <= 1 ? 0.5 : 60.0 / tempo;
        double step = beat * 0.25 * kRate;
        std::vector<float> out(2 * 1000);
        uint32_t rendered = 0, seen = 0;
        std::vector<uint32_t> starts;
        while (rendered < 4 * step + 10) {
            p.device->render(p.device->self, out.data(), 1000);
            // Every voice started by the arpeggiator knows its age through its time.
            for (const PatchVoice& v : p.s()->voices)
                if (v.active && v.serial >= seen) {
                    starts.push_back(v.serial);
                    seen = v.serial + 1;
                }
            rendered += 1000;
        }
        EXPECT_EQ(p.s()->channels[0].arpStep, uint32_t(std::floor(rendered / step)) + 1) << tempo;
        // The countdown left is the distance to the next step boundary.
        double next = std::ceil(rendered / step) * step - rendered;
        if (next == 0) next = step;
        EXPECT_NEAR(p.s()->channels[0].arpCountdown, next, 1.0) << tempo;
    }
}

TEST(PatchSynth, ArpeggioGateReleasesItsVoices) {
    Patch p;
    p.set(55, 1);
    p.set(56, 0);   // quarter notes: 24000 samples
    p.set(58, 10);  // gate 10 %: 2401 samples
    p.on(60);
    p.render(2400);
    EXPECT_FALSE(p.s()->voices[0].released);
    p.render(256);
    EXPECT_TRUE(p.s()->voices[0].released);
    EXPECT_TRUE(p.s()->voices[0].arpOwned);
}

TEST(PatchSynth, LegatoGlidesWithoutRestartAndReturns) {
    Patch p;
    p.set(49, 2);
    p.set(50, 100);
    p.on(60);
    p.render(4800);
    PatchVoice* v = &p.s()->voices[0];
    uint8_t stage = v->ampStage;
    EXPECT_NE(stage, kStageAttack);
    p.on(67);
    EXPECT_EQ(p.active(), 1u);
    EXPECT_EQ(v->ampStage, stage) << "legato keeps the envelopes";
    EXPECT_EQ(v->glideFrom, 60.0f);
    EXPECT_FLOAT_EQ(v->glideTime, 0.1f);
    p.off(67);
    EXPECT_EQ(v->target, 60.0f) << "releasing the second note returns to the first";
    EXPECT_FALSE(v->released);
    p.off(60);
    EXPECT_TRUE(v->released);
}

TEST(PatchSynth, BalancePanAndPolyStealing) {
    Patch p(4);
    p.device->setChannelMix(p.device->self, 0, 1.0f, 1.0f);
    p.on(60);
    std::vector<float> out = p.render(4800);
    double l = 0, r = 0;
    for (size_t i = 0; i < out.size(); i += 2) l += std::fabs(out[i]), r += std::fabs(out[i + 1]);
    EXPECT_EQ(l, 0.0) << "pan +1 silences the left side";
    EXPECT_GT(r, 0.0);
    p.on(62), p.on(64), p.on(65);
    p.off(62);
    p.on(67);
    bool has62 = false, has60 = false;
    for (const PatchVoice& v : p.s()->voices) has62 |= v.active && v.pitch == 62, has60 |= v.active && v.pitch == 60;
    EXPECT_FALSE(has62) << "a released voice goes first";
    EXPECT_TRUE(has60);
    p.on(69);
    has60 = false;
    for (const PatchVoice& v : p.s()->voices) has60 |= v.active && v.pitch == 60;
    EXPECT_FALSE(has60) << "then the oldest";
}

TEST(PatchSynth, CutoffByHand) {
    Patch p;
    p.set(29, 0);  // no filter envelope
    p.on(72);
    p.render(64);
    float info[9];
    ASSERT_TRUE(p.device->channelVoiceInfo(p.device->self, 0, info));
    // Key tracking 50 %: 3500 x 2^(12 x 0.5 / 12).
    EXPECT_NEAR(info[8], 3500 * std::sqrt(2.0), 0.5);
    EXPECT_FALSE(p.device->channelVoiceInfo(p.device->self, 1, info));
}

TEST(PatchSynth, BellPartialsBelowNyquistCarryTheGain) {
    Patch p;
    p.set(53, 2);
    p.set(74, 0);
    p.on(100);  // 2637 Hz: Tubular partials at 5.557 and 7.13 pass 0.45 x 48 kHz
    PatchVoice& v = p.s()->voices[0];
    const BellKind& b = *bellKind(0);
    double f = 440.0 * std::pow(2.0, (100 - 69) / 12.0), sum = 0;
    for (uint32_t i = 0; i < v.partialCount; i++) {
        if (b.partials[i].ratio * f >= 0.45 * kRate) EXPECT_EQ(v.partialAmp[i], 0.0f) << i;
        else EXPECT_GT(v.partialAmp[i], 0.0f) << i;
        sum += double(v.partialAmp[i]) * v.partialAmp[i];
    }
    EXPECT_NEAR(std::sqrt(sum), b.gain, 1e-4);
    std::vector<float> out = p.render(9600);
    double energy = 0;
    for (float x : out) energy += double(x) * x;
    EXPECT_GT(energy, 0.0);
}

TEST(PatchSynth, EnginesAreDeterministicAndNeverAllocate) {
    auto play = [](Allocator* a, GuardAllocator* guard) {
        InstrumentDevice* d = createPatchSynth(a, kRate, kBlock, 64);
        if (guard) guard->arm();
        std::vector<float> all, out(2 * kBlock);
        for (int b = 0; b < 60; b++) {
            uint8_t ch = uint8_t(b % 3);
            if (b == 0) {
                d->setParam(d->self, 1, 53, 1);  // chip
                d->setParam(d->self, 1, 54, 20);
                d->setParam(d->self, 1, 19, 50);
                d->setParam(d->self, 2, 53, 2);  // bell
                d->setParam(d->self, 0, 21, 4);  // unison 5
                d->setParam(d->self, 0, 13, 2);  // FM
                d->setParam(d->self, 0, 14, 60);
                d->setParam(d->self, 0, 55, 3);  // arpeggiator up and down
                d->setParam(d->self, 0, 27, 50);
            }
            if (b % 4 == 0) {
                NoteEvent e{};
                e.channel = ch;
                e.pitch = uint8_t(48 + b % 24);
                e.velocity = 100;
                d->noteOn(d->self, &e);
            }
            if (b % 7 == 0) d->noteOff(d->self, ch, uint8_t(48 + (b + 20) % 24), 0, kNoString);
            d->render(d->self, out.data(), kBlock);
            all.insert(all.end(), out.begin(), out.end());
        }
        uint64_t uses = guard ? guard->disarm() : 0;
        d->destroy(d->self);
        EXPECT_EQ(uses, 0u);
        return all;
    };
    GuardAllocator guard;
    std::vector<float> a = play(guard.get(), &guard), b = play(nullptr, nullptr);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    double energy = 0;
    for (float x : a) {
        ASSERT_TRUE(std::isfinite(x));
        energy += double(x) * x;
    }
    EXPECT_GT(energy, 0.0);
}

// Harmonic levels in dB of a held saw at 110 Hz through the filter.
std::vector<double> sawHarmonics(float type, float cutoff, const std::vector<int>& harmonics) {
    Patch p;
    p.set(24, type);
    p.set(25, cutoff);
    p.set(28, 0);  // no key tracking
    p.set(29, 0);  // no filter envelope
    p.on(45);
    std::vector<float> out = p.render(4800 + 16384);
    Fft fft{};
    EXPECT_TRUE(fft.init(nullptr, 16384));
    std::vector<float> data(2 * 16384, 0.0f);
    for (uint32_t i = 0; i < 16384; i++)
        data[2 * i] = out[2 * (4800 + i)] * float(0.5 - 0.5 * std::cos(2 * M_PI * i / 16384));
    fft.forward(data.data());
    fft.free();
    std::vector<double> db;
    for (int h : harmonics) {
        double centre = 110.0 * h * 16384 / kRate, best = 0;
        for (int k = int(centre) - 2; k <= int(centre) + 2; k++) best = std::max(best, double(std::hypot(data[2 * k], data[2 * k + 1])));
        db.push_back(20 * std::log10(best + 1e-30));
    }
    return db;
}

// Low 24 at 440 Hz: two octaves up (1760 Hz) two 12 dB/octave stages take about 48 dB.
TEST(PatchSynth, FilterSlopesMeasured) {
    std::vector<int> h = {2, 16};
    std::vector<double> open = sawHarmonics(0, 18000, h);
    std::vector<double> low24 = sawHarmonics(1, 440, h), low12 = sawHarmonics(0, 440, h), high = sawHarmonics(3, 1760, h);
    EXPECT_NEAR(low24[0] - open[0], 0.0, 4.0) << "an octave below the cutoff passes";
    EXPECT_NEAR(low24[1] - open[1], -48.0, 6.0);
    EXPECT_NEAR(low12[1] - open[1], -24.0, 4.0);
    // At its cutoff the state-variable high-pass answers 1 / k, k = 2 - 1.94 x 0.2 (resonance 20 %).
    EXPECT_NEAR(high[1] - open[1], 20 * std::log10(1 / (2 - 1.94 * 0.2)), 0.5);
    EXPECT_NEAR(high[0] - open[0], -36.0, 6.0) << "three octaves below a 12 dB/octave high-pass";
}

}  // namespace
}  // namespace kv
