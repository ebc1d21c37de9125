#include "core/model/NoteNamesText.h"

#include <gtest/gtest.h>

#include "core/l10n/L10nTesting.h"
#include "core/model/ChordTesting.h"
#include "core/model/NoteNames.h"

namespace kv {
namespace {

class NoteNamesText : public L10nTest {
protected:
    void SetUp() override {
        L10nTest::SetUp();
        resetNoteNames();
    }
    void TearDown() override {
        resetNoteNames();
        L10nTest::TearDown();
    }
};

TEST_F(NoteNamesText, EnglishTexts) {
    const char* choices[] = {"Automatic", "English: C D E F G A B", "German: C D E F G A H",
                             "French solfège: Do Ré Mi Fa Sol La Si", "Solfège: Do Re Mi Fa Sol La Si", ""};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_STREQ(noteNamesChoiceLabel(i), choices[i]) << i;
    EXPECT_STREQ(noteNamesText(0), "Note Names");
    EXPECT_STREQ(noteNamesText(1), "Note names");
    EXPECT_STREQ(noteNamesText(2), "Chord symbols in the same names");
    EXPECT_STREQ(noteNamesText(3),
                 "How notes are named on the Instrument, the keyboards, the tuner, the inspectors and the score’s "
                 "note input. Chord symbols keep letters unless they follow too (Lam7, Si♭/Ré).");
    EXPECT_STREQ(noteNamesText(5), "");
}

TEST_F(NoteNamesText, AutomaticShowsTheLanguagesSample) {
    struct Case {
        const char* tag;
        const char* text;
    } cases[] = {
        {"en-GB", "Automatic (C D E)"},
        {"de-DE", "Automatic (C D E, H)"},
        {"fr-FR", "Automatic (Do Ré Mi)"},
        {"it", "Automatic (Do Re Mi)"},
    };
    for (const Case& c : cases) {
        setNoteNamesLocale(c.tag);
        EXPECT_STREQ(noteNamesText(4), c.text) << c.tag;
    }
}

TEST_F(NoteNamesText, TextsAreTranslated) {
    ASSERT_TRUE(loadTestCatalog("fr-FR", R"json(
        "Automatic": {"source": "Automatic", "text": "Automatique"},
        "Automatic ({names})": {"source": "Automatic ({names})", "text": "Automatique ({names})"},
        "Note names": {"source": "Note names", "text": "Noms des notes"})json"));
    setNoteNamesLocale("fr-FR");
    EXPECT_STREQ(noteNamesChoiceLabel(0), "Automatique");
    EXPECT_STREQ(noteNamesText(1), "Noms des notes");
    EXPECT_STREQ(noteNamesText(4), "Automatique (Do Ré Mi)");
}

}  // namespace
}  // namespace kv
