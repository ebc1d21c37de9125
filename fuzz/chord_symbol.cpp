// Reads the input as a chord symbol through every reader of chord text: none
// may read past the text, and whatever reads must give values in range.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/model/ChordNaming.h"
#include "core/model/ChordParse.h"
#include "core/model/ChordRespell.h"
#include "core/model/ChordShapes.h"
#include "core/model/ChordSymbol.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    // Exactly the text and its NUL, so a read past the end is caught.
    char* text = static_cast<char*>(std::malloc(size + 1));
    std::memcpy(text, data, size);
    text[size] = 0;

    int32_t root = -1, bass = -1;
    uint32_t intervals = 0;
    if (kv::parseChord(text, &root, &bass, &intervals)) {
        require(root >= 0 && root < 12 && bass >= 0 && bass < 12);
        require((intervals & 1u) && intervals <= 0xFFF);
        uint32_t classes = kv::chordPitchClasses(text);
        require(classes & (1u << root) && classes & (1u << bass));
        char name[32];
        uint32_t n = kv::nameChordFromPitchClasses(classes, bass, int32_t(size % 15) - 7, name, sizeof name);
        require(n < sizeof name && std::strlen(name) == n);
    }
    int32_t pitches[13];
    require(kv::chordPitches(text, pitches, 13) <= 13);

    kv::ChordSymbol symbol;
    if (kv::parseChordSymbol(text, &symbol)) {
        require(symbol.quality <= 10 && symbol.extensions < (1u << 12));
        char out[64];
        uint32_t n = kv::chordName(symbol, out, sizeof out);
        require(n < sizeof out && std::strlen(out) == n);
        if (size) symbol.toggleExtension(uint16_t(1u << (data[0] % 12)));
        kv::chordName(symbol, out, 7);
    }

    uint8_t frets[6];
    uint8_t base;
    if (kv::chordBasicShape(text, frets, &base)) require(base >= 1 && base <= 11);

    char small[9];
    char big[64];
    for (uint32_t system = 0; system <= 5; ++system) {
        kv::respellChordSymbol(system, text, small, sizeof small);
        require(std::strlen(small) < sizeof small);
        kv::respellChordSymbol(system, text, big, sizeof big);
        kv::chordSymbolToLetters(system, system & 1, text, small, sizeof small);
        require(std::strlen(small) < sizeof small);
        kv::chordSymbolToLetters(system, true, text, big, sizeof big);
    }
    std::free(text);
    return 0;
}
