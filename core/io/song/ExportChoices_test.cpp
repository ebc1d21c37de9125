#include "core/io/song/ExportChoices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kv {
namespace {

ExportOptions defaults(uint32_t audioFormat = 0) {
    ExportOptions o;
    o.initDefaults(audioFormat, false);
    return o;
}

std::string optionsText(const ExportOptions& o) {
    Array<char> out;
    out.init(nullptr);
    exportOptionsToJson(o, &out);
    std::string text(out.data, out.count);
    out.free();
    return text;
}

std::string entry(const ExportOptions& o, const char* name, bool custom, uint32_t files, int64_t at) {
    Array<char> out;
    out.init(nullptr);
    exportChoicesWrite(o, name, custom, files, at, &out);
    std::string text(out.data, out.count);
    out.free();
    return text;
}

ExportChoicesRead read(const std::string& text, const ExportOptions& start = defaults(), bool* result = nullptr) {
    ExportChoicesRead r;
    bool ok = exportChoicesRead(text.data(), text.size(), start, nullptr, &r);
    if (result) *result = ok;
    return r;
}

bool same(const ExportOptions& a, const ExportOptions& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ExportChoices, EntryIsCompactAroundThePrettyOptions) {
    ExportOptions o = defaults();
    o.format = 3;
    o.perString = 1;
    std::string options = optionsText(o);
    EXPECT_EQ(entry(o, "Song \"A\"\\B\t\x01\xc3\xa9", true, 3, 1700000000),
              "{\"choices\": " + options + ", \"last\": {\"choices\": " + options +
                  ", \"name\": \"Song \\\"A\\\"\\\\B\xc3\xa9\", \"custom\": true, \"files\": 3}, \"at\": 1700000000}\n");
    // A typed name that is empty is no custom name.
    EXPECT_NE(entry(o, "", true, 1, 0).find("\"name\": \"\", \"custom\": false"), std::string::npos);
    EXPECT_NE(entry(o, "\n\x02", true, 1, 0).find("\"name\": \"\", \"custom\": false"), std::string::npos);
    EXPECT_NE(entry(o, nullptr, false, 1, -5).find("\"name\": \"\", \"custom\": false, \"files\": 1}, \"at\": -5}\n"),
              std::string::npos);
}

TEST(ExportChoices, WrittenEntryReadsBack) {
    ExportOptions o = defaults();
    o.format = 5;
    o.range = 1;
    o.trackCount = 2;
    o.tracks[0] = 4;
    o.tracks[1] = 9;
    o.each = 0;
    o.scoreCount = 1;
    o.scores[0] = 3;
    std::string text = entry(o, "Live/at: the \"Hall\"\\2", true, 7, 1234);
    bool ok = false;
    ExportChoicesRead r = read(text, defaults(2), &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(same(r.choices, o));
    EXPECT_TRUE(same(r.lastChoices, o));
    EXPECT_EQ(r.hasLast, 1);
    EXPECT_STREQ(r.lastName, "Live-at- the \"Hall\"-2");
    EXPECT_EQ(r.lastCustom, 1);
    EXPECT_EQ(r.lastFiles, 7u);
    int64_t at = 0;
    EXPECT_TRUE(parseExportJson(text.data(), text.size(), &at, nullptr));
    EXPECT_EQ(at, 1234);
}

TEST(ExportChoices, ReadingFillsDefaultsAndRepairsValues) {
    ExportOptions start = defaults(2);  // the preferences chose 32-bit float
    struct Case {
        const char* text;
        bool result;
        uint8_t format, lastFormat, lastRange, hasLast, custom;
        uint32_t files;
        const char* name;
    };
    const Case cases[] = {
        {"", false, 0, 0, 0, 0, 0, 1, ""},
        {"{\"choices\": {\"format\": \"midi\"", false, 0, 0, 0, 0, 0, 1, ""},
        {"[{\"choices\": {}}]", false, 0, 0, 0, 0, 0, 1, ""},
        {R"({"choices": [], "last": []})", false, 0, 0, 0, 0, 0, 1, ""},
        {R"({"choices": {"format": "midi"}})", true, 3, 0, 0, 0, 0, 1, ""},
        {R"({"last": {"choices": {"format": "pdf"}, "name": "a/b:c\\d", "custom": true, "files": 12}})", true, 0, 5,
         0, 1, 1, 12, "a-b-c-d"},
        // The last export starts from the choices just read.
        {R"({"choices": {"format": "midi"}, "last": {"choices": {"range": 1}}})", true, 3, 3, 1, 1, 0, 1, ""},
        {R"({"choices": {}, "last": {"choices": 5, "name": "x", "files": 0}})", true, 0, 0, 0, 0, 0, 1, "x"},
        {R"({"last": {"choices": {}, "files": 1000, "custom": "yes"}})", true, 0, 0, 0, 1, 0, 1, ""},
        {R"({"last": {"choices": {}, "files": 999, "name": 5}})", true, 0, 0, 0, 1, 0, 999, ""},
        {R"({"last": {"choices": {}, "files": "3"}})", true, 0, 0, 0, 1, 0, 1, ""},
        {R"({"at": 5})", false, 0, 0, 0, 0, 0, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        bool ok = !c.result;
        ExportChoicesRead r = read(c.text, start, &ok);
        EXPECT_EQ(ok, c.result);
        EXPECT_EQ(r.choices.format, c.format);
        EXPECT_EQ(r.choices.audioFormat, 2);
        EXPECT_EQ(r.lastChoices.format, c.lastFormat);
        EXPECT_EQ(r.lastChoices.range, c.lastRange);
        EXPECT_EQ(r.lastChoices.audioFormat, 2);
        EXPECT_EQ(r.hasLast, c.hasLast);
        EXPECT_EQ(r.lastCustom, c.custom);
        EXPECT_EQ(r.lastFiles, c.files);
        EXPECT_STREQ(r.lastName, c.name);
    }
}

TEST(ExportChoices, LongNamesAreCutBetweenCharacters) {
    struct Case {
        std::string name;
        size_t expectedLength;
    };
    std::string accents;
    for (int i = 0; i < 150; ++i) accents += "\xc3\xa9";
    std::string mixed = "a";
    for (int i = 0; i < 100; ++i) mixed += "\xe2\x82\xac";  // three bytes each
    const Case cases[] = {{std::string(255, 'x'), 255}, {std::string(300, 'x'), 255}, {accents, 254}, {mixed, 253}};
    for (const Case& c : cases) {
        ExportChoicesRead r = read(entry(defaults(), c.name.c_str(), true, 1, 0));
        EXPECT_EQ(std::strlen(r.lastName), c.expectedLength);
        EXPECT_EQ(std::string(r.lastName), c.name.substr(0, c.expectedLength));
    }
}

TEST(ExportChoices, ATextFromElsewhereReplacesOnlyAnOlderOrBrokenEntry) {
    const std::string at5 = R"({"choices": {}, "at": 5})";
    const std::string at6 = R"({"choices": {"format": "pdf"}, "at": 6})";
    const std::string lastOnlyAt9 = R"({"last": {"choices": {}}, "at": 9})";
    const std::string noAt = R"({"choices": {}})";
    const std::string noChoices = R"({"at": 99})";
    const std::string broken = R"({"choices": {}, "at": 99)";
    struct Case {
        const std::string* stored;
        const std::string* incoming;
        bool replace;
    };
    const Case cases[] = {
        {nullptr, &at5, true},        {nullptr, &broken, false},    {&broken, &at5, true},
        {&noChoices, &at5, true},     {&at5, &at5, false},          {&at5, &at6, true},
        {&at6, &at5, false},          {&noAt, &noAt, false},        {&noAt, &at5, true},
        {&at5, &lastOnlyAt9, true},   {&at5, &noChoices, false},    {&at6, &broken, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.stored ? *c.stored : "(none)") + " <- " + *c.incoming);
        const char* stored = c.stored ? c.stored->data() : nullptr;
        uint64_t storedLength = c.stored ? c.stored->size() : 0;
        EXPECT_EQ(exportChoicesTakeOver(stored, storedLength, c.incoming->data(), c.incoming->size(), nullptr),
                  c.replace);
    }
    int64_t at = 7;
    EXPECT_FALSE(parseExportJson(noChoices.data(), noChoices.size(), &at, nullptr));
    EXPECT_EQ(at, 0);
    EXPECT_TRUE(parseExportJson(lastOnlyAt9.data(), lastOnlyAt9.size(), &at, nullptr));
    EXPECT_EQ(at, 9);
}

}  // namespace
}  // namespace kv
