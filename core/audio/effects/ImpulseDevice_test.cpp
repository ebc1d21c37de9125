#include "core/audio/effects/ImpulseDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "core/audio/effects/SoundBank.h"
#include "core/audio/effects/SoundLicences.h"
#include "core/audio/effects/SyntheticCabinets.h"
#include "core/base/Allocator.h"
#include "tests/support/GuardAllocator.h"

// The impulse device against outside arithmetic: direct convolution in
// doubles with a response trimmed and made mono by hand, and responses whose
// resampled shape is known in closed form (a linear ramp stays a ramp under
// linear interpolation).

namespace kv {
namespace {

constexpr double kRate = 48000;

struct Bank {
    ImpulseBank b{};
    Bank() { initSoundBank(&b, nullptr); }
    ~Bank() { clearImpulseBank(&b); }
};

std::vector<float> noise(size_t n, uint32_t seed, float scale = 1.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-scale, scale);
    std::vector<float> v(n);
    for (float& x : v) x = d(rng);
    return v;
}

std::vector<double> directConvolution(const std::vector<float>& x, const std::vector<double>& h) {
    std::vector<double> y(x.size(), 0.0);
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i] == 0.0f) continue;
        const size_t end = std::min(h.size(), x.size() - i);
        for (size_t j = 0; j < end; ++j) y[i + j] += double(x[i]) * h[j];
    }
    return y;
}

// A record that holds the samples it is given (not owned).
ImpulseRecord recordOf(std::vector<float>& samples, double rate) {
    ImpulseRecord r{};
    r.id = 1;
    r.samples = samples.data();
    r.frames = uint32_t(samples.size());
    r.rate = rate;
    return r;
}

// The device's answer to a unit impulse: its prepared response.
std::vector<float> impulseAnswer(const ImpulseRecord& r, double engineRate, size_t length) {
    Processor* p = ImpulseDevice::create(nullptr, engineRate, nullptr, &r);
    std::vector<float> y(length, 0.0f);
    y[0] = 1.0f;
    for (size_t at = 0; at < length; at += 512) {
        float* bufs[1] = {y.data() + at};
        p->process(p->self, bufs, 1, uint32_t(std::min<size_t>(512, length - at)));
    }
    p->destroy(p->self);
    return y;
}

// A stereo response with a decaying left, a different right and a silent
// tail, kept by the bank; the device must play direct convolution with the
// mean of the channels up to the last sample above -60 dB of the peak, scaled
// to unit energy. Through blocks of every shape, never allocating.
TEST(ImpulseDevice, EqualsDirectConvolutionOfTheTrimmedMonoResponse) {
    for (uint32_t length : {700u, 20000u}) {
        SCOPED_TRACE(length);
        const uint32_t sounding = length - length / 5, frames = length;
        std::vector<float> stereo(2 * size_t(frames), 0.0f);
        std::mt19937 rng(length);
        std::normal_distribution<float> d(0.0f, 0.5f);
        for (uint32_t i = 0; i < sounding; ++i) {
            const float decay = float(std::exp(-2.0 * i / sounding));
            stereo[2 * i] = d(rng) * decay;
            stereo[2 * i + 1] = 0.5f * d(rng) * decay;
        }
        stereo[2 * (sounding - 1)] = 0.25f;  // the last loud sample
        // Below -60 dB of any peak of at least 0.25: cut away.
        for (uint32_t i = sounding; i < frames; ++i) stereo[2 * i] = 1e-6f;

        std::vector<double> h(sounding);
        double energy = 0.0;
        for (uint32_t i = 0; i < sounding; ++i) {
            h[i] = double((stereo[2 * i] + stereo[2 * i + 1]) / 2.0f);
            energy += h[i] * h[i];
        }
        for (double& v : h) v /= std::sqrt(energy);

        Bank bank;
        int error = -1;
        const uint32_t id = addImpulseResponse(&bank.b, "Room", stereo.data(), frames, 2, kRate, 0, &error,
                                               kOriginUser, kLicenceOwn, nullptr);
        ASSERT_NE(id, 0u) << error;
        const ImpulseRecord* r = MediaSources::byId(&bank.b, id);
        ASSERT_EQ(r->frames, sounding);

        const std::vector<float> left = noise(length + 4000, 1), right = noise(length + 4000, 2);
        const std::vector<double> wantLeft = directConvolution(left, h), wantRight = directConvolution(right, h);
        for (uint32_t block : {1u, 128u, 300u, 441u, 0u /* uneven */}) {
            SCOPED_TRACE(block);
            GuardAllocator guard;
            Processor* p = ImpulseDevice::create(guard.get(), kRate, nullptr, r);
            std::vector<float> y0 = left, y1 = right;
            std::mt19937 sizes(block);
            guard.arm();
            for (size_t at = 0; at < y0.size();) {
                uint32_t n = block ? block : 1 + sizes() % 700;
                n = uint32_t(std::min<size_t>(n, y0.size() - at));
                float* bufs[2] = {y0.data() + at, y1.data() + at};
                p->process(p->self, bufs, 2, n);
                at += n;
            }
            EXPECT_EQ(guard.disarm(), 0u) << "allocated while processing";
            double err = 0.0, peak = 0.0;
            for (size_t i = 0; i < y0.size(); ++i) {
                err = std::max({err, std::fabs(y0[i] - wantLeft[i]), std::fabs(y1[i] - wantRight[i])});
                peak = std::max({peak, std::fabs(wantLeft[i]), std::fabs(wantRight[i])});
            }
            EXPECT_LT(err / peak, 1e-5);
            p->destroy(p->self);
        }
    }
}

// Lengths and fades of the prepared response, read off the answer to a unit
// impulse. A ramp 1, 2, 3 ... resampled linearly is 1 + i × ratio exactly.
TEST(ImpulseDevice, ResamplesCutsAndFadesTheResponse) {
    struct Case {
        const char* what;
        uint32_t frames;
        double rate, engine;
        uint32_t length;  // prepared
        bool faded;
    };
    const Case cases[] = {
        {"44.1 kHz, 1000 samples on 48 kHz: 999 / 0.91875 + 1", 1000, 44100, 48000, 1088, false},
        {"2048 samples at 48 kHz on 24 kHz", 2048, 48000, 24000, 1024, false},
        {"one second at 48 kHz: neither cut nor faded", 48000, 48000, 48000, 48000, false},
        {"five seconds at 48 kHz: cut to two seconds and a sample, faded", 240000, 48000, 48000, 96001, true},
        {"exactly 8,192 samples are faded", 8192, 48000, 48000, 8192, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> ramp(c.frames);
        for (uint32_t k = 0; k < c.frames; ++k) ramp[k] = float(k + 1);
        const ImpulseRecord r = recordOf(ramp, c.rate);
        const std::vector<float> y = impulseAnswer(r, c.engine, c.length + 300);
        const double ratio = c.rate / c.engine;
        double energy = 0.0;
        for (uint32_t i = 0; i < c.length; ++i) energy += (1.0 + i * ratio) * (1.0 + i * ratio);
        const double scale = 1.0 / std::sqrt(energy);
        for (uint32_t i = 0; i < c.length; i += (i + 70 < c.length ? 97 : 1)) {
            const uint32_t j = c.length - 1 - i;  // places before the end
            const double fade = c.faded && j < 64 ? j / 64.0 : 1.0;
            ASSERT_NEAR(y[i], (1.0 + i * ratio) * scale * fade, 2e-6 * (1.0 + i * ratio) * scale + 1e-9) << i;
        }
        for (uint32_t i = c.length; i < c.length + 300; ++i) ASSERT_NEAR(y[i], 0.0, 1e-6) << i;
    }
}

struct Played {
    std::vector<float> left, right, third;
};

Played play(const ImpulseRecord* r, const float* params, uint32_t channels, const std::vector<float>& x) {
    Played out{x, x, x};
    Processor* p = ImpulseDevice::create(nullptr, kRate, params, r);
    for (size_t at = 0; at < x.size(); at += 256) {
        float* bufs[3] = {out.left.data() + at, out.right.data() + at, out.third.data() + at};
        p->process(p->self, bufs, channels, uint32_t(std::min<size_t>(256, x.size() - at)));
    }
    p->destroy(p->self);
    return out;
}

TEST(ImpulseDevice, LevelMixAndTheFiltersAtTheEndsOfTheirRanges) {
    std::vector<float> h = noise(500, 7, 0.5f);
    const ImpulseRecord r = recordOf(h, kRate);
    const std::vector<float> x = noise(6000, 8);
    //                         impulse level lowcut highcut mix
    const float defaults[5] = {0, 0, 20, 20000, 100};
    const std::vector<float> plain = play(&r, defaults, 2, x).left;

    // Mix 0 is the dry input times the level's gain.
    const float dryOnly[5] = {0, -6, 20, 20000, 0};
    const std::vector<float> dry = play(&r, dryOnly, 2, x).left;
    for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(dry[i], x[i] * std::pow(10.0, -6 / 20.0), 1e-6) << i;

    struct Case {
        const char* what;
        float lowCut, highCut;
        bool filtered;
    };
    const Case cases[] = {
        {"low cut 20.5 Hz does not filter", 20.5f, 20000, false},
        {"low cut 21 Hz does", 21, 20000, true},
        {"high cut 19999 Hz does not filter", 20, 19999, false},
        {"high cut 19998 Hz does", 20, 19998, true},
    };
    for (const Case& c : cases) {
        const float params[5] = {0, 0, c.lowCut, c.highCut, 100};
        EXPECT_EQ(play(&r, params, 2, x).left != plain, c.filtered) << c.what;
    }

    // Values set while running take effect like the same values at create.
    Processor* p = ImpulseDevice::create(nullptr, kRate, defaults, &r);
    p->setParam(p->self, 1, -6);
    p->setParam(p->self, 4, 0);
    p->setParam(p->self, 0, 3);  // another response would be another graph
    std::vector<float> y = x;
    float* bufs[1] = {y.data()};
    p->process(p->self, bufs, 1, uint32_t(y.size()));
    p->destroy(p->self);
    EXPECT_EQ(y, dry);
}

TEST(ImpulseDevice, ChannelsBeyondTheFirstTwoAndMissingResponsesPassThrough) {
    std::vector<float> h = noise(300, 9, 0.5f);
    const ImpulseRecord r = recordOf(h, kRate);
    const std::vector<float> x = noise(2000, 10);
    const Played mono = play(&r, nullptr, 1, x);
    EXPECT_NE(mono.left, x);
    EXPECT_EQ(mono.right, x) << "one channel touches only the first buffer";
    const Played three = play(&r, nullptr, 3, x);
    EXPECT_EQ(three.left, mono.left);
    EXPECT_EQ(three.right, mono.left);
    EXPECT_EQ(three.third, x) << "a third channel is left alone";

    // No response: unchanged, at unity gain, whatever the level and mix.
    ImpulseRecord missing = r;
    missing.samples = nullptr;
    missing.standIn = 0;
    const float loud[5] = {0, -24, 300, 2000, 0};
    const ImpulseRecord* entries[] = {nullptr, &missing};
    for (const ImpulseRecord* entry : entries) {
        const Played p = play(entry, loud, 2, x);
        EXPECT_EQ(p.left, x);
        EXPECT_EQ(p.right, x);
    }
}

// A record whose samples are missing plays its stand-in: the synthetic
// cabinet c - 1, first microphone, second position, at 48 kHz. On a 48 kHz
// engine all 2,048 samples stay, unfaded; at 24 kHz every second one is
// taken (1,024 samples). Either way at unit energy.
TEST(ImpulseDevice, MissingSamplesPlayTheStandInCabinet) {
    for (uint8_t standIn = 1; standIn <= 4; ++standIn) {
        uint32_t n = 0;
        const float* cab = syntheticCabinetImpulse(standIn - 1u, 0, 1, &n);
        ASSERT_EQ(n, 2048u);
        for (double engine : {48000.0, 24000.0}) {
            SCOPED_TRACE(testing::Message() << "stand-in " << int(standIn) << " at " << engine);
            const uint32_t step = engine == 48000.0 ? 1 : 2, length = n / step;
            double energy = 0;
            for (uint32_t i = 0; i < length; ++i) energy += double(cab[i * step]) * cab[i * step];
            ImpulseRecord missing{};
            missing.id = 7;
            missing.rate = 44100;
            missing.standIn = standIn;
            const std::vector<float> y = impulseAnswer(missing, engine, 3000);
            for (uint32_t i = 0; i < 3000; ++i) {
                const double want = i < length ? cab[i * step] / std::sqrt(energy) : 0.0;
                ASSERT_NEAR(y[i], want, 1e-5) << "sample " << i;
            }
        }
    }
}

TEST(ImpulseDevice, ResetReplaysAndDestroyGivesEverythingBack) {
    std::vector<float> h = noise(12000, 11, 0.5f);  // long enough for the tail convolver
    const ImpulseRecord r = recordOf(h, 44100);
    const std::vector<float> x = noise(3000, 12);
    const AllocatorStats before = defaultAllocatorStats();
    Processor* p = ImpulseDevice::create(nullptr, kRate, nullptr, &r);
    std::vector<float> a = x, b = x;
    float* bufs[1] = {a.data()};
    p->process(p->self, bufs, 1, uint32_t(a.size()));
    p->reset(p->self);
    bufs[0] = b.data();
    p->process(p->self, bufs, 1, uint32_t(b.size()));
    EXPECT_EQ(a, b);
    p->destroy(p->self);
    const AllocatorStats after = defaultAllocatorStats();
    EXPECT_EQ(after.bytesInUse, before.bytesInUse);
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
}

}  // namespace
}  // namespace kv
