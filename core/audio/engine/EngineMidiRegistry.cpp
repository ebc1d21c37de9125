#include <atomic>

#include "core/audio/engine/AudioEngine.h"
#include "core/midi/MidiDevices.h"

namespace kv {

int32_t engineMidiDeviceInfo(uint32_t destination) { return midiDevices()->outputByHash(destination); }

void forgetLiveMidiEngine(AudioEngine* engine) {
    AudioEngine* expected = engine;
    std::atomic_ref<AudioEngine*>(midiDevices()->targetEngine).compare_exchange_strong(expected, nullptr);
}

}  // namespace kv
