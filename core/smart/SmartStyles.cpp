#include "core/smart/SmartStyles.h"

#include <initializer_list>

#include "core/l10n/LocalText.h"
#include "core/smart/DrumPatterns.h"

namespace kv {

namespace {

// clang-format off
const SmartStyle kStyles[kSmartStyleCount] = {
    {"Rock",
     {"Half-Time", "Rock", "Rock", "Rock, Sixteenths", "Rock, Sixteenths"},
     {"Snare, Last Two Beats", "Around the Toms", "Toms Down the Bar"},
     {"R---R---", "R-R-R-R-", "RRRRRRRA", "RRRRRRRA", "RR8RRR5A"}, {},
     {"p-------", "P-P-P-P-", "PPPPPPPp", "pPPPpPPP", "pPpPpPpP"},
     {"C-------", "C---C---", "C-C-C-C-", "C-CCC-CC", "CCCCCCCC"},
     'R', 0, 0, 0, 1, 0, 8, 0},
    {"Pop",
     {"Half-Time", "Rock", "Rock", "Four on the Floor", "Four on the Floor"},
     {"Snare, Last Two Beats", "Around the Toms", nullptr},
     {"R-------5-------", "R-------5---R---", "R-----R-5---R-A-", "R-----R-5---R-A-", "R-R---R-5---R-A-"}, {},
     {"D-------", "D---D-U-", "D-DU-UDU", "D-DU-UDU", "DUDUDUDU"},
     {"C-------", "C---C---", "C--C--C-", "L-C-L-C-", "L-CCL-CC"},
     'R', 0, 0, 1, 0, 0, 8, 0},
    {"Jazz Swing",
     {"Jazz Ride", "Jazz Ride", "Jazz Ride", "Jazz Ride", "Jazz Ride"},
     {"Triplets", nullptr, nullptr},
     {"R-5-", "R-5-", "R35A", "R35A", "R35A"}, {"R35A", "R58A", "R85A", "R23A"},
     {"D---", "D-D-", "DDDD", "DDDD", "DDDD"},
     {"C---", ".C.C", ".C.C", "C..C", ".C.C"},
     '5', 1, 1, 0, 0, 1, 8, 0},
    {"Bossa Nova",
     {"Bossa Nova", "Bossa Nova", "Bossa Nova", "Bossa Nova", "Bossa Nova"},
     {nullptr, nullptr, nullptr},
     {"R-------R-------", "R-----5-R-----5-", "R-----5-R-----5-", "R-----5-R-----5-", "R-----5-R-----5-"}, {},
     {"R-------F-------", "R--D--D-F--D--D-", "R--D--D-F--D-D--", "R--D--D-F--D-D--", "R-DD-DD-F-DD-DD-"},
     {"C---------------", "C--C--C---C--C--", "C--C--C---C--C--", "C--C--C---C--C--", "C-CC-CC-C-CC-CC-"},
     '5', 1, 0, 0, 0, 1, 8, 0},
    {"Funk",
     {"Boom Bap", "Funk", "Funk", "Funk", "Funk"},
     {"Snare, Last Two Beats", "Snare Roll", nullptr},
     {"R-------5-------", "R-----R-5---R---", "R..R..8.R.5.R.A.", "R..R..8.R.5.R.A.", "R.8R..8.R.5R.RA."}, {},
     {"x.x.x.x.x.x.x.x.", "D.xU.xD.xUx.D.xU", "D.xU.xD.xUx.D.xU", "DxxUxxDxxUxxDxxU", "DxUxDxUxDxUxDxUx"},
     {"S...S...S...S...", "..S...S...S...S.", "S..S..S.S..S..S.", "S..S..S.S..S..S.", "S.SS.SS.S.SS.SS."},
     'R', 0, 0, 1, 0, 1, 8, 0},
    {"Blues Shuffle",
     {"Shuffle", "Shuffle", "Shuffle", "Shuffle", "Half-Time Shuffle"},
     {"Triplets", nullptr, nullptr},
     {"R--5--R--5--", "R--5--R--5--", "R-R3-35-56-6", "R-R3-35-56-6", "R-R3-35-57-6"}, {},
     {"D-----D-----", "D--D--D--D--", "D-UD-UD-UD-U", "D-UD-UD-UD-U", "D-UD-UD-UD-U"},
     {"C-----C-----", "C--C--C--C--", "C-CC-CC-CC-C", "L-CL-CL-CL-C", "L-CL-CL-CL-C"},
     'R', 0, 0, 0, 0, 0, 8, 0},
    {"Reggae",
     {"Reggae One Drop", "Reggae One Drop", "Reggae One Drop", "Reggae One Drop", "Reggae One Drop"},
     {nullptr, nullptr, nullptr},
     {"R-------R-------", "R-----5-R-------", "R---.-5-R-.-3-5-", "R---.-5-R-.-3-5-", "R-.R.-5-R-.83-5-"}, {},
     {"....S.......S...", "....S.......S...", "..S...S...S...S.", "..S...S...S...S.", "..SS..SS..SS..SS"},
     {"....S.......S...", "....S.......S...", "..S...S...S...S.", "..S...S...S...S.", "..SS..SS..SS..SS"},
     '5', 1, 0, 0, 0, 1, 8, 0},
    {"Country",
     {"Rock", "Rock", "Rock", "Rock", "Rock, Sixteenths"},
     {"Snare, Last Two Beats", nullptr, nullptr},
     {"R-------", "R---5---", "R---5---", "R-5-R-5-", "R-5-R-5A"}, {},
     {"R---D---F---D---", "R---D---F---D---", "R---D-U-F---D-U-", "R---D-U-F---D-U-", "R-D-D-U-F-D-D-U-"},
     {"L---C---L---C---", "L---C---L---C---", "L---C-C-L---C-C-", "L---C-C-L---C-C-", "L-C-C-C-L-C-C-C-"},
     '5', 0, 0, 0, 0, 0, 8, 0},
    {"Ballad",
     {"Half-Time", "Half-Time", "Half-Time", "Rock", "Rock"},
     {"Snare Roll", nullptr, nullptr},
     {"R-------", "R-------", "R---5---", "R---5---", "R-5-R-5-"}, {},
     {"a---b---c---d---", "a-b-c-d-c-b-c-d-", "a-b-c-d-c-b-c-d-", "D-------D---D-U-", "D---D-U-D-DU-UDU"},
     {"C---------------", "L---C---C---C---", "a-b-c-d-c-b-c-d-", "L-C-C-C-L-C-C-C-", "L-CCC-CCL-CCC-CC"},
     '5', 1, 0, 0, 0, 0, 8, 0},
    {"Metal",
     {"Half-Time", "Rock, Sixteenths", "Metal, Double Kick", "Metal, Double Kick", "Blast Beat"},
     {"Toms Down the Bar", "Unison Hits", nullptr},
     {"R---R---", "R-R-R-R-", "RRRRRRRR", "RRRRRRRRRRRRRRRR", "RRRRRRRRRRRRRRRR"}, {},
     {"p-------", "P-P-P-P-", "PPPPPPPP", "PPPPPPPPPPPPPPPP", "PPPPPPPPPPPPPPPP"},
     {"C-------", "C-------", "C---C---", "C---C---", "C-C-C-C-"},
     'R', 0, 0, 0, 1, 0, 8, 0},
    {"House",
     {"Four on the Floor", "Four on the Floor", "Four on the Floor", "Four on the Floor", "Four on the Floor"},
     {nullptr, nullptr, nullptr},
     {"R-------R-------", "..R-..R-..R-..R-", "..R-..R-..R-..R-", "..R-8-R-..R-8-R-", "..R-8-R-8-R-8-R-"}, {},
     {"....S.......S...", "..S...S...S...S.", "..S...S...S...S.", "..S.S.S...S.S.S.", "S.S.S.S.S.S.S.S."},
     {"C---------------", "..S...S...S...S.", "..S...S...S...S.", "..S.S.S...S.S.S.", "S.S.S.S.S.S.S.S."},
     'R', 0, 0, 0, 0, 1, 8, 0},
    {"Hip Hop",
     {"Boom Bap", "Boom Bap", "Boom Bap", "Trap", "Trap"},
     {"Snare Roll", nullptr, nullptr},
     {"R-------........", "R-----..........", "R-----.-..R-5-..", "R-----.-..R-5-..", "R-----.-..R-5-8."}, {},
     {"D---------------", "D-------D-------", "D-----D-..D-----", "D-----D-..D-----", "D-----D-..D-D---"},
     {"C---------------", "C-------C-------", "C-----C-..C-----", "C-----C-..C-----", "C-----C-..C-C---"},
     'R', 1, 0, 1, 0, 0, 8, 0},
    {"Disco",
     {"Four on the Floor", "Disco", "Disco", "Disco", "Disco"},
     {"Snare, Last Two Beats", "Snare Roll", nullptr},
     {"R-------R-------", "R-8-R-8-R-8-R-8-", "R-8-R-8-R-8-R-8-", "R8R8R8R8R8R8R-8A", "R8R8R8R85858R-8A"}, {},
     {"..S...S...S...S.", "..S...S...S...S.", "xSxSxSxSxSxSxSxS", "xSxSxSxSxSxSxSxS", "SSxSSSxSSSxSSSxS"},
     {"C---------------", "..S...S...S...S.", "..S...S...S...S.", "C-S-..S.C-S-..S.", "S.S.S.S.S.S.S.S."},
     'R', 0, 0, 0, 0, 1, 8, 0},
    {"Punk",
     {"Rock", "Punk", "Punk", "Punk", "Punk"},
     {"Snare Roll", "Unison Hits", nullptr},
     {"R---R---", "R-R-R-R-", "RRRRRRRR", "RRRRRRRR", "RRRRRRRA"}, {},
     {"p-------", "p-p-p-p-", "pppppppp", "pppppppp", "pppppppp"},
     {"C-------", "C---C---", "C-C-C-C-", "CCCCCCCC", "CCCCCCCC"},
     'R', 0, 0, 0, 1, 0, 8, 0},
    {"Soul",
     {"Half-Time", "Motown", "Motown", "Motown", "Motown"},
     {"Snare, Last Two Beats", "Around the Toms", nullptr},
     {"R-------5-------", "R-----5-R---5---", "R--R--5-R---6-A-", "R--R--5-R-5-6-A-", "R-8R--5-R-5-6-A-"}, {},
     {"....S.......S...", "....S.......S...", "..S.S...S.S.S...", "..S.S...S.S.S...", "S.S.S.S.S.S.S.S."},
     {"C---------------", "C---C---C---C---", "L---C---L---C---", "L-C-C-C-L-C-C-C-", "L-CCC-C-L-CCC-C-"},
     '5', 0, 0, 0, 0, 0, 8, 0},
    {"Samba",
     {"Bossa Nova", "Samba", "Samba", "Samba", "Samba"},
     {"Snare Roll", nullptr, nullptr},
     {"R-------5-------", "R-----5-R-----5-", "R--5R--5R--5R--5", "R--5R--5R--5R--5", "R-55R-55R--5R-A5"}, {},
     {"R-------F-------", "R.D.D.D.F.D.D.D.", "R.DD.D.DF.DD.D.D", "R.DD.D.DF.DD.D.D", "RDDD.DDDFDDD.DDD"},
     {"C---------------", "C..C..C...C..C..", "C..C..C...C..C..", "C.CC.C.CC.CC.C.C", "C.CC.C.CC.CC.C.C"},
     '5', 0, 0, 0, 0, 1, 8, 0},
    {"Reggaeton",
     {"Dembow", "Dembow", "Dembow", "Dembow", "Dembow"},
     {"Snare Roll", nullptr, nullptr},
     {"R-------R-------", "R--R--R-R--R--R-", "R--R--R-R--R--R-", "R--R--R-R--5--R-", "R--R--R-R--5--8-"}, {},
     {"a--b--c-a--b--c-", "a--b--c-a--b--c-", "a--b--c-b--c--d-", "a--b--c-b--c--d-", "a-bb-cc-b-cc-dd-"},
     {"C---------------", "C--S--S-C--S--S-", "C--S--S-C--S--S-", "S--S--S-S--S--S-", "S--S--S-S--S--S-"},
     'R', 0, 0, 0, 0, 1, 8, 0},
    {"Trap",
     {"Trap", "Trap", "Trap", "Trap, Rolls", "Trap, Rolls"},
     {"Snare Roll", nullptr, nullptr},
     {"R---------------", "R-----------R---", "R-----R---R-----", "R-----R---R---5-", "R-----R-R-R---8-"}, {},
     {"a---b---c---b---", "a---b---c---b---", "a---b---c---b---", "a-b-c-b-a-b-c-b-", "a-b-c-b-a-b-c-b-"},
     {"C---------------", "C---------------", "C---------------", "C-------C-------", "C-------C---C---"},
     'R', 1, 0, 0, 0, 0, 8, 0},
    {"Drum and Bass",
     {"Half-Time", "Drum and Bass", "Drum and Bass", "Drum and Bass, Busy", "Drum and Bass, Busy"},
     {"Snare Roll", "Snare, Last Two Beats", nullptr},
     {"R---------------", "R-------------5-", "R---------R---5-", "R-----R---R---5-", "R-----R-8-R---5-"}, {},
     {"a-------b-------", "a-------b-------", "a---b---c---b---", "a---b---c---b---", "a-b-c-b-a-b-c-b-"},
     {"C---------------", "C---------------", "C-------C-------", "..S...S...S...S.", "..S...S...S...S."},
     'R', 1, 0, 0, 0, 0, 8, 0},
    {"Folk",
     {"Half-Time", "Train Beat", "Train Beat", "Train Beat", "Rock"},
     {"Snare, Last Two Beats", nullptr, nullptr},
     {"R-------", "R---5---", "R---5---", "R-5-R-5-", "R-5-R-5A"}, {},
     {"D-------", "D---D-U-", "D-DU-UDU", "D-DU-UDU", "DUDUDUDU"},
     {"C-------", "C---C---", "C-C-C-C-", "L-C-L-C-", "L-CCL-CC"},
     '5', 0, 0, 0, 0, 0, 8, 0},
    {"Waltz",
     {"Waltz", "Waltz", "Waltz", "Waltz, Ride", "Waltz, Ride"},
     {"Waltz Fill", nullptr, nullptr},
     {"R-----", "R-----", "R---5-", "R-5-3-", "R-5-8-"}, {},
     {"R-D-D-", "R-D-D-", "R-D-DU", "R-DUDU", "RUDUDU"},
     {"C-----", "L-C-C-", "L-C-C-", "L-CCCC", "L-C-CC"},
     '5', 0, 0, 0, 0, 0, 6, 0},
    {"Jazz Waltz",
     {"Jazz Waltz", "Jazz Waltz", "Jazz Waltz", "Jazz Waltz", "Jazz Waltz"},
     {"Jazz Waltz Fill", nullptr, nullptr},
     {"R--", "R-5", "R5A", "R5A", "R5A"}, {"R5A", "R3A", "R8A", "R2A"},
     {"D--", "DDD", "DDD", "DDD", "DDD"},
     {"C--------", "...C..C..", "...C..C..", "..C..C..C", "...C.CC.."},
     '5', 1, 1, 0, 0, 1, 6, 0},
    {"6/8 Ballad",
     {"Six Eight", "Six Eight", "Six Eight", "Six Eight", "Six Eight"},
     {"Six Eight Fill", nullptr, nullptr},
     {"R-----", "R-----", "R--5--", "R--5--", "R-5R-5"}, {},
     {"a-----", "abcdcb", "abcdcb", "D--D--", "D-UD-U"},
     {"C-----", "abcdcb", "LCCLCC", "LCCLCC", "LCCLCC"},
     '5', 1, 0, 0, 0, 0, 6, 0},
    {"Phonk",
     {"Memphis", "Phonk", "Phonk", "Phonk", "Phonk, Rolls"},
     {"Phonk Roll", "Snare Roll", nullptr},
     {"R---------------", "R-----------R---", "R------R--R-----", "R------8--R---5-", "R-----8R--R-8-5-"}, {},
     {"a---------------", "a-----b---c-----", "a.a...b...c.b...", "a.a.b.a.c..b.a..", "a.ab..a.c.cb.a.."},
     {"a---------------", "a..a..b...a..c..", "a.aa..b.a..c..b.", "a.ab.ac.a.ab.ca.", "aaba.ac.aaba.cb."},
     'R', 1, 0, 0, 0, 1, 8, 12},
    {"Funk Carioca",
     {"Funk Carioca, Sparse", "Tamborz\u00e3o", "Tamborz\u00e3o", "Tamborz\u00e3o, Busy", "Tamborz\u00e3o, Busy"},
     {"Tamborz\u00e3o Fill", nullptr, nullptr},
     {"R---------------", "R-----R---R-----", "R--R--R---R--R--", "R--R--R---R--R--", "R--R--8---R--R5-"}, {},
     {"a---------------", "a..a..a.........", "a..a..a...b..b..", "a..a..a.b..b..c.", "a..a..a.b..b..cb"},
     {"a---------------", "a..a..a.........", "a..a..a...b..b..", "a..a..a.b..b..c.", "a.aa.aa.b..b..cb"},
     'R', 1, 0, 1, 0, 1, 8, 12},
    {"Fingerpicking", {}, {}, {}, {}, {}, {}, 'R', 0, 0, 0, 0, 0, 8, 0},
    {"Travis Picking", {}, {}, {}, {}, {}, {}, 'R', 0, 0, 0, 0, 0, 8, 0},
    {"String Section", {}, {}, {}, {}, {}, {}, 'R', 0, 0, 0, 0, 0, 8, 0},
    {"Chant", {}, {}, {}, {}, {}, {}, 'R', 0, 0, 0, 0, 0, 8, 0},
    {"Ambient", {}, {}, {}, {}, {}, {}, 'R', 0, 0, 0, 0, 0, 8, 0},
    {"Drone", {}, {}, {}, {}, {}, {}, 'R', 0, 0, 0, 0, 0, 8, 0},
};
// clang-format on

const char* const kDensityWords[] = {"Auto", "Sparse", "Light", "Moving", "Full", "Busy"};
const char* const kRegisterWords[] = {"Auto", "Low", "Mid", "High", "Range"};

void addPiece(uint8_t piece, uint8_t* pieces, uint32_t capacity, uint32_t* n) {
    for (uint32_t i = 0; i < *n; ++i)
        if (pieces[i] == piece) return;
    if (*n < capacity) pieces[(*n)++] = piece;
}

}  // namespace

const SmartStyle* smartStyle(uint32_t style) { return isSmartStyle(style) ? &kStyles[style - 1] : nullptr; }

uint32_t smartStyleFillCount(uint32_t style) {
    const SmartStyle* s = smartStyle(style);
    uint32_t n = 0;
    while (s && n < 3 && s->fills[n]) ++n;
    return n;
}

const char* smartStyleEnglishName(uint32_t style) { return isSmartStyle(style) ? kStyles[style - 1].name : ""; }

const char* smartStyleName(uint32_t style) {
    if (!isSmartStyle(style)) return "";
    return trContext(kStyles[style - 1].name, "a Smart Track\u2019s style");
}

StyleFeel smartStyleParams(uint32_t style) {
    switch (style) {
        case kStyleJazzSwing: case kStyleJazzWaltz: return {2, -3, -3, 8};
        case kStyleBluesShuffle: case kStyleBallad: case kStyleSixEightBallad: return {6, 1, 4, 7};
        case kStyleReggae: case kStyleReggaeton: return {7, 2, 8, 6};
        case kStyleMetal: case kStylePunk: case kStyleDrumAndBass: return {-2, -1, -2, -3};
        case kStyleHipHop: case kStyleSoul: case kStyleTrap: return {9, 2, 6, 10};
        case kStylePhonk: return {12, 3, 5, 1};
        case kStyleFunkCarioca: return {2, 0, 1, 1};
        case kStyleFingerpicking: case kStyleTravisPicking: return {0, 0, 1, 2};
        case kStyleStringSection: return {0, 0, 7, 9};
        case kStyleChant: return {0, 0, 10, 12};
        case kStyleAmbient: return {0, 0, 5, 8};
        case kStyleDrone: return {0, 0, 2, 2};
        default: return {3, 0, 1, 4};
    }
}

const char* smartDensityName(uint32_t i) { return i < 6 ? kDensityWords[i] : ""; }
const char* smartRegisterName(uint32_t i) { return i < 5 ? kRegisterWords[i] : ""; }

uint32_t smartStyleGrooves(uint32_t style, uint8_t* pieces, uint32_t capacity) {
    const SmartStyle* s = smartStyle(style);
    if (!s) return 0;
    uint32_t n = 0;
    const char* names[8];
    for (uint32_t i = 0; i < 5; ++i) names[i] = s->grooves[i];
    for (uint32_t i = 0; i < 3; ++i) names[5 + i] = s->fills[i];
    for (const char* name : names) {
        const DrumPattern* p = name ? drumPatternByName(name) : nullptr;
        if (!p) continue;
        for (uint32_t l = 0; l < p->laneCount; ++l) addPiece(p->lanes[l].piece, pieces, capacity, &n);
    }
    if (smartStyleIn(style, {kStyleRock, kStylePop, kStyleCountry, kStyleBallad, kStylePunk, kStyleSoul, kStyleFolk}))
        addPiece(kPieceRide, pieces, capacity, &n);
    if (!smartStyleIn(style, {kStyleRock, kStylePop, kStyleFunk, kStyleBluesShuffle, kStyleBallad, kStyleMetal, kStyleTrap,
                       kStyleDrumAndBass, kStyleFolk, kStyleWaltz, kStyleSixEightBallad}))
        addPiece(kPieceCrash, pieces, capacity, &n);
    if (smartStyleIn(style, {kStyleRock, kStylePop, kStyleFunk})) addPiece(kPieceHihat, pieces, capacity, &n);
    return n;
}

}  // namespace kv
