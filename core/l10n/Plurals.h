#pragma once

#include <cstdint>

namespace kv {

// Plural forms in catalogue order; also the bits of LocaleInfo::pluralCategories.
enum PluralCategory : uint8_t {
    kPluralZero = 0,
    kPluralOne = 1,
    kPluralTwo = 2,
    kPluralFew = 3,
    kPluralMany = 4,
    kPluralOther = 5,
};

// Category of a count in a language (by locale row). Zero and two are never chosen.
PluralCategory pluralCategory(uint32_t localeIndex, int64_t n);

}  // namespace kv
