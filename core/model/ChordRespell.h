#pragma once

#include <cstdint>

namespace kv {

// A letter chord symbol with its root (and a slash bass that ends it) named in
// `system` (outside 1..4: the interface language's), e.g. Am7 -> Lam7.
uint32_t respellChordSymbol(uint32_t system, const char* text, char* out, uint32_t size);
// respellChordSymbol in the current system when chord symbols follow the note
// names, else a copy.
uint32_t chordNameInSystem(const char* text, char* out, uint32_t size);

// A chord symbol typed in `system`'s names written back in letters, e.g.
// Si♭/Ré -> B♭/D. With `germanB` (German only) a typed B means B flat.
uint32_t chordSymbolToLetters(uint32_t system, bool germanB, const char* text, char* out, uint32_t size);
// chordSymbolToLetters in the current system; B means B flat when chord
// symbols follow the names.
uint32_t typedChordToLetters(const char* text, char* out, uint32_t size);

}  // namespace kv
