#pragma once

#include <cstdint>

#include "core/base/Array.h"

namespace kv {

// One translated text: forms are offsets into Catalog::texts in the order
// zero, one, two, few, many, other; -1 where a form is absent.
struct CatalogEntry {
    uint64_t keyHash;     // FNV-1a 64 of the key string (the member name)
    uint64_t sourceHash;  // FNV-1a 64 of the English text the translation was made from
    int32_t forms[6];
};

// A loaded translation catalogue. Once published it is never changed or
// freed, so text pointers handed out stay valid for the whole process.
struct Catalog {
    char code[16];
    uint32_t localeIndex;
    Array<CatalogEntry> entries;  // sorted by keyHash
    Array<char> texts;            // NUL-terminated texts
    Catalog* retiredNext;
};

// Selects English or a built-in pseudo-locale; false (nothing changes) for a
// real language or an unknown code.
bool setBuiltInLocale(const char* code);

// Reads a catalogue file ({"format": "zarn-l10n/...", "strings": {...}}) and
// makes its language current. False leaves the current language in force.
bool loadCatalog(const char* code, const char* text, uint64_t length);

// The catalogue lookups read (null while English or a pseudo-locale is current).
const Catalog* publishedCatalog();
// Catalogues replaced so far, newest first (linked by retiredNext).
const Catalog* retiredCatalogs();

// Entry of a key by binary search; null when absent.
const CatalogEntry* findCatalogEntry(const Catalog* catalog, uint64_t key);
// Text of one form (0 zero ... 5 other); null when the form is absent.
const char* catalogForm(const Catalog* catalog, const CatalogEntry* entry, uint32_t form);

}  // namespace kv
