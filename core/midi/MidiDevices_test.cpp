#include "core/midi/MidiDevices.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/Hash.h"
#include "core/midi/KitMaps.h"
#include "core/model/DrumPieces.h"

namespace kv {
namespace {

struct Registry {
    std::unique_ptr<MidiDevices> r = std::make_unique<MidiDevices>();
    Registry() { resetMidiDevices(r.get()); }
    MidiDevices* operator->() { return r.get(); }
};

uint8_t pieceOf(const char* key) { return uint8_t(parseDrumPieceKey(key)); }

TEST(MidiDevices, GuitarStringsByChannel) {
    Registry m;
    const int32_t guitar = m->connectInput("usb-guitar", "Guitar");
    const int32_t keys = m->connectInput("usb-keys", "Keys");
    m->setKind(guitar, kMidiGuitar);
    m->setGuitar(guitar, 2, true, 12);
    struct Case {
        uint32_t channel, strings;
        int32_t want;
        const char* why;
    } cases[] = {
        {2, 6, 0, "the first channel is the highest string"},
        {7, 6, 5, "the last string"},
        {8, 6, -1, "past the strings"},
        {1, 6, -1, "below the first channel"},
        {2, 0, -1, "no strings"},
    };
    for (const Case& c : cases) EXPECT_EQ(m->stringForChannel(guitar, c.channel, c.strings), c.want) << c.why;
    m->setGuitar(guitar, 2, false, 12);
    EXPECT_EQ(m->stringForChannel(guitar, 2, 6), 5) << "lowest string first";
    EXPECT_EQ(m->stringForChannel(keys, 0, 6), -1) << "not a guitar";
    EXPECT_EQ(m->stringForChannel(9, 0, 6), -1) << "no such device";
    m->setGuitar(guitar, 16, true, 200);
    EXPECT_EQ(m->inputs[guitar].firstChannel, 0);
    EXPECT_EQ(m->inputs[guitar].bendRange, 24);
}

TEST(MidiDevices, BendInCents) {
    Registry m;
    const int32_t guitar = m->connectInput("g", nullptr);
    m->setKind(guitar, kMidiGuitar);
    m->setGuitar(guitar, 0, true, 24);
    // ((msb x 128 + lsb) - 8192) / 8192 x range x 100, by hand.
    EXPECT_FLOAT_EQ(m->bendCents(guitar, 0, 64), 0.0f);
    EXPECT_FLOAT_EQ(m->bendCents(guitar, 0, 0), -2400.0f);
    EXPECT_NEAR(m->bendCents(guitar, 127, 127), 8191.0 / 8192 * 2400, 1e-3);
    EXPECT_FLOAT_EQ(m->bendCents(5, 0, 0), -200.0f) << "other devices bend two semitones";
    EXPECT_FLOAT_EQ(m->bendCents(5, 0, 96), 100.0f);
}

TEST(MidiDevices, DrumPads) {
    Registry m;
    const int32_t kit = m->connectInput("kit", "Kit");
    m->setKind(kit, kMidiDrumKit);
    m->setKitMap(kit, 1);  // Roland
    uint8_t piece, technique;
    m->drumNote(kit, 22, &piece, &technique);
    EXPECT_EQ(piece, pieceOf("hihat"));
    EXPECT_EQ(technique, 0) << "Closed";
    m->drumNote(kit, 26 + 128, &piece, &technique);  // taken modulo 128
    EXPECT_EQ(piece, pieceOf("hihat"));
    EXPECT_EQ(technique, 1) << "Open";
    uint32_t gmPiece, gmTechnique;
    drumPieceOfNote(60, &gmPiece, &gmTechnique);
    m->drumNote(kit, 60, &piece, &technique);
    EXPECT_EQ(piece, gmPiece) << "no override: General MIDI";
    // A learnt pad wins over the map.
    m->inputs[kit].kitPiece[60] = pieceOf("crash");
    m->inputs[kit].kitTechnique[60] = 0;
    m->drumNote(kit, 60, &piece, &technique);
    EXPECT_EQ(piece, pieceOf("crash"));
    // Other devices and unknown ones: General MIDI.
    drumPieceOfNote(40, &gmPiece, &gmTechnique);
    m->drumNote(7, 40, &piece, &technique);
    EXPECT_EQ(piece, gmPiece);
    EXPECT_EQ(technique, gmTechnique);
}

TEST(KitMaps, NamesAndOverrides) {
    EXPECT_EQ(kitMapIndex("roland"), 1);
    EXPECT_EQ(kitMapIndex("Roland"), -1);
    EXPECT_EQ(kitMapIndex(nullptr), -1);
    EXPECT_STREQ(kitMapName(7), "General MIDI");
    EXPECT_STREQ(kitMapKey(9), "gm");
    EXPECT_STREQ(kitMapName(3), "Alesis Strike and Nitro");
    uint8_t piece, technique;
    uint32_t gmPiece, gmTechnique;
    drumPieceOfNote(38, &gmPiece, &gmTechnique);
    kitMapNote(2, 38, &piece, &technique);
    EXPECT_EQ(piece, gmPiece) << "Yamaha has no override for 38";
    kitMapNote(2, 40, &piece, &technique);
    EXPECT_EQ(piece, pieceOf("snare"));
    EXPECT_EQ(technique, 2) << "Rimshot";
    kitMapNote(1, 59, &piece, &technique);
    EXPECT_EQ(piece, pieceOf("ride"));
    EXPECT_EQ(technique, 2) << "Edge";
    // The pieces the overrides name exist in the drum vocabulary.
    for (const char* key : {"kick", "snare", "tom-high", "tom-mid", "floor-tom", "floor-tom-low", "hihat", "hihat-foot",
                            "crash", "crash-2", "ride"})
        EXPECT_GE(parseDrumPieceKey(key), 0) << key;
    kitMapNote(1, 41, &piece, &technique);
    EXPECT_EQ(piece, pieceOf("floor-tom-low"));
    // Every answer is a drum piece.
    for (uint32_t map = 1; map < kKitMaps; ++map)
        for (uint32_t note = 0; note < 128; ++note) {
            kitMapNote(map, uint8_t(note), &piece, &technique);
            ASSERT_NE(drumPiece(piece), nullptr) << map << " " << note;
        }
}

TEST(MidiDevices, ConnectingInputs) {
    Registry m;
    const uint32_t before = m->revision;
    EXPECT_EQ(m->connectInput("", "x"), -1);
    EXPECT_EQ(m->connectInput(nullptr, "x"), -1);
    const int32_t a = m->connectInput("device-a", "A");
    EXPECT_EQ(m->connectInput("device-a", nullptr), a) << "the same key keeps its slot";
    EXPECT_STREQ(m->inputs[a].name, "A");
    EXPECT_GT(m->revision, before);
    for (int i = 1; i < 16; ++i) ASSERT_EQ(m->connectInput(("device-" + std::to_string(i)).c_str(), nullptr), i);
    EXPECT_EQ(m->connectInput("seventeenth", nullptr), -1) << "every slot is present";
    m->setKind(3, kMidiDrumKit);
    m->disconnectInput(3);
    EXPECT_EQ(m->connectInput("seventeenth", nullptr), 3) << "the last slot that is not present is taken";
    EXPECT_EQ(m->inputs[3].kind, kMidiKeyboard) << "its old profile is lost";
    // Keys are cut at 63 bytes without splitting a character.
    std::string longKey(62, 'k');
    longKey += "\xC3\xA9tail";  // the two-byte character straddles the limit
    Registry n;
    const int32_t cut = n->connectInput(longKey.c_str(), nullptr);
    EXPECT_EQ(std::strlen(n->inputs[cut].key), 62u);
}

TEST(MidiDevices, OutputsClockAndQueue) {
    Registry m;
    EXPECT_FALSE(m->clockWanted());
    const int32_t out = m->connectOutput("port-a", "Port A");
    EXPECT_EQ(m->outputByHash(fnv1a32("port-a")), out);
    EXPECT_EQ(m->outputByHash(fnv1a32("port-b")), -1);
    m->setOutputClock(out, true);
    EXPECT_TRUE(m->clockWanted());
    m->disconnectOutput(out);
    EXPECT_FALSE(m->clockWanted());
    EXPECT_EQ(m->outputByHash(fnv1a32("port-a")), -1) << "only present outputs";
    for (int i = 0; i < 16; ++i) m->connectOutput(("o" + std::to_string(i)).c_str(), nullptr);
    EXPECT_EQ(m->connectOutput("one-more", nullptr), -1);
    MidiOutEvent e{0.5, kEveryClockOutput, 1, 0xF8, 0, 0, 0};
    for (uint32_t i = 0; i < kMidiSendQueue; ++i) ASSERT_TRUE(m->queueOutput(&e));
    EXPECT_FALSE(m->queueOutput(&e)) << "4,096 waiting";
    MidiOutEvent items[8];
    EXPECT_EQ(m->takeOutput(items, 8), 0u) << "no output has its clock on: the clock goes nowhere";
    EXPECT_TRUE(m->queueOutput(&e));
    EXPECT_EQ(midiDevices(), midiDevices());
    EXPECT_EQ(midiDevices()->inputs[0].bendRange, 24);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

struct Parsed {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<std::array<uint8_t, 3>> events;  // status, data1, data2
};

TEST(MidiDevices, ParsingBytes) {
    const Parsed cases[] = {
        {"note on", {0x90, 60, 100}, {{0x90, 60, 100}}},
        {"running status", {0x91, 60, 100, 62, 90}, {{0x91, 60, 100}, {0x91, 62, 90}}},
        {"velocity 0 is a note off of 64", {0x93, 60, 0}, {{0x83, 60, 64}}},
        {"real time between data bytes", {0x90, 60, 0xF8, 100}, {{0xF8, 0, 0}, {0x90, 60, 100}}},
        {"start, continue, stop; sensing ignored", {0xFA, 0xFE, 0xFB, 0xFC, 0xF9}, {{0xFA, 0, 0}, {0xFB, 0, 0}, {0xFC, 0, 0}}},
        {"system exclusive skipped", {0xF0, 1, 2, 3, 0xF7, 0x90, 61, 1}, {{0x90, 61, 1}}},
        {"no running status after system exclusive", {0x90, 0xF0, 1, 0xF7, 60, 100}, {}},
        {"song position", {0xF2, 0x10, 0x02}, {{0xF2, 0x10, 0x02}}},
        {"program change takes one byte", {0xC2, 5, 6}, {{0xC2, 5, 0}, {0xC2, 6, 0}}},
        {"quarter frame skips its byte and ends running status", {0x90, 0xF1, 0x20, 60, 100}, {}},
        {"pitch bend", {0xE0, 0x7F, 0x7F}, {{0xE0, 0x7F, 0x7F}}},
        {"data without a status", {60, 100, 0x80, 60, 10}, {{0x80, 60, 10}}},
    };
    for (const Parsed& c : cases) {
        MidiParser p{};
        MidiEvent out[16];
        const uint32_t n = parseMidiBytes(&p, c.bytes.data(), uint32_t(c.bytes.size()), 1.5, 3, out, 16);
        ASSERT_EQ(n, c.events.size()) << c.what;
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_EQ(out[i].status, c.events[i][0]) << c.what;
            EXPECT_EQ(out[i].data1, c.events[i][1]) << c.what;
            EXPECT_EQ(out[i].data2, c.events[i][2]) << c.what;
            EXPECT_EQ(out[i].time, 1.5);
            EXPECT_EQ(out[i].device, 3);
        }
    }
    // A message split across two calls.
    MidiParser p{};
    MidiEvent out[4];
    const uint8_t first[] = {0x90, 60}, second[] = {100};
    EXPECT_EQ(parseMidiBytes(&p, first, 2, 0, 0, out, 4), 0u);
    ASSERT_EQ(parseMidiBytes(&p, second, 1, 0, 0, out, 4), 1u);
    EXPECT_EQ(out[0].data2, 100);
}

TEST(MidiDevices, QueuesForTheUiAndTheEngine) {
    Registry m;
    auto* engine = reinterpret_cast<AudioEngine*>(0x1000);  // only compared, never used
    const int32_t keys = m->connectInput("keys", nullptr);
    const int32_t pads = m->connectInput("pads", nullptr);
    m->setKind(pads, kMidiController);
    m->inputs[keys].latencyMs = 20;
    const uint8_t note[] = {0x90, 60, 100};
    m->input(keys, 2.0, note, 3);
    MidiEvent e;
    EXPECT_FALSE(m->takeLiveEvent(engine, &e)) << "no engine takes MIDI input";
    m->targetEngine = engine;
    m->input(keys, 2.5, note, 3);
    m->input(pads, 2.6, note, 3);
    EXPECT_FALSE(m->takeLiveEvent(reinterpret_cast<AudioEngine*>(0x2000), &e)) << "another engine";
    ASSERT_TRUE(m->takeLiveEvent(engine, &e));
    EXPECT_EQ(e.time, 2.5) << "no latency on the live path";
    EXPECT_FALSE(m->takeLiveEvent(engine, &e)) << "controllers do not play";
    EXPECT_TRUE(m->hasNewEvents());
    MidiEvent ui[8];
    ASSERT_EQ(m->takeEvents(ui, 8), 3u);
    EXPECT_NEAR(ui[0].time, 1.98, 1e-12) << "the device's latency is taken off";
    EXPECT_EQ(ui[2].device, pads) << "lower inputs first";
    EXPECT_FALSE(m->hasNewEvents());
    // A device that is off keeps nothing but follows a split message.
    m->inputs[keys].on = 0;
    const uint8_t head[] = {0x90, 64}, tail[] = {90};
    m->input(keys, 3.0, head, 2);
    m->inputs[keys].on = 1;
    m->input(keys, 3.1, tail, 1);
    ASSERT_EQ(m->takeEvents(ui, 8), 1u);
    EXPECT_EQ(ui[0].data1, 64);
    // A mapped controller is claimed: the UI sees it, the engine does not.
    m->inputs[keys].ccMask[0] = uint64_t(1) << 7;
    const uint8_t volume[] = {0xB0, 7, 100, 0xB0, 8, 1};
    while (m->takeLiveEvent(engine, &e)) {
    }
    m->input(keys, 4.0, volume, 6);
    ASSERT_TRUE(m->takeLiveEvent(engine, &e));
    EXPECT_EQ(e.data1, 8);
    EXPECT_FALSE(m->takeLiveEvent(engine, &e));
    EXPECT_EQ(m->takeEvents(ui, 8), 2u);
    // A full queue drops what does not fit.
    std::vector<uint8_t> many;
    for (int i = 0; i < 600; ++i) many.insert(many.end(), {0x90, uint8_t(i % 100 + 1), 1});
    m->input(keys, 5.0, many.data(), uint32_t(many.size()));
    std::vector<MidiEvent> all(700);
    EXPECT_EQ(m->takeEvents(all.data(), 700), kMidiQueue);
    m->input(keys, 5.0, nullptr, 3);
    m->input(99, 5.0, note, 3);
    EXPECT_EQ(m->takeEvents(all.data(), 700), 0u);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// The platform's MIDI thread queues while the audio thread takes live events.
TEST(MidiDevicesThreads, LiveEventsAcrossThreads) {
    Registry m;
    auto* engine = reinterpret_cast<AudioEngine*>(0x1000);
    m->targetEngine = engine;
    const int32_t keys = m->connectInput("keys", nullptr);
    constexpr int kNotes = 20000;
    std::thread midi([&] {
        for (int i = 0; i < kNotes; ++i) {
            const uint8_t note[] = {0x90, uint8_t(i % 127 + 1), uint8_t(i % 126 + 1)};
            m->input(keys, double(i), note, 3);
            if (i % 256 == 0) std::this_thread::yield();
        }
    });
    int taken = 0, outOfOrder = 0;
    double last = -1;
    for (int spins = 0; spins < 20'000'000 && taken < kNotes; ++spins) {
        MidiEvent e;
        if (!m->takeLiveEvent(engine, &e)) {
            std::this_thread::yield();
            continue;
        }
        if (e.time <= last) ++outOfOrder;
        last = e.time;
        ++taken;
    }
    midi.join();
    MidiEvent e;
    while (m->takeLiveEvent(engine, &e)) ++taken;
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_GT(taken, 0);
    EXPECT_LE(taken, kNotes);  // a full queue drops, never duplicates
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST(MidiDevices, OutgoingMessagesPerDestination) {
    Registry none;
    MidiOutEvent clock{1.0, kEveryClockOutput, 1, 0xF8, 0, 0, 0};
    MidiOutEvent items[8];
    none->queueOutput(&clock);
    EXPECT_EQ(none->takeOutput(items, 8), 0u);
    EXPECT_EQ(none->sendRead, none->sendWrite) << "with no outputs known the queue is emptied";

    Registry m;
    for (const char* key : {"a", "b", "c"}) m->setOutputClock(m->connectOutput(key, nullptr), true);
    m->outputs[1].latencyMs = 10;
    m->queueOutput(&clock);
    EXPECT_EQ(m->takeOutput(items, 2), 0u) << "three clock items do not fit in two";
    ASSERT_EQ(m->takeOutput(items, 8), 3u);
    EXPECT_EQ(items[1].output, 1);
    EXPECT_NEAR(items[1].time, 0.99, 1e-12) << "the output's latency";
    MidiOutEvent note{2.0, 2, 3, 0x90, 60, 100, 0};
    MidiOutEvent gone{2.0, 1, 3, 0x90, 61, 100, 0};
    m->disconnectOutput(1);
    m->queueOutput(&gone);
    m->queueOutput(&note);
    ASSERT_EQ(m->takeOutput(items, 8), 1u) << "a message to an absent output is dropped";
    EXPECT_EQ(items[0].output, 2);
    EXPECT_EQ(items[0].data1, 60);
}

}  // namespace
}  // namespace kv
