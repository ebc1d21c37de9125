#pragma once

#include <cstdint>

#include "core/base/Array.h"

namespace kv {

struct Document;

// A key as the notes suggest it.
struct KeyEstimate {
    int8_t fifths;  // -7..7, sharps positive
    uint8_t mode;   // 0 major, 1 minor
    uint8_t reserved[2];
    float score;    // correlation with the key's profile, at least 0
};
static_assert(sizeof(KeyEstimate) == 8);

// The key whose major or minor profile correlates best with twelve
// pitch-class weights (index 0 = C); ties keep major, then the lower tonic.
KeyEstimate matchKeyProfiles(const double weights[12]);

// One key per bar, 0 .. barCount - 1: `keys` gets the fifths (as signed
// bytes), `modes` the mode, each grown through its own allocator and zeroed
// first. Sections between markers take their own key when they play enough.
// False, with every bar 0, when the notes are too few or too vague to tell a
// key; `overall` (when given) then stays untouched, else gets the song's key.
bool estimateKeys(const Document& doc, uint32_t barCount, Array<uint8_t>* keys, Array<uint8_t>* modes,
                  KeyEstimate* overall);
bool estimateKeysPerBar(const Document& doc, uint32_t barCount, Array<uint8_t>* keys, Array<uint8_t>* modes);

// The one key of the whole song; `out` is zeroed first and stays so on false.
bool estimateSongKey(const Document& doc, KeyEstimate* out);

}  // namespace kv
