#include <gtest/gtest.h>

#include <cstring>

#include "core/model/KeyNames.h"
#include "core/model/NoteNames.h"

namespace kv {
namespace {

struct NamesIn {
    explicit NamesIn(uint32_t system) { setNoteNames(system, false); }
    ~NamesIn() { setNoteNames(kNoteNamesAutomatic, false); }
};

TEST(KeyNames, EnglishAndGerman) {
    struct Case {
        uint32_t system;
        int32_t fifths;
        bool minor;
        const char* name;
    };
    const Case cases[] = {
        {kNoteNamesEnglish, 0, false, "C"},   {kNoteNamesEnglish, -2, false, "B♭"}, {kNoteNamesEnglish, 0, true, "Am"},
        {kNoteNamesEnglish, 6, false, "F♯"},  {kNoteNamesEnglish, -7, false, "C♭"}, {kNoteNamesEnglish, 7, true, "A♯m"},
        {kNoteNamesEnglish, -7, true, "A♭m"}, {kNoteNamesEnglish, 3, true, "F♯m"},  {kNoteNamesEnglish, 8, false, "C"},
        {kNoteNamesEnglish, -9, true, "Am"},  {kNoteNamesGerman, 5, false, "H"},
    };
    for (const Case& c : cases) {
        NamesIn names(c.system);
        char out[16];
        uint32_t n = keyName(c.fifths, c.minor, out, sizeof out);
        EXPECT_STREQ(out, c.name) << c.fifths << (c.minor ? " minor" : "");
        EXPECT_EQ(n, std::strlen(c.name));
    }
}

TEST(KeyNames, TheMinorMarkOnlyWhenItFits) {
    NamesIn names(kNoteNamesEnglish);
    char out[5];
    EXPECT_EQ(keyName(3, true, out, sizeof out), 4u);  // "F♯" fills it
    EXPECT_STREQ(out, "F♯");
    EXPECT_EQ(keyName(3, true, out, 4), 1u);  // never half a sign
    EXPECT_STREQ(out, "F");
    char two[2];
    EXPECT_EQ(keyName(0, true, two, 2), 1u);
    EXPECT_STREQ(two, "A");
    EXPECT_EQ(keyName(0, true, nullptr, 0), 0u);
}

}  // namespace
}  // namespace kv
