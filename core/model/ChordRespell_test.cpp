#include "core/model/ChordRespell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/model/ChordTesting.h"
#include "core/model/NoteNames.h"

namespace kv {
namespace {

class ChordRespell : public NoteNamesTest {};

TEST_F(ChordRespell, RespellsRootAndEndingBass) {
    struct Case {
        uint32_t system;
        const char* text;
        const char* respelt;
    } cases[] = {
        {kNoteNamesFrenchSolfege, "Am7", "Lam7"},
        {kNoteNamesFrenchSolfege, "Bb/D", "Si♭/Ré"},
        {kNoteNamesFrenchSolfege, "C/E7", "Do/E7"},  // the bass does not end the text
        {kNoteNamesFrenchSolfege, "F##m", "Fa♯♯m"},
        {kNoteNamesFrenchSolfege, "C6/9", "Do6/9"},
        {kNoteNamesSolfege, "D♭maj7/A♭", "Re♭maj7/La♭"},
        {kNoteNamesSolfege, "Gsus4", "Solsus4"},
        {kNoteNamesGerman, "B", "H"},
        {kNoteNamesGerman, "Bb7", "B7"},
        {kNoteNamesGerman, "Bbb", "B♭"},
        {kNoteNamesGerman, "G/B", "G/H"},
        {kNoteNamesGerman, "E♭/B♭", "E♭/B"},
        {kNoteNamesEnglish, "Bb/D", "Bb/D"},  // English: copied as it is
        {kNoteNamesFrenchSolfege, "am7", "am7"},  // not a capital letter: copied
        {kNoteNamesFrenchSolfege, "N.C.", "N.C."},
        {kNoteNamesFrenchSolfege, "", ""},
    };
    for (const Case& c : cases) {
        char out[32];
        uint32_t n = respellChordSymbol(c.system, c.text, out, sizeof out);
        EXPECT_STREQ(out, c.respelt) << c.text;
        EXPECT_EQ(n, std::strlen(c.respelt)) << c.text;
    }
    char out[8] = "x";
    EXPECT_EQ(respellChordSymbol(kNoteNamesGerman, nullptr, out, sizeof out), 0u);
    EXPECT_STREQ(out, "");
    // Outside 1..4 the interface language decides.
    setNoteNamesLocale("it-IT");
    respellChordSymbol(0, "Am", out, sizeof out);
    EXPECT_STREQ(out, "Lam");
}

TEST_F(ChordRespell, RespellIsCutOnACharacterBoundary) {
    char out[3];
    EXPECT_EQ(respellChordSymbol(kNoteNamesFrenchSolfege, "Dm", out, sizeof out), 1u);
    EXPECT_STREQ(out, "R");  // "Ré" needs 3 bytes and the NUL
    char five[5];
    EXPECT_EQ(respellChordSymbol(kNoteNamesFrenchSolfege, "Dm7", five, sizeof five), 4u);
    EXPECT_STREQ(five, "Rém");
}

TEST_F(ChordRespell, ChordNamesFollowOnlyWhenAsked) {
    char out[32];
    setNoteNames(kNoteNamesFrenchSolfege, false);
    chordNameInSystem("Am7/G", out, sizeof out);
    EXPECT_STREQ(out, "Am7/G");
    setNoteNames(kNoteNamesFrenchSolfege, true);
    chordNameInSystem("Am7/G", out, sizeof out);
    EXPECT_STREQ(out, "Lam7/Sol");
    setNoteNames(kNoteNamesAutomatic, true);
    setNoteNamesLocale("de-DE");
    chordNameInSystem("Bbmaj7", out, sizeof out);
    EXPECT_STREQ(out, "Bmaj7");
    EXPECT_EQ(chordNameInSystem(nullptr, out, sizeof out), 0u);
    EXPECT_STREQ(out, "");
}

TEST_F(ChordRespell, TypedSymbolsBackToLetters) {
    struct Case {
        uint32_t system;
        bool germanB;
        const char* typed;
        const char* letters;
    } cases[] = {
        {kNoteNamesFrenchSolfege, false, "Lam7", "Am7"},
        {kNoteNamesFrenchSolfege, false, "sol7", "G7"},
        {kNoteNamesFrenchSolfege, false, "Si♭/Ré", "B♭/D"},
        {kNoteNamesFrenchSolfege, false, "RÉm", "Dm"},
        {kNoteNamesFrenchSolfege, false, "Sib7/Fa#", "B♭7/F♯"},
        {kNoteNamesFrenchSolfege, false, "Am7", "Am7"},      // letters still read
        {kNoteNamesFrenchSolfege, false, "DOm/MI", "Cm/E"},
        {kNoteNamesFrenchSolfege, false, "Do/E", "C/E"},     // bass by the letter reader
        {kNoteNamesSolfege, false, "Re7", "D7"},
        {kNoteNamesSolfege, false, "Fa##", "F♯♯"},           // built but unreadable: the first build
        {kNoteNamesGerman, true, "B", "B♭"},
        {kNoteNamesGerman, true, "H7", "B7"},
        {kNoteNamesGerman, true, "Bb", "B♭"},
        {kNoteNamesGerman, true, "B#m", "Bm"},
        {kNoteNamesGerman, true, "Es/B", "Es/B♭"},            // "Es" is no chord: still the first build
        {kNoteNamesGerman, true, "F/B", "F/B♭"},
        {kNoteNamesGerman, false, "B", "B"},
        {kNoteNamesGerman, false, "H", "B"},
        {kNoteNamesEnglish, true, "B", "B"},                 // the B switch only counts in German
        {kNoteNamesEnglish, false, "C#m7", "C♯m7"},
        {kNoteNamesEnglish, false, "Lam", "Am"},             // syllables as the second attempt
        {kNoteNamesEnglish, false, "Do", "Do"},              // D with the alias "o": readable at once
        {kNoteNamesEnglish, false, "xyz", "xyz"},            // no reader reads it: unchanged
        {kNoteNamesFrenchSolfege, false, "N.C.", "N.C."},
        {kNoteNamesFrenchSolfege, false, "", ""},
        {kNoteNamesFrenchSolfege, false, "R", "R"},
        {kNoteNamesFrenchSolfege, false, "R\xC3", "R\xC3"},
    };
    for (const Case& c : cases) {
        char out[32];
        uint32_t n = chordSymbolToLetters(c.system, c.germanB, c.typed, out, sizeof out);
        EXPECT_STREQ(out, c.letters) << c.typed;
        EXPECT_EQ(n, std::strlen(c.letters)) << c.typed;
    }
    char out[8] = "x";
    EXPECT_EQ(chordSymbolToLetters(kNoteNamesGerman, true, nullptr, out, sizeof out), 0u);
    EXPECT_STREQ(out, "");
}

TEST_F(ChordRespell, TypedChordUsesTheSetting) {
    char out[32];
    setNoteNames(kNoteNamesGerman, true);
    typedChordToLetters("B", out, sizeof out);
    EXPECT_STREQ(out, "B♭");
    typedChordToLetters("H7", out, sizeof out);
    EXPECT_STREQ(out, "B7");
    setNoteNames(kNoteNamesGerman, false);
    typedChordToLetters("B", out, sizeof out);
    EXPECT_STREQ(out, "B");
    setNoteNames(kNoteNamesAutomatic, false);
    setNoteNamesLocale("fr-FR");
    typedChordToLetters("Lam7", out, sizeof out);
    EXPECT_STREQ(out, "Am7");
}

TEST_F(ChordRespell, LongTypedTextsAreConvertedWhole) {
    // Spaces vanish when a symbol is read, so a long text can still be a chord.
    std::string typed = "Si" + std::string(300, ' ') + "m7/Ré";
    std::string expected = "B" + std::string(300, ' ') + "m7/D";
    std::string out(400, 'x');
    uint32_t n = chordSymbolToLetters(kNoteNamesFrenchSolfege, false, typed.c_str(), out.data(), 400);
    EXPECT_EQ(n, expected.size());
    EXPECT_EQ(std::string(out.c_str()), expected);
}

TEST_F(ChordRespell, RoundTripThroughEverySystem) {
    const char* symbols[] = {"C", "Am7", "B♭/D", "F♯m7♭5", "E7♯9", "Gsus4/A", "Dmaj7", "A♭6/9", "B"};
    for (uint32_t system = kNoteNamesEnglish; system <= kNoteNamesSolfege; ++system) {
        for (const char* symbol : symbols) {
            char shown[48], typed[48];
            respellChordSymbol(system, symbol, shown, sizeof shown);
            chordSymbolToLetters(system, true, shown, typed, sizeof typed);
            EXPECT_STREQ(typed, symbol) << system << " " << shown;
        }
    }
}

}  // namespace
}  // namespace kv
