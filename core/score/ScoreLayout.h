#pragma once

#include <cstdint>

#include "core/base/Array.h"

namespace kv {

// The engraver's logical output: staves with their measures, rhythmic events
// and notes, plus the song-wide marks. Every array belongs to the layout.

enum StaffClef : uint8_t {
    kClefTreble = 0,
    kClefTreble8vb = 1,
    kClefBass = 2,
    kClefBass8vb = 3,
    kClefPercussion = 4,
    kClefTab = 5,
};

enum StaffRole : uint8_t {
    kStaffUpper = 0,
    kStaffLower = 1,
    kStaffTab = 2,
};

struct LayoutMeasure {
    uint32_t barIndex;
    int64_t startTick;
    int64_t length;
    uint8_t beats;
    uint8_t beatType;
    int8_t keyFifths;
    uint8_t keyMode;
    uint8_t timeShown;
    uint8_t keyShown;
    uint8_t voiceCount;
    uint8_t implicit;
    uint8_t clef;
    uint32_t firstEvent;
    uint32_t eventCount;
    uint32_t voice1Start;
    uint8_t clefChanged;
    uint8_t clefFromRow;
    uint32_t voiceStart[4];
};

struct LayoutEvent {
    int64_t tick;
    int64_t duration;
    uint8_t noteValue;
    uint8_t dots;
    uint8_t tupletActual;
    uint8_t rest;
    uint8_t voice;
    uint8_t hidden;
    uint8_t tremolo;
    uint8_t trill;
    uint8_t stem;
    uint8_t beam;
    uint8_t strum;
    uint8_t tupletNormal;
    uint32_t firstNote;
    uint32_t noteCount;
    int32_t nextInVoice;
    uint8_t rasgueado;
    uint8_t measureRepeat;
    uint8_t repeatCount;
    int64_t tupletStart;
    int64_t tupletLength;
};

struct LayoutNote {
    uint64_t entity;
    int16_t staffPosition;
    int8_t alter;
    uint8_t accidental;
    uint8_t tiedFrom;
    uint8_t tiedTo;
    uint8_t head;
    uint8_t string;
    int8_t fret;
    uint8_t courtesy;
    uint8_t hiHatMark;
    uint8_t bendShape;
    uint32_t articulations;
    uint16_t bendMax;
    uint8_t fingering[3];
    uint8_t stringsTrack;
    uint8_t staffHint;
    int8_t offsets[2];
    uint8_t technique;
    int64_t sourceTick;
    int64_t sourceEnd;
};

struct LayoutStaff {
    uint32_t trackIndex;
    uint32_t firstVoiceId;
    uint8_t clef;
    uint8_t role;
    uint8_t lineCount;
    uint8_t partIndex;
    uint8_t tabAlone;
    Array<LayoutMeasure> measures;
    Array<LayoutEvent> events;
    Array<LayoutNote> notes;
};

struct LayoutChordDiagram {
    uint32_t staff;
    uint8_t baseFret;
    uint8_t strings;
    uint8_t frets[8];
    int64_t tick;
};

struct LayoutDirection {
    uint32_t staff;
    int64_t tick;
    uint8_t kind;
    uint8_t flag;
    uint8_t verse;
    uint8_t aux[5];
    uint32_t textOffset;
    uint32_t textLength;
    double value;
    uint64_t source;
};

struct LayoutGraceNote {
    uint32_t event;
    uint32_t note;
    uint32_t staff;
    int16_t staffPosition;
    int8_t alter;
    uint8_t accidental;
    uint8_t string;
    uint8_t fretOrPitch;
    uint8_t flags;
    uint8_t index;
};

struct LayoutHairpin {
    int64_t start;
    int64_t end;
    uint32_t staff;
    uint8_t crescendo;
    uint8_t source;
    uint8_t reserved;
};

struct LayoutPedal {
    int64_t start;
    int64_t end;
    uint32_t staff;
    uint8_t pedal;
    uint8_t change;
    uint8_t open;
};

struct LayoutConnection {
    uint32_t staff;
    uint32_t fromEvent;
    uint32_t toEvent;
    uint32_t fromNote;
    uint32_t toNote;
    int32_t slurId;
    uint8_t slurKind;
    uint8_t slurPlacement;
    uint8_t kind;
    uint8_t reserved;
};

// A volta bracket over printed bars.
struct LayoutEnding {
    uint32_t firstBar;
    uint32_t lastBar;
    uint8_t open;
    char label[15];
};

// One run of consecutive source bars laid end to end with others.
struct BarRun {
    uint32_t first;
    uint32_t last;
    double speed;
    const char* title;
    int32_t tracks[4];
};

struct ScoreLayout {
    Array<LayoutStaff> staves;
    Array<LayoutChordDiagram> chordDiagrams;
    Array<LayoutDirection> directions;
    Array<char> text;
    Array<LayoutGraceNote> graceNotes;
    Array<LayoutHairpin> hairpins;
    Array<LayoutPedal> pedals;
    Array<LayoutConnection> connections;
    Array<uint32_t> barNumbers;
    Array<uint8_t> barFlags;
    Array<uint8_t> swingBars;
    Array<uint8_t> barCounts;
    Array<LayoutEnding> endings;
    uint32_t barCount;
    uint8_t folded;
    uint8_t jump;
    uint8_t pickup;

    // Every array empty on the allocator (null: the default one).
    void init(Allocator* allocator);
    // Gives back every array, the staves' own included, and leaves them empty.
    void free();
};

}  // namespace kv
