// Reads the input as chord-box text and as a chord symbol to transpose: the
// readers stay inside the text, every box is terminated, and a transposed
// root sounds the semitones higher.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/edit/harmony/ChordsTrack.h"
#include "core/edit/harmony/Transpose.h"
#include "core/ui/inspect/LineOfFifths.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

int32_t pitchClassOf(int32_t fifths) { return ((fifths * 7) % 12 + 12) % 12; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    char* text = static_cast<char*>(std::malloc(size + 1));
    std::memcpy(text, data, size);
    text[size] = 0;

    kv::ChordBar bars[16];
    const uint32_t n = kv::readChordBoxes(text, bars, 16);
    uint32_t pipes = 0;
    for (size_t i = 0; i < size; ++i) pipes += data[i] == '|' ? 1 : 0;
    require(n <= pipes + 1);
    for (uint32_t i = 0; i < n && i < 16; ++i) {
        require(bars[i].count <= 8 && bars[i].repeat <= 1);
        for (uint32_t j = 0; j < 8; ++j) require(std::memchr(bars[i].slots[j], 0, 24) != nullptr);
    }

    const int32_t semitones = size ? int32_t(data[0] % 49) - 24 : 1;
    const int32_t key = size > 1 ? int32_t(data[1] % 15) - 7 : 0;
    char out[24];
    int32_t before = 0, after = 0;
    if (kv::transposeChordText(text, semitones, key, out, sizeof out)) {
        require(std::strlen(out) < sizeof out);
        require(kv::fifthsOfNoteName(text, &before) && kv::fifthsOfNoteName(out, &after));
        require(pitchClassOf(after) == ((pitchClassOf(before) + semitones) % 12 + 12) % 12);
    }
    require(kv::transposeKey(key, semitones) >= -7 && kv::transposeKey(key, semitones) <= 7);
    std::free(text);
    return 0;
}
