#pragma once

#include <cstdint>

namespace kv {

// Guitar Pro amp sounds mapped to the built-in amp presets. Answers a preset
// index (as ampPresetByName gives it) or kNoImportAmp.
constexpr int32_t kNoImportAmp = -3;

// A Guitar Pro 5 sound effect name ("Recti Lead - Metal ...").
int32_t ampPresetForGuitarProName(const char* name, bool bass);
// A Guitar Pro 6-8 amp effect id ("A07") with the chain's gain column.
int32_t ampPresetForGuitarProCode(const char* code, uint8_t gainColumn, bool bass);
// Gain column 0 clean .. 4 fuzz of a gain effect id ("E06").
uint8_t guitarProGainColumn(const char* id);
// Whether the word stands in the text as a whole word, ASCII case ignored.
bool containsWord(const char* text, const char* word);

}  // namespace kv
