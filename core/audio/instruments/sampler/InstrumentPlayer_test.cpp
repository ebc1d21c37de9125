#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/audio/instruments/kits/KitTesting.h"
#include "core/audio/instruments/sampler/InstrumentPlayer.h"
#include "core/audio/instruments/streamer/SampleStreamer.h"
#include "tests/support/GuardAllocator.h"

namespace kv {
namespace {

using kittest::FixtureFile;
using kittest::text;

constexpr float kRate = 48000;

std::vector<float> sine(uint32_t frames, float hz, float amplitude) {
    std::vector<float> v(frames);
    for (uint32_t i = 0; i < frames; ++i) v[i] = amplitude * std::sin(2.0f * 3.14159265f * hz * float(i) / kRate);
    return v;
}

// Upward zero crossings per second of the left channel.
double frequency(const std::vector<float>& stereo, uint32_t from, uint32_t to) {
    uint32_t crossings = 0, first = 0, last = 0;
    for (uint32_t i = from + 1; i < to; ++i)
        if (stereo[2 * (i - 1)] < 0 && stereo[2 * i] >= 0) {
            if (!crossings) first = i;
            last = i;
            ++crossings;
        }
    return crossings > 1 ? double(crossings - 1) * kRate / double(last - first) : 0.0;
}

struct Loaded {
    kittest::Fixture fx;
    SampleKit* kit = nullptr;
    Loaded(const std::vector<FixtureFile>& files, SampleStreamer* streamer = nullptr) {
        fx.write(files, "inst");
        kit = SampleKit::create();
        kit->melodic = 1;
        if (streamer) kit->streamHead = 0.01f, kit->streamer = streamer;
        KitLoadInfo info{};
        EXPECT_EQ(loadKit(fx.folderSource(), "i.sfz", kit, 0, &info), kKitLoaded) << info.message;
    }
    ~Loaded() { SampleKit::release(kit); }
};

// Notes go in a plain array: another kv::NoteEvent lives in this test program, so no std::vector of it.
std::vector<float> play(SampleKit* kit, const NoteEvent* notes, uint32_t count, uint32_t blocks,
                        SampleStreamer* drain = nullptr, GuardAllocator* guard = nullptr) {
    SampleKit* kits[16] = {kit};
    InstrumentDevice* d = createInstrumentPlayer(nullptr, kRate, 256, kits, 0);
    std::vector<float> all, block(2 * 256);
    for (uint32_t b = 0; b < blocks; ++b) {
        if (guard) guard->arm();
        if (b == 0)
            for (uint32_t i = 0; i < count; ++i) d->noteOn(d->self, &notes[i]);
        if (b == blocks / 2)
            for (uint32_t i = 0; i < count; ++i) d->noteOff(d->self, notes[i].channel, notes[i].pitch, 0, kNoString);
        if (guard) {
            EXPECT_EQ(guard->disarm(), 0u);
        }
        if (drain) SampleStreamer::drain(drain);
        if (guard) guard->arm();
        d->render(d->self, block.data(), 256);
        if (guard) {
            EXPECT_EQ(guard->disarm(), 0u);
        }
        all.insert(all.end(), block.begin(), block.end());
    }
    d->destroy(d->self);
    return all;
}

NoteEvent note(uint8_t pitch, uint8_t velocity) {
    NoteEvent e{};
    e.pitch = pitch;
    e.velocity = velocity;
    e.string = kNoString;
    return e;
}

TEST(InstrumentPlayer, NotesAreRepitchedFromTheZoneRoot) {
    // 480 Hz recorded at key 60; key 72 sounds an octave up, key 67 a fifth up.
    Loaded l({text("i.sfz", "<region> sample=a.wav lokey=0 hikey=127 pitch_keycenter=60\n"),
              FixtureFile{"a.wav", kittest::wav16(sine(48000, 480, 0.5f), 1, 48000)}});
    struct Case {
        uint8_t key;
        double hz;
    } cases[] = {{60, 480}, {72, 960}, {67, 480 * std::exp2(7.0 / 12.0)}};
    for (const Case& c : cases) {
        const NoteEvent one = note(c.key, 100);
        const std::vector<float> out = play(l.kit, &one, 1, 40);
        EXPECT_NEAR(frequency(out, 1000, 5000), c.hz, c.hz * 0.003) << int(c.key);
    }
}

TEST(InstrumentPlayer, ReleaseTriggerLosesItsDecayPerSecondHeld) {
    // Held 2 s with rt_decay 6 dB/s: the release sample plays 12 dB down.
    Loaded l({text("i.sfz", "<region> sample=a.wav key=60 ampeg_release=0.001\n"
                            "<region> sample=r.wav key=60 trigger=release rt_decay=6 amp_veltrack=0\n"),
              FixtureFile{"a.wav", kittest::wav16(sine(48000 * 4, 200, 0.5f), 1, 48000)},
              FixtureFile{"r.wav", kittest::wav16(std::vector<float>(48000, 0.5f), 1, 48000)}});
    SampleKit* kits[16] = {l.kit};
    // The held note's quick release is gone by frame 200; the release zone alone sounds there.
    for (float held : {0.0f, 2.0f}) {
        InstrumentDevice* d = createInstrumentPlayer(nullptr, kRate, 256, kits, 0);
        std::vector<float> block(2 * 256);
        NoteEvent e = note(60, 100);
        d->noteOn(d->self, &e);
        for (uint32_t f = 0; f < uint32_t(held * kRate); f += 256) d->render(d->self, block.data(), 256);
        d->noteOff(d->self, 0, 60, 0, kNoString);
        d->render(d->self, block.data(), 256);
        const float level = std::fabs(block[2 * 200]);
        static float fresh = 0;
        if (held == 0) {
            fresh = level;
            EXPECT_GT(level, 0.0f);
        } else {
            EXPECT_NEAR(20 * std::log10(level / fresh), -12.0, 0.1);
        }
        d->destroy(d->self);
    }
}

TEST(InstrumentPlayer, StreamedInstrumentMatchesMemoryWithoutAllocating) {
    const std::vector<FixtureFile> files{
        text("i.sfz", "<region> sample=a.wav lokey=40 hikey=70 pitch_keycenter=55 ampeg_release=0.2\n"
                      "<region> sample=b.flac lokey=71 hikey=90 pitch_keycenter=80 tune=-13\n"),
        FixtureFile{"a.wav", kittest::wav16(sine(60000, 300, 0.6f), 1, 48000)},
        FixtureFile{"b.flac", kittest::flac16(kittest::tone(50000, 2, 0.6f, 4), 2, 44100)}};
    SampleStreamer* streamer = SampleStreamer::create(nullptr);
    Loaded memory(files);
    Loaded streamed(files, streamer);
    ASSERT_EQ(streamed.kit->streams.count, 2u);
    const NoteEvent notes[3] = {note(50, 90), note(62, 70), note(84, 110)};
    GuardAllocator guard;
    const std::vector<float> a = play(memory.kit, notes, 3, 200, nullptr, &guard);
    const std::vector<float> b = play(streamed.kit, notes, 3, 200, streamer, &guard);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    EXPECT_EQ(streamer->underruns.load(), 0);
    SampleStreamer::destroy(streamer);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

struct Guitar {
    kittest::Fixture fx;
    SampleKit* kit = nullptr;
    explicit Guitar(const std::vector<float>& sample) {
        fx.write({text("kit.json", "{\"file\":\"g.sfz\",\"kind\":\"instrument\",\"guitar\":true}"),
                  text("g.sfz", "<region> sample=a.wav lokey=0 hikey=127 pitch_keycenter=60 loop_start=0 "
                                "loop_end=47999 loop_mode=loop_continuous\n"),
                  FixtureFile{"a.wav", kittest::wav16(sample, 1, 48000)}},
                 "guitar");
        kit = SampleKit::create();
        KitLoadInfo info{};
        EXPECT_EQ(loadKit(fx.folderSource(), "kit.json", kit, 0, &info), kKitLoaded) << info.message;
        EXPECT_EQ(kit->guitar, 1);
    }
    ~Guitar() { SampleKit::release(kit); }
};

NoteEvent onString(uint8_t pitch, uint8_t string, uint32_t flags = 0) {
    NoteEvent e = note(pitch, 100);
    e.string = string;
    e.flags = flags;
    return e;
}

std::vector<float> render(InstrumentDevice* d, uint32_t frames) {
    std::vector<float> out(2 * frames), block(2 * 256);
    for (uint32_t f = 0; f < frames; f += 256) {
        d->render(d->self, block.data(), 256);
        std::memcpy(out.data() + 2 * f, block.data(), sizeof(float) * 2 * std::min(256u, frames - f));
    }
    return out;
}

TEST(GuitarPlayer, ANewNoteCutsItsStringAndLegatoGlides) {
    Guitar g(sine(48000, 480, 0.5f));
    SampleKit* kits[16] = {g.kit};
    // Same string: the first note fades with a 0.03 s time constant and is gone by 0.3 s;
    // a note on another string rings on.
    std::vector<float> takes[3];
    for (int run = 0; run < 3; ++run) {
        InstrumentDevice* d = createInstrumentPlayer(nullptr, kRate, 256, kits, 0);
        if (run < 2) {
            NoteEvent first = onString(55, run == 0 ? 2 : 3);
            d->noteOn(d->self, &first);
        }
        render(d, 2560);
        NoteEvent second = onString(60, 2);
        d->noteOn(d->self, &second);
        takes[run] = render(d, 16000);
        d->destroy(d->self);
    }
    const size_t tail = 2 * 14400, bytes = sizeof(float) * 2 * 1600;
    EXPECT_EQ(std::memcmp(takes[0].data() + tail, takes[2].data() + tail, bytes), 0);
    EXPECT_NE(std::memcmp(takes[1].data() + tail, takes[2].data() + tail, bytes), 0);

    // A hammer-on two semitones up glides the sounding voice; nine up plucks anew.
    InstrumentDevice* d = createInstrumentPlayer(nullptr, kRate, 256, kits, 0);
    NoteEvent pluck = onString(60, 1), hammer = onString(62, 1, kNoteHammerOn);
    d->noteOn(d->self, &pluck);
    render(d, 4800);
    d->noteOn(d->self, &hammer);
    const std::vector<float> glided = render(d, 9600);
    EXPECT_NEAR(frequency(glided, 2000, 9000), 480 * std::exp2(2.0 / 12.0), 2.0);
    d->destroy(d->self);
}

TEST(GuitarPlayer, PalmMutesAreImitatedWhenTheKitHasNone) {
    // A constant level passes the low-pass whole, so the level follows the palm envelope alone:
    // E2 at velocity 100 falls 60 dB in about 0.27 s.
    Guitar g(std::vector<float>(48000, 0.5f));
    SampleKit* kits[16] = {g.kit};
    InstrumentDevice* d = createInstrumentPlayer(nullptr, kRate, 256, kits, 0);
    NoteEvent palm = onString(40, 5, kNotePalmMute);
    d->noteOn(d->self, &palm);
    const std::vector<float> out = render(d, 19200);
    const double start = std::fabs(out[2 * 240]), at = std::fabs(out[2 * 12960]);  // 5 ms and 270 ms
    EXPECT_NEAR(20 * std::log10(at / start), -60.0 + 20 * std::log10(std::exp(6.9 * 0.005 / 0.27)), 2.5);
    d->destroy(d->self);
}

}  // namespace
}  // namespace kv
