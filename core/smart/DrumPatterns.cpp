#include "core/smart/DrumPatterns.h"

#include <cstring>

#include "core/l10n/LocalText.h"

namespace kv {

namespace {

constexpr uint8_t CR = kPieceCrash, RD = kPieceRide, HH = kPieceHihat, SD = kPieceSnare, T1 = kPieceTomHigh,
                  T2 = kPieceTomMid, FT = kPieceFloorTom, BD = kPieceKick, HF = kPieceHihatFoot, CP = kPieceClap,
                  CGH = kPieceCongaHigh, CGL = kPieceCongaLow;

// clang-format off
const DrumPattern kPatterns[kDrumPatternCount] = {
    {"Rock", 0, 16, 1, 8, 3, {{HH, 0, "X.x.X.x.X.x.X.x."}, {SD, 0, "....X.......X..."}, {BD, 0, "X.......X.X....."}}},
    {"Rock, Sixteenths", 0, 16, 1, 8, 3, {{HH, 0, "Xxxxxxxxxxxxxxxx"}, {SD, 0, "....X.......X..."}, {BD, 0, "X.....x.X.x....."}}},
    {"Half-Time", 0, 16, 1, 8, 3, {{HH, 0, "X.x.x.x.X.x.x.x."}, {SD, 0, "........X......."}, {BD, 0, "X......x..X....."}}},
    {"Punk", 0, 16, 1, 8, 3, {{HH, 0, "x.x.x.x.x.x.x.x."}, {SD, 0, "..X...X...X...X."}, {BD, 0, "X...X...X...X..."}}},
    {"Four on the Floor", 0, 16, 1, 8, 4, {{HH, 1, "..x...x...x...x."}, {HH, 0, "x...x...x...x..."}, {CP, 0, "....X.......X..."}, {BD, 0, "X...X...X...X..."}}},
    {"Funk", 0, 16, 1, 8, 3, {{HH, 0, "Xxxxxxxxxxxxxxxx"}, {SD, 0, "....X..g.g..X..g"}, {BD, 0, "X.x....x..X....."}}},
    {"Boom Bap", 0, 16, 1, 8, 3, {{HH, 0, "x.x.x.x.x.x.x.x."}, {SD, 0, "....X.......X..."}, {BD, 0, "X.....x...X..x.."}}},
    {"Trap", 0, 16, 1, 8, 3, {{HH, 0, "x.x.x.x.x.xxx.x."}, {SD, 0, "........X......."}, {BD, 0, "X.....X...X....."}}},
    {"Drum and Bass", 0, 16, 1, 8, 3, {{HH, 0, "x.x.x.x.x.x.x.x."}, {SD, 0, "....X.......X..."}, {BD, 0, "X.........X....."}}},
    {"Reggae One Drop", 0, 16, 1, 8, 3, {{HH, 0, "x.x.x.x.x.x.x.x."}, {SD, 1, "........X......."}, {BD, 0, "........X......."}}},
    {"Bossa Nova", 0, 16, 2, 8, 3, {{RD, 0, "x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x."}, {SD, 1, "X..X..X...X..X.....X..X..X..X..."}, {BD, 0, "X..xX..xX..xX..xX..xX..xX..xX..x"}}},
    {"Metal, Double Kick", 0, 16, 1, 8, 3, {{RD, 0, "X.x.X.x.X.x.X.x."}, {SD, 0, "....X.......X..."}, {BD, 0, "xxxxxxxxxxxxxxxx"}}},
    {"Blast Beat", 0, 16, 1, 8, 3, {{CR, 0, "x.x.x.x.x.x.x.x."}, {SD, 0, ".x.x.x.x.x.x.x.x"}, {BD, 0, "x.x.x.x.x.x.x.x."}}},
    {"Shuffle", 0, 12, 1, 8, 3, {{HH, 0, "x.xx.xx.xx.x"}, {SD, 0, "...X.....X.."}, {BD, 0, "X.....X....."}}},
    {"Jazz Ride", 0, 12, 1, 8, 3, {{RD, 0, "x..x.xx..x.x"}, {HF, 0, "...x.....x.."}, {BD, 0, "g.....g....."}}},
    {"Half-Time Shuffle", 0, 12, 1, 8, 3, {{HH, 0, "x.xx.xx.xx.x"}, {SD, 0, ".g.gg.X.g.g."}, {BD, 0, "X....xX.x..."}}},
    {"Disco", 0, 16, 1, 8, 4, {{HH, 1, "..X...X...X...X."}, {HH, 0, "x...x...x...x..."}, {SD, 0, "....X.......X..."}, {BD, 0, "X...X...X...X..."}}},
    {"Motown", 0, 16, 1, 8, 3, {{HH, 0, "x.x.x.x.x.x.x.x."}, {SD, 0, "x...X...x...X..."}, {BD, 0, "X.....x.X......."}}},
    {"Samba", 0, 16, 1, 8, 3, {{HH, 0, "xxXxxxXxxxXxxxXx"}, {SD, 1, "..x..x.x..x..x.x"}, {BD, 0, "X..xX..xX..xX..x"}}},
    {"Dembow", 0, 16, 1, 8, 3, {{HH, 0, "x.x.x.x.x.x.x.x."}, {SD, 0, "...X..X....X..X."}, {BD, 0, "X...X...X...X..."}}},
    {"Trap, Rolls", 0, 16, 1, 8, 3, {{HH, 0, "x.x.xxx.x.x.xxxx"}, {SD, 0, "........X......."}, {BD, 0, "X.....X...X..X.."}}},
    {"Drum and Bass, Busy", 0, 16, 1, 8, 3, {{HH, 0, "x.xxx.x.x.xxx.x."}, {SD, 0, "....X..g....X..g"}, {BD, 0, "X.........X....."}}},
    {"Train Beat", 0, 16, 1, 8, 2, {{SD, 0, "ggggXgggggggXggg"}, {BD, 0, "X.......X......."}}},
    {"Waltz", 0, 12, 1, 6, 3, {{HH, 0, "x.x.x.x.x.x."}, {SD, 0, "....x...x..."}, {BD, 0, "X..........."}}},
    {"Waltz, Ride", 0, 12, 1, 6, 3, {{RD, 0, "X.x.x.x.x.x."}, {SD, 0, "....X...X..."}, {BD, 0, "X.......x..."}}},
    {"Jazz Waltz", 0, 9, 1, 6, 3, {{RD, 0, "x..x.xx.."}, {HF, 0, "...x....."}, {BD, 0, "g........"}}},
    {"Six Eight", 0, 12, 1, 6, 3, {{HH, 0, "x.x.x.x.x.x."}, {SD, 0, "......X....."}, {BD, 0, "X.........x."}}},
    {"Snare, Last Two Beats", 1, 16, 1, 8, 3, {{HH, 0, "x.x.x.x........."}, {SD, 0, "....X...56789XXX"}, {BD, 0, "X.......X......."}}},
    {"Around the Toms", 1, 16, 1, 8, 6, {{HH, 0, "x.x.x.x........."}, {SD, 0, "....X...XX......"}, {T1, 0, "..........XX...."}, {T2, 0, "............XX.."}, {FT, 0, "..............XX"}, {BD, 0, "X..............."}}},
    {"Toms Down the Bar", 1, 16, 1, 8, 5, {{SD, 0, "xxxx............"}, {T1, 0, "....xxxx........"}, {T2, 0, "........xxxx...."}, {FT, 0, "............XXXX"}, {BD, 0, "X...X...X...X..."}}},
    {"Unison Hits", 1, 16, 1, 8, 3, {{CR, 0, "X.......X.X.X..."}, {SD, 0, "X.......X.X.X..."}, {BD, 0, "X.......X.X.X..."}}},
    {"Triplets", 1, 12, 1, 8, 5, {{HH, 0, "x.xx.x......"}, {SD, 0, "...X..xxx..."}, {T1, 0, ".........xx."}, {FT, 0, "...........X"}, {BD, 0, "X.....X..X.."}}},
    {"Snare Roll", 1, 16, 1, 8, 2, {{SD, 0, "1122334455667799"}, {BD, 0, "X...X...X...X..."}}},
    {"Waltz Fill", 1, 12, 1, 6, 5, {{HH, 0, "x.x.x......."}, {SD, 0, "....X...5789"}, {T1, 0, "......XX...."}, {FT, 0, "..........XX"}, {BD, 0, "X..........."}}},
    {"Jazz Waltz Fill", 1, 9, 1, 6, 4, {{RD, 0, "x........"}, {SD, 0, "..g..gX.X"}, {FT, 0, ".......X."}, {BD, 0, "X........"}}},
    {"Six Eight Fill", 1, 12, 1, 6, 4, {{HH, 0, "x.x.x......."}, {SD, 0, "......XXX..."}, {FT, 0, ".........XXX"}, {BD, 0, "X.....X....."}}},
    {"Phonk", 0, 16, 1, 8, 4, {{HH, 0, "x.x.x.x.x.x.x.x."}, {SD, 0, "........X......."}, {CP, 0, "........X......."}, {BD, 0, "X......X..X....."}}},
    {"Phonk, Rolls", 0, 32, 1, 8, 4, {{HH, 0, "x...x...x...4689x...x...x.x.3579"}, {SD, 0, "................X..............."}, {CP, 0, "................X..............."}, {BD, 0, "X.............X.....X.....x....."}}},
    {"Memphis", 0, 16, 1, 8, 3, {{HH, 0, "x...x...x...x..."}, {SD, 0, "........X......."}, {BD, 0, "X.........X....."}}},
    {"Phonk Roll", 1, 32, 1, 8, 4, {{HH, 0, "x...x...x...x...xxxxxxxx........"}, {SD, 0, "................X.......1357999X"}, {CP, 0, "................X..............."}, {BD, 0, "X.............X................."}}},
    {"Tamborz\u00e3o", 0, 16, 1, 8, 4, {{HH, 0, "x.x.x.x.x.x.x.x."}, {CP, 0, "....X.......X..."}, {CGL, 0, ".x...x.x.x...x.x"}, {BD, 0, "X..X..X...X..X.."}}},
    {"Tamborz\u00e3o, Busy", 0, 16, 1, 8, 6, {{HH, 0, "x.xxx.xxx.xxx.xx"}, {CP, 0, "....X.......X..."}, {SD, 0, "....X..g....X..g"}, {CGL, 0, ".x...x.x.x...x.x"}, {CGH, 1, "..x.....x.x....x"}, {BD, 0, "X..X..X...X..XX."}}},
    {"Funk Carioca, Sparse", 0, 16, 1, 8, 2, {{CP, 0, "....X.......X..."}, {BD, 0, "X.....X...X....."}}},
    {"Tamborz\u00e3o Fill", 1, 16, 1, 8, 4, {{CGH, 1, "....x.x.x.xxxxxx"}, {CGL, 0, "xx.x..........XX"}, {CP, 0, "............XXXX"}, {BD, 0, "X..X..X........."}}},
};
// clang-format on

}  // namespace

uint32_t drumPatternCount() { return kDrumPatternCount; }

const DrumPattern* drumPattern(uint32_t i) { return &kPatterns[i < kDrumPatternCount ? i : 0]; }

const char* drumPatternLabel(uint32_t i) {
    return trContext(drumPattern(i)->name,
                     "a drum pattern\u2019s name (a genre\u2019s name stays as it is: Rock, Bossa Nova)");
}

const DrumPattern* drumPatternByName(const char* name) {
    if (!name) return nullptr;
    for (const DrumPattern& p : kPatterns)
        if (std::strcmp(p.name, name) == 0) return &p;
    return nullptr;
}

uint32_t drumStepVelocity(char c) {
    if (c == 'x') return 92;
    if (c == 'X') return 118;
    if (c == 'g') return 38;
    if (c >= '1' && c <= '9') return 30 + 12 * uint32_t(c - '1');
    return 0;
}

uint32_t drumLaneVelocity(const DrumPatternLane& lane, uint32_t at) {
    const size_t n = std::strlen(lane.steps);
    return at < n ? drumStepVelocity(lane.steps[at]) : 0;
}

}  // namespace kv
