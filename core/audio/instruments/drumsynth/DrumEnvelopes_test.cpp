#include "core/audio/instruments/drumsynth/DrumEnvelopes.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "core/audio/dsp/Vectors.h"
#include "core/audio/instruments/drumsynth/DrumMath.h"

namespace kv {
namespace {

// Clocks from a drum voice's range (its start to past its longest hit), with
// an odd count so both paths run their tails.
std::vector<float> clocks() {
    std::vector<float> t;
    for (float x = 0; x < 15.0f; x += 0.0137f) t.push_back(x);
    t.push_back(0.0f);
    t.push_back(1e-30f);
    return t;
}

// The library's double-precision e^x is the reference: within 2.5e-7
// relative wherever the result is a normal float, 0 below that.
TEST(DrumEnvelopes, FollowTheLibraryExponential) {
    std::vector<float> t = clocks();
    for (float tau : {0.002f, 0.0125f, 0.3f, 1.6f, 11.0f}) {
        std::vector<float> out(t.size());
        drumEnvelope(t.data(), tau, out.data(), uint32_t(t.size()));
        for (size_t i = 0; i < t.size(); i++) {
            double want = std::exp(-double(-t[i] / tau > -87.0f ? t[i] / tau : 1000.0f));
            if (want < 1.2e-38) {
                EXPECT_LE(out[i], 1.2e-38f) << t[i] << " " << tau;
                continue;
            }
            ASSERT_NEAR(out[i] / want, 1.0, 2.5e-7) << t[i] << " " << tau;
        }
    }
}

TEST(DrumEnvelopes, WideAndNarrowPathsGiveTheSameBits) {
    std::vector<float> t = clocks();
    for (uint32_t count : {1u, 7u, 8u, 13u, uint32_t(t.size())}) {
        std::vector<float> narrow(count), wide(count), chosen(count);
        drumEnvelopeNarrow(t.data(), 0.045f, narrow.data(), count);
        drumEnvelopeWide(t.data(), 0.045f, wide.data(), count);
        allowWideVectors(false);
        drumEnvelope(t.data(), 0.045f, chosen.data(), count);
        allowWideVectors(true);
        EXPECT_EQ(std::memcmp(narrow.data(), wide.data(), count * sizeof(float)), 0) << count;
        EXPECT_EQ(std::memcmp(narrow.data(), chosen.data(), count * sizeof(float)), 0) << count;
    }
}

// sin of the same float argument as the library's, over the oscillators' turn.
TEST(DrumEnvelopes, SineFollowsTheLibrary) {
    for (float x = 0; x < 6.2832f; x += 0.000731f) ASSERT_NEAR(drumSin(x), std::sin(double(x)), 1.2e-7) << x;
}

}  // namespace
}  // namespace kv
