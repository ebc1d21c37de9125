#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/io/gp/Gp5Bytes.h"
#include "core/io/gp/GpReader.h"

// The byte forms of .gp5 files against hand-made byte strings, and read back
// through the reader's own primitives.

namespace kv {
namespace {

std::string bytesOf(const Array<uint8_t>& a) { return std::string(reinterpret_cast<const char*>(a.data), a.count); }

struct Out {
    Array<uint8_t> a;
    Out() { a.init(nullptr); }
    ~Out() { a.free(); }
    std::string str() const { return bytesOf(a); }
};

TEST(Gp5Bytes, IntegersAreLittleEndian) {
    Out o;
    gpPutInt(&o.a, 0x01020304);
    gpPutInt(&o.a, -2);
    gpPutShort(&o.a, 0x01FF);
    gpPutShort(&o.a, -1);
    gpPutByte(&o.a, 0x1FE);
    EXPECT_EQ(o.str(), std::string("\x04\x03\x02\x01\xFE\xFF\xFF\xFF\xFF\x01\xFF\xFF\xFE", 13));
}

// Int-prefixed texts: int n + 1, byte n, the Latin-1 characters.
TEST(Gp5Bytes, PrefixedTextTable) {
    struct Case {
        const char* why;
        const char* text;
        std::string bytes;
    };
    const Case cases[] = {
        {"plain", "Song", std::string("\x05\0\0\0\x04Song", 9)},
        {"empty", "", std::string("\x01\0\0\0\0", 5)},
        {"null is empty", nullptr, std::string("\x01\0\0\0\0", 5)},
        {"e acute is one Latin-1 byte", "Caf\xC3\xA9", std::string("\x05\0\0\0\x04" "Caf\xE9", 9)},
        {"sharp sign", "F\xE2\x99\xAF", std::string("\x03\0\0\0\x02" "F#", 7)},
        {"flat sign", "B\xE2\x99\xAD", std::string("\x03\0\0\0\x02" "Bb", 7)},
        {"emoji is a question mark", "a\xF0\x9F\x8E\xB8", std::string("\x03\0\0\0\x02" "a?", 7)},
        {"beyond Latin-1", "\xE2\x82\xAC", std::string("\x02\0\0\0\x01?", 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Out o;
        writeGpPrefixedText(&o.a, c.text);
        EXPECT_EQ(o.str(), c.bytes);
    }
}

TEST(Gp5Bytes, LongPrefixedTextIsCutAt255Characters) {
    const std::string text(300, 'x');
    Out o;
    writeGpPrefixedText(&o.a, text.c_str());
    ASSERT_EQ(o.a.count, 4u + 1 + 255);
    EXPECT_EQ(o.str().substr(0, 5), std::string("\x00\x01\0\0\xFF", 5));
}

TEST(Gp5Bytes, FixedFieldIsWidthPlusOneBytes) {
    Out o;
    writeGpFixedField(&o.a, "FICHIER GUITAR PRO v5.10", 30);
    ASSERT_EQ(o.a.count, 31u);
    EXPECT_EQ(o.a[0], 24);
    EXPECT_EQ(o.str().substr(1, 24), "FICHIER GUITAR PRO v5.10");
    EXPECT_EQ(o.str().substr(25), std::string(6, '\0'));

    // Forty-five characters, one of them two UTF-8 bytes: forty are kept.
    const std::string name = "\xC3\x89" + std::string(44, 'n');
    Out cut;
    writeGpFixedField(&cut.a, name.c_str(), 40);
    ASSERT_EQ(cut.a.count, 41u);
    EXPECT_EQ(cut.a[0], 40);
    EXPECT_EQ(cut.a[1], 0xC9);
    EXPECT_EQ(cut.str().substr(2), std::string(39, 'n'));
}

TEST(Gp5Bytes, LengthTextHoldsAtMost8192Characters) {
    Out o;
    writeGpLengthText(&o.a, "la-la");
    EXPECT_EQ(o.str(), std::string("\x05\0\0\0la-la", 9));
    const std::string longText(9000, 'a');
    Out cut;
    writeGpLengthText(&cut.a, longText.c_str());
    EXPECT_EQ(cut.a.count, 4u + 8192);
    EXPECT_EQ(cut.str().substr(0, 4), std::string("\x00\x20\0\0", 4));
}

// What the writer's forms say, the reader's primitives take back as written.
TEST(Gp5Bytes, ReaderPrimitivesReadTheFormsBack) {
    const char* texts[] = {"", "Guitar", "Caf\xC3\xA9 \xC3\xBC" "ber", "x"};
    Out o;
    for (const char* t : texts) {
        writeGpPrefixedText(&o.a, t);
        writeGpFixedField(&o.a, t, 40);
    }
    gpPutInt(&o.a, -123456);
    gpPutShort(&o.a, -300);
    GuitarProReader r{};
    r.cursor = o.a.data;
    r.end = o.a.data + o.a.count;
    r.ok = 1;
    for (const char* t : texts) {
        char got[128];
        gpIntText(&r, got, sizeof got, 255);
        EXPECT_STREQ(got, t);
        gpFixedText(&r, 40, got, sizeof got, 40);
        EXPECT_STREQ(got, t);
    }
    EXPECT_EQ(gpInt(&r), -123456);
    EXPECT_EQ(gpShort(&r), -300);
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.cursor, r.end);
}

}  // namespace
}  // namespace kv
