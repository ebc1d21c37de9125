#pragma once

#include <cstdint>
#include <cstring>

// The words view.json stores for the view state's numbered choices; the
// number is the index.

namespace kv {

struct NameTable {
    const char* const* names;
    uint32_t count;
};

template <uint32_t N>
constexpr NameTable nameTable(const char* const (&names)[N]) {
    return {names, N};
}

// The index of the word, or fallback for null and unknown words.
inline uint32_t indexOfName(const NameTable& t, const char* word, uint32_t fallback) {
    if (!word) return fallback;
    for (uint32_t i = 0; i < t.count; ++i)
        if (std::strcmp(t.names[i], word) == 0) return i;
    return fallback;
}

// The word of the index, or that of fallback when out of range.
inline const char* nameOfIndex(const NameTable& t, uint32_t index, uint32_t fallback) {
    return t.names[index < t.count ? index : fallback];
}

namespace viewnames {

inline constexpr const char* kGrid[] = {"step", "auto",  "bar",   "1/2",   "1/4",   "1/8",  "1/16",
                                        "1/32", "1/64",  "1/4T",  "1/8T",  "1/16T", "1/32T"};
inline constexpr const char* kLens[] = {"none", "velocity", "timing", "length", "detune", "confidence"};
inline constexpr const char* kSetupSection[] = {"page", "staves", "spacing",  "notation",    "repeats",
                                                "text", "rhythm", "song",     "presentation"};
inline constexpr const char* kScale[] = {"major",
                                         "natural-minor",
                                         "harmonic-minor",
                                         "melodic-minor",
                                         "dorian",
                                         "phrygian",
                                         "lydian",
                                         "mixolydian",
                                         "locrian",
                                         "major-pentatonic",
                                         "minor-pentatonic",
                                         "blues",
                                         "major-arpeggio",
                                         "minor-arpeggio",
                                         "dominant-7-arpeggio",
                                         "major-7-arpeggio",
                                         "minor-7-arpeggio",
                                         "half-diminished-arpeggio",
                                         "diminished-7-arpeggio"};
// Roots are stored 1..12; index 0 holds no root.
inline constexpr const char* kRoot[] = {"", "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
// Tools are numbered 1..16; index 0 holds none.
inline constexpr const char* kTrayTool[] = {"",      "transpose", "review",   "tuner", "keypad", "write",
                                            "chart", "instrument", "brush",   "chord", "graces", "modifier",
                                            "bend",  "smart",      "note",    "ask",   "shortcuts"};
inline constexpr const char* kTraySelection[] = {"none", "notes", "bent", "graced", "modded", "chord", "smart"};
inline constexpr const char* kFollow[] = {"off", "page", "continuous"};
inline constexpr const char* kStageLayout[] = {"lines", "notation", "chart", "bigChord", "lyrics"};
inline constexpr const char* kStageTheme[] = {"stage", "daylight"};
inline constexpr const char* kStageShows[] = {"chords", "lyrics", "cues", "guessed", "tab"};
inline constexpr const char* kStageHeader[] = {"section", "next", "bar", "beats", "tempo"};
inline constexpr const char* kFace[] = {"auto", "fretboard", "keyboard", "pads"};
inline constexpr const char* kOthers[] = {"auto", "off", "dim"};
inline constexpr const char* kLabels[] = {"auto", "names", "none", "degrees", "intervals"};
inline constexpr const char* kInstrumentOrientation[] = {"auto", "horizontal", "vertical"};
inline constexpr const char* kSpacing[] = {"auto", "real", "even"};
inline constexpr const char* kWindow[] = {"follow", "whole", "low", "high"};
inline constexpr const char* kLookahead[] = {"4 beats", "2 beats", "8 beats", "1 bar", "2 bars"};
inline constexpr const char* kKeys[] = {"auto", "small", "medium", "large"};
inline constexpr const char* kOverlay[] = {"none", "key", "scale", "chord"};
inline constexpr const char* kVelocity[] = {"position", "fixed", "pressure"};
inline constexpr const char* kSongRows[] = {"markers", "signature", "key", "chords", "tempo", "lyrics", "rhythm"};
inline constexpr const char* kScoreFont[] = {"bravura", "leland", "petaluma"};
inline constexpr const char* kSoundMode[] = {"rack", "patch"};
inline constexpr const char* kSoundOrientation[] = {"auto", "vertical", "horizontal"};
inline constexpr const char* kBrushAction[] = {"raise", "lower", "soften"};

}  // namespace viewnames

}  // namespace kv
