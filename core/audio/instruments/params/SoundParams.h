#pragma once

// The 77 numbered sound parameters of a track's built-in sound, and the
// partial tables of the patch synth's bell engine. Read-only data: the
// ranges bind the user interface; instruments store whatever they are sent.

#include <cstdint>

namespace kv {

constexpr uint32_t kSoundParamCount = 77;
constexpr uint32_t kSoundParamMaxChoices = 7;

struct SoundParam {
    const char* key;
    const char* label;
    const char* unit;
    float minimum;
    float maximum;
    float defaultValue;
    uint32_t choiceCount;  // 0 for a continuous parameter
    const char* choices[kSoundParamMaxChoices];
};

enum SoundParamIndex : uint32_t {
    kParamTakes = 0,
    kParamWidth = 1,
    kParamAttack = 2,
    kParamEngine = 53,
    kParamFretMute = 59,
    kParamTakeTiming = 60,
    kParamTakeDetune = 61,
    kParamKit = 63,
    kParamCourses = 73,
    kParamBellKind = 74,
};

// Null for index 77 and above.
const SoundParam* soundParam(uint32_t index);
// The index of the parameter with that key, or -1.
int32_t soundParamIndex(const char* key);

constexpr uint32_t kBellKinds = 4;
constexpr uint32_t kBellMaxPartials = 10;

struct BellPartial {
    float ratio;      // of the note's frequency
    float amplitude;
    float ring;       // seconds at the reference frequency
};

struct BellKind {
    const char* name;
    uint32_t partialCount;
    BellPartial partials[kBellMaxPartials];
    float referenceHz;   // ring times scale by (reference / note)^0.7, clamped to 0.25..3
    float threshold;     // partials above this ratio follow the mallet's hardness
    float strikeLevel;
    float strikeMs;
    float strikeHighPassHz;
    float gain;
};

// Null for a kind above 3.
const BellKind* bellKind(uint32_t kind);
// The ring-time factor of a note of noteHz for a kind: (reference / note)^0.7 in 0.25..3.
float bellRingScale(const BellKind& kind, float noteHz);

}  // namespace kv
