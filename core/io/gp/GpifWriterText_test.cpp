#include <gtest/gtest.h>

#include <string>

#include "core/io/gp/GpifWriter.h"
#include "core/base/Arena.h"
#include "core/io/xml/Xml.h"

namespace kv {
namespace {

struct Text {
    Array<char> a;
    Text() { a.init(nullptr); }
    ~Text() { a.free(); }
    std::string str() const { return std::string(a.data ? a.data : "", a.count); }
};

// What an XML parser makes of the element holding the written CDATA: the
// text must come back byte for byte.
std::string parsedBack(const std::string& element) {
    std::string doc = "<?xml version=\"1.0\"?>\n<T>" + element + "</T>";
    Arena arena;
    arena.init(nullptr, 4096);
    const XmlNode* root = parseXml(doc.data(), doc.size(), &arena);
    std::string out = root ? root->text : "<unparsed>";
    arena.freeAll();
    return out;
}

TEST(GpifWriterText, CdataReadsBackUnchanged) {
    const char* const cases[] = {
        "",                       // empty section
        "Plain & <simple>",      // markup characters need no escaping inside CDATA
        "a]]>b",                  // the one sequence that would end the section
        "]]>]]>",                 // twice, back to back
        "x]]",                    // a near miss stays as it is
        "Ünïcödé ✓",             // UTF-8 passes through
    };
    for (const char* s : cases) {
        SCOPED_TRACE(s);
        Text t;
        appendCdata(&t.a, s);
        EXPECT_EQ(parsedBack(t.str()), s);
    }
    Text split;
    appendCdata(&split.a, "a]]>b");
    EXPECT_EQ(split.str(), "<![CDATA[a]]]]><![CDATA[>b]]>");
    Text none;
    appendCdata(&none.a, nullptr);
    EXPECT_EQ(none.str(), "<![CDATA[]]>");
}

TEST(GpifWriterText, FormatsInTheCLocaleAndAtAnyLength) {
    Text t;
    gpifAppendFormat(&t.a, "<Position>%.6g</Position>", 0.5);
    gpifAppendFormat(&t.a, "%s", "");  // empty result: nothing
    gpifAppendFormat(&t.a, "<Value>%.6g 2</Value>", 120.0);
    EXPECT_EQ(t.str(), "<Position>0.5</Position><Value>120 2</Value>");

    // Longer than the local buffer: formatted straight into the text.
    const std::string longText(2000, 'q');
    Text l;
    gpifAppendFormat(&l.a, "[%s]%d", longText.c_str(), 7);
    EXPECT_EQ(l.str(), "[" + longText + "]7");
    const std::string exact(511, 'e');  // the largest that fits the buffer
    Text e;
    gpifAppendFormat(&e.a, "%s", exact.c_str());
    gpifAppendFormat(&e.a, "%s", "!");
    EXPECT_EQ(e.str(), exact + "!");
}

TEST(GpifWriterText, EqualRhythmsShareOneId) {
    GpifWriter w{};
    w.rhythms.init(nullptr);
    EXPECT_EQ(rhythmId(&w, 2, 0, 0, 0), 0u);  // the first ever asked for
    EXPECT_EQ(rhythmId(&w, 3, 0, 3, 2), 1u);
    EXPECT_EQ(rhythmId(&w, 2, 1, 0, 0), 2u);  // a dot makes it another rhythm
    EXPECT_EQ(rhythmId(&w, 2, 0, 0, 0), 0u);
    EXPECT_EQ(rhythmId(&w, 3, 0, 3, 2), 1u);
    EXPECT_EQ(w.rhythms.count, 3u);
    w.rhythms.free();
}

}  // namespace
}  // namespace kv
