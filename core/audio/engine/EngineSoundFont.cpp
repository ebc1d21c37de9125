#include "core/audio/engine/EngineSoundFont.h"

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/instruments/soundfont/SoundFontDevice.h"

namespace kv {

bool installSoundFont(AudioEngine* engine, const SoundFontRef* font) {
    if (!font) return false;
    InstrumentDevice* gm = SoundFontDevice::create(engine->allocator, font, engine->sampleRate, engine->blockSize);
    if (!gm) return false;
    InstrumentDevice* kit = SoundFontDevice::clone(engine->allocator, gm, engine->sampleRate);
    if (!kit) {
        gm->destroy(gm->self);
        return false;
    }
    // The kit goes first: once the General MIDI device is posted, a failure
    // could no longer take it back.
    if (!engine->installInstrument(kit, kPlaceSoundFontKit)) {
        gm->destroy(gm->self);
        return false;
    }
    return engine->installInstrument(gm, kPlaceGeneralMidi);
}

}  // namespace kv
