#pragma once

#include <cstdint>

#include "core/edit/Editor.h"

namespace kv {

// What a sound preset sets: an effects chain, the synthesizer with its
// effects, or a drum kit's stem graph.
enum SoundPresetKind : uint8_t {
    kSoundPresetChain = 0,
    kSoundPresetSynth = 1,
    kSoundPresetKit = 2,
};

// One device of a built-in preset: its kind's key, the amp preset that sets
// it (or null) and the inside of its "params" object (or null).
struct PresetDevice {
    const char* kind;
    const char* ampPreset;
    const char* params;
};

struct SoundPreset {
    const char* name;  // English; also the undo name of applying it
    uint8_t takes;     // 1, 2 or 3
    PresetDevice devices[4];  // in chain order; kind null past the last
    const char* sourceSettings;  // inside of the source's "params" after "takes", or null
    SoundPresetKind kind;
    const char* wholeText;  // a complete text used instead of the rows above, or null
};

// A kit's stem graph: up to two devices on each grouped stem, up to three
// after the mix.
struct KitPresetDevice {
    const char* kind;
    const char* params;
};

struct KitPreset {
    const char* name;
    KitPresetDevice stems[8][2];
    KitPresetDevice afterMix[3];
};

constexpr uint32_t kBuiltInSoundPresets = 63;
constexpr uint32_t kFirstKitPreset = 59;
constexpr uint32_t kKitPresets = 4;
constexpr uint32_t kMaxSavedSoundPresets = 128;
constexpr uint32_t kMaxSoundPresetName = 47;
constexpr uint32_t kMaxPresetText = 8192;

const SoundPreset& builtInSoundPreset(uint32_t index);  // row 0 past the table
const KitPreset& kitPreset(uint32_t index);             // row 0 past the table

// A saved or downloaded preset: its name and its sound text.
struct SavedSoundPreset {
    char name[48];
    char* json;       // owned, zero-terminated
    uint64_t length;  // with the terminator
};

// Told when a preset is saved or removed; either callback may be null.
struct SoundPresetListener {
    void* user;
    void (*onSaved)(void* user, const char* name, const char* json);
    bool (*onRemoved)(void* user, const char* name);
};

// Built-in presets are numbered 0..62, saved ones from 63 on in the order
// they were added.
uint32_t builtInSoundPresetCount();
uint32_t soundPresetCount();
// English name, or a saved preset's own name; "" past the list.
const char* soundPresetName(uint32_t number);
// Name in the interface language (saved presets keep theirs); "" past the list.
const char* soundPresetLabel(uint32_t number);
SoundPresetKind soundPresetKind(uint32_t number);
bool soundPresetIsSynth(uint32_t number);
bool isDownloadedSoundPreset(uint32_t number);
// The preset's sound text (made once for a built-in preset); "" past the list.
const char* soundPresetPatchJson(uint32_t number);
// The number of the preset with that English or own name; -1 for none.
int32_t soundPresetByName(const char* name);

// Replaces the track's graph by the preset's (switching a melodic track to
// its synthesizer for a synth preset), as one step.
EditResult applySoundPreset(Editor* editor, uint32_t track, uint32_t number);

// Adds or replaces a saved preset; false for a missing or over-long name, a
// text that is no valid sound, or a full list.
bool addSoundPreset(const char* name, const char* json);
// Takes the first saved preset of that name out; false when there is none.
bool removeSoundPreset(const char* name);
void clearSoundPresets();
void setSoundPresetListener(const SoundPresetListener& listener);

}  // namespace kv
