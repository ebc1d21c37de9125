#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "core/audio/instruments/kits/KitTesting.h"
#include "core/audio/instruments/sampler/KitPlayer.h"
#include "core/audio/instruments/streamer/SampleStreamer.h"
#include "core/model/DrumPieces.h"
#include "tests/support/GuardAllocator.h"

namespace kv {
namespace {

using kittest::FixtureFile;
using kittest::text;
using kittest::tone;

constexpr float kRate = 48000;

uint32_t kickPiece() { return uint32_t(parseDrumPieceKey("kick")); }

// A kit whose hits are constant levels, so one rendered frame names the hit.
// layers: per layer, the levels of its hits.
SampleKit* levelKit(const std::vector<std::vector<float>>& layers, bool sequential) {
    SampleKit* kit = SampleKit::create();
    SampleKit::addMic(kit, "Close", 255, 255, 1.0f, 0.0f);
    std::vector<uint32_t> samples;
    for (const auto& layer : layers)
        for (float level : layer) {
            std::vector<float> v(4800, level);
            samples.push_back(SampleKit::addSample(kit, v.data(), 4800, 1, kRate));
        }
    SampleKit::addArticulation(kit, uint8_t(kickPiece()), 0);
    uint32_t s = 0;
    const uint32_t n = uint32_t(layers.size());
    for (uint32_t l = 0; l < n; ++l) {
        KitLayer* layer = SampleKit::addLayer(kit, uint8_t(1 + l * 127 / n), uint8_t((l + 1) * 127 / n));
        layer->sequential = sequential;
        for (size_t h = 0; h < layers[l].size(); ++h) *SampleKit::addLayerHit(kit) = samples[s++];
    }
    EXPECT_TRUE(SampleKit::finish(kit));
    return kit;
}

struct Player {
    InstrumentDevice* d;
    Player(SampleKit* kit, uint32_t seed) {
        SampleKit* kits[16] = {kit};
        d = createKitPlayer(nullptr, kRate, 512, kits, seed, nullptr);
    }
    ~Player() { d->destroy(d->self); }
    // Plays a hit and answers the level of its first frame, in sample units.
    float hit(uint8_t velocity, float normalGain) {
        d->releaseAll(d->self);
        std::vector<float> out(2 * 8192);
        d->render(d->self, out.data(), 8192);  // let the release end
        NoteEvent e{};
        e.piece = uint8_t(kickPiece());
        e.velocity = velocity;
        e.string = 0;
        d->noteOn(d->self, &e);
        d->render(d->self, out.data(), 1);
        const float v127 = velocity / 127.0f;
        return out[0] / (normalGain * v127 * v127);
    }
};

int nearest(float level, const std::vector<float>& levels) {
    int best = 0;
    for (size_t i = 0; i < levels.size(); ++i)
        if (std::fabs(level - levels[i]) < std::fabs(level - levels[size_t(best)])) best = int(i);
    EXPECT_NEAR(level, levels[size_t(best)], 0.02f);
    return best;
}

TEST(KitPlayer, SingleHitLayersNeverRepeatAndSeedsRepeat) {
    SampleKit* kit = levelKit({{0.1f}, {0.2f}, {0.4f}}, false);
    const std::vector<float> levels{0.1f, 0.2f, 0.4f};
    std::vector<int> runs[3];
    const uint32_t seeds[3] = {369585, 369585, 7};
    for (int r = 0; r < 3; ++r) {
        Player p(kit, seeds[r]);
        for (int i = 0; i < 40; ++i) runs[r].push_back(nearest(p.hit(127, kit->normalGain), levels));
    }
    for (size_t i = 1; i < runs[0].size(); ++i) {
        EXPECT_NE(runs[0][i], runs[0][i - 1]) << i;
        EXPECT_GE(runs[0][i], 1);  // velocity 127: the top layer or its neighbour
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_NE(runs[0], runs[2]);
    SampleKit::release(kit);
}

TEST(KitPlayer, VelocityChoosesTheLayer) {
    SampleKit* kit = levelKit({{0.1f}, {0.3f}}, false);
    Player p(kit, 0);
    const std::vector<float> levels{0.1f, 0.3f};
    EXPECT_EQ(nearest(p.hit(20, kit->normalGain), levels), 0);
    EXPECT_EQ(nearest(p.hit(63, kit->normalGain), levels), 0);
    EXPECT_EQ(nearest(p.hit(64, kit->normalGain), levels), 1);
    EXPECT_EQ(nearest(p.hit(127, kit->normalGain), levels), 1);
    SampleKit::release(kit);
}

TEST(KitPlayer, RoundRobinsRandomNeverRepeatSequentialCycle) {
    const std::vector<float> levels{0.1f, 0.2f, 0.3f};
    for (bool sequential : {false, true}) {
        SampleKit* kit = levelKit({levels}, sequential);
        Player p(kit, 0);
        std::vector<int> seen;
        for (int i = 0; i < 30; ++i) seen.push_back(nearest(p.hit(100, kit->normalGain), levels));
        for (size_t i = 1; i < seen.size(); ++i) {
            if (sequential) {
                EXPECT_EQ(seen[i], int(i % 3)) << i;
            } else {
                EXPECT_NE(seen[i], seen[i - 1]) << i;
            }
        }
        SampleKit::release(kit);
    }
}

std::vector<FixtureFile> longKit() {
    return {
        text("k.sfz", "<region> sample=kick.wav key=36 pan=30\n<region> sample=snare.flac key=38\n"
                      "<region> sample=oh.wav key=42 tune=37 offset=300\n"),
        FixtureFile{"kick.wav", kittest::wav16(tone(40000, 1, 0.7f, 1), 1, 48000)},
        FixtureFile{"snare.flac", kittest::flac16(tone(30000, 2, 0.6f, 2), 2, 44100)},
        FixtureFile{"oh.wav", kittest::wav16(tone(50000, 2, 0.5f, 3), 2, 48000)},
    };
}

SampleKit* loadLong(kittest::Fixture& fx, SampleStreamer* streamer) {
    return kittest::loadStreaming(fx.folderSource(), "k.sfz", streamer, 0.01f);
}

std::vector<float> play(SampleKit* kit, SampleStreamer* drainFirst, GuardAllocator* guard) {
    SampleKit* kits[16] = {kit};
    InstrumentDevice* d = createKitPlayer(nullptr, kRate, 512, kits, 0, nullptr);
    std::vector<float> all, block(2 * 300);
    for (int b = 0; b < 400; ++b) {
        if (guard) guard->arm();
        if (b % 40 == 0)
            for (uint8_t note : {36, 38, 42}) {
                NoteEvent e{};
                uint32_t piece, technique;
                drumPieceOfNote(note, &piece, &technique);
                e.piece = uint8_t(piece);
                e.technique = uint8_t(technique);
                e.velocity = uint8_t(60 + b % 60);
                e.string = uint8_t(note % 16);
                d->noteOn(d->self, &e);
            }
        if (guard) {
            EXPECT_EQ(guard->disarm(), 0u) << b;
        }
        // As an offline render does: the requested frames are read before the block.
        if (drainFirst) SampleStreamer::drain(drainFirst);
        if (guard) guard->arm();
        d->render(d->self, block.data(), 300);
        if (guard) {
            EXPECT_EQ(guard->disarm(), 0u) << b;
        }
        all.insert(all.end(), block.begin(), block.end());
    }
    EXPECT_EQ(kitPlayerMisses(d), 0u);
    d->destroy(d->self);
    return all;
}

TEST(KitPlayer, StreamedKitRendersLikeTheKitInMemory) {
    kittest::Fixture fx;
    fx.write(longKit(), "stream");
    SampleStreamer* streamer = SampleStreamer::create(nullptr);
    SampleKit* memory = loadLong(fx, nullptr);
    SampleKit* streamed = loadLong(fx, streamer);
    ASSERT_EQ(streamed->streams.count, 3u);
    EXPECT_LT(streamed->pcm.count, memory->pcm.count / 10);
    GuardAllocator guard;
    const std::vector<float> a = play(memory, nullptr, &guard);
    const std::vector<float> b = play(streamed, streamer, &guard);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    double energy = 0;
    for (float v : a) energy += double(v) * v;
    EXPECT_GT(energy, 1.0);
    SampleKit::release(memory);
    SampleKit::release(streamed);
    SampleStreamer::destroy(streamer);
}

// The streaming thread fills rings while the audio thread plays them.
TEST(KitStreamerThreads, PlayerAndStreamingThreadShareRings) {
    kittest::Fixture fx;
    fx.write(longKit(), "threads");
    SampleStreamer* streamer = SampleStreamer::create(nullptr);
    SampleKit* kit = loadLong(fx, streamer);
    std::atomic<bool> stop{false};
    std::thread streaming([&] {
        while (!stop.load()) {
            if (!SampleStreamer::step(streamer)) std::this_thread::yield();
        }
    });
    SampleKit* kits[16] = {kit};
    InstrumentDevice* d = createKitPlayer(nullptr, kRate, 512, kits, 0, nullptr);
    std::vector<float> block(2 * 256);
    for (int b = 0; b < 300; ++b) {
        if (b % 30 == 0) {
            NoteEvent e{};
            uint32_t piece, technique;
            drumPieceOfNote(36, &piece, &technique);
            e.piece = uint8_t(piece);
            e.velocity = 100;
            d->noteOn(d->self, &e);
        }
        d->render(d->self, block.data(), 256);
        for (float v : block) ASSERT_TRUE(std::isfinite(v));
    }
    d->destroy(d->self);
    stop.store(true);
    streaming.join();
    SampleStreamer::drain(streamer);
    SampleKit::release(kit);
    SampleStreamer::destroy(streamer);
}

TEST(SampleStreamer, SlotsRunOutAtTheLimit) {
    SampleStreamer* s = SampleStreamer::create(nullptr);
    KitStream stream{};
    for (uint32_t i = 0; i < kStreamSlots; ++i) EXPECT_EQ(SampleStreamer::open(s, &stream, 0, 10, 1), i);
    EXPECT_EQ(SampleStreamer::open(s, &stream, 0, 10, 1), kStreamNone);
    EXPECT_EQ(SampleStreamer::open(s, nullptr, 0, 10, 1), kStreamNone);
    SampleStreamer::cancel(s, 5);
    SampleStreamer::drain(s);
    EXPECT_EQ(SampleStreamer::open(s, &stream, 0, 10, 1), 5u);
    SampleStreamer::destroy(s);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

struct InnerSynth {
    InstrumentDevice header{};
    int notes = 0;
    static void noteOn(void* self, const NoteEvent*) { static_cast<InnerSynth*>(self)->notes++; }
    static void render(void*, float* out, uint32_t frames) { std::memset(out, 0, sizeof(float) * 2 * frames); }
    static void nothing(void*) {}
    InnerSynth() {
        header.self = this;
        header.programChange = instrumentIgnoreProgram;
        header.noteOn = noteOn;
        header.noteOff = instrumentIgnoreNoteOff;
        header.releaseAll = nothing;
        header.render = render;
        header.destroy = nothing;
    }
};

// Hi-hat kit: closed (technique 0) and open (technique 1), long constant samples.
SampleKit* hihatKit() {
    SampleKit* kit = SampleKit::create();
    SampleKit::addMic(kit, "OH", 255, 255, 1.0f, 0.0f);
    std::vector<float> closed(48000, 0.2f), open(96000, 0.3f);
    const uint32_t c = SampleKit::addSample(kit, closed.data(), 48000, 1, kRate);
    const uint32_t o = SampleKit::addSample(kit, open.data(), 96000, 1, kRate);
    const uint8_t hh = uint8_t(parseDrumPieceKey("hihat"));
    for (uint32_t t = 0; t < 2; ++t) {
        SampleKit::addArticulation(kit, hh, uint8_t(t));
        SampleKit::addLayer(kit, 1, 127);
        *SampleKit::addLayerHit(kit) = t ? o : c;
    }
    EXPECT_TRUE(SampleKit::finish(kit));
    return kit;
}

NoteEvent drum(const char* piece, uint8_t technique, uint8_t lane) {
    NoteEvent e{};
    e.piece = uint8_t(parseDrumPieceKey(piece));
    e.technique = technique;
    e.velocity = 100;
    e.string = lane;
    return e;
}

TEST(KitPlayer, ClosedHiHatChokesTheOpenOne) {
    SampleKit* kit = hihatKit();
    SampleKit* kits[16] = {kit};
    std::vector<float> withOpen(2 * 9600), closedOnly(2 * 9600), block(2 * 2400);
    for (int run = 0; run < 2; ++run) {
        InstrumentDevice* d = createKitPlayer(nullptr, kRate, 512, kits, 0, nullptr);
        if (run == 0) {
            NoteEvent open = drum("hihat", 1, 0);
            d->noteOn(d->self, &open);
            d->render(d->self, block.data(), 2400);
            EXPECT_GT(block[2 * 2399], 0.0f);  // the open hi-hat rings
        }
        NoteEvent closed = drum("hihat", 0, 1);
        d->noteOn(d->self, &closed);
        d->render(d->self, (run ? closedOnly : withOpen).data(), 9600);
        d->destroy(d->self);
    }
    // Within 0.2 s the open hi-hat is gone: only the closed one sounds.
    EXPECT_EQ(std::memcmp(withOpen.data() + 2 * 8000, closedOnly.data() + 2 * 8000, sizeof(float) * 2 * 1600), 0);
    EXPECT_NE(std::memcmp(withOpen.data(), closedOnly.data(), sizeof(float) * 200), 0);
    SampleKit::release(kit);
}

TEST(KitPlayer, MissingPiecesGoToTheDrumSynth) {
    SampleKit* kit = hihatKit();
    SampleKit* kits[16] = {kit};
    InnerSynth* inner = new InnerSynth;
    InstrumentDevice* d = createKitPlayer(nullptr, kRate, 512, kits, 0, &inner->header);
    NoteEvent snare = drum("snare", 0, 2), hat = drum("hihat", 2, 0);
    d->noteOn(d->self, &snare);
    d->noteOn(d->self, &hat);  // the half-open technique falls back to the closed hit
    EXPECT_EQ(inner->notes, 1);
    std::vector<float> block(2 * 64);
    d->render(d->self, block.data(), 64);
    EXPECT_GT(block[0], 0.0f);
    d->destroy(d->self);
    delete inner;
    SampleKit::release(kit);
}

TEST(KitPlayer, AFifthHitOnALaneReleasesTheOldest) {
    SampleKit* kit = hihatKit();
    SampleKit* kits[16] = {kit};
    InstrumentDevice* d = createKitPlayer(nullptr, kRate, 512, kits, 0, nullptr);
    std::vector<float> block(2 * 480);
    // Five closed hits (each rings 1 s) on one lane: the fifth fades the first out over 30 ms.
    for (int i = 0; i < 5; ++i) {
        NoteEvent e = drum("hihat", 0, 3);  // closed hits do not choke each other
        d->noteOn(d->self, &e);
        d->render(d->self, block.data(), 480);
    }
    const float five = block[2 * 10];
    for (int i = 0; i < 20; ++i) d->render(d->self, block.data(), 480);
    const float later = block[2 * 10];
    // One voice gone: four of the five remain.
    EXPECT_NEAR(later / five, 4.0f / 5.0f, 0.01f);
    d->destroy(d->self);
    SampleKit::release(kit);
}

}  // namespace
}  // namespace kv
