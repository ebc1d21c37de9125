#include "core/io/song/SongJsonNames.h"

#include <cstring>

namespace kv {

namespace {

constexpr const char* kCoverKinds[] = {"auto", "score", "tab", "chart", "roll", "image", "title"};
constexpr const char* kCoverSources[] = {"", "read", "musicxml"};
constexpr const char* kStrums[] = {"", "down", "up", "arpeggioDown", "arpeggioUp"};
constexpr const char* kModTargets[] = {"pitch", "level", "cc", "pressure"};
constexpr const char* kSlurKinds[] = {"slur", "phrasing", "dashed"};
constexpr const char* kSlurPlaces[] = {"auto", "above", "below"};

template <uint32_t N>
constexpr NameTable tableOf(const char* const (&names)[N]) {
    return {names, N};
}

}  // namespace

int32_t NameTable::valueOf(const char* name) const {
    if (!name) return -1;
    for (uint32_t i = 0; i < count; ++i)
        if (std::strcmp(names[i], name) == 0) return int32_t(i);
    return -1;
}

const NameTable kCoverKindNames = tableOf(kCoverKinds);
const NameTable kCoverSourceNames = tableOf(kCoverSources);
const NameTable kStrumNames = tableOf(kStrums);
const NameTable kModTargetNames = tableOf(kModTargets);
const NameTable kSlurKindNames = tableOf(kSlurKinds);
const NameTable kSlurPlaceNames = tableOf(kSlurPlaces);

const char* const kArticulationNames[kArticulationNameCount] = {
    "hammerOn",      "pullOff",   "slideIn", "slideOut",   "slideToNext",   "palmMute", "letRing",
    "deadNote",      "harmonic",  "vibrato", "tap",        "ghost",         "accent",   "staccato",
    "pickDown",      "pickUp",    "pinchHarmonic", "tenuto", "marcato",     "fermata",  "shiftSlide",
    "slideInAbove",  "slideOutUp", "artificialHarmonic", "tappedHarmonic", "semiHarmonic",
};

}  // namespace kv
