#include <cstdint>

#include "core/model/DrumPieces.h"

namespace kv {

namespace {

struct Articulation {
    uint8_t number;
    uint8_t piece;
    uint8_t technique;
};

// Percussion articulations of Guitar Pro 6 to 8 files. A number may appear
// more than once; the first entry wins.
const Articulation kArticulations[] = {
    {38, 3, 0},  // snare Hit
    {37, 3, 1},  // snare Cross-stick
    {91, 3, 2},  // snare Rimshot
    {40, 3, 0},  // snare Hit
    {31, 3, 1},  // snare Cross-stick
    {121, 3, 0},  // snare Hit
    {42, 2, 0},  // hihat Closed
    {92, 2, 2},  // hihat Half
    {46, 2, 1},  // hihat Open
    {44, 8, 0},  // hihat-foot Pedal
    {35, 7, 0},  // kick Hit
    {36, 7, 0},  // kick Hit
    {50, 13, 0},  // tom-very-high Hit
    {48, 4, 0},  // tom-high Hit
    {47, 15, 0},  // tom-low-mid Hit
    {45, 5, 0},  // tom-mid Hit
    {43, 6, 0},  // floor-tom Hit
    {41, 14, 0},  // floor-tom-low Hit
    {93, 1, 2},  // ride Edge
    {51, 1, 0},  // ride Bow
    {53, 1, 1},  // ride Bell
    {94, 1, 3},  // ride Choke
    {59, 12, 2},  // ride-2 Edge
    {126, 12, 0},  // ride-2 Bow
    {127, 12, 1},  // ride-2 Bell
    {29, 12, 3},  // ride-2 Choke
    {55, 10, 0},  // splash Hit
    {95, 10, 1},  // splash Choke
    {52, 9, 0},  // china Hit
    {96, 9, 1},  // china Choke
    {49, 0, 0},  // crash Hit
    {97, 0, 1},  // crash Choke
    {57, 11, 0},  // crash-2 Hit
    {98, 11, 1},  // crash-2 Choke
    {30, 16, 0},  // reverse-cymbal Hit
    {99, 18, 0},  // cowbell-low Hit
    {100, 18, 1},  // cowbell-low Tip
    {56, 19, 0},  // cowbell Hit
    {101, 19, 1},  // cowbell Tip
    {102, 20, 0},  // cowbell-high Hit
    {103, 20, 1},  // cowbell-high Tip
    {77, 21, 0},  // woodblock-low Hit
    {76, 22, 0},  // woodblock-high Hit
    {60, 23, 0},  // bongo-high Hit
    {104, 23, 1},  // bongo-high Mute
    {105, 23, 2},  // bongo-high Slap
    {61, 24, 0},  // bongo-low Hit
    {106, 24, 1},  // bongo-low Mute
    {107, 24, 2},  // bongo-low Slap
    {66, 26, 0},  // timbale-low Hit
    {65, 25, 0},  // timbale-high Hit
    {68, 28, 0},  // agogo-low Hit
    {67, 27, 0},  // agogo-high Hit
    {64, 30, 0},  // conga-low Hit
    {108, 30, 1},  // conga-low Slap
    {109, 30, 2},  // conga-low Mute
    {63, 29, 0},  // conga-high Hit
    {110, 29, 1},  // conga-high Slap
    {62, 29, 2},  // conga-high Mute
    {72, 32, 0},  // whistle-low Long
    {71, 31, 0},  // whistle-high Short
    {73, 33, 0},  // guiro Hit
    {74, 33, 1},  // guiro Scrape
    {86, 34, 0},  // surdo Hit
    {87, 34, 1},  // surdo Mute
    {54, 35, 0},  // tambourine Hit
    {111, 35, 1},  // tambourine Return
    {112, 35, 2},  // tambourine Roll
    {113, 35, 3},  // tambourine Hand
    {79, 36, 0},  // cuica Open
    {78, 36, 1},  // cuica Mute
    {58, 37, 0},  // vibraslap Hit
    {81, 38, 0},  // triangle Hit
    {80, 38, 1},  // triangle Mute
    {114, 39, 0},  // grancassa Hit
    {115, 40, 0},  // piatti Hit
    {116, 40, 1},  // piatti Hand
    {69, 41, 0},  // cabasa Hit
    {117, 41, 1},  // cabasa Return
    {85, 42, 0},  // castanets Hit
    {75, 43, 0},  // claves Hit
    {70, 44, 0},  // maraca-left Hit
    {118, 44, 1},  // maraca-left Return
    {119, 45, 0},  // maraca-right Hit
    {120, 45, 1},  // maraca-right Return
    {82, 46, 0},  // shaker Hit
    {122, 46, 1},  // shaker Return
    {84, 47, 0},  // bell-tree Hit
    {123, 47, 1},  // bell-tree Return
    {83, 48, 0},  // jingle-bell Hit
    {124, 49, 0},  // golpe Thumb
    {125, 49, 1},  // golpe Finger
    {39, 17, 0},  // clap Clap
};
static_assert(sizeof kArticulations / sizeof kArticulations[0] == 93);

}  // namespace

bool drumPieceOfArticulation(uint32_t number, uint32_t* piece, uint32_t* technique) {
    for (const Articulation& a : kArticulations)
        if (a.number == number) {
            *piece = a.piece;
            *technique = a.technique;
            return true;
        }
    return false;
}

}  // namespace kv
