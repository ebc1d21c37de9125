#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace kv {

// Entity components: fixed little-endian images with explicit zero reserved
// bytes and no hidden padding, so snapshots compare and hash byte for byte.
// Texts are UTF-8, zero-terminated and zero-filled behind the text.
static_assert(std::endian::native == std::endian::little, "component images are little-endian");

struct ComponentBit {
    static constexpr uint32_t kNoteCore = 0x1;
    static constexpr uint32_t kStringFret = 0x2;
    static constexpr uint32_t kArticulations = 0x4;
    static constexpr uint32_t kBend = 0x8;
    static constexpr uint32_t kNoteClip = 0x10;
    static constexpr uint32_t kGraces = 0x20;
    static constexpr uint32_t kAutomationPoint = 0x40;
    static constexpr uint32_t kPointClip = 0x80;
    static constexpr uint32_t kMods = 0x100;
    static constexpr uint32_t kOrnament = 0x200;
    static constexpr uint32_t kChord = 0x400;
    static constexpr uint32_t kChordClip = 0x800;
    static constexpr uint32_t kLyric = 0x1000;
    static constexpr uint32_t kNoteHints = 0x2000;
    static constexpr uint32_t kNoteText = 0x4000;
    static constexpr uint32_t kFingering = 0x8000;
    static constexpr uint32_t kVerses = 0x10000;
    static constexpr uint32_t kNudge = 0x20000;
    static constexpr uint32_t kTechniqueChoice = 0x40000;
    static constexpr uint32_t kAll = 0x7ffff;
};

constexpr uint32_t kComponentCount = 19;

// Bits 0..25 of `Articulations::bits`; bits 26..30 hold a harmonic fret.
struct ArticulationBit {
    static constexpr uint32_t kHammerOn = 1u << 0;
    static constexpr uint32_t kPullOff = 1u << 1;
    static constexpr uint32_t kSlideIn = 1u << 2;
    static constexpr uint32_t kSlideOut = 1u << 3;
    static constexpr uint32_t kSlideToNext = 1u << 4;
    static constexpr uint32_t kPalmMute = 1u << 5;
    static constexpr uint32_t kLetRing = 1u << 6;
    static constexpr uint32_t kDeadNote = 1u << 7;
    static constexpr uint32_t kHarmonic = 1u << 8;
    static constexpr uint32_t kVibrato = 1u << 9;
    static constexpr uint32_t kTap = 1u << 10;
    static constexpr uint32_t kGhost = 1u << 11;
    static constexpr uint32_t kAccent = 1u << 12;
    static constexpr uint32_t kStaccato = 1u << 13;
    static constexpr uint32_t kPickDown = 1u << 14;
    static constexpr uint32_t kPickUp = 1u << 15;
    static constexpr uint32_t kPinchHarmonic = 1u << 16;
    static constexpr uint32_t kTenuto = 1u << 17;
    static constexpr uint32_t kMarcato = 1u << 18;
    static constexpr uint32_t kFermata = 1u << 19;
    static constexpr uint32_t kShiftSlide = 1u << 20;
    static constexpr uint32_t kSlideInAbove = 1u << 21;
    static constexpr uint32_t kSlideOutUp = 1u << 22;
    static constexpr uint32_t kArtificialHarmonic = 1u << 23;
    static constexpr uint32_t kTappedHarmonic = 1u << 24;
    static constexpr uint32_t kSemiHarmonic = 1u << 25;
    static constexpr uint32_t kHarmonicFretShift = 26;
    static constexpr uint32_t kHarmonicFretMask = 0x1fu << kHarmonicFretShift;
};

struct GraceFlag {
    static constexpr uint8_t kDead = 1;
    static constexpr uint8_t kLegato = 2;
    static constexpr uint8_t kSlide = 4;
};

struct ModTarget {
    static constexpr uint8_t kPitch = 0;
    static constexpr uint8_t kLevel = 1;
    static constexpr uint8_t kCc = 2;
    static constexpr uint8_t kPressure = 3;
};

struct ModFlag {
    static constexpr uint8_t kWhammy = 1;
};

struct NoteCore {
    static constexpr uint32_t kBit = ComponentBit::kNoteCore;
    int64_t start;
    int64_t length;
    uint8_t velocity;
    uint8_t pitch;
    int8_t detune;
    uint8_t reserved[5];
};

struct StringFret {
    static constexpr uint32_t kBit = ComponentBit::kStringFret;
    uint8_t string;
    int8_t fret;
    uint8_t reserved[2];
};

struct Articulations {
    static constexpr uint32_t kBit = ComponentBit::kArticulations;
    uint32_t bits;
};

struct BendPoint {
    uint16_t position;
    int16_t cents;
};

struct Bend {
    static constexpr uint32_t kBit = ComponentBit::kBend;
    uint8_t count;
    uint8_t reserved[3];
    BendPoint points[8];

    // Presets 0..6 of the bend card; any other number leaves the bend empty.
    Bend& preset(uint32_t number);
    static const char* presetLabel(uint32_t number);
    static bool equals(const Bend& a, const Bend& b);
    // The bend's height in quarter steps as drawn over the tab ("½", "full"...).
    const char* amountLabel() const;
};

struct NoteClip {
    static constexpr uint32_t kBit = ComponentBit::kNoteClip;
    int32_t clip;
};

struct GraceNote {
    int16_t offset;
    uint16_t length;
    uint8_t string;
    uint8_t fret;
    uint8_t velocity;
    uint8_t flags;
};

struct Graces {
    static constexpr uint32_t kBit = ComponentBit::kGraces;
    uint8_t count;
    uint8_t reserved[3];
    GraceNote notes[8];

    // How far the on-beat graces reach after the note's start.
    uint32_t extent() const;
    static bool equals(const Graces& a, const Graces& b);
};

struct AutomationPoint {
    static constexpr uint32_t kBit = ComponentBit::kAutomationPoint;
    int64_t tick;
    int32_t value;
    uint8_t shape;
    int8_t curvature;
    uint8_t reserved[2];
};

struct PointClip {
    static constexpr uint32_t kBit = ComponentBit::kPointClip;
    int32_t clip;
};

struct ModPoint {
    uint16_t position;
    int16_t value;
};

struct ModCurve {
    uint8_t target;
    uint8_t number;
    uint8_t flags;
    uint8_t pointCount;
    ModPoint points[6];

    ModCurve& whammyPreset(uint32_t number);
    ModCurve& levelPreset(uint32_t number);
    ModCurve& pedalPreset(uint8_t value);
    // The preset menu of a curve of that target: a pitch curve offers "Dip",
    // "Dive", "Dive+R", "Pre" and "Remove", a level curve "In", "Out",
    // "Swell" and "Remove", any other only "Remove". Entries in the
    // interface language; the empty text past the menu.
    static uint32_t presetMenuCount(uint8_t target);
    static const char* presetMenuLabel(uint8_t target, uint32_t entry);
    static bool equals(const ModCurve& a, const ModCurve& b);
    // Short label into out (NUL-terminated); answers the characters written.
    uint32_t label(char* out, uint32_t size) const;
};

struct Mods {
    static constexpr uint32_t kBit = ComponentBit::kMods;
    uint8_t count;
    uint8_t reserved[3];
    ModCurve curves[3];
};

struct Ornament {
    static constexpr uint32_t kBit = ComponentBit::kOrnament;
    uint8_t tremolo;
    uint8_t trill;
    int8_t trillStep;
    uint8_t strum;
    uint16_t strumSpan;
    uint8_t rasgueado;
    uint8_t reserved;

    // "tr", "trem. 16" or "rasg. pai" into out; answers the characters written.
    uint32_t label(char* out, uint32_t size) const;
};

struct Chord {
    static constexpr uint32_t kBit = ComponentBit::kChord;
    static constexpr uint32_t kNameBytes = 24;
    int64_t start;
    char name[kNameBytes];
    uint8_t hasFrets;
    uint8_t fret;
    uint8_t frets[8];
    int8_t dx;
    int8_t dy;
    uint8_t reserved[4];

    // Keeps the longest prefix of at most 23 bytes that ends on a character boundary.
    void setName(const char* text);
};

struct ChordClip {
    static constexpr uint32_t kBit = ComponentBit::kChordClip;
    int32_t clip;
};

struct Lyric {
    static constexpr uint32_t kBit = ComponentBit::kLyric;
    char text[23];
    uint8_t hyphen;
};

struct NoteHints {
    static constexpr uint32_t kBit = ComponentBit::kNoteHints;
    int8_t spell;
    uint8_t stem;
    uint8_t beam;
    uint8_t staff;
};

struct NoteText {
    static constexpr uint32_t kBit = ComponentBit::kNoteText;
    char text[32];
};

struct Fingering {
    static constexpr uint32_t kBit = ComponentBit::kFingering;
    uint8_t finger;
    uint8_t pluck;
    uint8_t hand;
    uint8_t reserved;
};

struct Verses {
    static constexpr uint32_t kBit = ComponentBit::kVerses;
    char text[4][23];
    uint8_t hyphen[4];
};

// Offsets of the note's score marks: dynamic, words, technique, fingering.
struct Nudge {
    static constexpr uint32_t kBit = ComponentBit::kNudge;
    int8_t x[4];
    int8_t y[4];
};

struct TechniqueChoice {
    static constexpr uint32_t kBit = ComponentBit::kTechniqueChoice;
    uint8_t technique;
    uint8_t reserved[3];
};

// One whole entity: the mask, then every component in bit order at a fixed
// place. Components whose bit is clear, and the reserved words, are zero.
struct EntitySnapshot {
    uint32_t mask;
    uint32_t reserved0;
    NoteCore noteCore;
    StringFret stringFret;
    Articulations articulations;
    Bend bend;
    NoteClip noteClip;
    Graces graces;
    uint32_t reserved1;
    AutomationPoint automationPoint;
    PointClip pointClip;
    Mods mods;
    Ornament ornament;
    uint32_t reserved2;
    Chord chord;
    ChordClip chordClip;
    Lyric lyric;
    NoteHints noteHints;
    NoteText noteText;
    Fingering fingering;
    Verses verses;
    Nudge nudge;
    TechniqueChoice techniqueChoice;

    void clear();
    bool has(uint32_t bits) const { return (mask & bits) == bits; }

    // The lyric line (0 base, 1..4 verses) the note shows for a chosen verse, -1 for none.
    int32_t resolveVerse(uint32_t verse) const;
    // The text of a lyric line and its hyphen, or null.
    const char* lyricText(uint32_t verse, bool* hyphen) const;

    // The component of bit index i (0 for NoteCore .. 18 for TechniqueChoice).
    void* component(uint32_t i);
    const void* component(uint32_t i) const;
};

constexpr uint32_t kEntitySnapshotBytes = 496;

// Sizes and snapshot offsets of the components, by bit index.
constexpr uint32_t kComponentSizes[kComponentCount] = {24, 4, 4, 36, 4, 68, 16, 4, 88, 8,
                                                       48, 4, 24, 4, 32, 4, 96, 8, 4};
constexpr uint32_t kComponentOffsets[kComponentCount] = {8,   32,  36,  40,  76,  80,  152, 168, 172, 260,
                                                         272, 320, 324, 348, 352, 384, 388, 484, 492};

inline void* EntitySnapshot::component(uint32_t i) {
    return reinterpret_cast<unsigned char*>(this) + kComponentOffsets[i];
}
inline const void* EntitySnapshot::component(uint32_t i) const {
    return reinterpret_cast<const unsigned char*>(this) + kComponentOffsets[i];
}

static_assert(sizeof(NoteCore) == 24 && alignof(NoteCore) == 8);
static_assert(offsetof(NoteCore, start) == 0 && offsetof(NoteCore, length) == 8);
static_assert(offsetof(NoteCore, velocity) == 16 && offsetof(NoteCore, pitch) == 17);
static_assert(offsetof(NoteCore, detune) == 18 && offsetof(NoteCore, reserved) == 19);
static_assert(sizeof(StringFret) == 4 && offsetof(StringFret, fret) == 1 && offsetof(StringFret, reserved) == 2);
static_assert(sizeof(Articulations) == 4);
static_assert(sizeof(BendPoint) == 4 && offsetof(BendPoint, cents) == 2);
static_assert(sizeof(Bend) == 36 && offsetof(Bend, reserved) == 1 && offsetof(Bend, points) == 4);
static_assert(sizeof(NoteClip) == 4);
static_assert(sizeof(GraceNote) == 8 && offsetof(GraceNote, length) == 2 && offsetof(GraceNote, string) == 4);
static_assert(offsetof(GraceNote, fret) == 5 && offsetof(GraceNote, velocity) == 6 && offsetof(GraceNote, flags) == 7);
static_assert(sizeof(Graces) == 68 && offsetof(Graces, reserved) == 1 && offsetof(Graces, notes) == 4);
static_assert(sizeof(AutomationPoint) == 16 && alignof(AutomationPoint) == 8);
static_assert(offsetof(AutomationPoint, value) == 8 && offsetof(AutomationPoint, shape) == 12);
static_assert(offsetof(AutomationPoint, curvature) == 13 && offsetof(AutomationPoint, reserved) == 14);
static_assert(sizeof(PointClip) == 4);
static_assert(sizeof(ModPoint) == 4 && offsetof(ModPoint, value) == 2);
static_assert(sizeof(ModCurve) == 28 && offsetof(ModCurve, number) == 1 && offsetof(ModCurve, flags) == 2);
static_assert(offsetof(ModCurve, pointCount) == 3 && offsetof(ModCurve, points) == 4);
static_assert(sizeof(Mods) == 88 && offsetof(Mods, reserved) == 1 && offsetof(Mods, curves) == 4);
static_assert(sizeof(Ornament) == 8 && offsetof(Ornament, trill) == 1 && offsetof(Ornament, trillStep) == 2);
static_assert(offsetof(Ornament, strum) == 3 && offsetof(Ornament, strumSpan) == 4);
static_assert(offsetof(Ornament, rasgueado) == 6 && offsetof(Ornament, reserved) == 7);
static_assert(sizeof(Chord) == 48 && alignof(Chord) == 8 && offsetof(Chord, name) == 8);
static_assert(offsetof(Chord, hasFrets) == 32 && offsetof(Chord, fret) == 33 && offsetof(Chord, frets) == 34);
static_assert(offsetof(Chord, dx) == 42 && offsetof(Chord, dy) == 43 && offsetof(Chord, reserved) == 44);
static_assert(sizeof(ChordClip) == 4);
static_assert(sizeof(Lyric) == 24 && offsetof(Lyric, hyphen) == 23);
static_assert(sizeof(NoteHints) == 4 && offsetof(NoteHints, stem) == 1 && offsetof(NoteHints, beam) == 2);
static_assert(offsetof(NoteHints, staff) == 3);
static_assert(sizeof(NoteText) == 32);
static_assert(sizeof(Fingering) == 4 && offsetof(Fingering, pluck) == 1 && offsetof(Fingering, hand) == 2);
static_assert(offsetof(Fingering, reserved) == 3);
static_assert(sizeof(Verses) == 96 && offsetof(Verses, hyphen) == 92);
static_assert(sizeof(Nudge) == 8 && offsetof(Nudge, y) == 4);
static_assert(sizeof(TechniqueChoice) == 4 && offsetof(TechniqueChoice, reserved) == 1);

static_assert(sizeof(EntitySnapshot) == kEntitySnapshotBytes && alignof(EntitySnapshot) == 8);
static_assert(std::is_trivially_copyable_v<EntitySnapshot> && std::is_standard_layout_v<EntitySnapshot>);
static_assert(std::has_unique_object_representations_v<EntitySnapshot>, "no hidden padding");
static_assert(offsetof(EntitySnapshot, mask) == 0 && offsetof(EntitySnapshot, reserved0) == 4);
static_assert(offsetof(EntitySnapshot, noteCore) == kComponentOffsets[0]);
static_assert(offsetof(EntitySnapshot, stringFret) == kComponentOffsets[1]);
static_assert(offsetof(EntitySnapshot, articulations) == kComponentOffsets[2]);
static_assert(offsetof(EntitySnapshot, bend) == kComponentOffsets[3]);
static_assert(offsetof(EntitySnapshot, noteClip) == kComponentOffsets[4]);
static_assert(offsetof(EntitySnapshot, graces) == kComponentOffsets[5]);
static_assert(offsetof(EntitySnapshot, reserved1) == 148);
static_assert(offsetof(EntitySnapshot, automationPoint) == kComponentOffsets[6]);
static_assert(offsetof(EntitySnapshot, pointClip) == kComponentOffsets[7]);
static_assert(offsetof(EntitySnapshot, mods) == kComponentOffsets[8]);
static_assert(offsetof(EntitySnapshot, ornament) == kComponentOffsets[9]);
static_assert(offsetof(EntitySnapshot, reserved2) == 268);
static_assert(offsetof(EntitySnapshot, chord) == kComponentOffsets[10]);
static_assert(offsetof(EntitySnapshot, chordClip) == kComponentOffsets[11]);
static_assert(offsetof(EntitySnapshot, lyric) == kComponentOffsets[12]);
static_assert(offsetof(EntitySnapshot, noteHints) == kComponentOffsets[13]);
static_assert(offsetof(EntitySnapshot, noteText) == kComponentOffsets[14]);
static_assert(offsetof(EntitySnapshot, fingering) == kComponentOffsets[15]);
static_assert(offsetof(EntitySnapshot, verses) == kComponentOffsets[16]);
static_assert(offsetof(EntitySnapshot, nudge) == kComponentOffsets[17]);
static_assert(offsetof(EntitySnapshot, techniqueChoice) == kComponentOffsets[18]);

}  // namespace kv
