#pragma once

#include <cstdint>

#include "core/base/Array.h"
#include "core/smart/SmartChords.h"
#include "core/smart/SmartPitched.h"

// What the player styles' bar generators share with their frame.

namespace kv {

struct Document;
struct SmartPart;
struct Track;

// Marks a generator sets on a note for the finishing pass.
constexpr uint8_t kMarkTie = 0x01;
constexpr uint8_t kMarkTieAcrossChords = 0x02;
constexpr uint8_t kMarkGrace = 0x04;
constexpr uint8_t kMarkGapBeforeRepeat = 0x08;
constexpr uint8_t kMarkMayCurve = 0x10;
constexpr uint8_t kMarkTieWithinBar = 0x20;

struct PitchedNote {
    SmartNote note;
    uint8_t marks;
    uint8_t edge;  // 1 made in an intro bar, 2 in the last bar
};

struct PitchedPartCtx {
    const Document* doc;
    const SmartPart* part;
    const Track* track;
    const SmartChordArray* spans;
    Allocator* allocator;
    int32_t lo, hi;  // the instrument's range
    bool isStrings;
};

struct PitchedBar {
    int64_t start, length, end;
    uint32_t kind;  // 0 simple, 1 a 2880-tick bar, 2 compound
    int64_t cycle;
    uint32_t index;   // bar number from the song's start
    uint32_t relBar;  // from the part's first bar
    uint32_t role;    // 0 plain, 1 intro, 2 last intro bar, 3 before the last, 4 the last
    uint32_t level, density;
    uint32_t scale;
};

struct SmartVoicing {
    uint32_t count;
    int32_t pitches[6];
    uint8_t strings[6];
    uint8_t frets[6];
    int32_t bassIndex;
    int32_t fifthIndex;
};

struct SmartVoicingCache {
    int32_t centre;
    char text[24];
    SmartVoicing voicing;
    uint8_t valid;
};

struct FourPartVoicing {
    uint8_t valid;
    int32_t bass, soprano, alto, tenor;
};

bool smartChordVoicing(const PitchedPartCtx& ctx, int32_t lo, int32_t hi, const ChordSpan* span,
                       SmartVoicingCache* cache, SmartVoicing* out);
// One voicing per span, in span order (the array is the caller's).
void buildFourPartVoicings(const PitchedPartCtx& ctx, PitchWindow window, Array<FourPartVoicing>* out);
uint32_t sectionRolePitches(const PitchedPartCtx& ctx, uint32_t role, const FourPartVoicing& v, PitchWindow window,
                            int32_t* out);

// Segments of a bar cut at the chord spans that start inside it.
uint32_t barBoundaries(const SmartChordArray& spans, const PitchedBar& bar, int64_t* out);
// The pitch of a class in [from, to] nearest to target, the lower of two; -1 when none.
int32_t classNear(int32_t pc, int32_t from, int32_t to, int32_t target);

void pushPitched(Array<PitchedNote>* buf, int64_t tick, int64_t length, int32_t pitch, uint32_t velocity,
                 uint8_t marks, uint32_t string = 0, int32_t fret = 0, uint32_t flags = 0);

void fingerBar(const PitchedPartCtx& ctx, PitchWindow window, const PitchedBar& bar, SmartVoicingCache* cache,
               Array<PitchedNote>* buf);
void stringSectionBar(const PitchedPartCtx& ctx, PitchWindow window, const PitchedBar& bar,
                      const Array<FourPartVoicing>& voicings, uint32_t trackRole, Array<PitchedNote>* buf);
void chantBar(const PitchedPartCtx& ctx, PitchWindow window, const PitchedBar& bar,
              const Array<FourPartVoicing>& voicings, Array<PitchedNote>* buf);
void bellsBar(const PitchedPartCtx& ctx, PitchWindow window, const PitchedBar& bar, int32_t* anchor,
              Array<PitchedNote>* buf);
void padBar(const PitchedPartCtx& ctx, PitchWindow window, const PitchedBar& bar, int32_t* melody,
            Array<PitchedNote>* buf);
void droneBar(const PitchedPartCtx& ctx, PitchWindow window, const PitchedBar& bar, Array<PitchedNote>* buf);

// The key's tonic at the bar, else the first chord's root, else C.
int32_t droneTonic(const PitchedPartCtx& ctx, uint32_t bar);

}  // namespace kv
