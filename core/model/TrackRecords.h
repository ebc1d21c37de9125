#pragma once

#include <cstddef>
#include <cstdint>

namespace kv {

struct DrumPiece;

// Instrument family of a track; the key names it in song files.
enum TrackKind : uint8_t {
    kTrackStrings = 0,  // fretted instrument
    kTrackDrums = 1,
    kTrackKeys = 2,
    kTrackAudio = 3,
    kTrackChords = 4,
};
constexpr uint8_t kTrackKindCount = 5;

const char* trackKindKey(uint8_t kind);    // "strings" ... ; "" for any other value
const char* trackKindLabel(uint8_t kind);  // "Strings" ... (English); "" for any other value

// Track flags.
constexpr uint8_t kTrackMuted = 1;
constexpr uint8_t kTrackSoundFont = 2;
constexpr uint8_t kTrackSolo = 4;
constexpr uint8_t kTrackSynth = 8;

// Track view flags.
constexpr uint8_t kTrackHideUnusedRows = 1;
constexpr uint8_t kTrackCollapsed = 2;

constexpr uint32_t kMaxTrackStrings = 16;
constexpr uint32_t kMaxDrumLanes = 16;
constexpr uint32_t kDrumPads = 20;

#pragma pack(push, 1)

// Mix of one drum lane.
struct LaneMix {
    uint8_t volume;  // 0..127, default 100
    int8_t pan;      // -64..63
    int8_t tune;     // -12..12
    uint8_t decay;   // 0..127, default 64
    uint8_t flags;   // bit 0 muted, bit 1 solo

    static void defaults(LaneMix* out);
};
static_assert(sizeof(LaneMix) == 5);

constexpr uint8_t kLaneMuted = 1;
constexpr uint8_t kLaneSolo = 2;

// Row kind 1. Packed: the pad mask sits at an odd offset in the image.
struct Track {
    uint32_t id;
    char name[48];
    uint8_t count;       // strings (strings) or lanes (drums), 1..16; else 0
    uint8_t tuning[16];  // open-string pitches, highest string first; drums: each lane's note
    uint8_t capo;
    uint8_t maxFret;
    uint8_t program;
    uint8_t flags;
    uint8_t kind;  // TrackKind
    uint8_t kit;   // drums: built-in lane layout it was made from
    uint8_t volume;
    int8_t pan;
    LaneMix mix[16];
    uint8_t rangeLow;   // keys: lowest note
    uint8_t rangeHigh;  // keys: highest note
    uint8_t viewFlags;
    int8_t written;    // written transposition, -31..31
    uint8_t leftHand;  // keys: voices 1..4 that the left hand plays
    uint8_t reserved[3];
    uint8_t laneElement[16];  // drums: drum piece of each lane
    char laneName[16][12];
    uint32_t padMask;  // bits 0..19
    uint8_t padElement[20];
    uint8_t padTechnique[20];
    uint8_t reserved2[3];

    // Pad digit % 10 + 10 x second bank has a hit of its own.
    static bool hasPad(const Track& t, uint32_t digit, bool second);
    // First lane below min(count, 16) holding the piece, else -1.
    static int32_t laneOfPiece(const Track& t, uint32_t piece);
    // Sound family for the library's default instruments: 0 guitar, 1 bass,
    // 2 piano, 3 none.
    static uint32_t defaultSoundChoice(const Track& t);
    // The drum piece of a lane of a drum track, or null.
    static const DrumPiece* lanePiece(const Track& t, uint32_t lane);
    // Lanes from the pieces (at most 16) with default mixes; names cleared, pads kept.
    static void setDrumLanes(Track& t, const uint8_t* pieces, uint32_t n);
    // The lane's own name, else its piece's short label, else "".
    static const char* laneNameOf(const Track& t, uint32_t lane);
    // The lane's own name, else its piece's display name in the interface
    // language, else "".
    static const char* laneDisplayName(const Track& t, uint32_t lane);
    // piece | technique << 8 of a pad: its own hit, else the default one.
    static uint32_t padHit(const Track& t, uint32_t digit, bool second);
};
static_assert(sizeof(Track) == 420);
static_assert(offsetof(Track, name) == 4);
static_assert(offsetof(Track, count) == 52);
static_assert(offsetof(Track, tuning) == 53);
static_assert(offsetof(Track, capo) == 69);
static_assert(offsetof(Track, maxFret) == 70);
static_assert(offsetof(Track, program) == 71);
static_assert(offsetof(Track, flags) == 72);
static_assert(offsetof(Track, kind) == 73);
static_assert(offsetof(Track, kit) == 74);
static_assert(offsetof(Track, volume) == 75);
static_assert(offsetof(Track, pan) == 76);
static_assert(offsetof(Track, mix) == 77);
static_assert(offsetof(Track, rangeLow) == 157);
static_assert(offsetof(Track, rangeHigh) == 158);
static_assert(offsetof(Track, viewFlags) == 159);
static_assert(offsetof(Track, written) == 160);
static_assert(offsetof(Track, leftHand) == 161);
static_assert(offsetof(Track, reserved) == 162);
static_assert(offsetof(Track, laneElement) == 165);
static_assert(offsetof(Track, laneName) == 181);
static_assert(offsetof(Track, padMask) == 373);
static_assert(offsetof(Track, padElement) == 377);
static_assert(offsetof(Track, padTechnique) == 397);
static_assert(offsetof(Track, reserved2) == 417);

#pragma pack(pop)

// Row kind 2: placements sit on voices; a track has one or more.
struct Voice {
    uint32_t id;
    uint32_t trackId;
};
static_assert(sizeof(Voice) == 8);

// Gain, transposition, velocity ramp and fades of a clip.
struct ClipMods {
    int16_t gain;  // tenths of a decibel, -600..120
    int8_t transpose;      // -24..24
    int8_t velocityStart;  // per cent, -100..100
    int8_t velocityEnd;    // per cent, -100..100
    uint8_t reserved[3];
    int64_t fadeIn;   // ticks, >= 0
    int64_t fadeOut;  // ticks, >= 0; fadeIn + fadeOut <= the clip's length

    static bool isValid(const ClipMods& m, int64_t clipLength);
    static bool isEmpty(const ClipMods& m);
    // Amplitude factor of the gain and fades at a position (ticks into the clip).
    static double gainAt(const ClipMods& m, int64_t clipLength, double position);
    // A note's velocity under the velocity ramp, 1..127 unless there is no ramp.
    static uint32_t velocityAt(const ClipMods& m, int64_t clipLength, double position, uint32_t velocity);
};
static_assert(sizeof(ClipMods) == 24);
static_assert(offsetof(ClipMods, transpose) == 2);
static_assert(offsetof(ClipMods, velocityEnd) == 4);
static_assert(offsetof(ClipMods, fadeIn) == 8);
static_assert(offsetof(ClipMods, fadeOut) == 16);

// Where Read Music read a clip from; sheet 0 = not read.
struct ClipRead {
    uint32_t sheet;
    uint16_t page;
    uint8_t part;
    uint8_t voice;  // 0..3
    uint32_t reads;
    uint32_t reserved;
    float region[4];  // x0, y0, x1, y1; x1 <= x0 means no region

    static bool isValid(const ClipRead& r);
    // Same sheet and page, and the same region (overlap of at least 0.9 of each).
    static bool matches(const ClipRead& a, const ClipRead& b);
};
static_assert(sizeof(ClipRead) == 32);
static_assert(offsetof(ClipRead, page) == 4);
static_assert(offsetof(ClipRead, part) == 6);
static_assert(offsetof(ClipRead, voice) == 7);
static_assert(offsetof(ClipRead, reads) == 8);
static_assert(offsetof(ClipRead, region) == 16);

// Row kind 3.
struct ClipContent {
    uint32_t id;
    uint32_t trackId;
    int64_t length;  // ticks, > 0
    ClipMods mods;
    char name[32];
    uint32_t source;    // media source of an audio clip, 0 = none
    uint32_t reserved;  // never stored
    double offset;      // seconds into the source
    ClipRead read;

    static void setName(char (&name)[32], const char* text);
};
static_assert(sizeof(ClipContent) == 120);
static_assert(offsetof(ClipContent, length) == 8);
static_assert(offsetof(ClipContent, mods) == 16);
static_assert(offsetof(ClipContent, name) == 40);
static_assert(offsetof(ClipContent, source) == 72);
static_assert(offsetof(ClipContent, reserved) == 76);
static_assert(offsetof(ClipContent, offset) == 80);
static_assert(offsetof(ClipContent, read) == 88);

// Row kind 4.
struct Placement {
    uint32_t id;
    uint32_t voice;
    uint32_t clip;  // a clip content of the voice's track
    uint32_t flags;  // bit 0 muted
    int64_t start;   // ticks, >= 0
    int64_t span;    // ticks, >= 0; 0 plays the clip once
};
static_assert(sizeof(Placement) == 32);
static_assert(offsetof(Placement, flags) == 12);
static_assert(offsetof(Placement, start) == 16);
static_assert(offsetof(Placement, span) == 24);

constexpr uint32_t kPlacementMuted = 1;

}  // namespace kv
