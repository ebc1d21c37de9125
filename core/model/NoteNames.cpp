#include "core/model/NoteNames.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/model/NameWriter.h"

namespace kv {

namespace {

// The setting is read by every view on any thread, so each value is its own
// atomic; the language is kept only as the system it selects.
std::atomic<uint8_t> gChosenSystem{kNoteNamesAutomatic};
std::atomic<bool> gChordsFollow{false};
std::atomic<uint8_t> gLanguageSystem{kNoteNamesEnglish};

const char* const kLetterNames[5][7] = {
    {"C", "D", "E", "F", "G", "A", "B"},
    {"C", "D", "E", "F", "G", "A", "B"},
    {"C", "D", "E", "F", "G", "A", "H"},
    {"Do", "Ré", "Mi", "Fa", "Sol", "La", "Si"},
    {"Do", "Re", "Mi", "Fa", "Sol", "La", "Si"},
};

const char kSharpSign[] = "♯";
const char kFlatSign[] = "♭";

// Letter and accidental of each pitch class in each spelling.
const uint8_t kSpellingLetters[3][12] = {
    {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6},
    {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6},
    {0, 0, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6},
};
const int8_t kSpellingAccidentals[3][12] = {
    {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0},
    {0, -1, 0, -1, 0, 0, -1, 0, -1, 0, -1, 0},
    {0, 1, 0, -1, 0, 0, 1, 0, -1, 0, -1, 0},
};

// system is 1..4 here; letter 0..6; accidental -2..2.
void writeLetter(NameWriter& w, uint32_t system, int32_t letter, int32_t accidental) {
    if (system == kNoteNamesGerman && letter == 6 && accidental < 0) {
        // German calls B flat "B", so only the second flat is written.
        w.append("B");
        ++accidental;
    } else {
        w.append(kLetterNames[system][letter]);
    }
    for (int32_t i = 0; i < accidental; ++i) w.append(kSharpSign);
    for (int32_t i = 0; i > accidental; --i) w.append(kFlatSign);
}

struct NameTable {
    char names[5][3][12][kNoteNameSlotBytes];
};

NameTable buildNameTable() {
    NameTable table{};
    for (uint32_t system = 0; system < 5; ++system) {
        uint32_t named = system == kNoteNamesAutomatic ? uint32_t(kNoteNamesEnglish) : system;
        for (uint32_t spelling = 0; spelling < 3; ++spelling) {
            for (uint32_t pc = 0; pc < 12; ++pc) {
                NameWriter w(table.names[system][spelling][pc], kNoteNameSlotBytes);
                writeLetter(w, named, kSpellingLetters[spelling][pc], kSpellingAccidentals[spelling][pc]);
            }
        }
    }
    return table;
}

const NameTable& nameTable() {
    static const NameTable table = buildNameTable();  // thread-safe one-time build
    return table;
}

bool codeIn(const char code[2], const char* const* list, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (code[0] == list[i][0] && code[1] == list[i][1]) return true;
    return false;
}

}  // namespace

void setNoteNamesLocale(const char* languageTag) {
    char tag[kNoteNamesLocaleBytes] = {};
    if (languageTag) {
        uint32_t n = 0;
        while (n < kNoteNamesLocaleBytes - 1 && languageTag[n]) ++n;
        std::memcpy(tag, languageTag, n);
    }
    gLanguageSystem.store(noteNamesForLanguage(tag), std::memory_order_relaxed);
}

void setNoteNames(uint32_t system, bool chordSymbolsFollow) {
    gChosenSystem.store(system > kNoteNamesSolfege ? uint8_t(kNoteNamesAutomatic) : uint8_t(system),
                        std::memory_order_relaxed);
    gChordsFollow.store(chordSymbolsFollow, std::memory_order_relaxed);
}

NoteNameSystem noteNamesForLanguage(const char* languageTag) {
    if (!languageTag) return kNoteNamesEnglish;
    char code[2];
    uint32_t n = 0;
    for (const char* p = languageTag; *p && *p != '-' && *p != '_'; ++p, ++n) {
        char c = *p;
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c < 'a' || c > 'z' || n >= 2) return kNoteNamesEnglish;
        code[n] = c;
    }
    if (n != 2) return kNoteNamesEnglish;
    static const char* const kSolfege[] = {"ca", "es", "it", "pt", "ro"};
    static const char* const kGerman[] = {"cs", "da", "de", "fi", "hu", "is",
                                          "nb", "nn", "no", "pl", "sk", "sv"};
    if (codeIn(code, kSolfege, 5)) return kNoteNamesSolfege;
    if (codeIn(code, kGerman, 12)) return kNoteNamesGerman;
    if (code[0] == 'f' && code[1] == 'r') return kNoteNamesFrenchSolfege;
    return kNoteNamesEnglish;
}

NoteNameSystem resolveNoteNames(uint32_t system) {
    if (system >= kNoteNamesEnglish && system <= kNoteNamesSolfege) return NoteNameSystem(system);
    return NoteNameSystem(gLanguageSystem.load(std::memory_order_relaxed));
}

NoteNameSystem currentNoteNames() { return resolveNoteNames(gChosenSystem.load(std::memory_order_relaxed)); }

uint32_t noteNamesSetting() {
    return uint32_t(currentNoteNames()) | (chordSymbolsFollow() ? 0x10u : 0u);
}

bool chordSymbolsFollow() { return gChordsFollow.load(std::memory_order_relaxed); }

const char* noteNameOf(uint32_t pitch, uint32_t spelling) {
    if (spelling > kSpellMixed) spelling = kSpellSharps;
    return nameTable().names[currentNoteNames()][spelling][pitch % 12];
}

uint32_t formatNoteName(uint32_t pitch, char* out, uint32_t size, uint32_t spelling) {
    NameWriter w(out, size);
    char octave[16];
    std::snprintf(octave, sizeof octave, "%d", int32_t(pitch / 12) - 1);
    w.append(noteNameOf(pitch, spelling));
    w.append(octave);
    return w.length;
}

void appendLetterName(NameWriter& writer, uint32_t system, int32_t letter, int32_t accidental) {
    letter %= 7;
    if (letter < 0) letter += 7;
    if (accidental < -2) accidental = -2;
    if (accidental > 2) accidental = 2;
    writeLetter(writer, resolveNoteNames(system), letter, accidental);
}

uint32_t letterNameIn(uint32_t system, int32_t letter, int32_t accidental, char* out, uint32_t size) {
    NameWriter w(out, size);
    appendLetterName(w, system, letter, accidental);
    return w.length;
}

uint32_t letterName(int32_t letter, int32_t accidental, char* out, uint32_t size) {
    return letterNameIn(currentNoteNames(), letter, accidental, out, size);
}

uint32_t letterNameFor(const char* label, const char* englishSource, int32_t letter, int32_t accidental,
                       char* out, uint32_t size) {
    bool translated = label && englishSource && std::strcmp(label, englishSource) != 0;
    return letterNameIn(translated ? currentNoteNames() : kNoteNamesEnglish, letter, accidental, out, size);
}

}  // namespace kv
