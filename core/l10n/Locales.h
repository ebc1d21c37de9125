#pragma once

#include <atomic>
#include <cstdint>

namespace kv {

// One interface language.
struct LocaleInfo {
    const char* code;
    const char* nativeName;
    const char* englishName;
    uint8_t pluralCategories;  // bit per PluralCategory the catalogues provide
    char decimalSeparator;     // '.' or ','
    uint8_t shipped;           // a catalogue ships and the language may be picked automatically
    uint8_t pseudo;            // built in, needs no catalogue
};

// Rows of kLocales, by index.
enum LocaleIndex : uint32_t {
    kLocaleEnUs = 0,
    kLocaleDeDe = 1,
    kLocaleEsEs = 2,
    kLocaleFrFr = 3,
    kLocaleIt = 4,
    kLocaleJa = 5,
    kLocaleKo = 6,
    kLocalePtBr = 7,
    kLocaleRu = 8,
    kLocaleZhHans = 9,
    kLocaleEnXa = 10,
    kLocaleQpsCjk = 11,
    kLocaleCount = 12,
};

extern const LocaleInfo kLocales[kLocaleCount];

uint32_t localeCount();
// The row; an index out of range gives the English row.
const LocaleInfo& localeInfo(uint32_t index);
// Row of a code (A-Z case-insensitive, "_" taken as "-"); -1 when null, empty or unknown.
int32_t findLocale(const char* code);
// First language of a comma/semicolon separated list that the table offers; 0 when none.
uint32_t pickLocale(const char* list, bool shippedOnly);
// Languages other than English whose catalogue ships.
uint32_t shippedLanguageCount();

uint32_t currentLocaleIndex();
const char* currentLocaleCode();
const LocaleInfo& currentLocaleInfo();
bool isEnglishUi();

// Raised by one on every change of language or catalogue; 1 at start.
extern std::atomic<uint32_t> gL10nGeneration;
inline uint32_t l10nGeneration() { return gL10nGeneration.load(std::memory_order_acquire); }

// The platform's preferred-language list (kept to 95 bytes). A "!" forces the
// language after it, shipped or not.
void setSystemLanguages(const char* list);
const char* systemLanguages();
// The language chosen in Settings, 0 meaning automatic; out of range stores 0.
uint32_t setPreferredLocaleIndex(uint32_t index);
uint32_t preferredLocaleIndex();
// Code of the language that should be current; "" means English.
const char* preferredLocaleCode();

}  // namespace kv
