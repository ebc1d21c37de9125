#include "core/model/ChordParse.h"

#include <cstring>

#include "core/model/ChordQuality.h"

namespace kv {

namespace {

// Longest quality text kept after normalising; a longer one is unreadable.
constexpr uint32_t kQualityLimit = 44;
constexpr uint32_t kQualityBuffer = 48;

bool isSign(const char* p, const char* sign) {
    return p[0] == sign[0] && p[1] == sign[1] && p[2] == sign[2];
}

bool endsWith(const char* text, uint32_t length, const char* tail) {
    uint32_t n = uint32_t(std::strlen(tail));
    return n <= length && std::memcmp(text + length - n, tail, n) == 0;
}

}  // namespace

int32_t letterPitchClass(char c) {
    static const int8_t kPitch[7] = {9, 11, 0, 2, 4, 5, 7};  // A to G
    return c >= 'A' && c <= 'G' ? kPitch[c - 'A'] : -1;
}

int32_t letterIndex(char c) {
    static const int8_t kIndex[7] = {5, 6, 0, 1, 2, 3, 4};  // A to G
    return c >= 'A' && c <= 'G' ? kIndex[c - 'A'] : -1;
}

uint32_t readAccidentalSign(const char* p, int32_t* step) {
    // Comparisons stop at the first differing byte, so a NUL is never passed.
    if (*p == '#') return *step = 1, 1;
    if (*p == 'b') return *step = -1, 1;
    if (isSign(p, "♯")) return *step = 1, 3;
    if (isSign(p, "♭")) return *step = -1, 3;
    *step = 0;
    return 0;
}

bool parseChord(const char* text, int32_t* root, int32_t* bass, uint32_t* intervals) {
    if (!text) return false;
    int32_t rootPc = letterPitchClass(text[0]);
    if (rootPc < 0) return false;
    const char* p = text + 1;
    int32_t step;
    p += readAccidentalSign(p, &step);
    rootPc = (rootPc + step + 12) % 12;

    // A slash bass counts only when a note name ends the text after it.
    const char* qualityEnd = p + std::strlen(p);
    int32_t bassPc = rootPc;
    if (const char* slash = std::strchr(p, '/')) {
        int32_t pc = letterPitchClass(slash[1]);
        if (pc >= 0) {
            const char* q = slash + 2;
            q += readAccidentalSign(q, &step);
            if (*q == 0) {
                bassPc = (pc + step + 12) % 12;
                qualityEnd = slash;
            }
        }
    }

    char quality[kQualityBuffer];
    uint32_t n = 0;
    for (const char* q = p; q < qualityEnd; ++q) {
        if (n >= kQualityLimit) return false;
        if (*q == ' ') continue;
        if (*q == '#') {
            std::memcpy(quality + n, "♯", 3);
            n += 3;
        } else if (*q == 'b') {
            std::memcpy(quality + n, "♭", 3);
            n += 3;
        } else {
            quality[n++] = *q;
        }
    }

    uint32_t added = 0;
    bool flatFifth = false;
    bool sharpFifth = false;
    int32_t row;
    while ((row = chordQualityRow(quality, n)) < 0) {
        const ChordAlteration* found = nullptr;
        for (const ChordAlteration& a : kChordAlterations)
            if (endsWith(quality, n, a.text) && n > std::strlen(a.text)) found = &a;
        if (!found) return false;
        n -= uint32_t(std::strlen(found->text));
        added |= found->adds;
        flatFifth |= found->flatFifth;
        sharpFifth |= found->sharpFifth;
    }

    uint32_t set = kChordQualities[row].intervals | added;
    if (flatFifth || sharpFifth) set &= ~(1u << 7);
    if (flatFifth) set |= 1u << 6;
    if (sharpFifth) set |= 1u << 8;

    if (root) *root = rootPc;
    if (bass) *bass = bassPc;
    if (intervals) *intervals = set;
    return true;
}

uint32_t chordPitchClasses(const char* text) {
    int32_t root, bass;
    uint32_t intervals;
    if (!parseChord(text, &root, &bass, &intervals)) return 0;
    uint32_t set = 1u << bass;
    for (int32_t k = 0; k < 12; ++k)
        if (intervals & (1u << k)) set |= 1u << ((root + k) % 12);
    return set;
}

uint32_t chordPitches(const char* text, int32_t* out, uint32_t capacity) {
    int32_t root, bass;
    uint32_t intervals;
    if (!out || !parseChord(text, &root, &bass, &intervals)) return 0;
    uint32_t count = 0;
    if (bass != root) {
        if (count < capacity) out[count++] = bass;
        if (root < bass) root += 12;
    }
    for (int32_t k = 0; k < 12 && count < capacity; ++k)
        if (intervals & (1u << k)) out[count++] = root + k;
    return count;
}

}  // namespace kv
