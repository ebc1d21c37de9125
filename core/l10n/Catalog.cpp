#include "core/l10n/Catalog.h"

#include <cstring>
#include <new>

#include "core/base/Arena.h"
#include "core/base/Hash.h"
#include "core/io/json/Json.h"
#include "core/l10n/L10nState.h"
#include "core/l10n/Locales.h"

namespace kv {

namespace {

constexpr const char* kFormNames[6] = {"zero", "one", "two", "few", "many", "other"};
constexpr uint32_t kOtherForm = 5;
constexpr uint64_t kCatalogArenaBlock = 256 * 1024;

void retirePublished() {
    Catalog* old = gL10nState.published.exchange(nullptr, std::memory_order_acq_rel);
    if (old) {
        old->retiredNext = gL10nState.retired;
        gL10nState.retired = old;
    }
}

void makeCurrent(uint32_t row) {
    gL10nState.currentLocale.store(row, std::memory_order_release);
    gL10nGeneration.fetch_add(1, std::memory_order_acq_rel);
}

Catalog* newCatalog(uint32_t row) {
    Allocator* a = defaultAllocator();
    void* block = a->alloc(a->user, sizeof(Catalog), alignof(Catalog));
    KV_CHECK_MSG(block, "grown");
    auto* catalog = new (block) Catalog{};
    std::strncpy(catalog->code, kLocales[row].code, sizeof(catalog->code) - 1);
    catalog->localeIndex = row;
    catalog->entries.init(a);
    catalog->texts.init(a);
    return catalog;
}

void freeCatalog(Catalog* catalog) {
    catalog->entries.free();
    catalog->texts.free();
    Allocator* a = defaultAllocator();
    a->free(a->user, catalog, sizeof(Catalog));
}

// Appends a non-empty text with its NUL; false when the offsets would overflow.
bool appendText(Catalog* catalog, const char* text, int32_t* offset) {
    if (!text || !*text) return true;
    uint64_t length = std::strlen(text) + 1;
    if (catalog->texts.count + length > uint64_t(INT32_MAX)) return false;
    *offset = int32_t(catalog->texts.count);
    catalog->texts.pushMany(text, uint32_t(length));
    return true;
}

void siftDown(CatalogEntry* entries, uint32_t root, uint32_t count) {
    for (;;) {
        uint32_t child = 2 * root + 1;
        if (child >= count) return;
        if (child + 1 < count && entries[child + 1].keyHash > entries[child].keyHash) ++child;
        if (entries[root].keyHash >= entries[child].keyHash) return;
        CatalogEntry t = entries[root];
        entries[root] = entries[child];
        entries[child] = t;
        root = child;
    }
}

void sortByKey(Array<CatalogEntry>& entries) {
    uint32_t n = entries.count;
    CatalogEntry* e = entries.data;
    for (uint32_t i = n / 2; i-- > 0;) siftDown(e, i, n);
    for (uint32_t end = n; end > 1; --end) {
        CatalogEntry t = e[0];
        e[0] = e[end - 1];
        e[end - 1] = t;
        siftDown(e, 0, end - 1);
    }
}

// Fills the catalogue from the "strings" object; false on offset overflow.
bool readEntries(Catalog* catalog, JsonNode* strings) {
    for (JsonNode* member = strings->firstChild; member; member = member->next) {
        if (member->type != kJsonObject || !member->name) continue;
        CatalogEntry entry;
        entry.keyHash = fnv1a64(member->name, std::strlen(member->name));
        const char* source = member->stringOr("source", "");
        entry.sourceHash = fnv1a64(source, std::strlen(source));
        const char* texts[6] = {};
        texts[kOtherForm] = member->stringOr("text", nullptr);
        JsonNode* forms = member->member("forms");
        if (forms && forms->type == kJsonObject) {
            for (uint32_t f = 0; f < 6; ++f) {
                const char* form = forms->stringOr(kFormNames[f], nullptr);
                if (form && *form) texts[f] = form;  // "forms"."other" wins over "text"
            }
        }
        bool any = false;
        for (uint32_t f = 0; f < 6; ++f) {
            entry.forms[f] = -1;
            if (!appendText(catalog, texts[f], &entry.forms[f])) return false;
            any |= entry.forms[f] >= 0;
        }
        if (any) catalog->entries.push(entry);
    }
    return true;
}

}  // namespace

bool setBuiltInLocale(const char* code) {
    uint32_t row = kLocaleEnUs;
    if (code && *code) {
        int32_t found = findLocale(code);
        bool builtIn = found >= 0 && (found == int32_t(kLocaleEnUs) || kLocales[found].pseudo);
        bool english = (code[0] == 'e' || code[0] == 'E') && (code[1] == 'n' || code[1] == 'N');
        if (english && code[2] == 0) {
            row = kLocaleEnUs;
        } else if (english && (code[2] == '-' || code[2] == '_') && found < 0) {
            row = kLocaleEnUs;  // any English variety gets the English interface
        } else if (builtIn) {
            row = uint32_t(found);
        } else {
            return false;
        }
    }
    retirePublished();
    makeCurrent(row);
    return true;
}

bool loadCatalog(const char* code, const char* text, uint64_t length) {
    int32_t found = findLocale(code);
    if (found < 0) return false;
    uint32_t row = uint32_t(found);
    if (kLocales[row].pseudo) return false;
    if (row == kLocaleEnUs) return setBuiltInLocale(kLocales[kLocaleEnUs].code);
    if (!text) return false;

    Arena arena;
    arena.init(defaultAllocator(), kCatalogArenaBlock);
    JsonNode* root = jsonParse(text, length, &arena);
    JsonNode* strings = root && root->type == kJsonObject ? root->member("strings") : nullptr;
    const char* format = root && root->type == kJsonObject ? root->stringOr("format", nullptr) : nullptr;
    if (!strings || strings->type != kJsonObject || !format || std::strncmp(format, "zarn-l10n/", 10) != 0) {
        arena.freeAll();
        return false;
    }

    Catalog* catalog = newCatalog(row);
    bool ok = readEntries(catalog, strings);
    arena.freeAll();
    if (!ok) {
        freeCatalog(catalog);
        return false;
    }
    sortByKey(catalog->entries);

    retirePublished();
    gL10nState.published.store(catalog, std::memory_order_release);
    makeCurrent(row);
    return true;
}

const Catalog* publishedCatalog() { return gL10nState.published.load(std::memory_order_acquire); }

const Catalog* retiredCatalogs() { return gL10nState.retired; }

const CatalogEntry* findCatalogEntry(const Catalog* catalog, uint64_t key) {
    if (!catalog) return nullptr;
    const CatalogEntry* entries = catalog->entries.data;
    uint32_t low = 0;
    uint32_t high = catalog->entries.count;
    while (low < high) {
        uint32_t mid = low + (high - low) / 2;
        if (entries[mid].keyHash < key)
            low = mid + 1;
        else
            high = mid;
    }
    return low < catalog->entries.count && entries[low].keyHash == key ? entries + low : nullptr;
}

const char* catalogForm(const Catalog* catalog, const CatalogEntry* entry, uint32_t form) {
    if (!catalog || !entry || form > kOtherForm || entry->forms[form] < 0) return nullptr;
    return catalog->texts.data + entry->forms[form];
}

}  // namespace kv
