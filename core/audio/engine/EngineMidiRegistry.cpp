#include <atomic>
#include <cstddef>
#include <cstring>

#include "core/audio/engine/AudioEngine.h"
#include "core/midi/MidiDevices.h"

namespace kv {

int32_t engineMidiDeviceInfo(uint32_t destination) { return midiDevices()->outputByHash(destination); }

void forgetLiveMidiEngine(AudioEngine* engine) {
    AudioEngine* expected = engine;
    std::atomic_ref<AudioEngine*>(midiDevices()->targetEngine).compare_exchange_strong(expected, nullptr);
}

static_assert(sizeof(MidiInMessage) == sizeof(MidiEvent) && offsetof(MidiInMessage, port) == offsetof(MidiEvent, device) &&
              offsetof(MidiInMessage, status) == offsetof(MidiEvent, status) &&
              offsetof(MidiInMessage, data2) == offsetof(MidiEvent, data2));

bool engineTakesMidiInput(const AudioEngine* engine) {
    return std::atomic_ref<AudioEngine*>(midiDevices()->targetEngine).load(std::memory_order_acquire) == engine;
}

bool takeMidiInput(AudioEngine* engine, MidiInMessage* out) {
    MidiEvent e;
    if (!midiDevices()->takeLiveEvent(engine, &e)) return false;
    std::memcpy(static_cast<void*>(out), &e, sizeof e);
    return true;
}

bool midiInputIsDrumKit(uint32_t port) {
    const MidiDevices* d = midiDevices();
    return port < d->inputCount && d->inputs[port].key[0] && d->inputs[port].kind == kMidiDrumKit;
}

bool midiInputLegato(uint32_t port) {
    const MidiDevices* d = midiDevices();
    return port < d->inputCount && d->inputs[port].legato;
}

int32_t midiStringForChannel(uint32_t port, uint32_t channel, uint32_t stringCount) {
    return midiDevices()->stringForChannel(port, channel, stringCount);
}

float midiPitchBendCents(uint32_t port, uint8_t lsb, uint8_t msb) { return midiDevices()->bendCents(port, lsb, msb); }

void midiDrumNote(uint32_t port, uint8_t note, uint8_t* piece, uint8_t* technique) {
    midiDevices()->drumNote(port, note, piece, technique);
}

}  // namespace kv
