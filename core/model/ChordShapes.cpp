#include "core/model/ChordShapes.h"

#include <cstring>

#include "core/model/ChordParse.h"
#include "core/model/Tuning.h"

namespace kv {

namespace {

constexpr uint8_t X = kStringNotPlayed;

enum BasicQuality : uint8_t { kMajor, kMinor, kSeventh, kMinorSeventh, kMajorSeventh, kSus2, kSus4, kBasicCount };

constexpr uint16_t kBasicIntervals[kBasicCount] = {
    (1u << 0) | (1u << 4) | (1u << 7),
    (1u << 0) | (1u << 3) | (1u << 7),
    (1u << 0) | (1u << 4) | (1u << 7) | (1u << 10),
    (1u << 0) | (1u << 3) | (1u << 7) | (1u << 10),
    (1u << 0) | (1u << 4) | (1u << 7) | (1u << 11),
    (1u << 0) | (1u << 2) | (1u << 7),
    (1u << 0) | (1u << 5) | (1u << 7),
};

// Shapes below are written from the 6th (lowest) string to the 1st.
struct OpenShape {
    uint8_t root;
    uint8_t quality;
    uint8_t frets[6];
};

const OpenShape kOpenShapes[] = {
    {0, kMajor, {X, 3, 2, 0, 1, 0}},
    {0, kSeventh, {X, 3, 2, 3, 1, 0}},
    {0, kMajorSeventh, {X, 3, 2, 0, 0, 0}},
    {0, kSus4, {X, 3, 3, 0, 1, 1}},
    {2, kMajor, {X, X, 0, 2, 3, 2}},
    {2, kMinor, {X, X, 0, 2, 3, 1}},
    {2, kSeventh, {X, X, 0, 2, 1, 2}},
    {2, kMinorSeventh, {X, X, 0, 2, 1, 1}},
    {2, kMajorSeventh, {X, X, 0, 2, 2, 2}},
    {2, kSus2, {X, X, 0, 2, 3, 0}},
    {2, kSus4, {X, X, 0, 2, 3, 3}},
    {5, kMajorSeventh, {X, X, 3, 2, 1, 0}},
    {7, kMajor, {3, 2, 0, 0, 0, 3}},
    {7, kSeventh, {3, 2, 0, 0, 0, 1}},
    {7, kMajorSeventh, {3, 2, 0, 0, 0, 2}},
    {11, kSeventh, {X, 2, 1, 2, 0, 2}},
};

// Movable shapes relative to the fret of their root: on the 6th string (E
// shape) and on the 5th string (A shape).
const uint8_t kEShapes[kBasicCount][6] = {
    {0, 2, 2, 1, 0, 0}, {0, 2, 2, 0, 0, 0}, {0, 2, 0, 1, 0, 0}, {0, 2, 0, 0, 0, 0},
    {0, X, 1, 1, 0, X}, {0, 2, 4, 4, 0, 0}, {0, 2, 2, 2, 0, 0},
};
const uint8_t kAShapes[kBasicCount][6] = {
    {X, 0, 2, 2, 2, 0}, {X, 0, 2, 2, 1, 0}, {X, 0, 2, 0, 2, 0}, {X, 0, 2, 0, 1, 0},
    {X, 0, 2, 1, 2, 0}, {X, 0, 2, 2, 0, 0}, {X, 0, 2, 2, 3, 0},
};

}  // namespace

bool usesBasicChordShapes(const Track& track) {
    if (track.kind == kTrackChords) return true;
    if (track.kind != kTrackStrings || track.count != 6 || track.capo != 0) return false;
    Tuning standard;
    tuningPreset(&standard, 0);
    return std::memcmp(track.tuning, standard.pitches, 6) == 0;
}

bool chordBasicShape(const char* text, uint8_t frets[kBasicShapeStrings], uint8_t* baseFret) {
    int32_t root, bass;
    uint32_t intervals;
    if (!parseChord(text, &root, &bass, &intervals) || bass != root) return false;
    uint32_t quality = 0;
    while (quality < kBasicCount && kBasicIntervals[quality] != intervals) ++quality;
    if (quality == kBasicCount) return false;

    uint8_t lowFirst[6];
    const OpenShape* open = nullptr;
    for (const OpenShape& s : kOpenShapes)
        if (s.root == root && s.quality == quality) open = &s;
    if (open) {
        for (int i = 0; i < 6; ++i) lowFirst[i] = open->frets[i];
    } else {
        uint8_t eFret = uint8_t((root + 8) % 12);
        uint8_t aFret = uint8_t((root + 3) % 12);
        bool aShape = aFret < eFret || quality == kSus2;
        const uint8_t* shape = aShape ? kAShapes[quality] : kEShapes[quality];
        uint8_t at = aShape ? aFret : eFret;
        for (int i = 0; i < 6; ++i) lowFirst[i] = shape[i] == X ? X : uint8_t(shape[i] + at);
    }

    uint8_t highest = 0;
    uint8_t lowestFretted = X;
    for (int i = 0; i < 6; ++i) {
        uint8_t f = lowFirst[i];
        if (frets) frets[5 - i] = f;
        if (f == X) continue;
        if (f > highest) highest = f;
        if (f > 0 && f < lowestFretted) lowestFretted = f;
    }
    if (baseFret) *baseFret = highest < 6 ? 1 : lowestFretted;
    return true;
}

}  // namespace kv
