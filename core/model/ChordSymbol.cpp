#include "core/model/ChordSymbol.h"

namespace kv {

const char* chordQualityLabel(uint32_t quality) {
    static const char* const kLabels[kChordSymbolQualityCount] = {"maj", "m",  "7", "maj7", "m7",  "ø",
                                                                  "°",   "+",  "sus4", "sus2", "5"};
    return quality < kChordSymbolQualityCount ? kLabels[quality] : "";
}

const char* chordExtensionLabel(uint32_t bit) {
    static const char* const kLabels[kChordExtensionCount] = {"6",  "9",  "11", "13",  "♭5",   "♯5",
                                                              "♭9", "♯9", "♯11", "♭13", "add9", "alt"};
    return bit < kChordExtensionCount ? kLabels[bit] : "";
}

void ChordSymbol::toggleExtension(uint16_t bit) {
    if (bit == 0 || (bit & (bit - 1)) != 0 || bit > kExtAlt) return;
    uint16_t kept = extensions;
    const uint16_t upper = kExt9 | kExt11 | kExt13;
    if (bit & upper) kept &= uint16_t(~upper);
    if (bit == kExtAlt) {
        kept &= uint16_t(~kExtAlterations);
    } else if (bit == kExtAdd9) {
        kept &= uint16_t(~(kExt6 | upper));
    } else {
        if (bit & kExtAlterations) kept &= uint16_t(~kExtAlt);
        if (bit & (kExt6 | upper)) kept &= uint16_t(~kExtAdd9);
        if (bit & (kExtFlat9 | kExtSharp9)) kept &= uint16_t(~kExt9);
    }
    if (extensions & bit) {
        extensions = uint16_t(kept & ~bit);
        return;
    }
    extensions = uint16_t(kept | bit);
    if (bit == kExt6) {
        // A sixth chord has no seventh.
        if (quality == kChordSeventh || quality == kChordMajorSeventh) quality = kChordMajor;
        else if (quality == kChordMinorSeventh) quality = kChordMinor;
    }
}

}  // namespace kv
