#include "core/model/ChordQuality.h"

#include <cstring>

namespace kv {

namespace {

template <class... K>
constexpr uint16_t notes(K... k) {
    return uint16_t(((1u << k) | ...));
}

struct QualityAlias {
    const char* alias;
    const char* canonical;
};

// Other ways of writing a quality, compared with the normalised text (spaces
// gone, "#" and "b" already turned into signs).
const QualityAlias kAliases[] = {
    {"M", ""}, {"maj", ""}, {"Maj", ""}, {"major", ""},
    {"min", "m"}, {"mi", "m"}, {"-", "m"}, {"minor", "m"},
    {"dom7", "7"},
    {"M7", "maj7"}, {"Maj7", "maj7"}, {"ma7", "maj7"}, {"Δ", "maj7"}, {"Δ7", "maj7"}, {"^", "maj7"},
    {"^7", "maj7"},
    {"min7", "m7"}, {"mi7", "m7"}, {"-7", "m7"},
    {"ø", "m7♭5"}, {"ø7", "m7♭5"}, {"-7♭5", "m7♭5"}, {"min7♭5", "m7♭5"},
    {"°", "dim"}, {"o", "dim"}, {"°7", "dim7"}, {"o7", "dim7"},
    {"+", "aug"}, {"♯5", "aug"},
    {"sus", "sus4"}, {"7sus", "7sus4"},
    {"mMaj7", "m(maj7)"}, {"mmaj7", "m(maj7)"}, {"mM7", "m(maj7)"}, {"m(M7)", "m(maj7)"}, {"-Δ7", "m(maj7)"},
    {"7+", "7♯5"}, {"+7", "7♯5"}, {"aug7", "7♯5"}, {"7+5", "7♯5"},
    {"-6", "m6"}, {"min6", "m6"},
    {"add2", "add9"}, {"madd9", "m(add9)"},
    {"M9", "maj9"}, {"Δ9", "maj9"}, {"-9", "m9"}, {"min9", "m9"},
    {"9sus", "9sus4"}, {"69", "6/9"}, {"-11", "m11"},
};
static_assert(sizeof kAliases / sizeof kAliases[0] == 51);

bool equals(const char* text, uint32_t length, const char* word) {
    return std::strlen(word) == length && std::memcmp(text, word, length) == 0;
}

}  // namespace

const ChordQuality kChordQualities[kChordQualityCount] = {
    {"5", notes(0, 7), false},
    {"", notes(0, 4, 7), false},
    {"m", notes(0, 3, 7), false},
    {"dim", notes(0, 3, 6), false},
    {"aug", notes(0, 4, 8), false},
    {"sus4", notes(0, 5, 7), false},
    {"sus2", notes(0, 2, 7), false},
    {"7", notes(0, 4, 7, 10), true},
    {"maj7", notes(0, 4, 7, 11), true},
    {"m7", notes(0, 3, 7, 10), true},
    {"m7♭5", notes(0, 3, 6, 10), false},
    {"dim7", notes(0, 3, 6, 9), false},
    {"7sus4", notes(0, 5, 7, 10), false},
    {"m(maj7)", notes(0, 3, 7, 11), false},
    {"7♯5", notes(0, 4, 8, 10), false},
    {"6", notes(0, 4, 7, 9), false},
    {"m6", notes(0, 3, 7, 9), false},
    {"add9", notes(0, 2, 4, 7), false},
    {"m(add9)", notes(0, 2, 3, 7), false},
    {"add11", notes(0, 4, 5, 7), false},
    {"9", notes(0, 2, 4, 7, 10), true},
    {"maj9", notes(0, 2, 4, 7, 11), true},
    {"m9", notes(0, 2, 3, 7, 10), true},
    {"7♭9", notes(0, 1, 4, 7, 10), true},
    {"7♯9", notes(0, 3, 4, 7, 10), true},
    {"9sus4", notes(0, 2, 5, 7, 10), false},
    {"6/9", notes(0, 2, 4, 7, 9), false},
    {"m11", notes(0, 2, 3, 5, 7, 10), true},
    {"13", notes(0, 2, 4, 7, 9, 10), true},
};

const ChordAlteration kChordAlterations[kChordAlterationCount] = {
    {"♭13", notes(8), false, false},
    {"♯11", notes(6), false, false},
    {"♭9", notes(1), false, false},
    {"♯9", notes(3), false, false},
    {"♭5", 0, true, false},
    {"♯5", 0, false, true},
    {"alt", notes(1, 3), true, true},
};

int32_t chordQualityRow(const char* text, uint32_t length) {
    const char* canonical = nullptr;
    for (const QualityAlias& a : kAliases)
        if (equals(text, length, a.alias)) canonical = a.canonical;  // the last match wins
    if (canonical) {
        text = canonical;
        length = uint32_t(std::strlen(canonical));
    }
    for (uint32_t row = 0; row < kChordQualityCount; ++row)
        if (equals(text, length, kChordQualities[row].text)) return int32_t(row);
    return -1;
}

}  // namespace kv
