#include "core/model/ChordRespell.h"

#include <cstring>

#include "core/base/Array.h"
#include "core/model/ChordParse.h"
#include "core/model/NameWriter.h"
#include "core/model/NoteNames.h"

namespace kv {

namespace {

// Reads up to two accidental signs; answers the bytes taken and their sum.
uint32_t readSigns(const char* p, int32_t* sum) {
    uint32_t taken = 0;
    *sum = 0;
    for (int i = 0; i < 2; ++i) {
        int32_t step;
        uint32_t n = readAccidentalSign(p + taken, &step);
        if (!n) break;
        taken += n;
        *sum += step;
    }
    return taken;
}

struct NoteRead {
    int32_t letter;
    int32_t accidental;
};

// A letter name: A to G or H (B natural), then up to two signs. With the German
// B switch a plain B is B flat and each sharp after it raises from there.
uint32_t readLetterNote(const char* p, bool germanB, NoteRead* note) {
    int32_t letter = *p == 'H' ? 6 : letterIndex(*p);
    if (letter < 0) return 0;
    int32_t sum;
    uint32_t n = 1 + readSigns(p + 1, &sum);
    note->letter = letter;
    note->accidental = sum;
    if (germanB && *p == 'B') note->accidental = sum <= 0 ? -1 : sum - 1;
    return n;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// A solfège syllable in either case, then up to two signs.
uint32_t readSyllableNote(const char* p, NoteRead* note) {
    static const char* const kSyllables[7] = {"do", "re", "mi", "fa", "sol", "la", "si"};
    uint32_t n = 0;
    if (lower(p[0]) == 'r' && p[1] == char(0xC3) && (p[2] == char(0xA9) || p[2] == char(0x89))) {
        note->letter = 1;  // Ré
        n = 3;
    } else if (lower(p[0]) == 's' && lower(p[1]) == 'o' && lower(p[2]) == 'l') {
        note->letter = 4;
        n = 3;
    } else {
        for (int32_t letter = 0; letter < 7 && !n; ++letter) {
            const char* s = kSyllables[letter];
            if (s[2] == 0 && lower(p[0]) == s[0] && lower(p[1]) == s[1]) {
                note->letter = letter;
                n = 2;
            }
        }
    }
    if (!n) return 0;
    int32_t sum;
    n += readSigns(p + n, &sum);
    note->accidental = sum;
    return n;
}

uint32_t readNote(const char* p, bool syllables, bool germanB, NoteRead* note) {
    return syllables ? readSyllableNote(p, note) : readLetterNote(p, germanB, note);
}

void appendEnglish(NameWriter& w, const NoteRead& note) {
    appendLetterName(w, kNoteNamesEnglish, note.letter, note.accidental);
}

// One attempt: the root read with one reader, the bass with the system's order.
bool buildLetters(const char* text, bool syllablesFirst, bool rootBySyllables, bool germanB, char* out,
                  uint32_t size) {
    NoteRead root;
    uint32_t n = readNote(text, rootBySyllables, germanB, &root);
    if (!n) return false;
    NameWriter w(out, size);
    appendEnglish(w, root);
    const char* suffix = text + n;
    const char* slash = std::strchr(suffix, '/');
    if (slash) {
        for (int k = 0; k < 2; ++k) {
            NoteRead bass;
            bool bySyllables = syllablesFirst == (k == 0);
            uint32_t b = readNote(slash + 1, bySyllables, germanB, &bass);
            if (b && slash[1 + b] == 0) {
                w.append(suffix, uint32_t(slash - suffix) + 1);
                appendEnglish(w, bass);
                return true;
            }
        }
    }
    w.append(suffix);
    return true;
}

}  // namespace

uint32_t respellChordSymbol(uint32_t system, const char* text, char* out, uint32_t size) {
    NameWriter w(out, size);
    if (!text) return 0;
    system = resolveNoteNames(system);
    int32_t letter = letterIndex(text[0]);
    if (system == kNoteNamesEnglish || letter < 0) {
        w.append(text);
        return w.length;
    }
    int32_t accidental;
    const char* suffix = text + 1 + readSigns(text + 1, &accidental);
    appendLetterName(w, system, letter, accidental);
    if (const char* slash = std::strchr(suffix, '/')) {
        int32_t bass = letterIndex(slash[1]);
        int32_t bassAccidental;
        if (bass >= 0) {
            const char* end = slash + 2 + readSigns(slash + 2, &bassAccidental);
            if (*end == 0) {
                w.append(suffix, uint32_t(slash - suffix) + 1);
                appendLetterName(w, system, bass, bassAccidental);
                return w.length;
            }
        }
    }
    w.append(suffix);
    return w.length;
}

uint32_t chordNameInSystem(const char* text, char* out, uint32_t size) {
    if (chordSymbolsFollow()) return respellChordSymbol(currentNoteNames(), text, out, size);
    NameWriter w(out, size);
    w.append(text);
    return w.length;
}

uint32_t chordSymbolToLetters(uint32_t system, bool germanB, const char* text, char* out, uint32_t size) {
    NameWriter w(out, size);
    if (!text) return 0;
    system = resolveNoteNames(system);
    germanB = germanB && system == kNoteNamesGerman;
    bool syllablesFirst = system == kNoteNamesFrenchSolfege || system == kNoteNamesSolfege;

    // Converting only ever grows a name by its signs, so text length plus a
    // little room holds every built symbol.
    uint32_t room = uint32_t(std::strlen(text)) + 32;
    char stack[2][128];
    Array<char> heap;
    heap.init(nullptr);
    char* built[2] = {stack[0], stack[1]};
    if (room > sizeof stack[0]) {
        heap.grow(uint64_t(room) * 2);
        built[0] = heap.data;
        built[1] = heap.data + room;
    }

    const char* first = nullptr;
    const char* answer = nullptr;
    for (int k = 0; k < 2 && !answer; ++k) {
        bool rootBySyllables = syllablesFirst == (k == 0);
        if (!buildLetters(text, syllablesFirst, rootBySyllables, germanB, built[k], room)) continue;
        if (parseChord(built[k], nullptr, nullptr, nullptr)) answer = built[k];
        else if (!first) first = built[k];
    }
    w.append(answer ? answer : first ? first : text);
    heap.free();
    return w.length;
}

uint32_t typedChordToLetters(const char* text, char* out, uint32_t size) {
    return chordSymbolToLetters(currentNoteNames(), chordSymbolsFollow(), text, out, size);
}

}  // namespace kv
