#include <cstdio>
#include <cstring>

#include "core/l10n/TextCut.h"
#include "core/model/NoteEffects.h"

namespace kv {

uint32_t naturalHarmonicOffset(uint32_t fret) {
    switch (fret) {
        case 3: return 31;
        case 4: case 9: case 16: return 28;
        case 5: case 24: return 24;
        case 7: case 17: case 19: return 19;
        case 12: return 12;
        default: return 0;
    }
}

uint32_t harmonicFretForOffset(uint32_t semitones) {
    switch (semitones) {
        case 12: return 12;
        case 19: return 7;
        case 24: return 5;
        case 28: return 4;
        case 31: return 3;
        default: return 0;
    }
}

const char* fingerLabel(uint32_t finger, bool thumb) {
    static constexpr const char* kFingers[] = {"", "1", "2", "3", "4", "5"};
    if (finger > 5) return "";
    return finger == 5 && thumb ? "T" : kFingers[finger];
}

const char* pluckLabel(uint32_t pluck) {
    static constexpr const char* kPluck[] = {"", "p", "i", "m", "a", "c"};
    return pluck <= 5 ? kPluck[pluck] : "";
}

const char* handLabel(uint32_t hand) {
    static constexpr const char* kHands[] = {"", "R", "L", "RL"};
    return hand <= 3 ? kHands[hand] : "";
}

const char* techniqueLabel(uint32_t choice) { return choice == 1 ? "S" : choice == 2 ? "P" : ""; }

const char* scoreTechniqueLabel(uint32_t choice) { return choice == 1 ? "T" : choice == 2 ? "P" : ""; }

bool isStrokeValue(uint32_t value) { return value == 8 || value == 16 || value == 32 || value == 64; }

uint32_t Ornament::label(char* out, uint32_t size) const {
    if (!out || size == 0) return 0;
    char text[32];
    int r = -1;
    const RasgueadoPattern* pattern = rasgueadoPattern(rasgueado);
    if (trill)
        r = std::snprintf(text, sizeof text, "tr");
    else if (tremolo)
        r = std::snprintf(text, sizeof text, "trem. %u", unsigned(tremolo));
    else if (pattern)
        r = std::snprintf(text, sizeof text, "rasg. %s", pattern->fingers);
    if (r < 0) text[0] = 0;
    copyCut(out, size, text, false);
    return uint32_t(std::strlen(out));
}

}  // namespace kv
