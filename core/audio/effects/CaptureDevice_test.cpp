#include "core/audio/effects/CaptureDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/audio/effects/Amp.h"
#include "core/audio/effects/CaptureSwitch.h"
#include "core/audio/nam/NamModel.h"
#include "core/edit/AmpPresets.h"
#include "core/model/DeviceKinds.h"
#include "core/model/Patch.h"
#include "tests/support/EffectBlocks.h"
#include "tests/support/GuardAllocator.h"

namespace kv {
namespace {

constexpr double kRate = 48000.0;

// A two-tap capture: y[n] = 0.25 x[n-1] + 0.5 x[n] + 0.125, easy to work out by hand.
const char kTwoTaps[] = R"({"version": "0.5.4", "architecture": "Linear", "config": {"receptive_field": 2,)"
                        R"( "bias": true}, "weights": [0.25, 0.5, 0.125], "sample_rate": 48000})";

std::vector<float> byHand(const std::vector<float>& x, float inGain, float outGain) {
    std::vector<float> y(x.size());
    for (size_t n = 0; n < x.size(); ++n) {
        const double prev = n ? double(x[n - 1]) * inGain : 0.0;
        y[n] = float((0.25 * prev + 0.5 * double(x[n]) * inGain + 0.125) * outGain);
    }
    return y;
}

std::vector<float> noise(uint32_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> v(n);
    for (float& s : v) s = d(rng);
    return v;
}

void expectNear(const std::vector<float>& got, const std::vector<float>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], want[i], 2e-6) << what << " at " << i;
}

struct Model {
    NamModel* model = nullptr;
    NamModelInfo info{};
    explicit Model(const std::string& text = kTwoTaps) {
        NamModelError error;
        model = readNamModel(nullptr, text.data(), text.size(), &info, &error);
    }
    ~Model() { freeNamModel(model); }
};

// Captures are off in this build; these tests let them play.
struct CapturesOn {
    CapturesOn() { setCapturesOnForTesting(true); }
    ~CapturesOn() { setCapturesOnForTesting(false); }
};

float params[kCaptureParams] = {0, 0, 0, 1, 0};  // capture, input, output, calibrate on, Auto

TEST(CaptureDevice, TwoChannelsEachThroughItsOwnRunner) {
    Model m;
    ASSERT_NE(m.model, nullptr);
    CapturesOn on;
    GuardAllocator guard;
    Processor* p = CaptureDevice::create(guard.get(), kRate, params, m.model, &m.info, 2, 2, 0, false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, uint32_t(kDeviceCapture));
    EXPECT_EQ(p->latency, 0u);
    auto* d = static_cast<CaptureDevice*>(p->self);
    EXPECT_EQ(d->runnerCount, 2u);
    EXPECT_EQ(d->standInAmp, nullptr);
    // Different sides: a shared network would mix their histories.
    std::vector<float> left = noise(1000, 1), right = noise(1000, 2);
    const std::vector<float> wantLeft = byHand(left, 1, 1), wantRight = byHand(right, 1, 1);
    guard.arm();
    runEffectBlocks(p, left, right, 2);
    EXPECT_EQ(guard.disarm(), 0u) << "process allocated";
    expectNear(left, wantLeft, "left");
    expectNear(right, wantRight, "right");
    p->destroy(p->self);
}

TEST(CaptureDevice, MonoCaptureOnAStereoChainRunsOnce) {
    Model m;
    CapturesOn on;
    Processor* p = CaptureDevice::create(nullptr, kRate, params, m.model, nullptr, 2, 1, 128, false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<CaptureDevice*>(p->self)->runnerCount, 1u);
    std::vector<float> left = noise(640, 3), right = noise(640, 4);
    const std::vector<float> want = byHand(left, 1, 1);
    runEffectBlocks(p, left, right, 2);
    expectNear(left, want, "left");
    EXPECT_EQ(right, left);
    p->destroy(p->self);
}

TEST(CaptureDevice, CalibrationFromTheStatedLevels) {
    Model m;
    m.info.hasInputLevel = 1;
    m.info.inputLevel = 12;  // dBu: 12 - 12 = 0 dB more drive
    m.info.hasLoudness = 1;
    m.info.loudness = -12;  // brought to -18: -6 dB
    CapturesOn on;
    struct Case {
        const char* why;
        float calibrate, input, output;
        bool withInfo;
        double inDb, outDb;
    } cases[] = {
        {"calibrated", 1, 0, 0, true, 0, -6},
        {"calibrated around the settings", 1, 3, 2, true, 3, -4},
        {"calibrate off ignores the levels", 0, 0, 0, true, 0, 0},
        {"no summary, nothing to calibrate from", 1, 0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        float values[kCaptureParams] = {0, c.input, c.output, c.calibrate, 0};
        Processor* p = CaptureDevice::create(nullptr, kRate, values, m.model, c.withInfo ? &m.info : nullptr, 2, 1,
                                             0, false);
        auto* d = static_cast<CaptureDevice*>(p->self);
        EXPECT_NEAR(d->inputGain, std::pow(10.0, c.inDb / 20), 1e-6) << c.why;
        EXPECT_NEAR(d->outputGain, std::pow(10.0, c.outDb / 20), 1e-6) << c.why;
        std::vector<float> x = noise(300, 5), unused;
        const std::vector<float> want = byHand(x, float(std::pow(10.0, c.inDb / 20)), float(std::pow(10.0, c.outDb / 20)));
        unused.resize(x.size());
        runEffectBlocks(p, x, unused, 1);
        expectNear(x, want, c.why);
        p->destroy(p->self);
    }
    // Without a playing capture the levels mean nothing.
    setCapturesOnForTesting(false);
    Processor* p = CaptureDevice::create(nullptr, kRate, params, m.model, &m.info, 0, 1, 0, false);
    auto* d = static_cast<CaptureDevice*>(p->self);
    EXPECT_EQ(d->runnerCount, 0u);
    EXPECT_EQ(d->outputGain, 1.0f);
    p->destroy(p->self);
}

TEST(CaptureDevice, OutputChangesRampOverTheNextBlock) {
    Model m;
    CapturesOn on;
    Processor* p = CaptureDevice::create(nullptr, kRate, params, m.model, nullptr, 2, 2, 0, false);
    const int32_t output = deviceParamIndex(kDeviceCapture, "output");
    std::vector<float> x = noise(256, 6), y = noise(256, 7);
    const std::vector<float> full = byHand(x, 1, 1);
    float* first[2] = {x.data(), y.data()};
    p->process(p->self, first, 2, 128);
    p->setParam(p->self, uint32_t(output), -6.0f);
    float* second[2] = {x.data() + 128, y.data() + 128};
    p->process(p->self, second, 2, 128);
    const double target = std::pow(10.0, -6.0 / 20), step = (target - 1.0) / 128;
    for (uint32_t k = 0; k < 128; ++k) {
        EXPECT_NEAR(x[k], full[k], 2e-6) << k;
        EXPECT_NEAR(x[128 + k], full[128 + k] * (1.0 + (k + 1) * step), 2e-6) << k;
    }
    // The block after holds the target.
    std::vector<float> z(64, 0.0f), w(64, 0.0f);
    float* third[2] = {z.data(), w.data()};
    p->process(p->self, third, 2, 64);
    EXPECT_NEAR(z[10], 0.125 * target, 1e-7);
    p->destroy(p->self);
}

TEST(CaptureDevice, CaptureAndQualityChangesWaitForARebuild) {
    Model m;
    CapturesOn on;
    Processor* a = CaptureDevice::create(nullptr, kRate, params, m.model, nullptr, 2, 1, 0, false);
    Processor* b = CaptureDevice::create(nullptr, kRate, params, m.model, nullptr, 2, 1, 0, false);
    b->setParam(b->self, 0, 55.0f);
    b->setParam(b->self, 4, 2.0f);
    b->setParam(b->self, 9, 2.0f);
    std::vector<float> x = noise(500, 8), y = x, unused(500);
    runEffectBlocks(a, x, unused, 1);
    runEffectBlocks(b, y, unused, 1);
    EXPECT_EQ(x, y);
    EXPECT_EQ(static_cast<CaptureDevice*>(b->self)->params[0], 0.0f);
    a->destroy(a->self);
    b->destroy(b->self);
}

// The Crunch amp preset as the amp itself plays it.
std::vector<float> crunchAmp(const std::vector<float>& x, uint32_t* latency) {
    const int32_t preset = ampPresetByName("Crunch");
    EXPECT_GE(preset, 0);
    Processor* amp = Amp::create(nullptr, kRate, ampPreset(uint32_t(preset)).values);
    *latency = amp->latency;
    std::vector<float> l = x, r = x;
    runEffectBlocks(amp, l, r, 2);
    amp->destroy(amp->self);
    return l;
}

TEST(CaptureDevice, StandInVoicingPlaysWhileCapturesAreOff) {
    Model m;
    ASSERT_FALSE(capturesOn());
    std::vector<float> x(4800);
    for (size_t i = 0; i < x.size(); ++i) x[i] = 0.3f * float(std::sin(2 * M_PI * 110.0 * double(i) / kRate));
    uint32_t ampLatency = 0;
    const std::vector<float> want = crunchAmp(x, &ampLatency);
    ASSERT_GT(ampLatency, 0u);
    // The input and output settings apply only around a playing capture.
    float loud[kCaptureParams] = {0, 12, -12, 1, 0};
    GuardAllocator guard;
    Processor* p = CaptureDevice::create(guard.get(), kRate, loud, m.model, &m.info, 2, 2, 0, false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->latency, ampLatency);
    std::vector<float> l = x, r = x;
    guard.arm();
    runEffectBlocks(p, l, r, 2);
    p->reset(p->self);
    EXPECT_EQ(guard.disarm(), 0u) << "process or reset allocated";
    EXPECT_EQ(l, want);
    EXPECT_EQ(r, want);
    p->destroy(p->self);
}

TEST(CaptureDevice, WithoutAVoicingTheAudioPassesUnchanged) {
    Model m;
    // A pedal capture (no voicing), a voicing outside the table, and the
    // factory's device without a record.
    PatchNode node;
    initPatchNode(&node, kDeviceCapture);
    Processor* devices[] = {
        CaptureDevice::create(nullptr, kRate, params, m.model, &m.info, 0, 2, 0, false),
        CaptureDevice::create(nullptr, kRate, params, nullptr, nullptr, 9, 2, 0, false),
        createProcessor(nullptr, kRate, node),
    };
    for (Processor* p : devices) {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->latency, 0u);
        std::vector<float> l = noise(300, 9), r = noise(300, 10);
        const std::vector<float> l0 = l, r0 = r;
        runEffectBlocks(p, l, r, 2);
        EXPECT_EQ(l, l0);
        EXPECT_EQ(r, r0);
        p->destroy(p->self);
    }
}

TEST(CaptureDevice, ARunnerThatCannotBeMadeLeavesTheStandIn) {
    // A capture made at 1 kHz is more than 16 times off the engine's rate.
    Model m(R"({"version": "0.5.4", "architecture": "Linear", "config": {"receptive_field": 1, "bias": false},)"
            R"( "weights": [1], "sample_rate": 1000})");
    ASSERT_NE(m.model, nullptr);
    CapturesOn on;
    Processor* p = CaptureDevice::create(nullptr, kRate, params, m.model, &m.info, 2, 2, 0, false);
    auto* d = static_cast<CaptureDevice*>(p->self);
    EXPECT_EQ(d->runnerCount, 0u);
    EXPECT_EQ(d->runners[0], nullptr);
    ASSERT_NE(d->standInAmp, nullptr);
    EXPECT_EQ(p->latency, d->standInAmp->latency);
    p->destroy(p->self);
}

}  // namespace
}  // namespace kv
