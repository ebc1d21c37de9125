#include "core/l10n/PseudoLocale.h"

#include <atomic>
#include <cstring>

#include "core/base/Arena.h"
#include "core/base/Array.h"
#include "core/base/Hash.h"
#include "core/l10n/LocalText.h"
#include "core/l10n/Locales.h"
#include "core/l10n/Placeholders.h"

namespace kv {

namespace {

struct PseudoSlot {
    uint64_t key;  // 0 = empty
    const char* text;
};

struct PseudoCache {
    std::atomic<bool> locked{false};
    Arena arena;
    PseudoSlot* slots = nullptr;
    uint32_t size = 0;
    uint32_t count = 0;
};

constinit PseudoCache gCache;

constexpr uint32_t kFirstSlots = 1024;
constexpr uint64_t kArenaBlock = 64 * 1024;

constexpr const char* kAccentedLower[26] = {"á", "ƀ", "ç", "ð", "é", "ƒ", "ĝ", "ĥ", "î", "ĵ", "ķ", "ļ", "ɱ",
                                            "ñ", "ö", "þ", "ǫ", "ŕ", "š", "ţ", "û", "ṽ", "ŵ", "ẋ", "ý", "ž"};
constexpr const char* kAccentedUpper[26] = {"Á", "Ɓ", "Ç", "Ð", "É", "Ƒ", "Ĝ", "Ĥ", "Î", "Ĵ", "Ķ", "Ļ", "Ṁ",
                                            "Ñ", "Ö", "Þ", "Ǫ", "Ŕ", "Š", "Ţ", "Û", "Ṽ", "Ŵ", "Ẋ", "Ý", "Ž"};
constexpr const char* kCjkCharacters[24] = {"譜", "弦", "音", "拍", "曲", "歌", "楽", "器", "録", "集", "編", "聴",
                                            "奏", "速", "調", "和", "声", "線", "節", "画", "面", "設", "定", "表"};

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void putText(Array<char>& out, const char* text) { out.pushMany(text, uint32_t(std::strlen(text))); }

void makeAccented(Array<char>& out, const char* english) {
    putText(out, "⟦");
    uint32_t letters = 0;
    for (const char* p = english; *p;) {
        uint32_t placeholder = placeholderLength(p);
        if (placeholder) {
            out.pushMany(p, placeholder);
            p += placeholder;
            continue;
        }
        char c = *p++;
        if (c >= 'a' && c <= 'z') {
            putText(out, kAccentedLower[c - 'a']);
            ++letters;
        } else if (c >= 'A' && c <= 'Z') {
            putText(out, kAccentedUpper[c - 'A']);
            ++letters;
        } else {
            out.push(c);
        }
    }
    if (letters) {
        out.push(' ');
        for (uint32_t dots = (4 * letters + 9) / 10; dots > 0; --dots) putText(out, "·");
    }
    putText(out, "⟧");
}

void makeCjk(Array<char>& out, const char* english) {
    bool afterWord = false;
    for (const char* p = english; *p;) {
        uint32_t placeholder = placeholderLength(p);
        if (placeholder) {
            out.pushMany(p, placeholder);
            p += placeholder;
            afterWord = false;
            continue;
        }
        if (isAsciiLetter(*p)) {
            const char* start = p;
            while (isAsciiLetter(*p) || (*p == '\'' && isAsciiLetter(p[1]))) ++p;
            uint64_t length = uint64_t(p - start);
            uint64_t h = fnv1a64(start, length);
            for (uint64_t k = 0; k < (length + 1) / 2; ++k) putText(out, kCjkCharacters[(h >> ((8 * k) % 64)) % 24]);
            afterWord = true;
            continue;
        }
        // CJK text runs words together: a single space between two words goes.
        if (!(*p == ' ' && afterWord && isAsciiLetter(p[1]))) out.push(*p);
        afterWord = false;
        ++p;
    }
}

uint32_t findSlot(uint64_t cacheKey) {
    uint32_t mask = gCache.size - 1;
    uint32_t i = uint32_t(cacheKey) & mask;
    while (gCache.slots[i].key && gCache.slots[i].key != cacheKey) i = (i + 1) & mask;
    return i;
}

PseudoSlot* newSlots(uint32_t size) {
    Allocator* a = defaultAllocator();
    auto* slots = static_cast<PseudoSlot*>(a->alloc(a->user, uint64_t(size) * sizeof(PseudoSlot), alignof(PseudoSlot)));
    KV_CHECK_MSG(slots, "grown");
    std::memset(slots, 0, uint64_t(size) * sizeof(PseudoSlot));
    return slots;
}

void growSlots() {
    PseudoSlot* old = gCache.slots;
    uint32_t oldSize = gCache.size;
    KV_CHECK_MSG(oldSize <= UINT32_MAX / 2, "grown");
    gCache.size = oldSize * 2;
    gCache.slots = newSlots(gCache.size);
    for (uint32_t i = 0; i < oldSize; ++i)
        if (old[i].key) gCache.slots[findSlot(old[i].key)] = old[i];
    Allocator* a = defaultAllocator();
    a->free(a->user, old, uint64_t(oldSize) * sizeof(PseudoSlot));
}

struct SpinGuard {
    SpinGuard() {
        while (gCache.locked.exchange(true, std::memory_order_acquire)) {
        }
    }
    ~SpinGuard() { gCache.locked.store(false, std::memory_order_release); }
};

}  // namespace

const char* pseudoLocalize(uint64_t key, const char* english, uint32_t localeIndex) {
    if (!english || !*english) return english;
    SpinGuard guard;
    if (!gCache.slots) {
        gCache.arena.init(defaultAllocator(), kArenaBlock);
        gCache.size = kFirstSlots;
        gCache.slots = newSlots(kFirstSlots);
    }
    uint64_t cacheKey = fnv1a64Steps(key ^ localeIndex, english) | 1;  // never 0, the empty slot

    uint32_t slot = findSlot(cacheKey);
    if (gCache.slots[slot].key) return gCache.slots[slot].text;
    if (gCache.size < 2 * uint64_t(gCache.count) + 2) {
        growSlots();
        slot = findSlot(cacheKey);
    }

    Array<char> made;
    made.init(defaultAllocator());
    if (localeIndex == kLocaleQpsCjk)
        makeCjk(made, english);
    else
        makeAccented(made, english);
    auto* text = static_cast<char*>(gCache.arena.alloc(uint64_t(made.count) + 1, 1));
    if (made.count) std::memcpy(text, made.data, made.count);
    text[made.count] = 0;
    made.free();

    gCache.slots[slot] = {cacheKey, text};
    ++gCache.count;
    return text;
}

}  // namespace kv
