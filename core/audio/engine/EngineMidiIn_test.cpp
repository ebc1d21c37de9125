#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "core/audio/engine/EngineTesting.h"
#include "core/midi/MidiDevices.h"
#include "tests/support/GuardAllocator.h"

// MIDI instruments played through the engine: the test thread feeds raw
// bytes into the registry as the platform's MIDI thread would, and every
// message is played at the start of the next block.

namespace kv {
namespace {

struct MidiInRig : EngineRig {
    SpyInstrument strings, drums;
    int32_t device = -1;

    MidiInRig() { resetMidiDevices(midiDevices()); }
    ~MidiInRig() {
        std::atomic_ref<AudioEngine *>(midiDevices()->targetEngine).store(nullptr);
        if (engine.commands.slots) engine.destroy();  // before the spies it holds go
    }
    void begin(uint32_t kind = kMidiKeyboard, bool spies = true) {
        start(48000, 128);
        if (spies) {
            spyOn(&strings, kPlaceStrings);
            spyOn(&drums, kPlaceDrumSynth);
        }
        device = midiDevices()->connectInput("in", "In");
        midiDevices()->setKind(uint32_t(device), kind);
        std::atomic_ref<AudioEngine *>(midiDevices()->targetEngine).store(&engine);
        run(128);
    }
    void routes(std::vector<InputRoute> r) {
        engine.setInputRoutes(r.data(), int32_t(r.size()));
        run(128);
    }
    void send(std::vector<uint8_t> bytes, double age = 0.0) {
        midiDevices()->input(uint32_t(device), double(frame) / rate - age, bytes.data(), uint32_t(bytes.size()));
    }
};

// A keyboard on a six-string guitar track: C4 goes to the string with the
// lowest fret (B string, fret 1) and D4 to the free string whose fret lies
// nearest fret 1 (G string, fret 7; the E string cannot reach down to D4).
// Each note starts on the first frame of the block after its bytes came,
// and is written to the played-event ring.
TEST(EngineMidiIn, AKeyboardPlaysAGuitarTrackOnPickedStrings) {
    MidiInRig rig;
    const uint32_t guitar = rig.song.strings(0);
    rig.begin();
    const StringLayout &layout = rig.engine.performance->layouts[0];
    ASSERT_EQ(std::vector<int>(layout.openPitch, layout.openPitch + 6), (std::vector<int>{64, 59, 55, 50, 45, 40}));
    rig.routes({{int32_t(guitar), -1}});
    const uint64_t first = rig.frame;
    rig.send({0x90, 60, 90});
    rig.run(128);
    rig.send({0x90, 62, 80});
    rig.run(128 * 3);
    const auto ons = rig.strings.ons();
    ASSERT_EQ(ons.size(), 2u);
    EXPECT_EQ(ons[0].frame, first);
    EXPECT_EQ(ons[0].pitch, 60);
    EXPECT_EQ(ons[0].string, 1);
    EXPECT_EQ(ons[0].velocity, 90);
    EXPECT_EQ(ons[1].frame, first + 128);
    EXPECT_EQ(ons[1].string, 2);
    PlayedEvent played[4];
    ASSERT_EQ(rig.engine.takePlayedEvents(played, 4), 2u);
    EXPECT_EQ(played[0].pitch, 60);
    EXPECT_EQ(played[0].string, 1);
    EXPECT_EQ(played[0].velocity, 90);
    EXPECT_EQ(played[0].port, 0);
    EXPECT_DOUBLE_EQ(played[0].time, double(first) / 48000);
    EXPECT_DOUBLE_EQ(played[0].blockTime, double(first) / 48000);
    EXPECT_EQ(played[1].string, 2);
    // The note-off ends the note at its block; a note-on older than half a
    // second when its block runs is dropped, and its note-off finds nothing.
    rig.send({0x80, 60, 0});
    rig.send({0x90, 64, 0});  // velocity 0: a note-off
    rig.send({0x90, 67, 100}, 0.6);
    rig.run(128);
    rig.send({0x80, 67, 0});
    rig.run(128);
    EXPECT_EQ(rig.strings.offs().size(), 1u);
    EXPECT_EQ(rig.strings.ons().size(), 2u);
    EXPECT_EQ(rig.engine.takePlayedEvents(played, 4), 0u);
}

// The same input through a real string synth: silent up to the block the
// note arrives in, sounding from its first frames.
TEST(EngineMidiIn, AKeyboardNoteSoundsFromItsBlock) {
    MidiInRig rig;
    const uint32_t guitar = rig.song.strings(0);
    rig.begin(kMidiKeyboard, false);
    rig.routes({{int32_t(guitar), -1}});
    rig.run(1280);
    rig.keep = true;
    rig.send({0x90, 52, 120});
    rig.run(4800);
    int64_t firstSound = -1;
    for (uint64_t f = 0; f < rig.all.size() / 2 && firstSound < 0; ++f)
        if (std::fabs(rig.all[2 * f]) > 1e-6f) firstSound = int64_t(f);
    // The block the bytes came before starts with the note: sounding within
    // its first control period, silent before it.
    EXPECT_GE(firstSound, 0);
    EXPECT_LT(firstSound, 64);
}

// Routes for every device: a drum kit plays only the drums track, a
// keyboard only the bass, when both routes are set.
TEST(EngineMidiIn, DrumDevicesPlayOnlyDrumTracks) {
    for (uint32_t kind : {uint32_t(kMidiDrumKit), uint32_t(kMidiKeyboard)}) {
        MidiInRig rig;
        const uint32_t bass = rig.song.strings(3), kit = rig.song.drums();
        rig.begin(kind);
        rig.routes({{int32_t(bass), -1}, {int32_t(kit), -1}});
        rig.send({0x99, 38, 100});  // a snare pad, or a D2 from the keyboard
        rig.run(128);
        EXPECT_EQ(rig.drums.ons().size(), kind == kMidiDrumKit ? 1u : 0u);
        EXPECT_EQ(rig.strings.ons().size(), kind == kMidiDrumKit ? 0u : 1u);
    }
}

// The hi-hat pad follows the foot controller: 100 closed, 10 open, 50 half;
// polyphonic pressure on a crash chokes it with a note of velocity 1 lasting
// 0.05 s, pressure 0 does nothing.
TEST(EngineMidiIn, HiHatPedalAndCymbalChokes) {
    MidiInRig rig;
    const uint32_t kit = rig.song.drums();
    rig.begin(kMidiDrumKit);
    rig.routes({{int32_t(kit), -1}});
    const struct {
        uint8_t pedal;
        uint8_t technique;
    } cases[] = {{100, 0}, {10, 1}, {50, 2}};
    for (const auto &c : cases) {
        rig.send({0xB9, 4, c.pedal, 0x99, 42, 100});
        rig.run(128);
        ASSERT_FALSE(rig.drums.ons().empty());
        EXPECT_EQ(rig.drums.ons().back().piece, 2);  // the hi-hat
        EXPECT_EQ(rig.drums.ons().back().technique, c.technique) << int(c.pedal);
    }
    const size_t before = rig.drums.ons().size();
    PlayedEvent played[8];
    rig.engine.takePlayedEvents(played, 8);
    rig.send({0xA9, 49, 0});
    rig.run(128);
    EXPECT_EQ(rig.drums.ons().size(), before);
    rig.send({0xA9, 49, 90});
    rig.run(128);
    ASSERT_EQ(rig.drums.ons().size(), before + 1);
    const SpyInstrument::Call choke = rig.drums.ons().back();
    EXPECT_EQ(choke.velocity, 1);
    EXPECT_FLOAT_EQ(choke.duration, 0.05f);
    EXPECT_NE(choke.technique, 0);
    EXPECT_EQ(rig.engine.takePlayedEvents(played, 8), 0u);
}

// A MIDI guitar on channels 1 to 6, highest string first: channel 3 plays
// the third string; a note it cannot reach on that string goes to a string
// chosen freely. A full bend (+8191) bends the sounding notes of that string
// by just under the profile's 2 semitones; from a keyboard the raw value goes
// to the instrument.
TEST(EngineMidiIn, MidiGuitarStringsAndBends) {
    MidiInRig rig;
    const uint32_t guitar = rig.song.strings(0);
    rig.begin(kMidiGuitar);
    midiDevices()->setGuitar(uint32_t(rig.device), 0, true, 2);
    rig.routes({{int32_t(guitar), -1}});
    rig.send({0x92, 57, 100});  // G string, fret 2
    rig.run(128);
    ASSERT_EQ(rig.strings.ons().size(), 1u);
    EXPECT_EQ(rig.strings.ons()[0].string, 2);
    rig.send({0xE2, 0x7F, 0x7F});
    rig.run(128);
    ASSERT_EQ(rig.strings.messageCount, 1u);
    EXPECT_EQ(rig.strings.messages[0].kind, 2);
    EXPECT_EQ(rig.strings.messages[0].number, 2);
    EXPECT_NEAR(rig.strings.messages[0].value, 8191.0 / 8192.0 * 200.0, 1e-3);
    rig.send({0x92, 52, 100});  // below the G string's open pitch
    rig.run(128);
    ASSERT_EQ(rig.strings.ons().size(), 2u);
    EXPECT_NE(rig.strings.ons()[1].string, 2);
    rig.send({0x8F, 0, 0});  // nothing sounds on channel 16
    rig.send({0xEF, 0x7F, 0x7F});
    rig.run(128);
    ASSERT_EQ(rig.strings.messageCount, 2u);
    EXPECT_EQ(rig.strings.messages[1].kind, 1);
    EXPECT_EQ(rig.strings.messages[1].value, 8191.0f);
}

// When another engine takes the input, the notes this one plays from MIDI
// end at its next block; its now-notes stay.
TEST(EngineMidiIn, LosingTheInputEndsItsNotes) {
    MidiInRig rig;
    const uint32_t guitar = rig.song.strings(0);
    rig.begin();
    rig.routes({{int32_t(guitar), -1}});
    rig.send({0x90, 60, 90});
    rig.engine.playNote(int32_t(guitar), 50, 100, 3, 255, 0, 0.0);
    rig.run(128);
    ASSERT_EQ(rig.strings.ons().size(), 2u);
    std::atomic_ref<AudioEngine *>(midiDevices()->targetEngine).store(nullptr);
    rig.run(128);
    ASSERT_EQ(rig.strings.offs().size(), 1u);
    EXPECT_EQ(rig.strings.offs()[0].pitch, 60);
    EXPECT_EQ(rig.engine.liveCount, 1u);
}

// A flood of input from the MIDI thread while the audio thread renders:
// every block returns, nothing allocates, and the played-event ring, full
// because the UI never reads it, drops events instead of blocking.
TEST(EngineThreads, MidiInputFloodWhileRendering) {
    GuardAllocator guard;
    MidiInRig rig;
    const uint32_t guitar = rig.song.strings(0), kit = rig.song.drums();
    rig.start(48000, 128, guard.get());
    rig.device = midiDevices()->connectInput("in", "In");
    std::atomic_ref<AudioEngine *>(midiDevices()->targetEngine).store(&rig.engine);
    rig.run(128);
    rig.routes({{int32_t(guitar), -1}, {int32_t(kit), 0}});
    std::atomic<bool> done{false};
    std::thread midi([&] {
        uint8_t bytes[6];
        for (uint32_t i = 0; i < 200000; ++i) {
            const uint8_t kind[] = {0x90, 0x80, 0xE0, 0xB0, 0xA0};
            bytes[0] = uint8_t(kind[i % 5] | (i >> 3 & 0x0F));
            bytes[1] = uint8_t(i * 7 & 0x7F);
            bytes[2] = uint8_t(i * 13 & 0x7F);
            bytes[3] = 0x99;
            bytes[4] = uint8_t(i & 0x7F);
            bytes[5] = 100;
            midiDevices()->input(0, double(i) * 1e-6, bytes, 6);
        }
        done = true;
    });
    guard.arm();
    uint32_t blocks = 0;
    while (!done.load() || blocks < 100) {
        rig.run(128);
        ++blocks;
    }
    EXPECT_EQ(guard.disarm(), 0u);
    midi.join();
    rig.run(128 * 20);
    EXPECT_LE(rig.engine.liveCount, kLiveNotes);
}

}  // namespace
}  // namespace kv
