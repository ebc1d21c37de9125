#include "core/model/ChordNaming.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/model/ChordQuality.h"
#include "core/model/ChordTesting.h"

namespace kv {
namespace {

TEST(ChordNaming, SpellingFollowsTheKey) {
    const char* sharps[12] = {"C", "C♯", "D", "D♯", "E", "F", "F♯", "G", "G♯", "A", "A♯", "B"};
    const char* flats[12] = {"C", "D♭", "D", "E♭", "E", "F", "G♭", "G", "A♭", "A", "B♭", "B"};
    const char* mixed[12] = {"C", "C♯", "D", "E♭", "E", "F", "F♯", "G", "A♭", "A", "B♭", "B"};
    for (int key = -7; key <= 7; ++key) {
        const char* const* expected = key >= 3 ? sharps : key <= -2 ? flats : mixed;
        for (int pc = 0; pc < 12; ++pc)
            EXPECT_STREQ(pitchClassNameInKey(pc, key), expected[pc]) << "key " << key << " pc " << pc;
    }
    EXPECT_STREQ(pitchClassNameInKey(3, 3), "D♯");
    EXPECT_STREQ(pitchClassNameInKey(3, -2), "E♭");
    EXPECT_STREQ(pitchClassNameInKey(3, 0), "E♭");
    EXPECT_STREQ(pitchClassNameInKey(-1, 0), "B");
}

TEST(ChordNaming, MatchQualityCosts) {
    struct Case {
        uint32_t set;
        int32_t preferred;
        bool found;
        int32_t root;
        const char* quality;
    } cases[] = {
        {bits({0, 4, 7}), -1, true, 0, ""},
        {bits({0, 4, 7}), 4, true, 0, ""},
        {bits({0, 4, 10}), 0, true, 0, "7"},          // fifth left out
        {bits({0, 7}), 0, true, 0, "5"},              // power chord on the asked root
        {bits({0, 7}), -1, false, 0, nullptr},        // and nowhere else
        {bits({0, 7}), 7, false, 0, nullptr},
        {bits({0, 4}), 0, false, 0, nullptr},         // two notes do not make a chord without its fifth
        {bits({0, 4, 8}), -1, true, 0, "aug"},        // equal cost: lowest root
        {bits({0, 4, 8}), 8, true, 8, "aug"},
        {bits({9, 0, 4, 7}), -1, true, 9, "m7"},      // Am7 (row 9) beats C6 (row 15)
        {bits({9, 0, 4, 7}), 0, true, 0, "6"},        // unless C is preferred
        {bits({0, 3, 6, 9}), -1, true, 0, "dim7"},
        {0, -1, false, 0, nullptr},
    };
    for (const Case& c : cases) {
        int32_t root = -1, row = -1;
        bool found = matchChordQuality(c.set, c.preferred, &root, &row);
        ASSERT_EQ(found, c.found) << std::hex << c.set << " pref " << c.preferred;
        if (!found) continue;
        EXPECT_EQ(root, c.root) << std::hex << c.set;
        EXPECT_STREQ(kChordQualities[row].text, c.quality) << std::hex << c.set;
    }
}

TEST(ChordNaming, NamesFromPitchClasses) {
    struct Case {
        uint32_t set;
        int32_t bass;
        int32_t key;
        const char* name;
    } cases[] = {
        {bits({0, 4, 7}), 4, 0, "C/E"},
        {bits({0, 4, 10}), 0, 0, "C7"},
        {bits({4, 7, 10}), 4, 0, "Edim"},
        {bits({0, 7}), 7, 0, ""},
        {bits({0, 4, 8}), 11, 0, "Caug/B"},
        {bits({0, 4, 8}), 2, 0, "E7♯5/D"},
        {bits({1, 5, 8}), 1, 0, "C♯"},
        {bits({1, 5, 8}), 1, -2, "D♭"},
        {bits({3, 6, 10}), 3, 3, "D♯m"},
        {bits({3, 6, 10}), 3, 0, "E♭m"},
        {bits({4, 7}), 0, 0, "C"},  // the bass completes the triad
        {bits({2, 5, 9}), 7, 0, "Dm/G"},
        {0, 0, 0, ""},
        {bits({0, 4, 7}), 12, 0, ""},                // not a pitch class
        {bits({0, 4, 7}), -1, 0, ""},
    };
    for (const Case& c : cases) {
        char out[32];
        std::memset(out, 'x', sizeof out);
        uint32_t n = nameChordFromPitchClasses(c.set, c.bass, c.key, out, sizeof out);
        EXPECT_STREQ(out, c.name) << std::hex << c.set << " over " << std::dec << c.bass;
        EXPECT_EQ(n, std::strlen(c.name));
    }
}

TEST(ChordNaming, ResultThatDoesNotFitIsRefusedWhole) {
    char out[8];
    // "E7♯5/D" is 8 bytes: it needs 9 with the NUL.
    EXPECT_EQ(nameChordFromPitchClasses(bits({0, 4, 8}), 2, 0, out, 8), 0u);
    EXPECT_STREQ(out, "");
    char fits[9];
    EXPECT_EQ(nameChordFromPitchClasses(bits({0, 4, 8}), 2, 0, fits, 9), 8u);
    EXPECT_STREQ(fits, "E7♯5/D");
    EXPECT_EQ(nameChordFromPitchClasses(bits({0, 4, 7}), 0, 0, nullptr, 9), 0u);
    EXPECT_EQ(nameChordFromPitchClasses(bits({0, 4, 7}), 0, 0, out, 0), 0u);
}

TEST(ChordNaming, NamesFromPitches) {
    struct Case {
        std::vector<int32_t> pitches;
        int32_t bass;
        int32_t key;
        const char* name;
    } cases[] = {
        {{48, 52, 55}, -1, 0, "C"},
        {{52, 60, 67}, -1, 0, "C/E"},
        {{67, 60, 52}, -1, 0, "C/E"},              // order does not matter
        {{40, 52, 60, 67}, -1, 0, "C/E"},          // a doubled bass still counts
        {{-3, 48, 52, 55}, -1, 0, "C"},            // negative entries ignored
        {{60, 64, 67}, 64, 0, "C/E"},              // a given bass: every pitch counts
        {{60, 64, 67}, 52, 0, "C/E"},
        {{61, 65, 68}, -1, 0, "C♯"},
        {{61, 65, 68}, -1, -3, "D♭"},
        {{55, 59, 62, 65}, -1, 0, "G7"},
        {{60}, -1, 0, ""},
        {{}, -1, 0, ""},
        {{}, 60, 0, ""},
        {{-1, -2}, -1, 0, ""},
    };
    for (const Case& c : cases) {
        char out[24];
        uint32_t n = nameChordOfPitches(c.pitches.data(), uint32_t(c.pitches.size()), c.bass, c.key, out,
                                        sizeof out);
        EXPECT_STREQ(out, c.name);
        EXPECT_EQ(n, std::strlen(c.name));
    }
    char out[4] = "abc";
    EXPECT_EQ(nameChordOfPitches(nullptr, 3, -1, 0, out, sizeof out), 0u);
    EXPECT_STREQ(out, "");
}

}  // namespace
}  // namespace kv
