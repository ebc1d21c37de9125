#pragma once

#include <cstdint>

namespace kv {

// Names that song.json stores for small coded values. Each table's index is
// the stored value.
struct NameTable {
    const char* const* names;
    uint32_t count;

    // The name of a value; null past the table.
    const char* nameOf(uint32_t value) const { return value < count ? names[value] : nullptr; }
    // The value of a name, or -1 (null or unknown).
    int32_t valueOf(const char* name) const;
};

extern const NameTable kCoverKindNames;    // "auto" ... "title"
extern const NameTable kCoverSourceNames;  // "", "read", "musicxml"
extern const NameTable kStrumNames;        // "", "down", "up", "arpeggioDown", "arpeggioUp"
extern const NameTable kModTargetNames;    // "pitch", "level", "cc", "pressure"
extern const NameTable kSlurKindNames;     // "slur", "phrasing", "dashed"
extern const NameTable kSlurPlaceNames;    // "auto", "above", "below"

// Articulation bit i (0..25) is named kArticulationNames[i].
constexpr uint32_t kArticulationNameCount = 26;
extern const char* const kArticulationNames[kArticulationNameCount];
// The transient mark that becomes a slide once the song is read.
constexpr const char* kLegatoSlideName = "legatoSlide";
constexpr uint32_t kLegatoSlideBit = 1u << 31;

}  // namespace kv
