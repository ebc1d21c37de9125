// Loads the input as a SoundFont 2 or 3 and, when it loads, plays a few notes
// of every preset through the synthesizer. Every region must lie inside the
// sample pool, and rendering must stay inside it whatever the generators say.
#include <cstdint>
#include <cstdlib>

#include "core/audio/instruments/soundfont/SoundFont.h"
#include "core/audio/instruments/soundfont/SoundFontDevice.h"

namespace {

// A little Ogg Vorbis may stand for a long silence; the fuzzer keeps the pool
// to 16 M values so that its memory limit tells real faults apart.
constexpr uint64_t kFuzzPoolMax = uint64_t(1) << 24;
constexpr uint32_t kFrames = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::SoundFont* font = kv::loadSoundFontMemory(data, size, kFuzzPoolMax);
    if (!font) return 0;
    for (int32_t p = 0; p < font->presetCount; p++) {
        const kv::SoundFontPreset& preset = font->presets[p];
        for (int32_t i = 0; i < preset.regionCount; i++) {
            const kv::SoundFontRegion& r = preset.regions[i];
            if (r.offset > r.end || r.end > font->sampleCount || r.loopStart > font->sampleCount || r.loopEnd > font->sampleCount)
                std::abort();
        }
    }
    font->setOutput(kv::kOutputStereoInterleaved, 44100, 0);
    if (!font->setMaxVoices(24)) std::abort();
    static float out[2 * kFrames];
    uint8_t key = size > 40 ? data[size / 2] & 0x7F : 60;
    for (int32_t p = 0; p < font->presetCount && p < 8; p++) {
        font->channelSetPresetIndex(0, p);
        font->channelNoteOn(0, key, 0.9f);
        font->channelNoteOn(0, 127 - key, 0.2f);
        font->channelSetPitchWheel(0, key * 128);
        font->render(out, kFrames, false);
        font->channelNoteOff(0, key);
        font->render(out, kFrames, true);
    }
    font->noteOffAll();
    font->render(out, kFrames, false);
    // The two devices over the same font, driven through their slots.
    kv::SoundFontRef ref{font};
    kv::InstrumentDevice* gm = kv::SoundFontDevice::create(nullptr, &ref, 48000, kFrames);
    kv::InstrumentDevice* kit = gm ? kv::SoundFontDevice::clone(nullptr, gm, 48000) : nullptr;
    if (gm && kit) {
        kv::NoteEvent e{};
        e.pitch = key, e.velocity = 100, e.style = 1, e.bendCount = 2;
        e.bends[1] = {0.01f, 150.0f};
        kv::ChannelSplit split{};
        for (uint8_t c = 0; c < 16; c += 3) {
            e.channel = c, e.string = c, e.piece = uint8_t(key), e.technique = uint8_t(c % 3);
            gm->programChange(gm->self, c, uint8_t(key + c));
            gm->noteOn(gm->self, &e);
            kit->noteOn(kit->self, &e);
        }
        gm->renderSplit(gm->self, out, kFrames, 0x0201, &split);
        gm->mixSplit(gm->self, out, kFrames, 0x0201, 0x0001);
        kit->render(kit->self, out, kFrames);
        gm->releaseAll(gm->self);
        gm->render(gm->self, out, kFrames);
    }
    if (kit) kit->destroy(kit->self);
    if (gm) gm->destroy(gm->self);
    kv::SoundFont::close(font);
    return 0;
}
