// The song model's, the instruments', the song file's and the MIDI registry's
// headers build together in one file, and the records they share are one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/instruments/device/InstrumentDevice.h"
#include "core/audio/instruments/drumsynth/DrumSynth.h"
#include "core/audio/performance/Performance.h"
#include "core/io/song/ControlsTables.h"
#include "core/midi/MidiDevices.h"
#include "core/model/Document.h"
#include "core/model/DrumPieces.h"
#include "core/model/TrackRecords.h"

namespace kv {
namespace {

// Drum instruments take the track row's lane mix; the performance copies it as it is.
static_assert(std::is_same_v<decltype(InstrumentDevice::setLaneMix), void (*)(void*, uint8_t, uint8_t, const LaneMix*)>);
static_assert(std::is_same_v<decltype(TrackPlay::lanes), decltype(Track::mix)>);
// The engine plays the registry's input events.
static_assert(
    std::is_same_v<decltype(&AudioEngine::playMidiInput), void (AudioEngine::*)(const MidiEvent*, uint32_t)>);
// A channel message's program change and a control mapping's are kinds of two lists.
static_assert(kMessageProgram == 3 && kControlProgram == 3);
static_assert(!std::is_same_v<decltype(kMessageProgram), decltype(kControlProgram)>);

float peakAfterKick(const LaneMix& mix) {
    InstrumentDevice* d = createDrumSynth(nullptr, 48000, 256);
    EXPECT_TRUE(d);
    if (!d) return -1.0f;
    d->setLaneMix(d->self, 9, 0, &mix);
    NoteEvent e{};
    e.channel = 9;
    e.piece = uint8_t(parseDrumPieceKey("kick"));
    e.string = 0;
    e.velocity = 127;
    e.pitch = 36;
    d->noteOn(d->self, &e);
    std::vector<float> out(2 * 256);
    float peak = 0.0f;
    for (int block = 0; block < 20; ++block) {
        d->render(d->self, out.data(), 256);
        for (float x : out) peak = std::max(peak, std::fabs(x));
    }
    d->destroy(d->self);
    return peak;
}

TEST(SharedHeaders, TrackRowLaneMixDrivesTheDrumSynth) {
    Track row{};
    LaneMix::defaults(&row.mix[0]);
    EXPECT_GT(peakAfterKick(row.mix[0]), 0.01f);
    row.mix[0].flags = kLaneMuted;
    EXPECT_EQ(peakAfterKick(row.mix[0]), 0.0f);
    row.mix[0].flags = 0;
    row.mix[0].volume = 0;
    EXPECT_EQ(peakAfterKick(row.mix[0]), 0.0f);
}

}  // namespace
}  // namespace kv
