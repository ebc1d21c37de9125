#include "core/audio/instruments/clip/ClipPlayer.h"

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/GuardAllocator.h"

namespace kv {
namespace {

constexpr double kRate = 48000;

struct Player {
    std::unique_ptr<ClipPlayer> p{new ClipPlayer};
    Player() {
        initClipPlayer(p.get());
        p->step = 1.0 / kRate;
        p->playing = true;
    }
    ClipPlayer* operator->() { return p.get(); }
    // The stereo frames of one block starting at song time t.
    std::vector<float> block(double t, uint32_t frames) {
        std::vector<float> out(2 * frames, 9.0f);
        p->time = t;
        p->header.render(p->header.self, out.data(), frames);
        return out;
    }
};

// A clip of constant value over `seconds`, from song time `start`.
struct ConstantClip {
    std::vector<float> samples;
    Clip clip{};
    ConstantClip(double start, double seconds, float value, uint8_t channel = 0) {
        samples.assign(size_t(2 * seconds * kRate + 4), value);
        clip.samples = samples.data();
        clip.frameCount = samples.size() / 2;
        clip.framesPerSecond = kRate;
        clip.start = start;
        clip.end = start + seconds;
        clip.gain = 1.0f;
        clip.channel = channel;
    }
};

TEST(ClipPlayer, SlotsAndHeader) {
    Player player;
    const InstrumentDevice& h = player->header;
    EXPECT_TRUE(instrumentSlotsComplete(&h));
    EXPECT_EQ(h.allocator, nullptr);
    EXPECT_TRUE(h.setChannelMix && h.render && h.channelLevel && h.renderSplit && h.mixSplit && h.setChannelOutputs);
    EXPECT_FALSE(h.setLaneMix || h.channelMessage || h.laneLevel || h.setParam || h.setLaneOutputs);
}

TEST(ClipPlayer, FadesAndGain) {
    Player player;
    ConstantClip c(1.0, 1.0, 0.8f);
    c.clip.fadeIn = 0.5;
    c.clip.gain = 0.5f;
    player->clips = &c.clip;
    player->clipCount = 1;
    // 0.25 s into a 0.5 s fade-in: half of gain x value; centre pan is unity.
    std::vector<float> out = player.block(1.25, 64);
    EXPECT_NEAR(out[0], 0.5 * 0.8 * 0.5, 1e-4);
    EXPECT_NEAR(out[1], 0.5 * 0.8 * 0.5, 1e-4);
    // No fade-out given: the last 4 ms fade anyway; 2 ms before the end is half.
    out = player.block(2.0 - 0.002, 1);
    EXPECT_NEAR(out[0], 0.5 * 0.8 * 0.5, 1e-3);
    out = player.block(3.0, 64);
    EXPECT_EQ(out[0], 0.0f) << "after the clip";
    EXPECT_EQ(player.block(1.5, kClipMaxFrames + 1)[0], 0.0f) << "blocks above 4096 frames are silent";
}

TEST(ClipPlayer, PanLaw) {
    Player player;
    ConstantClip c(0.0, 1.0, 0.5f);
    player->clips = &c.clip;
    player->clipCount = 1;
    player->header.setChannelMix(player->header.self, 0, 0.8f, -1.0f);
    std::vector<float> out = player.block(0.5, 8);
    EXPECT_NEAR(out[0], 0.5 * 0.8 * 1.41421, 1e-5);
    EXPECT_NEAR(out[1], 0.0, 1e-6);
    float l, r;
    player->header.channelLevel(player->header.self, 0, &l, &r);
    EXPECT_NEAR(l, 0.5 * 0.8 * 1.41421, 1e-5);
    player->header.channelLevel(player->header.self, 0, &l, &r);
    EXPECT_EQ(l, 0.0f) << "peaks cleared by the previous call";
}

TEST(ClipPlayer, AtMost64ClipsPerChannel) {
    Player player;
    std::vector<std::unique_ptr<ConstantClip>> owned;
    std::vector<Clip> clips;
    for (int k = 0; k < 65; k++) {
        owned.emplace_back(new ConstantClip(0.0, 1.0, 0.01f));
        clips.push_back(owned.back()->clip);
    }
    player->clips = clips.data();
    player->clipCount = uint32_t(clips.size());
    EXPECT_NEAR(player.block(0.5, 16)[0], 64 * 0.01, 1e-4);
}

// During a loop jump the old time line fades out by cosine while the new
// position fades in by sine.
TEST(ClipPlayer, LoopJumpCrossfade) {
    Player player;
    ConstantClip early(0.0, 1.0, 0.2f), late(10.0, 1.0, 0.6f);
    Clip clips[2] = {early.clip, late.clip};
    player->clips = clips;
    player->clipCount = 2;
    player->jumpPosition = 0.5;      // h: where the jump lands
    player->jumpOldPosition = 10.5;  // m: the old time line
    player->jumpLength = 0.01;       // f
    std::vector<float> out = player.block(0.5, 480);
    for (uint32_t j : {0u, 120u, 240u, 479u}) {
        double w = (j / kRate) / 0.01 * 1.5707963267948966;
        EXPECT_NEAR(out[2 * j], 0.2 * std::sin(w) + 0.6 * std::cos(w), 1e-4) << j;
    }
}

TEST(ClipPlayer, LiveInputAndSplit) {
    Player player;
    player->playing = false;
    std::vector<float> feed(32, 0.25f);
    player->liveInput = feed.data();
    player->liveMask = 1u << 3;
    std::vector<float> out = player.block(0, 32);
    EXPECT_NEAR(out[0], 0.25, 1e-6) << "monitored while stopped";
    // Split: channel 3 dry into the given buffers; mixSplit adds it with gain and pan.
    std::vector<float> left(32, 7.0f), right(32, 7.0f);
    ChannelSplit split{};
    split.buffers[3] = left.data();
    split.buffers[19] = right.data();
    player->header.setChannelMix(player->header.self, 3, 0.5f, 0.0f);
    player->header.renderSplit(player->header.self, out.data(), 32, 1u << 3, &split);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_NEAR(left[0], 0.25, 1e-6);
    player->header.mixSplit(player->header.self, out.data(), 32, 1u << 3, 1u << 3);
    EXPECT_NEAR(out[0], 0.125, 1e-5);
}

// An identity stretcher counts its calls: at speed 1 without transposition
// none is used; with the stretch flag every channel's audio goes through it.
struct CountingStretcher {
    int processed = 0;
    static void setTranspose(void*, double) {}
    static uint32_t outputSeekLength(void*, double) { return 0; }
    static uint32_t seekLength(void*) { return 0; }
    static uint32_t latency(void*) { return 0; }
    static void outputSeek(void*, const float*, const float*, uint32_t) {}
    static void seek(void*, const float*, const float*, uint32_t, double) {}
    static void process(void* s, const float* l, const float* r, uint32_t in, float* ol, float* orr, uint32_t out) {
        static_cast<CountingStretcher*>(s)->processed++;
        for (uint32_t j = 0; j < out; j++) ol[j] = j < in ? l[j] : 0, orr[j] = j < in ? r[j] : 0;
    }
};

TEST(ClipPlayer, StretchedPathOnlyWhenAsked) {
    static const ClipStretchOps ops = {CountingStretcher::setTranspose, CountingStretcher::outputSeekLength,
                                       CountingStretcher::seekLength,   CountingStretcher::latency,
                                       CountingStretcher::latency,      CountingStretcher::outputSeek,
                                       CountingStretcher::seek,         CountingStretcher::process};
    Player player;
    ConstantClip c(0.0, 2.0, 0.3f);
    player->clips = &c.clip;
    player->clipCount = 1;
    CountingStretcher stretcher;
    std::vector<float> inL(8192), inR(8192), outL(4096), outR(4096);
    player->stretchOps = &ops;
    for (auto& s : player->stretchers) s = &stretcher;
    player->inputLeft = inL.data(), player->inputRight = inR.data(), player->inputCapacity = 8192;
    player->outputLeft = outL.data(), player->outputRight = outR.data();
    player->sampleRate = kRate;
    player->stretchMask = 0xFFFF;
    std::vector<float> plain = player.block(0.5, 256);
    EXPECT_EQ(stretcher.processed, 0);
    player->stretch = true;
    player->step = 0.5 / kRate;  // half speed
    GuardAllocator guard;
    guard.arm();
    std::vector<float> out(512);
    player->time = 0.5;
    player->header.render(player->header.self, out.data(), 256);
    EXPECT_EQ(guard.disarm(), 0u);
    EXPECT_EQ(stretcher.processed, 1) << "only channel 0 has clips";
    EXPECT_NEAR(out[2 * 100], plain[2 * 100], 1e-5) << "a constant clip stays constant through an identity stretcher";
}

TEST(ClipPlayer, RenderNeverAllocates) {
    Player player;
    ConstantClip c(0.0, 1.0, 0.3f, 5);
    player->clips = &c.clip;
    player->clipCount = 1;
    std::vector<float> out(2 * 1024);
    GuardAllocator guard;
    guard.arm();
    for (int b = 0; b < 40; b++) {
        player->time = b * 1024 / kRate;
        player->header.render(player->header.self, out.data(), 1024);
    }
    EXPECT_EQ(guard.disarm(), 0u);
}

}  // namespace
}  // namespace kv
