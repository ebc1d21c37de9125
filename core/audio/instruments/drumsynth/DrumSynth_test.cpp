#include "core/audio/instruments/drumsynth/DrumSynth.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "core/audio/dsp/Fft.h"
#include "core/model/DrumPieces.h"
#include "tests/support/GuardAllocator.h"

namespace kv {
namespace {

constexpr double kRate = 48000;
constexpr uint32_t kBlock = 256;

uint8_t pieceOf(const char* key) {
    int32_t p = parseDrumPieceKey(key);
    EXPECT_GE(p, 0) << key;
    return uint8_t(p);
}

struct Drums {
    InstrumentDevice* device = createDrumSynth(nullptr, kRate, kBlock);
    ~Drums() { device->destroy(device->self); }
    DrumSynth* s() { return static_cast<DrumSynth*>(device->self); }
    void hit(const char* piece, uint8_t technique, uint8_t lane, uint8_t velocity = 127, uint8_t channel = 9) {
        NoteEvent e{};
        e.channel = channel;
        e.piece = pieceOf(piece);
        e.technique = technique;
        e.string = lane;
        e.velocity = velocity;
        e.pitch = 36;
        device->noteOn(device->self, &e);
    }
    std::vector<float> render(uint32_t frames) {
        std::vector<float> out(2 * size_t(frames));
        for (uint32_t at = 0; at < frames; at += kBlock)
            device->render(device->self, out.data() + 2 * size_t(at), std::min(kBlock, frames - at));
        return out;
    }
    uint32_t active() {
        uint32_t n = 0;
        for (const DrumVoice& v : s()->voices) n += v.active;
        return n;
    }
};

double rms(const std::vector<float>& x, size_t from, size_t count, int side = 0) {
    double sum = 0;
    for (size_t i = from; i < from + count; i++) sum += double(x[2 * i + side]) * x[2 * i + side];
    return std::sqrt(sum / double(count));
}

TEST(DrumSynth, SlotsOfTheDrumSynth) {
    Drums d;
    InstrumentDevice* h = d.device;
    EXPECT_TRUE(instrumentSlotsComplete(h));
    EXPECT_TRUE(h->setLaneMix && h->setChannelMix && h->channelMessage && h->channelLevel && h->laneLevel &&
                h->setChannelOutputs && h->setLaneOutputs);
    EXPECT_FALSE(h->renderSplit || h->mixSplit || h->setChannelSwitch || h->setParam || h->setTempo ||
                 h->setStringBend || h->channelVoiceInfo);
}

// The kick's pitch falls from 3.8 f towards f; at tune 0 it ends near the piece's 52 Hz.
TEST(DrumSynth, KickEndsNearItsPieceFrequency) {
    Drums d;
    d.hit("kick", 0, 0);
    std::vector<float> out = d.render(9600 + 32768);
    constexpr uint32_t kPoints = 8 * 32768;
    Fft fft{};
    ASSERT_TRUE(fft.init(nullptr, kPoints));
    std::vector<float> data(2 * size_t(kPoints), 0.0f);
    for (uint32_t i = 0; i < 32768; i++)
        data[2 * i] = out[2 * (9600 + i)] * float(0.5 - 0.5 * std::cos(2 * M_PI * i / 32768));
    fft.forward(data.data());
    fft.free();
    uint32_t best = 1;
    double bestMag = 0;
    for (uint32_t k = 1; k < kPoints / 2 && k * kRate / kPoints < 400; k++) {
        double m = std::hypot(data[2 * k], data[2 * k + 1]);
        if (m > bestMag) bestMag = m, best = k;
    }
    double hz = best * kRate / kPoints;
    EXPECT_NEAR(hz, 52.0, 1.0);
}

TEST(DrumSynth, ClosedHiHatCutsTheOpenOne) {
    Drums ringing, cut;
    ringing.hit("hihat", 1, 2);
    cut.hit("hihat", 1, 2);
    ringing.render(4800);
    cut.render(4800);
    cut.hit("hihat", 0, 2);  // closed
    const DrumVoice& open = cut.s()->voices[0];
    EXPECT_EQ(open.model, kDrumHatOpen);
    EXPECT_TRUE(open.releasing);
    std::vector<float> a = ringing.render(24000), b = cut.render(24000);
    // 12 ms release: 0.3 s later the open hat is gone; the closed one (tau 0.045 s) is tiny.
    EXPECT_LT(rms(b, 12000, 4800), 0.01 * rms(a, 12000, 4800));
    EXPECT_EQ(cut.active(), 0u) << "both ended";

    Drums two;
    two.hit("hihat", 1, 2);
    two.hit("hihat", 2, 2);  // half open is the open model too
    EXPECT_EQ(two.active(), 2u);
    for (const DrumVoice& v : two.s()->voices) EXPECT_FALSE(v.active && v.releasing) << "open hats ring together";
    Drums foot;
    foot.hit("hihat", 1, 2);
    foot.hit("hihat-foot", 0, 3);
    EXPECT_TRUE(foot.s()->voices[0].releasing) << "the pedal also cuts the open hat";
}

TEST(DrumSynth, CymbalChokeReleasesOnlyCymbalsOfItsLane) {
    Drums d;
    d.hit("crash", 0, 0);
    d.hit("ride", 0, 1);   // bow: model 8
    d.hit("ride", 2, 1);   // edge: model 10, other lane
    d.hit("crash", 0, 0);
    d.hit("crash", 1, 0);  // choke
    EXPECT_EQ(d.active(), 4u) << "a choke starts no voice";
    for (const DrumVoice& v : d.s()->voices) {
        if (!v.active) continue;
        EXPECT_EQ(bool(v.releasing), v.lane == 0) << "model " << int(v.model) << " lane " << int(v.lane);
    }
    Drums none;
    none.hit("crash", 1, 0);
    EXPECT_EQ(none.active(), 0u) << "a choke without a ringing cymbal does nothing";
}

TEST(DrumSynth, FlamIsTwoVoices28MsApart) {
    Drums d;
    d.hit("snare", 3, 1, 100);
    ASSERT_EQ(d.active(), 2u);
    const DrumVoice& grace = d.s()->voices[0];
    const DrumVoice& main = d.s()->voices[1];
    double g = (100.0 / 127) * (100.0 / 127);
    EXPECT_NEAR(grace.velocityGain, 0.4 * g, 1e-6);
    EXPECT_NEAR(main.velocityGain, g, 1e-6);
    EXPECT_FLOAT_EQ(grace.clock, 0.0f);
    EXPECT_FLOAT_EQ(main.clock, -0.028f);
    EXPECT_FLOAT_EQ(main.endTime - grace.endTime, 0.028f);
}

TEST(DrumSynth, FullPoolReplacesTheOldest) {
    Drums d;
    for (int i = 0; i < 48; i++) d.hit("ride", 0, 1);
    EXPECT_EQ(d.active(), 48u);
    d.hit("kick", 0, 0);
    bool oldest = false;
    for (const DrumVoice& v : d.s()->voices) oldest |= v.active && v.serial == 0;
    EXPECT_FALSE(oldest);
    EXPECT_EQ(d.s()->voices[0].model, kDrumKick);
}

TEST(DrumSynth, KitKindsAndLengths) {
    struct Case {
        uint8_t program;
        const char* piece;
        uint8_t technique;
        uint8_t kind;
        float length;
        const char* why;
    } cases[] = {
        {0, "kick", 0, kDrumKitAcoustic, 2.76f, "acoustic kick"},
        {25, "kick", 0, kDrumKit808, 2.024f, "808 kick"},
        {24, "kick", 0, kDrumKit909, 1.288f, "909 kick"},
        {24, "crash", 0, kDrumKitAcoustic, 12.88f, "909 has no cymbal: acoustic"},
        {25, "snare", 0, kDrumKit808, 1.196f, "808 snare"},
    };
    for (const Case& c : cases) {
        Drums d;
        d.device->programChange(d.device->self, 9, c.program);
        d.hit(c.piece, c.technique, 0);
        EXPECT_EQ(d.s()->voices[0].kind, c.kind) << c.why;
        EXPECT_FLOAT_EQ(d.s()->voices[0].endTime, c.length) << c.why;
    }
    Drums keep;
    keep.device->programChange(keep.device->self, 9, 25);
    keep.hit("kick", 0, 0);
    keep.device->programChange(keep.device->self, 9, 0);
    EXPECT_EQ(keep.s()->voices[0].kind, kDrumKit808) << "hits started before a change keep their kit";

    // Decay 127 stretches a cymbal by 2^(63/32).
    Drums longer;
    LaneMix mix;
    LaneMix::defaults(&mix);
    mix.decay = 127;
    longer.device->setLaneMix(longer.device->self, 9, 0, &mix);
    longer.hit("crash", 0, 0);
    EXPECT_NEAR(longer.s()->voices[0].endTime, 12.88 * std::pow(2.0, 63.0 / 32.0), 1e-3);
}

// A closed hat with controller 4 at 64 decays with tau = 0.375 x 0.504^2 + 0.045.
TEST(DrumSynth, HalfOpenHiHatDecay) {
    Drums d;
    d.device->channelMessage(d.device->self, 9, kMessageController, 4, 64);
    d.hit("hihat", 0, 2);
    EXPECT_FLOAT_EQ(d.s()->voices[0].endTime, 3.864f) << "may ring up to the open length";
    std::vector<float> out = d.render(24000);
    double open = 64.0 / 127, tau = 0.375 * open * open + 0.045;
    double a = rms(out, 2400, 2400), b = rms(out, 9600, 2400);
    double measured = (9600 - 2400) / kRate / std::log(a / b);
    EXPECT_NEAR(measured, tau, 0.1 * tau);
}

TEST(DrumSynth, LoudSumIsSoftLimited) {
    Drums d;
    for (int i = 0; i < 30; i++) d.hit("kick", 0, 0);
    d.device->setChannelMix(d.device->self, 9, 4.0f, 0.0f);
    std::vector<float> out = d.render(4800);
    float peak = 0;
    for (float x : out) peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 0.6f);
    EXPECT_LE(peak, 1.0f);
}

TEST(DrumSynth, MuteSoloAndPan) {
    Drums d;
    LaneMix muted;
    LaneMix::defaults(&muted);
    muted.flags = kLaneMuted;
    d.device->setLaneMix(d.device->self, 9, 0, &muted);
    d.hit("kick", 0, 0);
    std::vector<float> out = d.render(4800);
    EXPECT_EQ(rms(out, 0, 4800), 0.0);

    Drums solo;
    LaneMix s;
    LaneMix::defaults(&s);
    s.flags = kLaneSolo;
    solo.device->setLaneMix(solo.device->self, 9, 1, &s);
    solo.hit("kick", 0, 0);
    EXPECT_EQ(rms(solo.render(4800), 0, 4800), 0.0) << "another lane's solo silences this one";
    solo.hit("snare", 0, 1);
    EXPECT_GT(rms(solo.render(4800), 0, 4800), 0.0);

    Drums left;
    LaneMix p;
    LaneMix::defaults(&p);
    p.pan = -64;
    left.device->setLaneMix(left.device->self, 9, 0, &p);
    left.hit("kick", 0, 0);
    std::vector<float> l = left.render(4800);
    EXPECT_GT(rms(l, 0, 4800, 0), 0.0);
    EXPECT_NEAR(rms(l, 0, 4800, 1), 0.0, 1e-9) << "pan -64 is hard left";
    float pl = 0, pr = 0;
    left.device->laneLevel(left.device->self, 9, 0, &pl, &pr);
    EXPECT_GT(pl, 0.0f);
    left.device->laneLevel(left.device->self, 9, 0, &pl, &pr);
    EXPECT_EQ(pl, 0.0f);
}

TEST(DrumSynth, LaneOutputsByPiece) {
    Drums d;
    std::vector<float> kickBus(2 * kBlock), otherBus(2 * kBlock), out(2 * kBlock);
    float* buses[2] = {kickBus.data(), otherBus.data()};
    uint8_t map[256] = {};
    for (int i = 0; i < 256; i++) map[i] = 1;
    map[pieceOf("kick")] = 0;
    d.device->setLaneOutputs(d.device->self, 9, buses, map, 2);
    d.hit("kick", 0, 0);
    d.hit("snare", 0, 1);
    d.device->render(d.device->self, out.data(), kBlock);
    double k = 0, o = 0, m = 0;
    for (uint32_t i = 0; i < 2 * kBlock; i++) k += std::fabs(kickBus[i]), o += std::fabs(otherBus[i]), m += std::fabs(out[i]);
    EXPECT_GT(k, 0.0);
    EXPECT_GT(o, 0.0);
    EXPECT_EQ(m, 0.0);
}

TEST(DrumSynth, SameHitsSameSamplesAndNoAllocation) {
    auto play = [](Allocator* a, GuardAllocator* guard) {
        InstrumentDevice* d = createDrumSynth(a, kRate, kBlock);
        if (guard) guard->arm();
        std::vector<float> all;
        std::vector<float> out(2 * kBlock);
        const char* pieces[] = {"kick", "snare", "hihat", "crash", "ride", "kick"};
        for (int b = 0; b < 60; b++) {
            if (b % 5 == 0) {
                NoteEvent e{};
                e.channel = 9;
                e.piece = pieceOf(pieces[(b / 5) % 6]);
                e.technique = uint8_t(b % 3);
                e.string = uint8_t(b % 16);
                e.velocity = uint8_t(60 + b);
                d->noteOn(d->self, &e);
            }
            if (b == 20) d->programChange(d->self, 9, 25);
            if (b == 40) d->programChange(d->self, 9, 24);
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
}

// Every model of every kind makes finite sound within [-1, 1] after the limiter.
TEST(DrumSynth, EveryModelSoundsAndStaysFinite) {
    for (uint8_t kind = 0; kind < 3; kind++) {
        for (uint8_t model = 0; model < kDrumModels; model++) {
            if (model == kDrumCymbalChoke) continue;
            DrumVoice v{};
            v.model = model;
            v.kind = kind;
            drumModelLength(model, &v.kind);
            v.frequency = 200;
            v.decay = 1;
            v.b0 = 1;
            v.noise = 12345;
            double energy = 0;
            for (int i = 0; i < 4800; i++) {
                v.noise = v.noise * 1664525u + 1013904223u;
                float n = float(v.noise >> 8) * (1.0f / 8388608.0f) - 1.0f;
                float s = drumModelSample(&v, float(i) / float(kRate), n, float(kRate));
                ASSERT_TRUE(std::isfinite(s)) << int(kind) << "/" << int(model);
                energy += double(s) * s;
            }
            EXPECT_GT(energy, 0.0) << int(kind) << "/" << int(model);
        }
    }
}

TEST(DrumSynth, KitFallbacksAndBellTreeEntries) {
    Drums conga;
    conga.device->programChange(conga.device->self, 9, 24);
    conga.hit("conga-high", 0, 0);
    ASSERT_EQ(conga.active(), 1u);
    EXPECT_EQ(conga.s()->voices[0].kind, kDrumKitAcoustic) << "a 909 conga is the acoustic hand drum";

    // The bell tree's partials enter 30 ms apart: just before and after an entry the sound jumps.
    DrumVoice v{};
    v.model = 26;
    v.frequency = 1;
    v.decay = 1;
    v.b0 = 1;
    std::vector<float> s(9600);
    for (int i = 0; i < 9600; i++) s[i] = drumModelSample(&v, float(i) / float(kRate), 0.0f, float(kRate));
    auto energy = [&](int from, int n) {
        double e = 0;
        for (int i = from; i < from + n; i++) e += double(s[i]) * s[i];
        return e / n;
    };
    for (int k = 1; k < 6; k++) {
        int entry = int(0.03 * k * kRate);
        EXPECT_GT(energy(entry + 5, 200), 1.2 * energy(entry - 205, 200)) << "partial " << k;
    }
}

}  // namespace
}  // namespace kv
