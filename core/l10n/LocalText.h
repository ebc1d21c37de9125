#pragma once

// Translated user-visible texts. Every text is written in English where it is
// used and looked up in the current catalogue when shown; anything missing
// falls back to the English text. Call sites:
//
//   tr<"Add Track">()                        fixed text, cached until the language changes
//   tr<"Cloud", "Zarn Cloud">()              fixed text with a translator context
//   trPlural<"{n} song", "{n} songs">(n)     fixed plural pair (context optional third)
//   trContext(english, context)              text or context formed at run time
//   trById(id, english)                      text found by identifier ("cmd.%s", "set.%s%s", ...)
//   trPlural(key, one, other, n)             plural pair with a run-time key (key of `one`)
//   trKey(english, context)                  key of a text; constexpr, for tables of LocalText
//   LocalText record{english, context}; record.get()   a cached text kept by the caller
//
// Placeholders ("{n}") are filled afterwards with formatCut / formatToText.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/base/Hash.h"
#include "core/l10n/Locales.h"

namespace kv {

// FNV-1a 64 steps over the bytes of a NUL-terminated text.
constexpr uint64_t fnv1a64Steps(uint64_t hash, const char* text) {
    for (; *text; ++text) {
        hash ^= static_cast<unsigned char>(*text);
        hash *= kFnvPrime;
    }
    return hash;
}

// Key of a text: FNV-1a 64 over context, one byte 0x04 and text; over text
// alone when the context is null or empty. A null text counts as empty.
constexpr uint64_t trKey(const char* text, const char* context = nullptr) {
    uint64_t hash = kFnvOffsetBasis;
    if (context && *context) hash = (fnv1a64Steps(hash, context) ^ 0x04) * kFnvPrime;
    return text ? fnv1a64Steps(hash, text) : hash;
}

// The text to show for a key and its English text; null only for a null english.
const char* trByKey(uint64_t key, const char* english);
const char* trContext(const char* english, const char* context);
const char* trById(const char* id, const char* english);
// Singular or plural form for n in the current language; key is that of `one`.
const char* trPlural(uint64_t key, const char* one, const char* other, int64_t n);

// Calls function(translation, user) for each entry of the current catalogue
// made from this English source, until it answers true. Lets the interface
// find an element by its English label while a translation is shown.
bool anyTranslationOf(const char* source, uint32_t length, bool (*function)(const char* text, void* user), void* user);

// "Jan" to "Dec" translated for 1 to 12; "" otherwise.
const char* monthAbbrev(uint32_t month);

// One cached translated text. Keep it static (or in a static table): the
// pointer it hands out stays valid, and it re-translates only when the
// language changes. Safe to share between threads (the worst case is one
// text translated twice).
struct LocalText {
    uint64_t key;
    const char* english;
    std::atomic<int32_t> generation;  // l10nGeneration when cached was filled; 0 = never
    std::atomic<const char*> cached;

    constexpr LocalText(uint64_t textKey, const char* englishText)
        : key(textKey), english(englishText), generation(0), cached(nullptr) {}
    constexpr explicit LocalText(const char* englishText, const char* context = nullptr)
        : LocalText(trKey(englishText, context), englishText) {}

    const char* get() {
        int32_t now = int32_t(l10nGeneration());
        if (generation.load(std::memory_order_acquire) == now) return cached.load(std::memory_order_relaxed);
        return refresh(now);
    }

private:
    const char* refresh(int32_t now);
};

// A string literal as a template argument, so each fixed text gets one static record.
template <size_t N>
struct FixedText {
    char text[N];
    constexpr FixedText(const char (&literal)[N]) {
        for (size_t i = 0; i < N; ++i) text[i] = literal[i];
    }
};

// trKey of fixed texts, without testing their addresses (which some compilers
// refuse in constant expressions when checking for undefined behaviour).
template <size_t N, size_t M>
constexpr uint64_t fixedTextKey(const FixedText<N>& text, const FixedText<M>& context) {
    uint64_t hash = kFnvOffsetBasis;
    if (context.text[0]) hash = (fnv1a64Steps(hash, context.text) ^ 0x04) * kFnvPrime;
    return fnv1a64Steps(hash, text.text);
}

template <FixedText English, FixedText Context = "">
const char* tr() {
    static constinit LocalText record(fixedTextKey(English, Context), English.text);
    return record.get();
}

template <FixedText One, FixedText Other, FixedText Context = "">
const char* trPlural(int64_t n) {
    constexpr uint64_t key = fixedTextKey(One, Context);
    return trPlural(key, One.text, Other.text, n);
}

}  // namespace kv
