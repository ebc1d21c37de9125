#pragma once

#include <cstdint>

#include "core/audio/instruments/kits/KitLoad.h"

namespace kv {

struct SfzOpcode {
    char name[64];
    char value[512];
};

struct SfzDefine {
    char name[64];
    char value[256];
};

struct SfzCurve {
    int32_t index;
    float values[128];
    uint8_t set[128];
};

struct SfzSilent {
    int32_t lo, hi;
    int64_t group;
};

struct SfzModulation {
    uint8_t parameter;  // 0 amplitude, 1 tune, 2 volume, 3 pan, 4..8 ampeg attack, hold, decay, sustain, release
    uint8_t reserved;
    uint16_t controller;
    float amount;
};

struct SfzCurveChoice {
    uint8_t parameter;
    uint8_t curve;
    uint16_t controller;
};

struct SfzRegion {
    char sample[512];
    int32_t lokey, hikey, keycenter;
    int32_t lovel, hivel;
    int32_t seqLength, seqPosition;
    float lorand, hirand;
    float volume, pan, ampVeltrack;
    float headerVolume;
    float tune;
    int32_t transpose;
    uint32_t offset, end;
    int64_t group, offBy;
    float amplitude;
    uint8_t fullVelocity;
    uint8_t release;
    uint8_t excluded;
    uint8_t articulation;
    uint8_t string;
    uint8_t modulationCount;
    uint8_t curveChoiceCount;
    uint8_t reserved;
    int32_t swLast;
    float attack, hold, decay, sustain, releaseTime, keytrack, rtDecay;
    int32_t loopMode;
    uint32_t loopStart, loopEnd;
    uint32_t fileFirstRegion;
    uint16_t sampleNameStart;
    uint16_t reserved2;
    SfzModulation modulations[24];
    SfzCurveChoice curveChoices[16];
};

struct SfzParser {
    KitLoad* load;
    char baseFolder[1024];
    char defaultPath[512];
    int32_t keyOffset;
    Array<char> text;
    Array<SfzDefine> defines;
    int32_t state;  // -2 none, -1 control, 0 global, 1 master, 2 group, 3 region, -3 curve
    Array<SfzOpcode> lists[4];
    float controllers[512];
    uint8_t controllerFixed[512];
    int32_t keyswitch;
    Array<SfzCurve> curves;
    Array<SfzSilent> silent;
    uint8_t articulation;
    uint32_t fileFirstRegion;
    Array<SfzRegion> regions;
    char mainPath[1024];
    uint32_t filesRead;  // every file preprocessed in this load, includes too
};

void sfzPreprocess(SfzParser* parser, const char* path, uint32_t depth);
void sfzParseText(SfzParser* parser);
void finishSfzRegion(SfzParser* parser);
bool sfzModulation(SfzRegion* region, const char* opcode, const char* value);
int32_t sfzSuffixNumber(const char* opcode, const char* prefix);
int32_t sfzNoteNumber(const char* text);
void noteUnsupported(KitLoadInfo* info, const char* opcode);
void postprocessSfzFile(SfzParser* parser, uint32_t firstRegion);
uint8_t buildSfzKit(SfzParser* parser);

}  // namespace kv
