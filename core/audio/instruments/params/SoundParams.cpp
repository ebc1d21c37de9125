#include "core/audio/instruments/params/SoundParams.h"

#include <cmath>
#include <cstring>

namespace kv {
namespace {

constexpr SoundParam kParams[kSoundParamCount] = {
    {"takes", "Takes", "", 1, 3, 1, 3, {"One Take", "Double-Tracked", "Quad-Tracked"}},
    {"width", "Width", "%", 0, 100, 100, 0, {}},
    {"attack", "Attack", "%", 0, 100, 12, 0, {}},
    {"osc1shape", "Shape", "", 0, 3, 2, 0, {}},
    {"osc1pw", "Pulse Width", "%", 5, 95, 50, 0, {}},
    {"osc1level", "Level", "%", 0, 100, 80, 0, {}},
    {"osc1tune", "Tune", "st", -24, 24, 0, 0, {}},
    {"osc1fine", "Fine", "ct", -100, 100, 0, 0, {}},
    {"osc2shape", "Shape", "", 0, 3, 2, 0, {}},
    {"osc2pw", "Pulse Width", "%", 5, 95, 50, 0, {}},
    {"osc2level", "Level", "%", 0, 100, 0, 0, {}},
    {"osc2tune", "Tune", "st", -24, 24, 0, 0, {}},
    {"osc2fine", "Fine", "ct", -100, 100, 7, 0, {}},
    {"osc2mode", "Mode", "", 0, 2, 0, 3, {"Mix", "Ring", "FM"}},
    {"fm", "FM", "%", 0, 100, 0, 0, {}},
    {"fmenv", "FM Envelope", "%", 0, 100, 0, 0, {}},
    {"sub", "Sub", "%", 0, 100, 0, 0, {}},
    {"suboctave", "Octave", "", 0, 1, 1, 2, {"\xe2\x88\x92" "2", "\xe2\x88\x92" "1"}},
    {"subshape", "Shape", "", 0, 1, 0, 2, {"Sine", "Square"}},
    {"noise", "Noise", "%", 0, 100, 0, 0, {}},
    {"noisecolor", "Colour", "Hz", 200, 16000, 8000, 0, {}},
    {"unison", "Voices", "", 0, 6, 0, 7, {"1", "2", "3", "4", "5", "6", "7"}},
    {"detune", "Detune", "ct", 0, 50, 12, 0, {}},
    {"spread", "Spread", "%", 0, 100, 60, 0, {}},
    {"filtertype", "Filter", "", 0, 3, 1, 4, {"Low 12", "Low 24", "Band", "High"}},
    {"cutoff", "Cutoff", "Hz", 30, 18000, 3500, 0, {}},
    {"resonance", "Resonance", "%", 0, 100, 20, 0, {}},
    {"drive", "Drive", "%", 0, 100, 0, 0, {}},
    {"keytrack", "Key Track", "%", 0, 100, 50, 0, {}},
    {"filterenv", "Envelope", "%", -100, 100, 30, 0, {}},
    {"fattack", "Attack", "ms", 0.5f, 8000, 3, 0, {}},
    {"fdecay", "Decay", "ms", 1, 8000, 300, 0, {}},
    {"fsustain", "Sustain", "%", 0, 100, 30, 0, {}},
    {"frelease", "Release", "ms", 1, 8000, 300, 0, {}},
    {"aattack", "Attack", "ms", 0.5f, 8000, 2, 0, {}},
    {"adecay", "Decay", "ms", 1, 8000, 200, 0, {}},
    {"asustain", "Sustain", "%", 0, 100, 80, 0, {}},
    {"arelease", "Release", "ms", 1, 8000, 250, 0, {}},
    {"mattack", "Attack", "ms", 0.5f, 8000, 1, 0, {}},
    {"mdecay", "Decay", "ms", 1, 8000, 200, 0, {}},
    {"modpitch", "Pitch", "st", -24, 24, 0, 0, {}},
    {"lfo1shape", "Shape", "", 0, 4, 0, 5, {"Sine", "Triangle", "Saw", "Square", "Random"}},
    {"lfo1rate", "Rate", "Hz", 0.05f, 20, 5, 0, {}},
    {"lfo1pitch", "Vibrato", "ct", 0, 100, 0, 0, {}},
    {"lfo1cutoff", "Wah", "%", 0, 100, 0, 0, {}},
    {"lfo2shape", "Shape", "", 0, 4, 1, 5, {"Sine", "Triangle", "Saw", "Square", "Random"}},
    {"lfo2rate", "Rate", "Hz", 0.05f, 20, 0.3f, 0, {}},
    {"lfo2morph", "Morph", "%", 0, 100, 0, 0, {}},
    {"lfo2amp", "Tremolo", "%", 0, 100, 0, 0, {}},
    {"play", "Voices", "", 0, 2, 0, 3, {"Poly", "Mono", "Legato"}},
    {"glide", "Glide", "ms", 0, 2000, 0, 0, {}},
    {"velocity", "Velocity", "%", 0, 100, 60, 0, {}},
    {"level", "Level", "dB", -24, 12, 0, 0, {}},
    {"engine", "Engine", "", 0, 2, 0, 3, {"Analog", "Chip", "Bell"}},
    {"chiparp", "Chip Arp", "Hz", 0, 60, 0, 0, {}},
    {"arp", "Arpeggiator", "", 0, 5, 0, 6, {"Off", "Up", "Down", "Up & Down", "Random", "As Played"}},
    {"arprate", "Rate", "", 0, 5, 3, 6, {"1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32"}},
    {"arpoctaves", "Octaves", "", 0, 2, 0, 3, {"1", "2", "3"}},
    {"arpgate", "Gate", "%", 10, 100, 60, 0, {}},
    {"fretmute", "Fret Mute", "%", 0, 100, 0, 0, {}},
    {"taketiming", "Take Timing", "ms", 0, 20, 9, 0, {}},
    {"takedetune", "Take Detune", "ct", 0, 20, 6, 0, {}},
    {"stems", "Stems", "", 0, 1, 0, 2, {"Grouped", "Detailed"}},
    {"kit", "Kit", "", 0, 16777215, 0, 0, {}},
    {"fretnoise", "Fret Noise", "%", 0, 100, 0, 0, {}},
    {"humanize", "Humanize", "%", 0, 100, 0, 0, {}},
    {"swing", "Swing", "%", 50, 75, 50, 0, {}},
    {"swinggrid", "Swing On", "", 0, 1, 0, 2, {"Eighths", "Sixteenths"}},
    {"groove", "Groove", "", 0, 3, 0, 4, {"None", "Laid Back", "Pushed", "Loose"}},
    {"sampleattack", "Attack", "ms", 0, 2000, 0, 0, {}},
    {"samplerelease", "Release", "%", 10, 400, 100, 0, {}},
    {"samplevelocity", "Velocity", "%", 0, 200, 100, 0, {}},
    {"sampletone", "Tone", "%", 0, 100, 100, 0, {}},
    {"courses", "Courses", "", 0, 1, 0, 2, {"Single", "12-String"}},
    {"bellkind", "Bell", "", 0, 3, 0, 4, {"Tubular", "Church", "Celesta", "Music Box"}},
    {"bellring", "Ring", "%", 25, 400, 100, 0, {}},
    {"bellhardness", "Mallet", "%", 0, 100, 50, 0, {}},
};

constexpr BellKind kBells[kBellKinds] = {
    {"Tubular", 10,
     {{0.2239f, 0.1f, 4}, {0.6172f, 0.28f, 7}, {1.2098f, 0.45f, 9}, {2, 1, 10}, {2.003f, 0.25f, 9},
      {2.987f, 0.8f, 7}, {2.991f, 0.2f, 6.5f}, {4.173f, 0.55f, 5}, {5.557f, 0.32f, 3.5f}, {7.13f, 0.15f, 2}},
     294, 2, 0.05f, 30, 2500, 0.42f},
    {"Church", 10,
     {{0.5f, 0.5f, 40}, {0.5025f, 0.2f, 38}, {1, 0.6f, 22}, {1.19f, 0.55f, 18}, {1.505f, 0.22f, 9}, {2, 1, 12},
      {2.51f, 0.4f, 6}, {2.67f, 0.25f, 5}, {3.01f, 0.3f, 4}, {4.07f, 0.2f, 2.5f}},
     196, 2, 0.07f, 45, 1800, 0.4f},
    {"Celesta", 5, {{1, 1, 2.2f}, {2, 0.08f, 1}, {2.76f, 0.22f, 0.4f}, {4, 0.1f, 0.45f}, {5.4f, 0.07f, 0.15f}}, 523, 1,
     0.015f, 4, 3000, 0.75f},
    {"Music Box", 4, {{1, 1, 2.6f}, {2, 0.1f, 0.8f}, {6.267f, 0.32f, 0.5f}, {17.55f, 0.1f, 0.12f}}, 880, 1, 0.03f, 2,
     5000, 0.75f},
};

}  // namespace

const SoundParam* soundParam(uint32_t index) { return index < kSoundParamCount ? &kParams[index] : nullptr; }

int32_t soundParamIndex(const char* key) {
    if (!key) return -1;
    for (uint32_t i = 0; i < kSoundParamCount; i++)
        if (std::strcmp(kParams[i].key, key) == 0) return int32_t(i);
    return -1;
}

const BellKind* bellKind(uint32_t kind) { return kind < kBellKinds ? &kBells[kind] : nullptr; }

float bellRingScale(const BellKind& kind, float noteHz) {
    if (!(noteHz > 0)) return 3.0f;
    float s = std::pow(kind.referenceHz / noteHz, 0.7f);
    return s < 0.25f ? 0.25f : (s > 3.0f ? 3.0f : s);
}

}  // namespace kv
