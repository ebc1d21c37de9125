#include "core/audio/dsp/PolyTuner.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/audio/dsp/DspSignals.h"
#include "tests/support/GuardAllocator.h"

namespace kv {
namespace {

// Strings plucked together, read 50 ms after the pluck as the caller would.
std::vector<float> strum(const std::vector<double>& notes, double rate, double cents = 0,
                         const std::vector<double>& gains = {}) {
    std::vector<float> mix(8192 + 2400, 0.0f);
    for (size_t i = 0; i < notes.size(); ++i) {
        const double g = i < gains.size() ? gains[i] : 1.0;
        std::vector<float> s = pluckedString(noteHz(notes[i] + cents / 100), rate, uint32_t(mix.size()), 0.15 * g, uint32_t(i + 3));
        for (size_t k = 0; k < mix.size(); ++k) mix[k] += s[k];
    }
    return std::vector<float>(mix.begin() + 2400, mix.end());
}

struct Listener {
    std::unique_ptr<PolyTuner> tuner = std::make_unique<PolyTuner>();
    Listener() { EXPECT_TRUE(tuner->initFft(nullptr)); }
    ~Listener() { tuner->free(); }
    std::vector<bool> hear(const std::vector<float>& x, const std::vector<uint8_t>& expected, double rate = 48000,
                           float cents = 0, bool estimate = true, std::vector<float>* strength = nullptr) {
        bool heard[16];
        float s[16];
        tuner->analyse(x.data(), uint32_t(x.size()), rate, expected.data(), uint32_t(expected.size()), heard, s, cents, estimate);
        if (strength) strength->assign(s, s + expected.size());
        return std::vector<bool>(heard, heard + expected.size());
    }
};

TEST(PolyTuner, SingleStringIsHeardWithItsPartials) {
    Listener l;
    std::vector<float> strength;
    std::vector<bool> h = l.hear(strum({45}, 48000), {45}, 48000, 0, true, &strength);
    EXPECT_TRUE(h[0]);
    float amplitude[10];
    double hz[10];
    const double f0 = noteHz(45 + l.tuner->tuningCents / 100.0);
    const uint32_t J = l.tuner->measurePartials(f0, amplitude, hz);
    EXPECT_EQ(J, 10u);
    float sum = 0;
    for (uint32_t j = 0; j < J; ++j) sum += amplitude[j];
    EXPECT_FLOAT_EQ(strength[0], sum);
    EXPECT_NEAR(hz[1], 2 * f0 * std::sqrt(1 + 0.00008 * 4), 1e-9);  // a stretched second partial
}

// An open E chord: every string heard; a string that is expected but not
// played is not; nor is a string a semitone off from the one played.
TEST(PolyTuner, ChordStrings) {
    Listener l;
    const std::vector<double> eMajor = {40, 47, 52, 56, 59, 64};
    std::vector<bool> all = l.hear(strum(eMajor, 48000), {40, 47, 52, 56, 59, 64});
    for (size_t i = 0; i < all.size(); ++i) EXPECT_TRUE(all[i]) << "string " << i;
    // The G string muted: expected G#3 (56) is missing.
    std::vector<bool> muted = l.hear(strum({40, 47, 52, 59, 64}, 48000), {40, 47, 52, 56, 59, 64});
    EXPECT_FALSE(muted[3]);
    EXPECT_TRUE(muted[0]);
    // Expected E2 while F2 sounds louder: refused by the neighbour test.
    std::vector<bool> wrong = l.hear(strum({41}, 48000), {40});
    EXPECT_FALSE(wrong[0]);
}

TEST(PolyTuner, TuningOffFromA440) {
    Listener l;
    std::vector<float> flat = strum({40, 47, 52, 56, 59, 64}, 48000, -20);
    std::vector<bool> h = l.hear(flat, {40, 47, 52, 56, 59, 64});
    EXPECT_NEAR(l.tuner->tuningCents, -20, 3);
    for (size_t i = 0; i < h.size(); ++i) EXPECT_TRUE(h[i]) << "string " << i;
    // Given deviation, no estimate: the given value is used.
    l.hear(flat, {40, 47}, 48000, -18.5f, false);
    EXPECT_EQ(l.tuner->tuningCents, -18.5f);
    // Clamped to 50 cents.
    l.hear(flat, {40}, 48000, 80.0f, false);
    EXPECT_EQ(l.tuner->tuningCents, 50.0f);
}

TEST(PolyTuner, EdgesAndNoAllocation) {
    GuardAllocator guard;
    auto t = std::make_unique<PolyTuner>();
    ASSERT_TRUE(t->initFft(guard.get()));
    // Partials above 0.45 of the rate: nothing to measure.
    std::vector<float> x = strum({45}, 16000);
    const uint8_t high[] = {127};
    bool heard[1];
    float strength[1];
    guard.arm();
    t->analyse(x.data(), uint32_t(x.size()), 16000, high, 1, heard, strength, 0, true);
    EXPECT_EQ(guard.disarm(), 0u);
    EXPECT_FALSE(heard[0]);
    EXPECT_EQ(strength[0], 0.0f);
    // Fewer samples than the transform, and none at all.
    const uint8_t a[] = {45};
    std::vector<float> shortOne = strum({45}, 48000);
    shortOne.resize(3000);
    t->analyse(shortOne.data(), 3000, 48000, a, 1, heard, strength, 0, true);
    EXPECT_TRUE(heard[0]);
    t->analyse(shortOne.data(), 0, 48000, a, 1, heard, strength, 0, true);
    EXPECT_FALSE(heard[0]);
    EXPECT_EQ(strength[0], 0.0f);
    std::vector<float> silence(8192, 0.0f);
    t->analyse(silence.data(), 8192, 48000, a, 1, heard, strength, 0, true);
    EXPECT_FALSE(heard[0]);
    t->free();
}

}  // namespace
}  // namespace kv
