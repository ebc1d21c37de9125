#include "core/l10n/LocalText.h"

#include <cstring>

#include "core/l10n/Catalog.h"
#include "core/l10n/Plurals.h"
#include "core/l10n/PseudoLocale.h"

namespace kv {

namespace {

uint64_t textHash(const char* text) { return fnv1a64(text, std::strlen(text)); }

// The entry of key when its translation was made from this very English text.
const CatalogEntry* currentEntry(const Catalog* catalog, uint64_t key, const char* english) {
    const CatalogEntry* entry = findCatalogEntry(catalog, key);
    return entry && entry->sourceHash == textHash(english) ? entry : nullptr;
}

}  // namespace

const char* trByKey(uint64_t key, const char* english) {
    if (!english) return nullptr;
    uint32_t locale = currentLocaleIndex();
    if (locale == kLocaleEnUs) return english;
    if (localeInfo(locale).pseudo) return *english ? pseudoLocalize(key, english, locale) : english;
    const Catalog* catalog = publishedCatalog();
    const char* text = catalogForm(catalog, currentEntry(catalog, key, english), kPluralOther);
    return text ? text : english;
}

const char* trContext(const char* english, const char* context) {
    return english ? trByKey(trKey(english, context), english) : nullptr;
}

const char* trById(const char* id, const char* english) {
    return english ? trByKey(trKey(id), english) : nullptr;
}

const char* trPlural(uint64_t key, const char* one, const char* other, int64_t n) {
    bool singular = n == 1 || n == -1;
    const char* english = singular ? one : other;
    uint32_t locale = currentLocaleIndex();
    if (locale == kLocaleEnUs || !one) return english;
    if (localeInfo(locale).pseudo) {
        // The flipped bit keeps the two forms apart in the pseudo cache.
        return english && *english ? pseudoLocalize(singular ? key : key ^ 1, english, locale) : english;
    }
    const Catalog* catalog = publishedCatalog();
    const CatalogEntry* entry = currentEntry(catalog, key, one);
    if (!entry) return english;
    // The catalogue's own language decides, should a change of language be under way.
    const char* text = catalogForm(catalog, entry, pluralCategory(catalog->localeIndex, n));
    if (!text) text = catalogForm(catalog, entry, kPluralOther);
    return text ? text : english;
}

bool anyTranslationOf(const char* source, uint32_t length, bool (*function)(const char* text, void* user),
                      void* user) {
    if (!source || !function) return false;
    uint32_t locale = currentLocaleIndex();
    if (locale == kLocaleEnUs || localeInfo(locale).pseudo) return false;
    const Catalog* catalog = publishedCatalog();
    if (!catalog || catalog->localeIndex != locale) return false;
    uint64_t sourceHash = fnv1a64(source, length);
    for (const CatalogEntry& entry : catalog->entries) {
        if (entry.sourceHash != sourceHash) continue;
        const char* text = catalogForm(catalog, &entry, kPluralOther);
        if (text && function(text, user)) return true;
    }
    return false;
}

const char* monthAbbrev(uint32_t month) {
    // Catalogues list these under the identifiers "month.1" to "month.12".
    static constinit LocalText months[12] = {
        {fnv1a64Text("month.1"), "Jan"},  {fnv1a64Text("month.2"), "Feb"},  {fnv1a64Text("month.3"), "Mar"},
        {fnv1a64Text("month.4"), "Apr"},  {fnv1a64Text("month.5"), "May"},  {fnv1a64Text("month.6"), "Jun"},
        {fnv1a64Text("month.7"), "Jul"},  {fnv1a64Text("month.8"), "Aug"},  {fnv1a64Text("month.9"), "Sep"},
        {fnv1a64Text("month.10"), "Oct"}, {fnv1a64Text("month.11"), "Nov"}, {fnv1a64Text("month.12"), "Dec"},
    };
    if (month < 1 || month > 12) return "";
    return months[month - 1].get();
}

const char* LocalText::refresh(int32_t now) {
    const char* text = trByKey(key, english);
    cached.store(text, std::memory_order_relaxed);
    generation.store(now, std::memory_order_release);
    return text;
}

}  // namespace kv
