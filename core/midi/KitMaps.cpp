#include "core/midi/KitMaps.h"

#include <cstring>

#include "core/model/DrumPieces.h"

namespace kv {

namespace {

struct Override {
    uint8_t map;
    uint8_t note;
    const char* piece;  // drum piece key
    uint8_t technique;  // index in the piece's technique list
};

// Techniques: kick Hit 0; snare Hit 0, Cross-stick 1, Rimshot 2; hihat Closed 0,
// Open 1; hihat-foot Pedal 0; ride Bow 0, Bell 1, Edge 2; toms and crashes Hit 0.
constexpr Override kOverrides[] = {
    {1, 36, "kick", 0},        {1, 38, "snare", 0},        {1, 40, "snare", 2},       {1, 37, "snare", 1},
    {1, 48, "tom-high", 0},    {1, 50, "tom-high", 0},     {1, 45, "tom-mid", 0},     {1, 47, "tom-mid", 0},
    {1, 43, "floor-tom", 0},   {1, 58, "floor-tom", 0},    {1, 41, "floor-tom-low", 0}, {1, 39, "floor-tom-low", 0},
    {1, 42, "hihat", 0},       {1, 22, "hihat", 0},        {1, 46, "hihat", 1},       {1, 26, "hihat", 1},
    {1, 44, "hihat-foot", 0},  {1, 49, "crash", 0},        {1, 55, "crash", 0},       {1, 57, "crash-2", 0},
    {1, 52, "crash-2", 0},     {1, 51, "ride", 0},         {1, 59, "ride", 2},        {1, 53, "ride", 1},
    {2, 40, "snare", 2},       {2, 37, "snare", 1},        {2, 83, "hihat", 1},
    {3, 40, "snare", 2},
};

constexpr const char* kKeys[kKitMaps] = {"gm", "roland", "yamaha", "alesis"};
constexpr const char* kNames[kKitMaps] = {"General MIDI", "Roland V-Drums", "Yamaha DTX", "Alesis Strike and Nitro"};

}  // namespace

const char* kitMapName(uint32_t index) { return kNames[index < kKitMaps ? index : 0]; }

const char* kitMapKey(uint32_t index) { return kKeys[index < kKitMaps ? index : 0]; }

int32_t kitMapIndex(const char* key) {
    if (!key) return -1;
    for (uint32_t i = 0; i < kKitMaps; ++i)
        if (std::strcmp(key, kKeys[i]) == 0) return int32_t(i);
    return -1;
}

void kitMapNote(uint32_t index, uint8_t note, uint8_t* piece, uint8_t* technique) {
    note &= 127;
    if (index >= 1 && index < kKitMaps) {
        for (const Override& o : kOverrides) {
            if (o.map != index || o.note != note) continue;
            const int32_t number = parseDrumPieceKey(o.piece);
            if (number < 0) break;
            *piece = uint8_t(number);
            *technique = o.technique;
            return;
        }
    }
    uint32_t p = 0, t = 0;
    drumPieceOfNote(note, &p, &t);
    *piece = uint8_t(p);
    *technique = uint8_t(t);
}

}  // namespace kv
