#include "core/io/gp/GpAmpNames.h"

#include <cstring>

#include "core/edit/AmpPresets.h"

namespace kv {

namespace {

constexpr uint32_t kFamilyRows = 14;
constexpr uint32_t kGainColumns = 5;

// Preset names by amp family (rows 1..14, empty rows have none) and gain
// column: clean, overdrive, distortion, metal, fuzz.
const char* const kFamilies[kFamilyRows][kGainColumns] = {
    {"Chime", "Blues Lead", "Rock Rhythm", "Hi-Gain Rhythm", "Rock Rhythm"},
    {"Clean", "Blues Lead", "Rock Rhythm", "Hi-Gain Rhythm", "Rock Rhythm"},
    {"Crunch", "Blues Lead", "Rock Rhythm", "Hi-Gain Rhythm", "Rock Rhythm"},
    {"Hi-Gain Rhythm", "Metal Tight", "Metal", "Metal", "Hi-Gain Rhythm"},
    {"Crunch", "Blues Lead", "Rock Rhythm", "Hi-Gain Rhythm", "Rock Rhythm"},
    {"Rock Rhythm", "Hi-Gain Rhythm", "Hi-Gain Rhythm", "Metal", "Rock Rhythm"},
    {"Metal", "Metal Tight", "Metal Boosted", "Metal Boosted", "Metal"},
    {"Hi-Gain Rhythm", "Metal Tight", "Metal", "Metal Boosted", "Hi-Gain Rhythm"},
    {"Metal", "Metal Tight", "Metal Boosted", "Metal Boosted", "Metal"},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    {"Clean", "Blues Lead", "Rock Rhythm", "Hi-Gain Rhythm", "Rock Rhythm"},
    {"Crunch", "Blues Lead", "Rock Rhythm", "Hi-Gain Rhythm", "Rock Rhythm"},
};

struct AmpName {
    const char* name;
    uint32_t row;
};

// Tried in order; a sound effect name matches when it begins with the amp's name.
const AmpName kAmpNames[] = {
    {"American Clean", 2}, {"American Tweed", 3},      {"British Vintage", 5}, {"British Stack Clean", 2},
    {"British Stack Dist", 6}, {"Eddie Clean", 2},     {"Eddie Lead", 4},      {"Recti Clean", 2},
    {"Recti Lead", 7},     {"Top 30", 1},
};

constexpr const char* kBassPreset = "Bass Drive";

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

int32_t familyPreset(uint32_t row, uint32_t column) {
    if (row < 1 || row > kFamilyRows || column >= kGainColumns) return kNoImportAmp;
    const char* name = kFamilies[row - 1][column];
    return name ? ampPresetByName(name) : kNoImportAmp;
}

uint8_t descriptionColumn(const char* d) {
    if (containsWord(d, "METAL")) return 3;
    if (containsWord(d, "FUZZ")) return 4;
    if (containsWord(d, "DISTORTION") || containsWord(d, "RAT") || containsWord(d, "HARD ROCK")) return 2;
    if (containsWord(d, "grunge") || containsWord(d, "lead")) return 2;
    if (containsWord(d, "overdrive") || containsWord(d, "screamer") || containsWord(d, "blues")) return 1;
    if (containsWord(d, "crunch")) return 1;
    return 0;
}

// The number NN of an id "<letter>NN", or -1. Files name their effects
// "A05_StackBritishVintage": the part behind an underscore is a label.
int32_t codeNumber(const char* id, char letter) {
    if (!id || id[0] != letter || !(id[1] >= '0' && id[1] <= '9') || !(id[2] >= '0' && id[2] <= '9') ||
        (id[3] && id[3] != '_'))
        return -1;
    return (id[1] - '0') * 10 + (id[2] - '0');
}

}  // namespace

bool containsWord(const char* text, const char* word) {
    if (!text || !word || !*word) return false;
    const size_t n = std::strlen(word);
    for (const char* p = text; *p; ++p) {
        if (p != text && isLetter(p[-1])) continue;
        size_t i = 0;
        while (i < n && p[i] && lower(p[i]) == lower(word[i])) ++i;
        if (i == n && !isLetter(p[n])) return true;
    }
    return false;
}

int32_t ampPresetForGuitarProName(const char* name, bool bass) {
    if (!name || !*name) return kNoImportAmp;
    const char* dash = std::strstr(name, " - ");
    const char* description = dash ? dash + 3 : "";
    const uint8_t column = descriptionColumn(description);
    if (bass) return (containsWord(name, "BASS") && column != 0) ? ampPresetByName(kBassPreset) : kNoImportAmp;
    for (const AmpName& a : kAmpNames)
        if (!std::strncmp(name, a.name, std::strlen(a.name))) return familyPreset(a.row, column);
    return kNoImportAmp;
}

uint8_t guitarProGainColumn(const char* id) {
    const int32_t n = codeNumber(id, 'E');
    if (n >= 1 && n <= 5) return 1;
    if (n >= 6 && n <= 9) return 2;
    if (n == 10) return 3;
    if (n >= 11 && n <= 14) return 4;
    return 0;
}

int32_t ampPresetForGuitarProCode(const char* code, uint8_t gainColumn, bool bass) {
    if (bass) return gainColumn != 0 ? ampPresetByName(kBassPreset) : kNoImportAmp;
    const int32_t n = codeNumber(code, 'A');
    if (!((n >= 1 && n <= 9) || n == 13 || n == 14)) return kNoImportAmp;
    return familyPreset(uint32_t(n), gainColumn < kGainColumns ? gainColumn : 0);
}

}  // namespace kv
