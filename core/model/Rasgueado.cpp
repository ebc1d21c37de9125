#include <cstring>

#include "core/model/NoteEffects.h"

namespace kv {

namespace {

constexpr RasgueadoPattern kPatterns[kRasgueadoPatternCount] = {
    {"ii", "ii_1", false},       {"mi", "mi_1", false},     {"mii", "mii_1", false},
    {"mii", "mii_2", true},      {"pmp", "pmp_1", false},   {"pmp", "pmp_2", true},
    {"pei", "pei_1", false},     {"pei", "pei_2", true},    {"pai", "pai_1", false},
    {"pai", "pai_2", true},      {"ami", "ami_1", false},   {"ami", "ami_2", true},
    {"ppp", "ppp_1", false},     {"amii", "amii_1", false}, {"amip", "amip_1", false},
    {"eami", "eami_1", false},   {"eamii", "eamii_1", false}, {"peami", "peami_1", false},
};

}  // namespace

const RasgueadoPattern* rasgueadoPattern(uint32_t index) {
    if (index < 1 || index > kRasgueadoPatternCount) return nullptr;
    return &kPatterns[index - 1];
}

uint32_t rasgueadoFromKey(const char* key) {
    if (!key || !*key) return 0;  // most beats: no pattern
    for (uint32_t i = 0; i < kRasgueadoPatternCount; ++i)
        if (std::strcmp(kPatterns[i].key, key) == 0) return i + 1;
    return 0;
}

uint32_t rasgueadoStrokes(uint32_t index, uint16_t* slots, uint8_t* down, uint32_t maximum, uint32_t* total) {
    const RasgueadoPattern* pattern = rasgueadoPattern(index);
    if (!pattern) return 0;
    uint32_t letters = uint32_t(std::strlen(pattern->fingers));
    uint32_t n = maximum < letters ? maximum : letters;
    if (total) *total = n + (pattern->variant2 ? 1 : 0);
    bool wasDown = true;
    for (uint32_t i = 0; i < n; ++i) {
        // A new finger strikes down; the same finger again comes back the other way.
        bool isDown = i == 0 || pattern->fingers[i] != pattern->fingers[i - 1] || !wasDown;
        if (slots) slots[i] = uint16_t(i);
        if (down) down[i] = isDown ? 1 : 0;
        wasDown = isDown;
    }
    return n;
}

}  // namespace kv
