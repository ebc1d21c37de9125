#include "core/app/Help.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>

namespace kv {
namespace {

std::string pathOf(uint32_t index) {
    Array<char> out;
    out.init(nullptr);
    helpTopicPath(index, &out);
    std::string path(out.data, out.count);
    out.free();
    return path;
}

TEST(Help, TableHas427Rows) {
    EXPECT_EQ(helpTopicCount(), 427u);
    uint32_t counts[3] = {};
    for (uint32_t i = 0; i < helpTopicCount(); ++i) {
        ASSERT_LE(helpTopicAt(i).level, 2) << i;
        ++counts[helpTopicAt(i).level];
    }
    EXPECT_EQ(counts[kHelpChapter], 21u);
    EXPECT_EQ(counts[kHelpSection], 175u);
    EXPECT_EQ(counts[kHelpTopicPage], 231u);
}

TEST(Help, RowsStandInReadingOrder) {
    ASSERT_EQ(helpTopicAt(0).level, kHelpChapter);
    EXPECT_STREQ(helpTopicAt(0).id, "getting-started");
    // Every topic follows a section of its own chapter.
    int32_t chapter = -1;
    bool inSection = false;
    for (uint32_t i = 0; i < helpTopicCount(); ++i) {
        const HelpTopic& row = helpTopicAt(i);
        if (row.level == kHelpChapter) {
            chapter = int32_t(i);
            inSection = false;
        } else if (row.level == kHelpSection) {
            inSection = true;
        } else {
            EXPECT_TRUE(inSection) << row.id;
            EXPECT_NE(std::strchr(row.id, '.'), nullptr) << row.id;
        }
        EXPECT_EQ(helpChapterOf(int32_t(i)), chapter) << row.id;
    }
}

TEST(Help, TopicIdsAreUniqueAndEveryRowHasAPath) {
    std::set<std::string> ids;
    std::set<std::string> paths;
    for (uint32_t i = 0; i < helpTopicCount(); ++i) {
        const HelpTopic& row = helpTopicAt(i);
        ASSERT_NE(row.title, nullptr);
        EXPECT_GT(std::strlen(row.title), 0u);
        if (row.level == kHelpTopicPage) {
            EXPECT_TRUE(ids.insert(row.id).second) << row.id;
        }
        std::string path = pathOf(i);
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path.back(), '\0');
        path.pop_back();
        EXPECT_LT(path.size(), 96u);
        EXPECT_TRUE(paths.insert(path).second) << path;
        // Every row is found again by its own path.
        EXPECT_EQ(helpTopicIndex(path.c_str()), int32_t(i)) << path;
    }
}

TEST(Help, CommandsBelongToOneTopicEach) {
    uint32_t topicsWithCommands = 0;
    std::set<std::string> commands;
    for (uint32_t i = 0; i < helpTopicCount(); ++i) {
        const HelpTopic& row = helpTopicAt(i);
        if (!row.commands) continue;
        EXPECT_EQ(row.level, kHelpTopicPage) << row.id;
        ++topicsWithCommands;
        std::istringstream words(row.commands);
        std::string word;
        while (words >> word) {
            EXPECT_TRUE(commands.insert(word).second) << word;
            EXPECT_EQ(helpTopicOfCommand(word.c_str()), int32_t(i)) << word;
        }
    }
    EXPECT_EQ(topicsWithCommands, 138u);
    EXPECT_EQ(commands.size(), 320u);
}

TEST(Help, TopicOfCommandMatchesWholeWordsOnly) {
    int32_t home = helpTopicIndex("start.home");
    ASSERT_GE(home, 0);
    EXPECT_EQ(helpTopicOfCommand("app.home"), home);
    EXPECT_EQ(helpTopicOfCommand("file.continue"), home);
    EXPECT_EQ(helpTopicOfCommand("app.hom"), -1);
    EXPECT_EQ(helpTopicOfCommand("pp.home"), -1);
    EXPECT_EQ(helpTopicOfCommand("app.home file.continue"), -1);
    EXPECT_EQ(helpTopicOfCommand(""), -1);
    EXPECT_EQ(helpTopicOfCommand(nullptr), -1);
    EXPECT_EQ(helpTopicOfCommand("no.such-command"), -1);
}

TEST(Help, EveryPaneKindHasOneTopic) {
    struct Case {
        int32_t kind;
        const char* topic;
    };
    const Case cases[] = {
        {0, "writing.editor-pane"},   {3, "listening.video-pane"},      {5, "score.score-pane"},
        {11, "midi.audio-and-midi-pane"}, {13, "import.image-pane"},    {20, "workspace.assistant-pane"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(helpTopicOfPane(c.kind), helpTopicIndex(c.topic)) << c.kind;
    }
    uint32_t owners[21] = {};
    for (uint32_t i = 0; i < helpTopicCount(); ++i) {
        const HelpTopic& row = helpTopicAt(i);
        if (row.paneKind < 0) continue;
        ASSERT_LE(row.paneKind, 20) << row.id;
        EXPECT_EQ(row.level, kHelpTopicPage) << row.id;
        ++owners[row.paneKind];
    }
    for (int32_t kind = 0; kind <= 20; ++kind) {
        EXPECT_EQ(owners[kind], 1u) << kind;
        EXPECT_EQ(helpTopicAt(uint32_t(helpTopicOfPane(kind))).paneKind, kind);
    }
    EXPECT_EQ(helpTopicOfPane(-1), -1);
    EXPECT_EQ(helpTopicOfPane(21), -1);
}

TEST(Help, FindingRowsByText) {
    struct Case {
        const char* text;
        const char* id;  // null: not found
        uint8_t level;
    };
    const Case cases[] = {
        {"windows", nullptr, 0},  // plain ids skip sections
        {"workspace/windows", "windows", kHelpSection},
        {"platform-guides/windows", "windows", kHelpSection},
        {"getting-started/windows", nullptr, 0},
        {"getting-started", "getting-started", kHelpChapter},
        {"start.home", "start.home", kHelpTopicPage},
        {"the-home", nullptr, 0},
        {"getting-started/the-home", "the-home", kHelpSection},
        {"getting-starte/the-home", nullptr, 0},
        {"getting-started/", nullptr, 0},
        {"/the-home", nullptr, 0},
        {"workspace/windows/", nullptr, 0},
        {"Start.home", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const Case& c : cases) {
        int32_t index = helpTopicIndex(c.text);
        if (!c.id) {
            EXPECT_EQ(index, -1) << c.text;
            continue;
        }
        ASSERT_GE(index, 0) << c.text;
        EXPECT_STREQ(helpTopicAt(uint32_t(index)).id, c.id) << c.text;
        EXPECT_EQ(helpTopicAt(uint32_t(index)).level, c.level) << c.text;
    }
    EXPECT_EQ(helpTopicIndex(nullptr), -1);
    // The two "windows" sections are told apart by their chapters.
    EXPECT_NE(helpTopicIndex("workspace/windows"), helpTopicIndex("platform-guides/windows"));
}

TEST(Help, TellingRows) {
    struct Case {
        const char* id;
        const char* letters;
        const char* commands;
    };
    const Case cases[] = {
        {"start.home", nullptr, "app.home file.continue"},
        {"start.opened-files", "yynnnn", nullptr},
        {"midi.web", "nnnnny", nullptr},
        {"platforms.web", "nnnnny", nullptr},
        {"recording.audio-tracks", "yyyyyn?", nullptr},
        {"listening.video-pane", "yyymmn", "view.video"},
        {"trouble.youtube", "ylllmy", nullptr},
        {"trouble.no-sound", "yyyyyy", "app.audio-self-test"},
    };
    for (const Case& c : cases) {
        int32_t index = helpTopicIndex(c.id);
        ASSERT_GE(index, 0) << c.id;
        const HelpTopic& row = helpTopicAt(uint32_t(index));
        if (c.letters) {
            ASSERT_NE(row.letters, nullptr) << c.id;
            EXPECT_STREQ(row.letters, c.letters);
        } else {
            EXPECT_EQ(row.letters, nullptr) << c.id;
        }
        if (c.commands) {
            ASSERT_NE(row.commands, nullptr) << c.id;
            EXPECT_STREQ(row.commands, c.commands);
        } else {
            EXPECT_EQ(row.commands, nullptr) << c.id;
        }
    }
}

TEST(Help, ChapterOf) {
    int32_t takes = helpTopicIndex("recording.takes");
    int32_t chapter = helpChapterOf(takes);
    ASSERT_GE(chapter, 0);
    EXPECT_STREQ(helpTopicAt(uint32_t(chapter)).id, "recording-audio");
    EXPECT_EQ(helpChapterOf(0), 0);
    EXPECT_EQ(helpChapterOf(-1), -1);
    EXPECT_EQ(helpChapterOf(int32_t(helpTopicCount())), -1);
}

TEST(Help, PathOfSectionNamesItsChapter) {
    EXPECT_EQ(pathOf(uint32_t(helpTopicIndex("clips/takes"))), std::string("clips/takes", 12));
    EXPECT_EQ(pathOf(uint32_t(helpTopicIndex("start.home"))), std::string("start.home", 11));
    EXPECT_EQ(pathOf(0), std::string("getting-started", 16));
    // Past the table only the terminating zero is appended.
    EXPECT_EQ(pathOf(helpTopicCount()), std::string(1, '\0'));
}

TEST(Help, LanguagePaths) {
    struct Case {
        const char* code;
        const char* segment;
    };
    const Case cases[] = {
        {"de-DE", "de"}, {"fr-FR", "fr"}, {"pt-BR", "pt-br"}, {"zh-Hans", "zh-hans"}, {"ja", "ja"},
        {"fr", ""},      {"en-US", ""},   {"", ""},
    };
    for (const Case& c : cases) EXPECT_STREQ(helpLanguagePath(c.code), c.segment) << c.code;
    EXPECT_STREQ(helpLanguagePath(nullptr), "");
}

TEST(HelpDeathTest, IndexPastTheTableIsFatal) {
    EXPECT_DEATH(helpTopicAt(helpTopicCount()), "assertion failed: index < kCount");
}

}  // namespace
}  // namespace kv
