#include "core/l10n/Locales.h"

#include <cstring>

#include "core/l10n/L10nState.h"

namespace kv {

constinit L10nState gL10nState;
constinit std::atomic<uint32_t> gL10nGeneration{1};

// Plural category sets: bit 1 one, 3 few, 4 many, 5 other.
constexpr uint8_t kOneOther = 0x22;
constexpr uint8_t kOtherOnly = 0x20;
constexpr uint8_t kOneFewManyOther = 0x3a;

const LocaleInfo kLocales[kLocaleCount] = {
    {"en-US", "English", "English", kOneOther, '.', 1, 0},
    {"de-DE", "Deutsch", "German", kOneOther, ',', 0, 0},
    {"es-ES", "Español", "Spanish", kOneOther, ',', 0, 0},
    {"fr-FR", "Français", "French", kOneOther, ',', 1, 0},
    {"it", "Italiano", "Italian", kOneOther, ',', 0, 0},
    {"ja", "日本語", "Japanese", kOtherOnly, '.', 1, 0},
    {"ko", "한국어", "Korean", kOtherOnly, '.', 0, 0},
    {"pt-BR", "Português (Brasil)", "Portuguese (Brazil)", kOneOther, ',', 0, 0},
    {"ru", "Русский", "Russian", kOneFewManyOther, ',', 0, 0},
    {"zh-Hans", "简体中文", "Chinese (Simplified)", kOtherOnly, '.', 0, 0},
    {"en-XA", "Pseudo (accented, longer)", "Pseudo (accented, longer)", kOneOther, '.', 0, 1},
    {"qps-cjk", "Pseudo (CJK)", "Pseudo (CJK)", kOtherOnly, '.', 0, 1},
};

namespace {

char foldCodeByte(char c) {
    if (c >= 'A' && c <= 'Z') return char(c - 'A' + 'a');
    if (c == '_') return '-';
    return c;
}

bool containsText(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

// Folded primary subtag of a code: the bytes before the first "-", at most 7.
void primarySubtag(const char* code, char out[8]) {
    uint32_t n = 0;
    while (code[n] && foldCodeByte(code[n]) != '-' && n < 7) {
        out[n] = foldCodeByte(code[n]);
        ++n;
    }
    out[n] = 0;
}

bool equalsFolded(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (foldCodeByte(*a) != foldCodeByte(*b)) return false;
    return *a == *b;
}

uint32_t candidateForToken(const char* token) {
    char primary[8];
    primarySubtag(token, primary);
    if (std::strcmp(primary, "zh") == 0) {
        if (containsText(token, "hant") || containsText(token, "-tw") || containsText(token, "-hk") ||
            containsText(token, "-mo"))
            return 0;  // Traditional Chinese is not offered
        return kLocaleZhHans;
    }
    for (uint32_t row = 1; row < kLocaleCount; ++row) {
        if (kLocales[row].pseudo) continue;
        char rowPrimary[8];
        primarySubtag(kLocales[row].code, rowPrimary);
        if (std::strcmp(primary, rowPrimary) == 0) return row;
    }
    return 0;
}

}  // namespace

uint32_t localeCount() { return kLocaleCount; }

const LocaleInfo& localeInfo(uint32_t index) { return kLocales[index < kLocaleCount ? index : 0]; }

int32_t findLocale(const char* code) {
    if (!code || !*code) return -1;
    for (uint32_t row = 0; row < kLocaleCount; ++row)
        if (equalsFolded(code, kLocales[row].code)) return int32_t(row);
    return -1;
}

uint32_t pickLocale(const char* list, bool shippedOnly) {
    if (!list) return 0;
    const char* p = list;
    for (;;) {
        while (*p == ' ' || *p == ',' || *p == ';') ++p;
        if (!*p) return 0;
        const char* start = p;
        while (*p && *p != ',' && *p != ';') ++p;
        const char* end = p;
        while (end > start && end[-1] == ' ') --end;
        char token[48];
        uint32_t n = 0;
        for (const char* q = start; q < end && n < 47; ++q) token[n++] = foldCodeByte(*q);
        token[n] = 0;

        if (equalsFolded(token, kLocales[kLocaleEnXa].code)) return kLocaleEnXa;
        if (equalsFolded(token, kLocales[kLocaleQpsCjk].code)) return kLocaleQpsCjk;
        char primary[8];
        primarySubtag(token, primary);
        if (std::strcmp(primary, "en") == 0) return kLocaleEnUs;  // English ends the search
        uint32_t candidate = candidateForToken(token);
        if (candidate && (!shippedOnly || kLocales[candidate].shipped)) return candidate;
    }
}

uint32_t shippedLanguageCount() {
    uint32_t n = 0;
    for (uint32_t row = 1; row < kLocaleCount; ++row) n += kLocales[row].shipped;
    return n;
}

uint32_t currentLocaleIndex() { return gL10nState.currentLocale.load(std::memory_order_acquire); }
const char* currentLocaleCode() { return localeInfo(currentLocaleIndex()).code; }
const LocaleInfo& currentLocaleInfo() { return localeInfo(currentLocaleIndex()); }
bool isEnglishUi() { return currentLocaleIndex() == kLocaleEnUs; }

void setSystemLanguages(const char* list) {
    char* out = gL10nState.systemLanguages;
    uint32_t n = 0;
    if (list)
        while (list[n] && n < sizeof(gL10nState.systemLanguages) - 1) {
            out[n] = list[n];
            ++n;
        }
    out[n] = 0;
}

const char* systemLanguages() { return gL10nState.systemLanguages; }

uint32_t setPreferredLocaleIndex(uint32_t index) {
    gL10nState.preferredLocale = index < kLocaleCount ? index : 0;
    return gL10nState.preferredLocale;
}

uint32_t preferredLocaleIndex() { return gL10nState.preferredLocale; }

const char* preferredLocaleCode() {
    uint32_t chosen = gL10nState.preferredLocale;
    if (chosen && (kLocales[chosen].shipped || kLocales[chosen].pseudo)) return kLocales[chosen].code;
    const char* list = gL10nState.systemLanguages;
    const char* forced = std::strchr(list, '!');
    uint32_t row = forced ? pickLocale(forced + 1, false) : pickLocale(list, true);
    return row ? kLocales[row].code : "";
}

}  // namespace kv
