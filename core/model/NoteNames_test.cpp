#include "core/model/NoteNames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/model/ChordTesting.h"

namespace kv {
namespace {

class NoteNames : public NoteNamesTest {};

TEST_F(NoteNames, LanguageDecidesTheAutomaticSystem) {
    struct Case {
        const char* tag;
        NoteNameSystem system;
    } cases[] = {
        {"de-AT", kNoteNamesGerman}, {"fr-CA", kNoteNamesFrenchSolfege}, {"pt-BR", kNoteNamesSolfege},
        {"deu", kNoteNamesEnglish},  {"en-US", kNoteNamesEnglish},       {"", kNoteNamesEnglish},
        {nullptr, kNoteNamesEnglish}, {"DE", kNoteNamesGerman},          {"Fr_fr", kNoteNamesFrenchSolfege},
        {"it", kNoteNamesSolfege},   {"ca", kNoteNamesSolfege},          {"es-ES", kNoteNamesSolfege},
        {"ro", kNoteNamesSolfege},   {"cs", kNoteNamesGerman},           {"da", kNoteNamesGerman},
        {"fi", kNoteNamesGerman},    {"hu", kNoteNamesGerman},           {"is", kNoteNamesGerman},
        {"nb", kNoteNamesGerman},    {"nn", kNoteNamesGerman},           {"no", kNoteNamesGerman},
        {"pl", kNoteNamesGerman},    {"sk", kNoteNamesGerman},           {"sv-SE", kNoteNamesGerman},
        {"ja", kNoteNamesEnglish},   {"ru", kNoteNamesEnglish},          {"d", kNoteNamesEnglish},
        {"-de", kNoteNamesEnglish},  {"d1", kNoteNamesEnglish},          {"\xC3\xA9s", kNoteNamesEnglish},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(noteNamesForLanguage(c.tag), c.system) << (c.tag ? c.tag : "(null)");
        setNoteNamesLocale(c.tag);
        EXPECT_EQ(currentNoteNames(), c.system) << (c.tag ? c.tag : "(null)");
    }
}

TEST_F(NoteNames, ChosenSystemBeatsTheLanguage) {
    setNoteNamesLocale("de-DE");
    setNoteNames(kNoteNamesSolfege, true);
    EXPECT_EQ(currentNoteNames(), kNoteNamesSolfege);
    EXPECT_TRUE(chordSymbolsFollow());
    EXPECT_EQ(noteNamesSetting(), 4u | 0x10u);
    setNoteNames(7, false);  // out of range: Automatic
    EXPECT_EQ(currentNoteNames(), kNoteNamesGerman);
    EXPECT_FALSE(chordSymbolsFollow());
    EXPECT_EQ(noteNamesSetting(), 2u);
}

TEST_F(NoteNames, NameTable) {
    struct Row {
        NoteNameSystem system;
        const char* names[3];
    } rows[] = {
        {kNoteNamesEnglish,
         {"C C♯ D D♯ E F F♯ G G♯ A A♯ B", "C D♭ D E♭ E F G♭ G A♭ A B♭ B", "C C♯ D E♭ E F F♯ G A♭ A B♭ B"}},
        {kNoteNamesGerman,
         {"C C♯ D D♯ E F F♯ G G♯ A A♯ H", "C D♭ D E♭ E F G♭ G A♭ A B H", "C C♯ D E♭ E F F♯ G A♭ A B H"}},
        {kNoteNamesFrenchSolfege,
         {"Do Do♯ Ré Ré♯ Mi Fa Fa♯ Sol Sol♯ La La♯ Si", "Do Ré♭ Ré Mi♭ Mi Fa Sol♭ Sol La♭ La Si♭ Si",
          "Do Do♯ Ré Mi♭ Mi Fa Fa♯ Sol La♭ La Si♭ Si"}},
        {kNoteNamesSolfege,
         {"Do Do♯ Re Re♯ Mi Fa Fa♯ Sol Sol♯ La La♯ Si", "Do Re♭ Re Mi♭ Mi Fa Sol♭ Sol La♭ La Si♭ Si",
          "Do Do♯ Re Mi♭ Mi Fa Fa♯ Sol La♭ La Si♭ Si"}},
    };
    for (const Row& row : rows) {
        setNoteNames(row.system, false);
        for (uint32_t spelling = 0; spelling < 3; ++spelling) {
            std::string joined;
            for (uint32_t pc = 0; pc < 12; ++pc) joined += std::string(pc ? " " : "") + noteNameOf(pc, spelling);
            EXPECT_EQ(joined, row.names[spelling]) << int(row.system) << " spelling " << spelling;
        }
        // Any pitch reads its pitch class; an unknown spelling reads as sharps.
        EXPECT_STREQ(noteNameOf(12 * 9 + 1, 1), noteNameOf(1, 1));
        EXPECT_STREQ(noteNameOf(1, 3), noteNameOf(1, 0));
    }
}

TEST_F(NoteNames, FormatsPitchWithOctave) {
    struct Case {
        NoteNameSystem system;
        uint32_t pitch;
        uint32_t spelling;
        const char* text;
    } cases[] = {
        {kNoteNamesEnglish, 60, 0, "C4"},          {kNoteNamesEnglish, 0, 0, "C-1"},
        {kNoteNamesEnglish, 11, 0, "B-1"},         {kNoteNamesEnglish, 127, 0, "G9"},
        {kNoteNamesEnglish, 61, 2, "C♯4"},         {kNoteNamesEnglish, 70, 2, "B♭4"},
        {kNoteNamesGerman, 61, 1, "D♭4"},          {kNoteNamesGerman, 70, 1, "B4"},
        {kNoteNamesGerman, 71, 0, "H4"},           {kNoteNamesGerman, 71, 1, "H4"},
        {kNoteNamesGerman, 71, 2, "H4"},           {kNoteNamesFrenchSolfege, 62, 0, "Ré4"},
        {kNoteNamesSolfege, 67, 0, "Sol4"},        {kNoteNamesEnglish, 1200, 0, "C99"},
    };
    for (const Case& c : cases) {
        setNoteNames(c.system, false);
        char out[16];
        uint32_t n = formatNoteName(c.pitch, out, sizeof out, c.spelling);
        EXPECT_STREQ(out, c.text);
        EXPECT_EQ(n, std::strlen(c.text));
    }
}

TEST_F(NoteNames, ShortBuffersCutWholeCharacters) {
    char out[8] = "xxxxxxx";
    EXPECT_EQ(formatNoteName(61, out, 0, 0), 0u);
    EXPECT_STREQ(out, "xxxxxxx");  // size 0 writes nothing
    EXPECT_EQ(formatNoteName(61, out, 1, 0), 0u);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(formatNoteName(61, out, 3, 0), 1u);  // "C" and not half a sharp
    EXPECT_STREQ(out, "C");
    EXPECT_EQ(formatNoteName(61, out, 5, 0), 4u);
    EXPECT_STREQ(out, "C♯");
    EXPECT_EQ(formatNoteName(61, out, 6, 0), 5u);
    EXPECT_STREQ(out, "C♯4");
    EXPECT_EQ(formatNoteName(61, nullptr, 6, 0), 0u);
}

TEST_F(NoteNames, LetterNamesInEachSystem) {
    struct Case {
        uint32_t system;
        int32_t letter;
        int32_t accidental;
        const char* text;
    } cases[] = {
        {kNoteNamesEnglish, 0, 0, "C"},          {kNoteNamesEnglish, 0, 3, "C♯♯"},
        {kNoteNamesEnglish, 6, -1, "B♭"},        {kNoteNamesEnglish, 1, -2, "D♭♭"},
        {kNoteNamesEnglish, 1, -9, "D♭♭"},       {kNoteNamesEnglish, 7, 0, "C"},
        {kNoteNamesEnglish, -1, 0, "B"},         {kNoteNamesEnglish, 13, 1, "B♯"},
        {kNoteNamesGerman, 6, 0, "H"},           {kNoteNamesGerman, 6, -1, "B"},
        {kNoteNamesGerman, 6, -2, "B♭"},         {kNoteNamesGerman, 6, 1, "H♯"},
        {kNoteNamesGerman, 6, 2, "H♯♯"},         {kNoteNamesGerman, 2, -1, "E♭"},
        {kNoteNamesFrenchSolfege, 1, 0, "Ré"},   {kNoteNamesFrenchSolfege, 4, 1, "Sol♯"},
        {kNoteNamesFrenchSolfege, 6, -1, "Si♭"}, {kNoteNamesSolfege, 1, -1, "Re♭"},
        {kNoteNamesSolfege, 5, 0, "La"},         {kNoteNamesSolfege, 3, 2, "Fa♯♯"},
    };
    for (const Case& c : cases) {
        char out[16];
        uint32_t n = letterNameIn(c.system, c.letter, c.accidental, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.system << " " << c.letter << " " << c.accidental;
        EXPECT_EQ(n, std::strlen(c.text));
    }
}

TEST_F(NoteNames, LetterNamesFollowTheSettingOrTheLanguage) {
    char out[16];
    setNoteNamesLocale("fr-FR");
    letterNameIn(0, 1, 0, out, sizeof out);  // outside 1..4: the language's
    EXPECT_STREQ(out, "Ré");
    letterNameIn(9, 1, 0, out, sizeof out);
    EXPECT_STREQ(out, "Ré");
    letterName(1, 0, out, sizeof out);
    EXPECT_STREQ(out, "Ré");
    setNoteNames(kNoteNamesGerman, false);
    letterName(6, 0, out, sizeof out);
    EXPECT_STREQ(out, "H");
    // Translated label: the current system; untranslated or missing: English.
    letterNameFor("Tonart {n}", "Key {n}", 6, 0, out, sizeof out);
    EXPECT_STREQ(out, "H");
    letterNameFor("Key {n}", "Key {n}", 6, 0, out, sizeof out);
    EXPECT_STREQ(out, "B");
    letterNameFor(nullptr, "Key {n}", 6, 0, out, sizeof out);
    EXPECT_STREQ(out, "B");
    letterNameFor("Tonart", nullptr, 6, 0, out, sizeof out);
    EXPECT_STREQ(out, "B");
}

TEST_F(NoteNames, TableIsBuiltOnceForAllThreads) {
    std::vector<const char*> seen(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([&seen, i] { seen[i] = noteNameOf(1, 1); });
    for (std::thread& t : threads) t.join();
    for (const char* name : seen) EXPECT_EQ(name, seen[0]);
    EXPECT_STREQ(seen[0], "D♭");
}

}  // namespace
}  // namespace kv
