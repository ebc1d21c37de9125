#include "core/ui/inspect/LineOfFifths.h"

#include "core/model/ChordParse.h"

namespace kv {

namespace {

// Fifths of the natural letters C D E F G A B.
constexpr int32_t kLetterFifths[7] = {0, 2, 4, -1, 1, 3, 5};
// Letter index (C 0 .. B 6) of (fifths + 1) mod 7: F C G D A E B.
constexpr int32_t kStepOfFifths[7] = {3, 0, 4, 1, 5, 2, 6};

}  // namespace

bool fifthsOfNoteName(const char* text, int32_t* outFifths) {
    if (!text) return false;
    int32_t letter = letterIndex(text[0]);
    if (letter < 0) return false;
    // A run of signs long enough to leave 32 bits stays at the end of the range.
    int64_t fifths = kLetterFifths[letter];
    const char* p = text + 1;
    int32_t step;
    while (uint32_t taken = readAccidentalSign(p, &step)) {
        p += taken;
        fifths += 7 * step;
        if (fifths > INT32_MAX) fifths = INT32_MAX;
        if (fifths < INT32_MIN) fifths = INT32_MIN;
    }
    *outFifths = int32_t(fifths);
    return true;
}

void noteNameOfFifths(int32_t fifths, int32_t* outLetter, int32_t* outAccidentals) {
    int64_t f = fifths;
    int64_t i = ((f + 1) % 7 + 7) % 7;
    *outLetter = kStepOfFifths[i];
    *outAccidentals = int32_t((f - i + 1) / 7);
}

int32_t pitchClassFifths(int32_t pitchClass) {
    int32_t f = int32_t(((int64_t(pitchClass) % 12 + 12) * 7) % 12);
    return f < 6 ? f : f - 12;
}

}  // namespace kv
