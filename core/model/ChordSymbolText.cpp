#include <cstdio>
#include <cstring>

#include "core/model/ChordSymbol.h"
#include "core/model/NameWriter.h"

namespace kv {

namespace {

// The typed quality texts the editor understands, tried in this order.
struct SymbolRow {
    const char* text;
    uint8_t quality;
    uint16_t extensions;
};

const SymbolRow kSymbolRows[] = {
    {"maj13", kChordMajorSeventh, kExt13},
    {"maj11", kChordMajorSeventh, kExt11},
    {"maj9", kChordMajorSeventh, kExt9},
    {"maj7", kChordMajorSeventh, 0},
    {"m7♭5", kChordHalfDiminished, 0},
    {"m7b5", kChordHalfDiminished, 0},
    {"m9♭5", kChordHalfDiminished, kExt9},
    {"m13", kChordMinorSeventh, kExt13},
    {"m11", kChordMinorSeventh, kExt11},
    {"m9", kChordMinorSeventh, kExt9},
    {"m7", kChordMinorSeventh, 0},
    {"m69", kChordMinor, kExt6 | kExt9},
    {"m6", kChordMinor, kExt6},
    {"madd9", kChordMinor, kExtAdd9},
    {"dim", kChordDiminished, 0},
    {"aug", kChordAugmented, 0},
    {"13sus4", kChordSus4, kExt13},
    {"11sus4", kChordSus4, kExt11},
    {"9sus4", kChordSus4, kExt9},
    {"sus4", kChordSus4, 0},
    {"sus2", kChordSus2, 0},
    {"7alt", kChordSeventh, kExtAlt},
    {"13", kChordSeventh, kExt13},
    {"11", kChordSeventh, kExt11},
    {"9", kChordSeventh, kExt9},
    {"7", kChordSeventh, 0},
    {"69", kChordMajor, kExt6 | kExt9},
    {"6", kChordMajor, kExt6},
    {"add9", kChordMajor, kExtAdd9},
    {"5", kChordPowerChord, 0},
    {"m", kChordMinor, 0},
    {"", kChordMajor, 0},
};

struct Modifier {
    const char* text;
    uint16_t bit;
};

const Modifier kModifiers[] = {
    {"♭5", kExtFlat5},   {"b5", kExtFlat5},   {"♯5", kExtSharp5},   {"#5", kExtSharp5},
    {"♭9", kExtFlat9},   {"b9", kExtFlat9},   {"♯9", kExtSharp9},   {"#9", kExtSharp9},
    {"♯11", kExtSharp11}, {"#11", kExtSharp11}, {"♭13", kExtFlat13}, {"b13", kExtFlat13},
};

// The longest rest of a typed symbol after its root; longer texts are no chord.
constexpr uint32_t kRestLimit = 31;

bool startsWith(const char* text, uint32_t length, const char* head, uint32_t* headLength) {
    uint32_t n = uint32_t(std::strlen(head));
    *headLength = n;
    return n <= length && std::memcmp(text, head, n) == 0;
}

// True when text[0, length) is nothing but modifiers; their bits go to *bits.
bool readModifiers(const char* text, uint32_t length, uint16_t* bits) {
    uint16_t found = 0;
    while (length > 0) {
        bool matched = false;
        for (const Modifier& m : kModifiers) {
            uint32_t n;
            if (startsWith(text, length, m.text, &n)) {
                found |= m.bit;
                text += n;
                length -= n;
                matched = true;
                break;
            }
        }
        if (!matched) return false;
    }
    *bits = found;
    return true;
}

// Reads an optional sign after a letter and stores it as the Unicode sign.
uint32_t readSign(const char* p, char* note) {
    if (*p == '#' || *p == 'b') {
        std::memcpy(note + 1, *p == '#' ? "♯" : "♭", 3);
        return 1;
    }
    if (std::strncmp(p, "♯", 3) == 0 || std::strncmp(p, "♭", 3) == 0) {
        std::memcpy(note + 1, p, 3);
        return 3;
    }
    return 0;
}

void appendField(NameWriter& w, const char* field, uint32_t capacity) {
    uint32_t n = 0;
    while (n < capacity && field[n]) ++n;
    w.append(field, n);
}

}  // namespace

bool parseChordSymbol(const char* text, ChordSymbol* symbol) {
    if (!symbol) return false;
    *symbol = ChordSymbol{};
    if (!text || text[0] < 'A' || text[0] > 'G') return false;

    ChordSymbol result{};
    result.root[0] = text[0];
    const char* rest = text + 1 + readSign(text + 1, result.root);

    uint32_t restLength = uint32_t(std::strlen(rest));
    if (restLength > kRestLimit) return false;
    uint32_t qualityLength = restLength;
    if (const char* slash = static_cast<const char*>(std::memchr(rest, '/', restLength))) {
        if (slash[1] < 'A' || slash[1] > 'G') return false;
        result.bass[0] = slash[1];
        const char* end = slash + 2 + readSign(slash + 2, result.bass);
        if (*end != 0) return false;
        qualityLength = uint32_t(slash - rest);
    }

    for (const SymbolRow& row : kSymbolRows) {
        uint32_t n;
        uint16_t modifiers;
        if (!startsWith(rest, qualityLength, row.text, &n)) continue;
        if (!readModifiers(rest + n, qualityLength - n, &modifiers)) continue;
        result.quality = row.quality;
        result.extensions = uint16_t(row.extensions | modifiers);
        *symbol = result;
        return true;
    }
    return false;
}

uint32_t chordName(const ChordSymbol& symbol, char* out, uint32_t size) {
    uint32_t quality = symbol.quality < kChordSymbolQualityCount ? symbol.quality : uint32_t(kChordMajor);
    uint16_t e = symbol.extensions;
    int x = (e & kExt13) ? 13 : (e & kExt11) ? 11 : (e & kExt9) ? 9 : 0;
    bool six = e & kExt6;
    bool alt = e & kExtAlt;

    // Altered notes need a seventh unless the chord is a sixth chord.
    if (!six && (e & (kExtAlterations | kExtAlt))) {
        if (quality == kChordMajor) quality = kChordSeventh;
        else if (quality == kChordMinor) quality = kChordMinorSeventh;
    }

    char text[16];
    switch (quality) {
        case kChordMajor:
            if (six) std::snprintf(text, sizeof text, "%s", x == 9 ? "69" : "6");
            else if (x) std::snprintf(text, sizeof text, "%d", x);
            else std::snprintf(text, sizeof text, "%s", (e & kExtAdd9) ? "add9" : "");
            break;
        case kChordMinor:
            if (six) std::snprintf(text, sizeof text, "%s", x == 9 ? "m69" : "m6");
            else if (x) std::snprintf(text, sizeof text, "m%d", x);
            else std::snprintf(text, sizeof text, "%s", (e & kExtAdd9) ? "madd9" : "m");
            break;
        case kChordSeventh:
            if (alt) std::snprintf(text, sizeof text, "7alt");
            else std::snprintf(text, sizeof text, "%d", x ? x : 7);
            break;
        case kChordMajorSeventh: std::snprintf(text, sizeof text, "maj%d", x ? x : 7); break;
        case kChordMinorSeventh: std::snprintf(text, sizeof text, "m%d", x ? x : 7); break;
        case kChordHalfDiminished: std::snprintf(text, sizeof text, "%s", x == 9 ? "m9♭5" : "m7♭5"); break;
        case kChordDiminished: std::snprintf(text, sizeof text, "dim"); break;
        case kChordAugmented: std::snprintf(text, sizeof text, "aug"); break;
        case kChordSus4:
            if (x) std::snprintf(text, sizeof text, "%dsus4", x);
            else std::snprintf(text, sizeof text, "sus4");
            break;
        case kChordSus2: std::snprintf(text, sizeof text, "sus2"); break;
        default: std::snprintf(text, sizeof text, "5"); break;
    }

    NameWriter w(out, size);
    appendField(w, symbol.root, sizeof symbol.root);
    w.append(text);
    bool altered = quality == kChordSeventh || quality == kChordMajorSeventh || quality == kChordMinorSeventh ||
                   quality == kChordHalfDiminished || quality == kChordSus4;
    if (altered && !alt) {
        if ((e & kExtFlat5) && quality != kChordHalfDiminished) w.append("♭5");
        if (e & kExtSharp5) w.append("♯5");
        if (e & kExtFlat9) w.append("♭9");
        if (e & kExtSharp9) w.append("♯9");
        if (e & kExtSharp11) w.append("♯11");
        if (e & kExtFlat13) w.append("♭13");
    }
    if (symbol.bass[0]) {
        w.append("/");
        appendField(w, symbol.bass, sizeof symbol.bass);
    }
    return w.length;
}

}  // namespace kv
