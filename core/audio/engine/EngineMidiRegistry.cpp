#include <atomic>

#include "core/audio/engine/AudioEngine.h"
#include "core/midi/MidiDevices.h"

namespace kv {

int32_t engineMidiDeviceInfo(uint32_t destination) { return midiDevices()->outputByHash(destination); }

void forgetLiveMidiEngine(AudioEngine* engine) {
    AudioEngine* expected = engine;
    std::atomic_ref<AudioEngine*>(midiDevices()->targetEngine).compare_exchange_strong(expected, nullptr);
}

bool engineTakesMidiInput(const AudioEngine* engine) {
    return std::atomic_ref<AudioEngine*>(midiDevices()->targetEngine).load(std::memory_order_acquire) == engine;
}

bool midiInputIsDrumKit(uint32_t port) {
    const MidiDevices* d = midiDevices();
    return port < d->inputCount && d->inputs[port].key[0] && d->inputs[port].kind == kMidiDrumKit;
}

bool midiInputLegato(uint32_t port) {
    const MidiDevices* d = midiDevices();
    return port < d->inputCount && d->inputs[port].legato;
}

}  // namespace kv
