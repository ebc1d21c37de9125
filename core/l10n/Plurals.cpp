#include "core/l10n/Plurals.h"

#include "core/l10n/Locales.h"

namespace kv {

PluralCategory pluralCategory(uint32_t localeIndex, int64_t n) {
    // Magnitude without overflow for the most negative count.
    uint64_t m = n < 0 ? 0 - uint64_t(n) : uint64_t(n);
    switch (localeIndex) {
        case kLocaleJa:
        case kLocaleKo:
        case kLocaleZhHans:
        case kLocaleQpsCjk:
            return kPluralOther;
        case kLocaleRu: {
            uint64_t m10 = m % 10;
            uint64_t m100 = m % 100;
            if (m10 == 1 && m100 != 11) return kPluralOne;
            if (m10 >= 2 && m10 <= 4 && (m100 < 12 || m100 > 14)) return kPluralFew;
            return kPluralMany;
        }
        case kLocaleFrFr:
        case kLocalePtBr:
            return m <= 1 ? kPluralOne : kPluralOther;
        default:
            return m == 1 ? kPluralOne : kPluralOther;
    }
}

}  // namespace kv
