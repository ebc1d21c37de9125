// Every instrument kind of the engine driven through the one slot table, and
// the two players joined with the real synths they embed.

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/audio/instruments/clip/ClipPlayer.h"
#include "core/audio/instruments/device/InstrumentDevice.h"
#include "core/audio/instruments/drumsynth/DrumSynth.h"
#include "core/audio/instruments/kits/KitTesting.h"
#include "core/audio/instruments/patchsynth/PatchSynth.h"
#include "core/audio/instruments/sampler/InstrumentPlayer.h"
#include "core/audio/instruments/sampler/KitPlayer.h"
#include "core/audio/instruments/soundfont/SoundFontDevice.h"
#include "core/audio/instruments/strings/StringSynth.h"
#include "core/model/DrumPieces.h"
#include "tests/support/GuardAllocator.h"

namespace kv {
namespace {

constexpr double kRate = 48000;
constexpr uint32_t kBlock = 256;

uint8_t piece(const char* key) { return uint8_t(parseDrumPieceKey(key)); }

std::string fixture(const char* name) {
    return std::string(ZARN_SOURCE_DIR) + "/core/audio/instruments/soundfont/testdata/" + name;
}

// A drum kit with a kick only, its hit a constant level, so any other piece is one the kit lacks.
SampleKit* kickKit() {
    SampleKit* kit = SampleKit::create();
    SampleKit::addMic(kit, "Close", 255, 255, 1.0f, 0.0f);
    std::vector<float> v(4800, 0.25f);
    const uint32_t s = SampleKit::addSample(kit, v.data(), 4800, 1, float(kRate));
    SampleKit::addArticulation(kit, piece("kick"), 0);
    SampleKit::addLayer(kit, 1, 127);
    *SampleKit::addLayerHit(kit) = s;
    EXPECT_TRUE(SampleKit::finish(kit));
    return kit;
}

std::vector<float> sine(uint32_t frames, float hz, float amplitude) {
    std::vector<float> v(frames);
    for (uint32_t i = 0; i < frames; ++i)
        v[i] = amplitude * std::sin(2.0f * 3.14159265f * hz * float(i) / float(kRate));
    return v;
}

// A guitar kit of sustained samples only: no dead samples, so dead notes need the string synth.
struct GuitarKit {
    kittest::Fixture fx;
    SampleKit* kit = nullptr;
    GuitarKit() {
        fx.write({kittest::text("i.sfz", "<region> sample=a.wav lokey=0 hikey=127 pitch_keycenter=60\n"),
                  kittest::FixtureFile{"a.wav", kittest::wav16(sine(48000, 262, 0.5f), 1, 48000)}},
                 "guitar");
        kit = SampleKit::create();
        kit->melodic = 1;
        KitLoadInfo info{};
        EXPECT_EQ(loadKit(fx.folderSource(), "i.sfz", kit, 0, &info), kKitLoaded) << info.message;
        kit->guitar = 1;
    }
    ~GuitarKit() { SampleKit::release(kit); }
};

// What every kind needs to be made: a General MIDI SoundFont and the two kits.
struct World {
    SoundFontRef* font = SoundFontRef::load(fixture("sine.sf2").c_str());
    SampleKit* drums = kickKit();
    GuitarKit guitar;
    std::vector<std::unique_ptr<ClipPlayer>> clips;
    ~World() {
        SampleKit::release(drums);
        SoundFontRef::release(font);
    }
};

struct Kind {
    const char* name;
    InstrumentDevice* (*make)(World& w, Allocator* a);
    bool drums;     // notes name a piece and a lane
    bool notes;     // a note on sounds
    uint32_t pool;  // voices to exceed
};

InstrumentDevice* makeClips(World& w, Allocator*) {
    w.clips.push_back(std::make_unique<ClipPlayer>());
    initClipPlayer(w.clips.back().get());
    return &w.clips.back()->header;
}

const Kind kKinds[] = {
    {"soundfont-gm", [](World& w, Allocator* a) { return SoundFontDevice::create(a, w.font, kRate, kBlock); }, false,
     true, 300},
    {"soundfont-kit",
     [](World& w, Allocator* a) {
         InstrumentDevice* gm = SoundFontDevice::create(a, w.font, kRate, kBlock);
         InstrumentDevice* kit = SoundFontDevice::clone(a, gm, kRate);
         gm->destroy(gm->self);
         return kit;
     },
     true, false, 300},
    {"strings", [](World&, Allocator* a) { return createStringSynth(a, kRate, kBlock); }, false, true, 200},
    {"patch", [](World&, Allocator* a) { return createPatchSynth(a, kRate, kBlock, 64); }, false, true, 100},
    {"drumsynth", [](World&, Allocator* a) { return createDrumSynth(a, kRate, kBlock); }, true, true, 300},
    {"kitplayer",
     [](World& w, Allocator* a) {
         SampleKit* kits[16] = {w.drums};
         return createKitPlayer(a, float(kRate), kBlock, kits, 0, createDrumSynth(a, kRate, kBlock));
     },
     true, true, 300},
    {"instrumentplayer",
     [](World& w, Allocator* a) {
         SampleKit* kits[16] = {w.guitar.kit};
         return createInstrumentPlayer(a, float(kRate), kBlock, kits, 0, createStringSynth(a, kRate, kBlock));
     },
     false, true, 200},
    {"clips", makeClips, false, false, 0},
};

NoteEvent noteFor(const Kind& k, uint8_t channel, uint8_t pitch, uint8_t velocity = 110) {
    NoteEvent e{};
    e.channel = channel;
    e.pitch = pitch;
    e.velocity = velocity;
    e.string = k.drums ? 0 : uint8_t(pitch % 6);
    e.piece = k.drums ? piece("kick") : 0;
    e.duration = 1.0f;
    return e;
}

// One pass of events and blocks, the same each time it runs; answers everything rendered.
std::vector<float> session(const Kind& k, World& w, GuardAllocator& guard, uint32_t* allocations,
                           bool* overwritten) {
    InstrumentDevice* d = k.make(w, guard.get());
    EXPECT_NE(d, nullptr) << k.name;
    if (!d) return {};
    EXPECT_TRUE(instrumentSlotsComplete(d)) << k.name;
    std::vector<float> all, out(2 * kBlock);
    *allocations = 0;
    *overwritten = true;
    auto block = [&] {
        std::fill(out.begin(), out.end(), 77.0f);  // garbage the render must overwrite
        guard.arm();
        d->render(d->self, out.data(), kBlock);
        *allocations += uint32_t(guard.disarm());
        for (float x : out)
            if (x == 77.0f) *overwritten = false;
        all.insert(all.end(), out.begin(), out.end());
    };
    guard.arm();
    d->programChange(d->self, 0, 25);
    d->programChange(d->self, 1, 0);
    NoteEvent a = noteFor(k, 0, 60), b = noteFor(k, 1, 64, 80);
    d->noteOn(d->self, &a);
    d->noteOn(d->self, &b);
    *allocations += uint32_t(guard.disarm());
    for (int i = 0; i < 4; ++i) block();
    guard.arm();
    if (d->channelMessage) {
        d->channelMessage(d->self, 0, kMessageController, 7, 90);
        d->channelMessage(d->self, 0, kMessageController, 11, 100);
        d->channelMessage(d->self, 0, kMessageController, 10, 20);
        d->channelMessage(d->self, 0, kMessagePitchWheel, 0, 8192 + 2000);
        d->channelMessage(d->self, 1, kMessageProgram, 5, 0);
    }
    if (d->setChannelMix) d->setChannelMix(d->self, 1, 0.7f, -0.3f);
    d->noteOff(d->self, 0, 60, 0, a.string);
    *allocations += uint32_t(guard.disarm());
    for (int i = 0; i < 4; ++i) block();
    // Past every pool: more notes than voices, over all channels, each with its own pitch.
    guard.arm();
    for (uint32_t i = 0; i < k.pool; ++i) {
        NoteEvent e = noteFor(k, uint8_t(i % 16), uint8_t(30 + i % 60), uint8_t(40 + i % 80));
        if (k.drums) e.string = uint8_t(i % 16);
        d->noteOn(d->self, &e);
    }
    *allocations += uint32_t(guard.disarm());
    for (int i = 0; i < 8; ++i) block();
    guard.arm();
    d->releaseAll(d->self);
    *allocations += uint32_t(guard.disarm());
    for (int i = 0; i < 8; ++i) block();
    d->destroy(d->self);
    return all;
}

TEST(Instruments, EveryKindThroughTheSlotTable) {
    World w;
    ASSERT_NE(w.font, nullptr);
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        GuardAllocator guard;
        uint32_t allocations = 0;
        bool overwritten = false;
        const std::vector<float> first = session(k, w, guard, &allocations, &overwritten);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(allocations, 0u) << "the audio-thread slots allocated";
        EXPECT_TRUE(overwritten) << "render left the output's old values";
        double peak = 0, energyAfterFlood = 0;
        for (size_t i = 0; i < first.size(); ++i) {
            ASSERT_TRUE(std::isfinite(first[i])) << "frame " << i / 2;
            peak = std::max(peak, double(std::fabs(first[i])));
            if (i >= 2 * kBlock * 8 && i < 2 * kBlock * 16) energyAfterFlood += double(first[i]) * first[i];
        }
        if (k.notes) {
            EXPECT_GT(peak, 1e-3) << "notes made no sound";
            EXPECT_GT(energyAfterFlood, 0.0) << "the notes past a full pool made no sound";
        }
        uint32_t again = 0;
        const std::vector<float> second = session(k, w, guard, &again, &overwritten);
        ASSERT_EQ(first.size(), second.size());
        EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0)
            << "two renders of the same events differ";
    }
}

std::vector<float> renderBlocks(InstrumentDevice* d, uint32_t blocks) {
    std::vector<float> all, out(2 * kBlock);
    for (uint32_t b = 0; b < blocks; ++b) {
        d->render(d->self, out.data(), kBlock);
        all.insert(all.end(), out.begin(), out.end());
    }
    return all;
}

double energy(const std::vector<float>& x) {
    double e = 0;
    for (float v : x) e += double(v) * v;
    return e;
}

TEST(Instruments, KitPlayerPlaysWhatTheKitLacksOnTheDrumSynth) {
    SampleKit* kit = kickKit();
    SampleKit* kits[16] = {kit};
    InstrumentDevice* player = createKitPlayer(nullptr, float(kRate), kBlock, kits, 0, createDrumSynth(nullptr, kRate, kBlock));
    InstrumentDevice* alone = createDrumSynth(nullptr, kRate, kBlock);
    NoteEvent snare{};
    snare.piece = piece("snare");
    snare.velocity = 100;
    snare.string = 2;
    player->noteOn(player->self, &snare);
    alone->noteOn(alone->self, &snare);
    const std::vector<float> a = renderBlocks(player, 40), b = renderBlocks(alone, 40);
    ASSERT_GT(energy(b), 1e-3) << "the drum synth plays a snare";
    double worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, double(std::fabs(a[i] - b[i])));
    EXPECT_LT(worst, 1e-6) << "a piece the kit lacks sounds as the drum synth alone";

    // A piece the kit has plays its samples, not the synth: the constant 0.25 hit times the
    // kit's normal gain (full velocity), on the centre pan.
    player->releaseAll(player->self);
    alone->releaseAll(alone->self);
    renderBlocks(player, 200);
    NoteEvent kick{};
    kick.piece = piece("kick");
    kick.velocity = 127;
    kick.string = 0;
    player->noteOn(player->self, &kick);
    const std::vector<float> k = renderBlocks(player, 4);
    const float level = 0.25f * kit->normalGain;
    EXPECT_NEAR(k[2 * 100], level, level * 0.01f);
    EXPECT_NEAR(k[2 * 100 + 1], level, level * 0.01f);
    for (size_t i = 2 * 10; i < 2 * 1000; ++i) EXPECT_NEAR(k[i], k[2 * 100], 0.01f) << "a steady sample level";
    player->destroy(player->self);
    alone->destroy(alone->self);
    SampleKit::release(kit);
}

TEST(Instruments, KitPlayerPastAFullPoolTakesTheOldestVoice) {
    // 256 hits fill the pool (lane limits release voices but keep them active until rendered);
    // hit 257 takes the oldest one. All start at their target gain, so the first frame is the
    // sum of the hits' first frames, each measured alone.
    SampleKit* kit = kickKit();
    SampleKit* kits[16] = {kit};
    InstrumentDevice* d = createKitPlayer(nullptr, float(kRate), kBlock, kits, 0, createDrumSynth(nullptr, kRate, kBlock));
    NoteEvent e{};
    e.piece = piece("kick");
    auto hit = [&](uint8_t velocity, uint8_t lane) {
        e.velocity = velocity;
        e.string = lane;
        d->noteOn(d->self, &e);
    };
    std::vector<float> out(2 * kBlock);
    double single[128] = {};
    for (uint8_t v : {1, 64, 127}) {  // each velocity's first frame, alone
        hit(v, 0);
        d->render(d->self, out.data(), kBlock);
        single[v] = out[0];
        d->releaseAll(d->self);
        for (int i = 0; i < 100; ++i) d->render(d->self, out.data(), kBlock);
    }
    ASSERT_GT(single[64], 0.1);
    hit(1, 0);  // the oldest, nearly silent
    for (uint32_t i = 1; i < kKitPlayerVoices; ++i) hit(64, uint8_t(i % 16));
    hit(127, 5);
    d->render(d->self, out.data(), kBlock);
    // Dropping the new hit, or taking a later voice, would be off by at least single[64].
    EXPECT_NEAR(out[0], (kKitPlayerVoices - 1) * single[64] + single[127], 0.05 * single[64])
        << "the new hit replaced the oldest, not a later one, and was not dropped";
    d->destroy(d->self);
    SampleKit::release(kit);
}

// The player's output and, beside it, the string synth alone given the same dead note: its
// channel-0 split signal times the kit level x 0.5, which is what the player adds on both sides.
struct DeadRun {
    std::vector<float> player;  // stereo
    std::vector<float> synth;   // mono
};

DeadRun deadRun(SampleKit* kit, bool held, bool dead, uint32_t blocks) {
    SampleKit* kits[16] = {kit};
    InstrumentDevice* player =
        createInstrumentPlayer(nullptr, float(kRate), kBlock, kits, 0, createStringSynth(nullptr, kRate, kBlock));
    InstrumentDevice* alone = createStringSynth(nullptr, kRate, kBlock);
    NoteEvent e{};
    e.velocity = 100;
    e.string = 4;
    e.openPitch = 52;
    if (held) {
        e.pitch = 57;
        e.duration = 4.0f;
        player->noteOn(player->self, &e);
    }
    if (dead) {
        e.pitch = 52;
        e.flags = kNoteDead;
        e.duration = 0.5f;
        player->noteOn(player->self, &e);
        alone->noteOn(alone->self, &e);
    }
    DeadRun r;
    std::vector<float> out(2 * kBlock), split(2 * kBlock);
    ChannelSplit s{};
    for (uint32_t i = 0; i < blocks; ++i) {
        player->render(player->self, out.data(), kBlock);
        r.player.insert(r.player.end(), out.begin(), out.end());
        alone->renderSplit(alone->self, split.data(), kBlock, 1, &s);
        for (uint32_t j = 0; j < kBlock; ++j) r.synth.push_back(s.buffers[0] ? s.buffers[0][j] * kit->level * 0.5f : 0.0f);
    }
    player->destroy(player->self);
    alone->destroy(alone->self);
    return r;
}

// Largest difference between the player and the synth alone over frames [from, to).
double worstBetween(const DeadRun& r, size_t from, size_t to) {
    double worst = 0;
    for (size_t j = from; j < to; ++j)
        worst = std::max({worst, double(std::fabs(r.player[2 * j] - r.synth[j])),
                          double(std::fabs(r.player[2 * j + 1] - r.synth[j]))});
    return worst;
}

TEST(Instruments, DeadNoteWithoutSampleSoundsThroughTheStringSynth) {
    GuitarKit g;
    const uint32_t blocks = 100, frames = blocks * kBlock;
    // Alone on the channel, the dead note is the string synth's sound exactly.
    const DeadRun only = deadRun(g.kit, false, true, blocks);
    ASSERT_GT(energy(only.synth), 1e-4) << "the string synth sounds a dead note";
    EXPECT_LT(worstBetween(only, 0, frames), 1e-6);

    // After a sampled note on the same string, that note fades out with a 0.03 s time constant
    // (it ends below 1e-4, about 0.28 s on), leaving the string synth's sound only.
    const DeadRun ring = deadRun(g.kit, true, false, blocks);
    const DeadRun cut = deadRun(g.kit, true, true, blocks);
    const size_t late = size_t(0.3 * kRate);
    double ringing = 0;
    for (size_t j = late; j < frames; ++j) ringing = std::max(ringing, double(std::fabs(ring.player[2 * j])));
    ASSERT_GT(ringing, 0.05) << "without the dead note the sampled note still rings";
    EXPECT_LT(worstBetween(cut, late, frames), 1e-4 * ringing + 1e-6);
    // At 0.03 s the fading sampled note is near e^-1 of where it was.
    const size_t at = size_t(0.03 * kRate);
    double residual = 0, undisturbed = 0;
    for (size_t j = at; j < at + 64; ++j) {
        residual = std::max(residual, double(std::fabs(cut.player[2 * j] - cut.synth[j])));
        undisturbed = std::max(undisturbed, double(std::fabs(ring.player[2 * j])));
    }
    EXPECT_NEAR(residual / undisturbed, std::exp(-1.0), 0.05);
}

}  // namespace
}  // namespace kv
