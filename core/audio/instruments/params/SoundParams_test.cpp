#include "core/audio/instruments/params/SoundParams.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

namespace kv {
namespace {

// The published table, row by row: key, minimum, maximum, default, choice count.
struct Row {
    const char* key;
    float minimum, maximum, defaultValue;
    uint32_t choices;
};
constexpr Row kExpected[] = {
    {"takes", 1, 3, 1, 3},          {"width", 0, 100, 100, 0},       {"attack", 0, 100, 12, 0},
    {"osc1shape", 0, 3, 2, 0},      {"osc1pw", 5, 95, 50, 0},        {"osc1level", 0, 100, 80, 0},
    {"osc1tune", -24, 24, 0, 0},    {"osc1fine", -100, 100, 0, 0},   {"osc2shape", 0, 3, 2, 0},
    {"osc2pw", 5, 95, 50, 0},       {"osc2level", 0, 100, 0, 0},     {"osc2tune", -24, 24, 0, 0},
    {"osc2fine", -100, 100, 7, 0},  {"osc2mode", 0, 2, 0, 3},        {"fm", 0, 100, 0, 0},
    {"fmenv", 0, 100, 0, 0},        {"sub", 0, 100, 0, 0},           {"suboctave", 0, 1, 1, 2},
    {"subshape", 0, 1, 0, 2},       {"noise", 0, 100, 0, 0},         {"noisecolor", 200, 16000, 8000, 0},
    {"unison", 0, 6, 0, 7},         {"detune", 0, 50, 12, 0},        {"spread", 0, 100, 60, 0},
    {"filtertype", 0, 3, 1, 4},     {"cutoff", 30, 18000, 3500, 0},  {"resonance", 0, 100, 20, 0},
    {"drive", 0, 100, 0, 0},        {"keytrack", 0, 100, 50, 0},     {"filterenv", -100, 100, 30, 0},
    {"fattack", 0.5f, 8000, 3, 0},  {"fdecay", 1, 8000, 300, 0},     {"fsustain", 0, 100, 30, 0},
    {"frelease", 1, 8000, 300, 0},  {"aattack", 0.5f, 8000, 2, 0},   {"adecay", 1, 8000, 200, 0},
    {"asustain", 0, 100, 80, 0},    {"arelease", 1, 8000, 250, 0},   {"mattack", 0.5f, 8000, 1, 0},
    {"mdecay", 1, 8000, 200, 0},    {"modpitch", -24, 24, 0, 0},     {"lfo1shape", 0, 4, 0, 5},
    {"lfo1rate", 0.05f, 20, 5, 0},  {"lfo1pitch", 0, 100, 0, 0},     {"lfo1cutoff", 0, 100, 0, 0},
    {"lfo2shape", 0, 4, 1, 5},      {"lfo2rate", 0.05f, 20, 0.3f, 0}, {"lfo2morph", 0, 100, 0, 0},
    {"lfo2amp", 0, 100, 0, 0},      {"play", 0, 2, 0, 3},            {"glide", 0, 2000, 0, 0},
    {"velocity", 0, 100, 60, 0},    {"level", -24, 12, 0, 0},        {"engine", 0, 2, 0, 3},
    {"chiparp", 0, 60, 0, 0},       {"arp", 0, 5, 0, 6},             {"arprate", 0, 5, 3, 6},
    {"arpoctaves", 0, 2, 0, 3},     {"arpgate", 10, 100, 60, 0},     {"fretmute", 0, 100, 0, 0},
    {"taketiming", 0, 20, 9, 0},    {"takedetune", 0, 20, 6, 0},     {"stems", 0, 1, 0, 2},
    {"kit", 0, 16777215, 0, 0},     {"fretnoise", 0, 100, 0, 0},     {"humanize", 0, 100, 0, 0},
    {"swing", 50, 75, 50, 0},       {"swinggrid", 0, 1, 0, 2},       {"groove", 0, 3, 0, 4},
    {"sampleattack", 0, 2000, 0, 0}, {"samplerelease", 10, 400, 100, 0}, {"samplevelocity", 0, 200, 100, 0},
    {"sampletone", 0, 100, 100, 0}, {"courses", 0, 1, 0, 2},         {"bellkind", 0, 3, 0, 4},
    {"bellring", 25, 400, 100, 0},  {"bellhardness", 0, 100, 50, 0},
};
static_assert(sizeof(kExpected) / sizeof(kExpected[0]) == kSoundParamCount);

TEST(SoundParams, EveryRowAsPublished) {
    for (uint32_t i = 0; i < kSoundParamCount; i++) {
        const SoundParam* p = soundParam(i);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->key, kExpected[i].key) << i;
        EXPECT_EQ(p->minimum, kExpected[i].minimum) << p->key;
        EXPECT_EQ(p->maximum, kExpected[i].maximum) << p->key;
        EXPECT_EQ(p->defaultValue, kExpected[i].defaultValue) << p->key;
        EXPECT_EQ(p->choiceCount, kExpected[i].choices) << p->key;
        EXPECT_GE(p->defaultValue, p->minimum) << p->key;
        EXPECT_LE(p->defaultValue, p->maximum) << p->key;
        EXPECT_EQ(soundParamIndex(p->key), int32_t(i)) << "keys are unique";
    }
    EXPECT_EQ(soundParam(77), nullptr);
    EXPECT_EQ(soundParamIndex("nosuch"), -1);
}

TEST(SoundParams, LabelsUnitsAndChoices) {
    struct Case {
        uint32_t index;
        const char* label;
        const char* unit;
        const char* firstChoice;
        const char* lastChoice;
    } cases[] = {
        {0, "Takes", "", "One Take", "Quad-Tracked"},
        {17, "Octave", "", "\xe2\x88\x92" "2", "\xe2\x88\x92" "1"},
        {20, "Colour", "Hz", nullptr, nullptr},
        {44, "Wah", "%", nullptr, nullptr},
        {55, "Arpeggiator", "", "Off", "As Played"},
        {56, "Rate", "", "1/4", "1/32"},
        {60, "Take Timing", "ms", nullptr, nullptr},
        {66, "Swing", "%", nullptr, nullptr},
        {73, "Courses", "", "Single", "12-String"},
        {74, "Bell", "", "Tubular", "Music Box"},
        {76, "Mallet", "%", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const SoundParam* p = soundParam(c.index);
        EXPECT_STREQ(p->label, c.label);
        EXPECT_STREQ(p->unit, c.unit);
        if (!c.firstChoice) continue;
        EXPECT_STREQ(p->choices[0], c.firstChoice);
        EXPECT_STREQ(p->choices[p->choiceCount - 1], c.lastChoice);
    }
}

TEST(SoundParams, BellTables) {
    struct Case {
        uint32_t partials;
        BellPartial first, last;
        float reference, threshold, strikeLevel, strikeMs, highPass, gain;
    } cases[] = {
        {10, {0.2239f, 0.1f, 4}, {7.13f, 0.15f, 2}, 294, 2, 0.05f, 30, 2500, 0.42f},
        {10, {0.5f, 0.5f, 40}, {4.07f, 0.2f, 2.5f}, 196, 2, 0.07f, 45, 1800, 0.4f},
        {5, {1, 1, 2.2f}, {5.4f, 0.07f, 0.15f}, 523, 1, 0.015f, 4, 3000, 0.75f},
        {4, {1, 1, 2.6f}, {17.55f, 0.1f, 0.12f}, 880, 1, 0.03f, 2, 5000, 0.75f},
    };
    for (uint32_t k = 0; k < kBellKinds; k++) {
        const BellKind* b = bellKind(k);
        const Case& c = cases[k];
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->partialCount, c.partials);
        EXPECT_EQ(b->partials[0].ratio, c.first.ratio);
        EXPECT_EQ(b->partials[0].amplitude, c.first.amplitude);
        EXPECT_EQ(b->partials[0].ring, c.first.ring);
        EXPECT_EQ(b->partials[c.partials - 1].ratio, c.last.ratio);
        EXPECT_EQ(b->partials[c.partials - 1].amplitude, c.last.amplitude);
        EXPECT_EQ(b->partials[c.partials - 1].ring, c.last.ring);
        EXPECT_EQ(b->referenceHz, c.reference);
        EXPECT_EQ(b->threshold, c.threshold);
        EXPECT_EQ(b->strikeLevel, c.strikeLevel);
        EXPECT_EQ(b->strikeMs, c.strikeMs);
        EXPECT_EQ(b->strikeHighPassHz, c.highPass);
        EXPECT_EQ(b->gain, c.gain);
        EXPECT_STREQ(b->name, soundParam(kParamBellKind)->choices[k]);
    }
    EXPECT_EQ(bellKind(4), nullptr);
    // Church bell partial 6 is the strongest (ratio 2, amplitude 1, 12 s).
    EXPECT_EQ(bellKind(1)->partials[5].amplitude, 1.0f);
    // Ring scale: (294 / 147)^0.7 = 1.6245 at an octave below Tubular's reference; clamped at the ends.
    EXPECT_NEAR(bellRingScale(*bellKind(0), 147), std::pow(2.0, 0.7), 1e-4);
    EXPECT_EQ(bellRingScale(*bellKind(0), 10), 3.0f);
    EXPECT_EQ(bellRingScale(*bellKind(0), 20000), 0.25f);
}

}  // namespace
}  // namespace kv
