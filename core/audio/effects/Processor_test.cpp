#include "core/audio/effects/Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/audio/effects/Clipper.h"
#include "core/audio/effects/Drive.h"
#include "core/audio/effects/Equalizer.h"
#include "core/audio/engine/EngineTransport.h"
#include "core/base/Allocator.h"
#include "core/model/DeviceKinds.h"
#include "core/model/Patch.h"
#include "core/model/SoundRecords.h"
#include "tests/support/GuardAllocator.h"

namespace kv {
namespace {

constexpr double kRate = 48000;
constexpr uint32_t kBlock = 128;

enum class Signal { Sine, Noise, Silence, Impulse };

std::vector<float> makeSignal(Signal s, uint32_t frames, uint32_t seed) {
    std::vector<float> v(frames, 0.0f);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (uint32_t i = 0; i < frames; ++i) {
        switch (s) {
            case Signal::Sine: v[i] = float(std::sin(2 * M_PI * 997.0 * i / kRate)); break;
            case Signal::Noise: v[i] = d(rng); break;
            case Signal::Silence: break;
            case Signal::Impulse: v[i] = i == 0 ? 1.0f : 0.0f; break;
        }
    }
    return v;
}

// Runs a stereo signal through the processor in blocks; answers the output.
std::vector<std::vector<float>> runBlocks(Processor* p, const std::vector<float>& left,
                                          const std::vector<float>& right, uint32_t channels) {
    std::vector<std::vector<float>> out{left, right};
    for (uint32_t at = 0; at < left.size(); at += kBlock) {
        float* bufs[2] = {out[0].data() + at, out[1].data() + at};
        p->process(p->self, bufs, channels, std::min<uint32_t>(kBlock, uint32_t(left.size()) - at));
    }
    return out;
}

PatchNode rowOf(uint32_t kind) {
    PatchNode n;
    initPatchNode(&n, kind);
    return n;
}

// What the factory-wide tests expect of each kind with a built-in processor;
// every other kind is refused (null).
struct KindCase {
    uint32_t kind;
    bool rings;          // echoes or a reverb tail may outlast the quarter second of a trial
    bool monoUnchanged;  // one channel passes unchanged (needs two channels, or a key note)
    bool dynamics;       // meters its gain reduction
    bool listens;        // reacts to key notes
};

constexpr KindCase kCases[] = {
    {kDeviceDrive, false, false, false, false},      {kDeviceReverb, true, false, false, false},
    {kDeviceCompressor, false, false, true, false},  {kDeviceDelay, true, false, false, false},
    {kDeviceChorus, false, false, false, false},     {kDeviceWah, false, false, false, false},
    {kDeviceEq, false, false, false, false},         {kDevicePhaser, false, false, false, false},
    {kDeviceFlanger, true, false, false, false},     {kDeviceCrusher, false, false, false, false},
    {kDeviceTremolo, false, false, false, false},    {kDeviceAutoFilter, false, false, false, false},
    {kDeviceWidener, false, true, false, false},     {kDeviceHall, true, false, false, false},
    {kDeviceDuck, false, true, true, true},          {kDeviceDynEq, false, false, true, true},
    {kDeviceTape, false, false, false, false},       {kDeviceVinyl, false, false, false, false},
    {kDeviceClipper, false, false, false, false},    {kDeviceAmp, false, false, false, false},
    {kDeviceImpulse, false, true, false, false},  // no response: passes through
    {kDeviceCapture, false, true, false, false},  // no record: passes through
};

std::vector<uint32_t> builtKinds() {
    std::vector<uint32_t> kinds;
    for (const KindCase& c : kCases) kinds.push_back(c.kind);
    return kinds;
}

const std::vector<uint32_t> kBuilt = builtKinds();

const KindCase* caseOf(uint32_t kind) {
    for (const KindCase& c : kCases)
        if (c.kind == kind) return &c;
    return nullptr;
}

TEST(ProcessorFactory, MakesTheBuiltKindsAndRefusesTheRest) {
    for (uint32_t kind = 0; kind <= 27; ++kind) {
        bool built = false;
        for (uint32_t k : kBuilt) built = built || k == kind;
        PatchNode row = rowOf(kind <= 26 ? kind : 1);
        row.kind = uint8_t(kind);
        Processor* p = createProcessor(nullptr, kRate, row);
        EXPECT_EQ(p != nullptr, built) << "kind " << kind;
        EXPECT_EQ(hasBuiltInProcessor(kind), built) << "kind " << kind;
        if (!p) continue;
        EXPECT_EQ(p->kind, kind);
        EXPECT_EQ(p->self, static_cast<void*>(p)) << "header first";
        EXPECT_EQ(p->transport, nullptr);
        EXPECT_FLOAT_EQ(p->sampleRate, float(kRate));
        EXPECT_EQ(p->latency, kind == kDeviceClipper || kind == kDeviceAmp ? 31u : 0u);
        EXPECT_EQ(p->keyNote != nullptr, caseOf(kind)->listens) << "kind " << kind;
        EXPECT_EQ(p->reduction != nullptr, caseOf(kind)->dynamics) << "kind " << kind;
        p->destroy(p->self);
    }
}

TEST(ProcessorFactory, DestroyGivesBackWhatCreateTook) {
    for (uint32_t kind : kBuilt) {
        const uint64_t before = defaultAllocatorStats().bytesInUse;
        Processor* p = createProcessor(nullptr, kRate, rowOf(kind));
        ASSERT_NE(p, nullptr);
        EXPECT_GT(defaultAllocatorStats().bytesInUse, before);
        p->destroy(p->self);
        EXPECT_EQ(defaultAllocatorStats().bytesInUse, before) << "kind " << kind;
    }
}

// Whole ranges, their ends and random values, on every signal: outputs stay
// finite and bounded, silence stays silent, an impulse dies away, and no
// call allocates. The song plays (at a random tempo and position) except
// for silence and the impulse: the vinyl's noises come only while it plays.
TEST(ProcessorFactory, EveryParameterSettingStaysFiniteAndBounded) {
    GuardAllocator guard;
    std::mt19937 rng(7);
    EngineTransport transport{};
    for (uint32_t kind : kBuilt) {
        const DeviceKindInfo* info = deviceKindInfo(kind);
        for (int trial = 0; trial < 16; ++trial) {
            PatchNode row = rowOf(kind);
            for (uint32_t i = 0; i < info->paramCount; ++i) {
                const DeviceParam& prm = info->params[i];
                float v = std::uniform_real_distribution<float>(prm.min, prm.max)(rng);
                if (trial == 0) v = prm.min;
                if (trial == 1) v = prm.max;
                if (trial == 2) v = (i % 2) ? prm.min : prm.max;
                row.params[i] = v;
            }
            Processor* p = createProcessor(guard.get(), kRate, row);
            ASSERT_NE(p, nullptr);
            for (Signal s : {Signal::Sine, Signal::Noise, Signal::Silence, Signal::Impulse}) {
                p->reset(p->self);
                const bool quiet = s == Signal::Silence || s == Signal::Impulse;
                transport.playing = !quiet;
                transport.tempo = std::uniform_real_distribution<double>(0, 400)(rng);
                transport.positionBeats = std::uniform_real_distribution<double>(0, 1000)(rng);
                transport.generation++;
                p->transport = trial % 4 == 3 && !quiet ? nullptr : &transport;
                if (p->keyNote) p->keyNote(p->self, uint32_t(row.params[0]), uint8_t(trial % 2 ? 7 : 255), 0.8f);
                const auto left = makeSignal(s, 48000 / 4, 1 + trial);
                const auto right = makeSignal(s, 48000 / 4, 100 + trial);
                guard.arm();
                // Random parameter moves mid-stream, through the same call the engine uses.
                if (trial >= 3) {
                    const uint32_t i = rng() % info->paramCount;
                    p->setParam(p->self, i, std::uniform_real_distribution<float>(info->params[i].min,
                                                                                  info->params[i].max)(rng));
                }
                auto out = runBlocks(p, left, right, 2);
                EXPECT_EQ(guard.disarm(), 0u) << "kind " << kind;
                float peak = 0, tail = 0;
                bool finite = true;
                for (int ch = 0; ch < 2; ++ch) {
                    for (size_t i = 0; i < out[ch].size(); ++i) {
                        finite = finite && std::isfinite(out[ch][i]);
                        peak = std::max(peak, std::fabs(out[ch][i]));
                        if (i + 1024 >= out[ch].size()) tail = std::max(tail, std::fabs(out[ch][i]));
                    }
                }
                ASSERT_TRUE(finite) << "kind " << kind << " trial " << trial;
                EXPECT_LT(peak, 40.0f) << "kind " << kind << " trial " << trial;
                if (s == Signal::Silence) {
                    EXPECT_EQ(peak, 0.0f) << "kind " << kind;
                }
                // Echoes and reverbs may ring far longer than the signal; the others die away.
                if (s == Signal::Impulse && !caseOf(kind)->rings) {
                    EXPECT_LT(tail, 1e-3f) << "kind " << kind << " trial " << trial;
                }
            }
            p->destroy(p->self);
        }
    }
}

TEST(ProcessorFactory, NonFiniteValuesAndUnknownIndexesAreHarmless) {
    for (uint32_t kind : kBuilt) {
        Processor* a = createProcessor(nullptr, kRate, rowOf(kind));
        Processor* b = createProcessor(nullptr, kRate, rowOf(kind));
        for (uint32_t i = 0; i < deviceKindInfo(kind)->paramCount; ++i) a->setParam(a->self, i, NAN);
        b->setParam(b->self, 200, 5.0f);
        b->setParam(b->self, deviceKindInfo(kind)->paramCount, 5.0f);
        const auto noise = makeSignal(Signal::Noise, 4096, 3);
        auto outA = runBlocks(a, noise, noise, 2);
        // Non-finite takes the default, so it matches a fresh default processor;
        // the amp takes it as 0 instead (its own test).
        Processor* fresh = createProcessor(nullptr, kRate, rowOf(kind));
        auto outFresh = runBlocks(fresh, noise, noise, 2);
        auto outB = runBlocks(b, noise, noise, 2);
        if (kind != kDeviceAmp) {
            EXPECT_EQ(outA[0], outFresh[0]) << "kind " << kind;
        }
        for (float v : outA[0]) ASSERT_TRUE(std::isfinite(v)) << "kind " << kind;
        EXPECT_EQ(outB[0], outFresh[0]) << "kind " << kind;
        for (Processor* p : {a, b, fresh}) p->destroy(p->self);
    }
}

TEST(ProcessorFactory, OneChannelTouchesOnlyTheFirstBuffer) {
    for (uint32_t kind : kBuilt) {
        PatchNode row = rowOf(kind);
        if (kind == kDeviceClipper) row.params[0] = 12;  // make it clip
        if (kind == kDeviceEq) row.params[4] = 6;        // the defaults are flat
        Processor* p = createProcessor(nullptr, kRate, row);
        const auto noise = makeSignal(Signal::Noise, 24000, 5);
        auto out = runBlocks(p, noise, noise, 1);
        EXPECT_EQ(out[1], noise) << "kind " << kind;
        if (caseOf(kind)->monoUnchanged) {
            EXPECT_EQ(out[0], noise) << "kind " << kind;
        } else {
            EXPECT_NE(out[0], noise) << "kind " << kind;
        }
        p->destroy(p->self);
    }
}

TEST(ProcessorFactory, ResetGivesTheSameOutputAsANewProcessor) {
    for (uint32_t kind : kBuilt) {
        PatchNode row = rowOf(kind);
        // The hall's reset keeps its slow LFO phases; unmodulated, it starts over exactly.
        if (kind == kDeviceHall) row.params[4] = 0;
        Processor* p = createProcessor(nullptr, kRate, row);
        const auto noise = makeSignal(Signal::Noise, 4096, 9);
        const auto first = runBlocks(p, noise, noise, 2);
        p->reset(p->self);
        const auto again = runBlocks(p, noise, noise, 2);
        EXPECT_EQ(first[0], again[0]) << "kind " << kind;
        p->destroy(p->self);
    }
}

// The range ends at the other common engine rates, on loud noise.
TEST(ProcessorFactory, RangeEndsStayFiniteAtOtherRates) {
    for (double rate : {22050.0, 32000.0, 44100.0, 96000.0, 192000.0}) {
        for (uint32_t kind : kBuilt) {
            const DeviceKindInfo* info = deviceKindInfo(kind);
            for (int trial = 0; trial < 3; ++trial) {
                PatchNode row = rowOf(kind);
                for (uint32_t i = 0; i < info->paramCount; ++i) {
                    const DeviceParam& prm = info->params[i];
                    row.params[i] = trial == 0 ? prm.min : trial == 1 ? prm.max : (i % 2 ? prm.min : prm.max);
                }
                Processor* p = createProcessor(nullptr, rate, row);
                ASSERT_NE(p, nullptr);
                const auto left = makeSignal(Signal::Noise, 16384, 21), right = makeSignal(Signal::Noise, 16384, 22);
                const auto out = runBlocks(p, left, right, 2);
                for (int ch = 0; ch < 2; ++ch)
                    {
                        bool ok = true;
                        for (float v : out[ch]) ok = ok && std::isfinite(v) && std::fabs(v) < 40;
                        EXPECT_TRUE(ok) << kind << " at " << rate << " trial " << trial;
                    }
                p->destroy(p->self);
            }
        }
    }
}

// A ringing kind at its defaults falls silent (or rests) once its input stops.
TEST(ProcessorFactory, TailsOfRingingKindsDieAway) {
    for (const KindCase& c : kCases) {
        if (!c.rings) continue;
        Processor* p = createProcessor(nullptr, kRate, rowOf(c.kind));
        auto left = makeSignal(Signal::Noise, 4800, 11), right = makeSignal(Signal::Noise, 4800, 12);
        left.resize(size_t(kRate * 12), 0.0f);
        right.resize(left.size(), 0.0f);
        const auto out = runBlocks(p, left, right, 2);
        float tail = 0;
        for (size_t i = out[0].size() - 4800; i < out[0].size(); ++i)
            tail = std::max({tail, std::fabs(out[0][i]), std::fabs(out[1][i])});
        EXPECT_LT(tail, 1e-3f) << "kind " << c.kind;
        p->destroy(p->self);
    }
}

}  // namespace
}  // namespace kv
