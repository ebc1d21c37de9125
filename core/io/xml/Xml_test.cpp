#include "core/io/xml/Xml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace kv {
namespace {

class XmlTest : public ::testing::Test {
protected:
    void SetUp() override { arena.init(nullptr, 4096); }
    void TearDown() override { arena.freeAll(); }

    // Parses from a heap block of exactly the text's length, freed before the
    // answer is returned: reading past the end or keeping pointers into the
    // input shows up under the address sanitizer.
    XmlNode* parse(const std::string& text) {
        std::unique_ptr<char[]> exact(new char[text.size()]);
        std::memcpy(exact.get(), text.data(), text.size());
        return parseXml(exact.get(), text.size(), &arena);
    }

    Arena arena;
};

TEST_F(XmlTest, PrologIsSkipped) {
    XmlNode* root = parse(
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- made by hand -->\n"
        "<!DOCTYPE score-partwise PUBLIC \"-//x//EN\" \"partwise.dtd\">\n"
        "<?processing instruction?>\n"
        "<score-partwise version=\"4.0\"><part-list/></score-partwise>\n"
        "whatever follows the root is not looked at <<<");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->name, "score-partwise");
    EXPECT_STREQ(root->attribute("version", ""), "4.0");
    ASSERT_NE(root->child("part-list"), nullptr);
}

TEST_F(XmlTest, EmptyElementsHaveEmptyTextAndNoChildren) {
    for (const char* text : {"<a/>", "<a />", "<a></a>", "<a x='1'/>", "<a></a  >", "<a><![CDATA[]]></a>"}) {
        XmlNode* root = parse(text);
        ASSERT_NE(root, nullptr) << text;
        ASSERT_NE(root->text, nullptr) << text;
        EXPECT_STREQ(root->text, "") << text;
        EXPECT_EQ(root->firstChild, nullptr) << text;
    }
}

TEST_F(XmlTest, TextJoinsPiecesAroundChildrenAndKeepsWhiteSpace) {
    XmlNode* root = parse("<r>a<b>inner</b>b</r>");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->text, "ab");
    EXPECT_STREQ(root->childText("b", "?"), "inner");

    root = parse("<r> x <![CDATA[<&amp;>]]><!-- gone --><?pi ?>\n\ty&lt;</r>");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->text, " x <&amp;>\n\ty<");
}

TEST_F(XmlTest, ChildrenAndAttributesKeepDocumentOrder) {
    XmlNode* root = parse("<r c='3' a=\"1\" b = '2'><n>1</n><m/><n>2</n></r>");
    ASSERT_NE(root, nullptr);
    std::string names;
    for (XmlAttribute* a = root->attributes; a; a = a->next) names += std::string(a->name) + "=" + a->value + " ";
    EXPECT_EQ(names, "c=3 a=1 b=2 ");
    std::string children;
    for (XmlNode* c = root->firstChild; c; c = c->next) children += std::string(c->name) + ":" + c->text + " ";
    EXPECT_EQ(children, "n:1 m: n:2 ");
    EXPECT_STREQ(root->childText("n", "?"), "1");  // first match
    EXPECT_STREQ(root->childText("missing", "fallback"), "fallback");
    EXPECT_STREQ(root->attribute("missing", "fallback"), "fallback");
    EXPECT_EQ(root->child("N"), nullptr);  // names compare exactly
}

TEST_F(XmlTest, PrefixesStayPartOfNames) {
    XmlNode* root = parse("<ns:score xlink:href=\"u\"><ns:part/></ns:score>");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->name, "ns:score");
    EXPECT_STREQ(root->attribute("xlink:href", "none"), "u");
    EXPECT_STREQ(root->attribute("href", "none"), "none");
    EXPECT_NE(root->child("ns:part"), nullptr);
    EXPECT_EQ(root->child("part"), nullptr);
}

TEST_F(XmlTest, EntitiesDecodeInAttributesAndText) {
    struct Case { const char* raw; const char* decoded; };
    const Case cases[] = {
        {"x &amp; y &#x41;&#66;", "x & y AB"},
        {"&quot;&apos;&lt;&gt;", "\"'<>"},
        {"&#x110000;", ""},               // beyond Unicode after the last digit: nothing
        {"&#x1100000;", "\xEF\xBF\xBD"},  // beyond Unicode before the last digit
        {"&#xZZ;", "\xEF\xBF\xBD"},
        {"&#x;", "\xEF\xBF\xBD"},
        {"&#;", "\xEF\xBF\xBD"},
        {"&#12a;", "\xEF\xBF\xBD"},
        {"a&#0;b", "a\xEF\xBF\xBD" "b"},      // never a NUL inside the text
        {"&#xD800;", "\xEF\xBF\xBD"},         // a lone surrogate is not a character
        {"&#X4a;&#x4A;", "JJ"},
        {"&#233;&#x20AC;&#128512;", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
        {"&nbsp;&foo;&;", "&nbsp;&foo;&;"},  // unknown references stay as written
        {"fish & chips", "fish & chips"},
        {"&amp", "&amp"},
        {"&", "&"},
        {"&#00000065;", "A"},                // the ';' 10 bytes on: still a reference
        {"&#000000065;", "&#000000065;"},    // 11 bytes on: a plain ampersand
        {"&&amp;", "&&"},
        {"AT&T &amp; co", "AT&T & co"},
    };
    for (const Case& c : cases) {
        std::string attribute = std::string("<a v=\"") + c.raw + "\"/>";
        XmlNode* root = parse(attribute);
        ASSERT_NE(root, nullptr) << c.raw;
        EXPECT_EQ(std::string(root->attribute("v", "?")), c.decoded) << c.raw;

        root = parse(std::string("<a>") + c.raw + "</a>");
        ASSERT_NE(root, nullptr) << c.raw;
        EXPECT_EQ(std::string(root->text), c.decoded) << c.raw;
    }
}

TEST_F(XmlTest, LeafTextEndsOnlyAtItsOwnClosingTag) {
    struct Case { const char* document; const char* text; };  // text null: no parse
    const Case cases[] = {
        {"<a>12</a>", "12"},
        {"<a>x</a >", "x"},
        {"<a>x</a\n>", "x"},
        {"<a>x</ab>", nullptr},
        {"<ab>x</a>", nullptr},
        {"<a>x</b>", nullptr},
        {"<a>1<!--c-->2</a>", "12"},
        {"<a>1<![CDATA[<&>]]>2</a>", "1<&>2"},
        {"<a>x &lt; y</a>", "x < y"},
        {"<a>  </a>", "  "},
        {"<a>a text of more than thirty-two bytes, copied whole</a>",
         "a text of more than thirty-two bytes, copied whole"},
    };
    for (const Case& c : cases) {
        std::string document = c.document;
        XmlNode* root = parse(document);
        if (!c.text) {
            EXPECT_EQ(root, nullptr) << c.document;
            continue;
        }
        ASSERT_NE(root, nullptr) << c.document;
        EXPECT_EQ(std::string(root->text), c.text) << c.document;
    }
}

// Names and texts repeat in real documents and are kept once each; a document
// with far more distinct ones than that keeps every one of them whole too.
TEST_F(XmlTest, ManyDistinctAndRepeatedNamesAndTextsReadBack) {
    std::string document = "<r>";
    for (int i = 0; i < 6000; ++i) {
        const std::string n = "n" + std::to_string(i % 3000);
        document += "<" + n + " k" + std::to_string(i % 7) + "=\"" + std::to_string(i) + "\">" +
                    std::to_string(i % 4500) + "</" + n + ">\n";
    }
    document += "</r>";
    XmlNode* root = parse(document);
    ASSERT_NE(root, nullptr);
    int i = 0;
    for (const XmlNode* c = root->firstChild; c; c = c->next, ++i) {
        ASSERT_EQ(std::string(c->name), "n" + std::to_string(i % 3000));
        ASSERT_EQ(std::string(c->text), std::to_string(i % 4500));
        ASSERT_NE(c->attributes, nullptr);
        ASSERT_EQ(std::string(c->attributes->name), "k" + std::to_string(i % 7));
        ASSERT_EQ(std::string(c->attributes->value), std::to_string(i));
    }
    EXPECT_EQ(i, 6000);
    EXPECT_EQ(std::string(root->text).size(), 6000u);
}

TEST_F(XmlTest, BrokenStructureFailsTheWholeParse) {
    const char* cases[] = {
        "",
        "   ",
        "<?xml version='1.0'?>",
        "just text",
        "<a></b>",
        "<a></ab>",
        "<a></a x>",
        "<a><b></a></b>",
        "<a>",
        "<a>text",
        "<a",
        "< a/>",
        "<>",
        "<a/ >",
        "<a x></a>",
        "<a x=1></a>",
        "<a x='1></a>",
        "<a ='1'></a>",
        "<a x='1'y></a>",
        "<a><!-- never closed </a>",
        "<a><![CDATA[ never closed </a>",
        "<a><?pi never closed </a>",
        "<!-- never closed <a/>",
        "<?xml never closed <a/>",
        "<!DOCTYPE never closed <a/",
    };
    for (const char* text : cases) EXPECT_EQ(parse(text), nullptr) << text;
    // A NUL cannot hide inside a name.
    for (const std::string& text : {std::string("<\0a/>", 5), std::string("<a\0b/>", 6), std::string("<a x\0='1'/>", 11)})
        EXPECT_EQ(parse(text), nullptr);
}

TEST_F(XmlTest, EveryCutOfADocumentFailsCleanly) {
    const std::string doc =
        "\xEF\xBB\xBF<?xml version=\"1.0\"?><!--c--><!DOCTYPE x><r a=\"&amp;&#x41;\" b='2'>"
        "t&lt;<c>x</c><![CDATA[d]]><?p?><!--k--><e/></r >";
    ASSERT_NE(parse(doc), nullptr);
    for (size_t n = 1; n < doc.size(); ++n) EXPECT_EQ(parse(doc.substr(0, n)), nullptr) << n;
}

std::string nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<n>";
    text += "deep";
    for (int i = 0; i < depth; ++i) text += "</n>";
    return text;
}

TEST_F(XmlTest, NestingStopsAt256Levels) {
    XmlNode* root = parse(nested(256));
    ASSERT_NE(root, nullptr);
    int depth = 1;
    XmlNode* n = root;
    while (n->firstChild) n = n->firstChild, ++depth;
    EXPECT_EQ(depth, 256);
    EXPECT_STREQ(n->text, "deep");
    EXPECT_EQ(parse(nested(257)), nullptr);
    // A failed parse leaves the parser able to go on with the same arena.
    EXPECT_NE(parse(nested(3)), nullptr);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::filesystem::path kTestData = ZARN_TESTDATA_DIR;

TEST_F(XmlTest, ReadsARealScoreInPlace) {
    const auto path = kTestData / "musicxml4" / "timewise-anacrusis.xml";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no test data at " << path;
    XmlNode* root = parse(readFile(path));
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->name, "score-timewise");
    EXPECT_STREQ(root->attribute("version", ""), "4.0");
    XmlNode* work = root->child("work");
    ASSERT_NE(work, nullptr);
    EXPECT_STREQ(work->childText("work-title", ""), "Title");
    EXPECT_STREQ(root->childText("movement-number", "?"), "");

    XmlNode* parts = root->child("part-list");
    ASSERT_NE(parts, nullptr);
    XmlNode* second = parts->firstChild->next;
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->attribute("id", ""), "P2");
    EXPECT_STREQ(second->childText("part-name", ""), "Track 2");
    EXPECT_STREQ(second->child("midi-instrument")->childText("volume", ""), "0.25");

    std::string numbers;
    for (XmlNode* c = root->firstChild; c; c = c->next)
        if (std::strcmp(c->name, "measure") == 0) numbers += std::string(c->attribute("number", "?")) + c->attribute("implicit", "") + " ";
    EXPECT_EQ(numbers, "0yes 1 2 X1yes 3 ");
}

TEST_F(XmlTest, DecodesEscapedTextOfARealFile) {
    const auto path = kTestData / "musicxml-testsuite" / "45f-Repeats-InvalidEndings.xml";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no test data at " << path;
    XmlNode* root = parse(readFile(path));
    ASSERT_NE(root, nullptr);
    XmlNode* field = root->child("identification")->child("miscellaneous")->child("miscellaneous-field");
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->attribute("name", ""), "description");
    std::string text = field->text;
    EXPECT_EQ(text.rfind("A stress test with a combination\n          of <repeat> and <ending> elements", 0), 0u);
    EXPECT_NE(text.find("<ending number=\"1, 2, 3\">"), std::string::npos);
    EXPECT_EQ(text.find("&lt;"), std::string::npos);
}

TEST_F(XmlTest, EveryTestDataScoreParses) {
    if (!std::filesystem::is_directory(kTestData)) GTEST_SKIP() << "no test data at " << kTestData;
    int files = 0;
    std::string failures;
    for (const auto& folder : std::filesystem::directory_iterator(kTestData)) {
        if (!folder.is_directory() || folder.path().filename().string().rfind("musicxml", 0) != 0) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
            const auto extension = entry.path().extension();
            if (!entry.is_regular_file() || (extension != ".xml" && extension != ".musicxml")) continue;
            ++files;
            arena.reset();
            XmlNode* root = parse(readFile(entry.path()));
            if (!root || (std::strncmp(root->name, "score-", 6) != 0)) failures += entry.path().string() + "\n";
        }
    }
    RecordProperty("files", files);
    EXPECT_GT(files, 0);
    EXPECT_EQ(failures, "");
}

}  // namespace
}  // namespace kv
