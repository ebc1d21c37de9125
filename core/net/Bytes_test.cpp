#include "core/net/Bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace kv {
namespace {

struct Writer : ByteWriter {
    Writer() { init(nullptr); }
    ~Writer() { free(); }
    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(data, data + count); }
};

TEST(ByteWriter, LittleEndianFields) {
    Writer w;
    w.writeU8(0xAB);
    w.writeU16(0x1234);
    w.writeU32(0x89ABCDEF);
    w.writeU64(0x0102030405060708ull);
    w.writeI32(-2);
    w.writeF64(1.0);
    const std::vector<uint8_t> expected = {
        0xAB, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
        0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,
    };
    EXPECT_EQ(w.bytes(), expected);

    ByteReader r = ByteReader::over(w.data, w.count);
    EXPECT_EQ(r.readU8(), 0xAB);
    EXPECT_EQ(r.readU16(), 0x1234);
    EXPECT_EQ(r.readU32(), 0x89ABCDEFu);
    EXPECT_EQ(r.readU64(), 0x0102030405060708ull);
    EXPECT_EQ(r.readI32(), -2);
    EXPECT_EQ(r.readF64(), 1.0);
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_TRUE(r.ok);
}

TEST(ByteWriter, Texts) {
    Writer w;
    w.writeFixedText("Snare", 8);
    w.writeFixedText(nullptr, 4);
    // Cut at a character boundary: the sharp sign (3 bytes) does not fit.
    w.writeFixedText("ab\u266F", 4);
    w.writeText("hey", 3);
    w.writeText(nullptr, 0);
    const std::vector<uint8_t> expected = {
        'S', 'n', 'a', 'r', 'e', 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 0, 0, 3, 0, 0, 0, 'h', 'e', 'y', 0, 0, 0, 0,
    };
    EXPECT_EQ(w.bytes(), expected);

    ByteReader r = ByteReader::over(w.data, w.count);
    char name[8];
    EXPECT_TRUE(r.readFixedText(name, sizeof name));
    EXPECT_STREQ(name, "Snare");
    char four[4];
    EXPECT_TRUE(r.readFixedText(four, 4));
    EXPECT_STREQ(four, "");
    EXPECT_TRUE(r.readFixedText(four, 4));
    EXPECT_STREQ(four, "ab");
    uint32_t length = 99;
    const char* text = r.takeText(&length);
    ASSERT_EQ(length, 3u);
    EXPECT_EQ(std::memcmp(text, "hey", 3), 0);
    r.takeText(&length);
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(r.ok);
}

TEST(ByteReader, FullFixedTextIsTerminated) {
    const char bytes[] = {'a', 'b', 'c', 'd'};
    ByteReader r = ByteReader::over(bytes, sizeof bytes);
    char out[4];
    EXPECT_TRUE(r.readFixedText(out, 4));
    EXPECT_STREQ(out, "abc");
}

TEST(ByteReader, PastTheEndYieldsZerosFromThenOn) {
    const uint8_t three[] = {1, 2, 3};
    ByteReader r = ByteReader::over(three, sizeof three);
    EXPECT_EQ(r.readU32(), 0u);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.position, 0u);
    // A byte remains, but nothing is read any more.
    EXPECT_EQ(r.readU8(), 0u);
    EXPECT_EQ(r.readU16(), 0u);
    EXPECT_EQ(r.readF64(), 0.0);
    EXPECT_EQ(r.take(0), nullptr);
    uint8_t out[2] = {9, 9};
    EXPECT_FALSE(r.readBytes(out, 2));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    char text[4] = "xyz";
    EXPECT_FALSE(r.readFixedText(text, 4));
    EXPECT_STREQ(text, "");
    uint32_t length = 7;
    EXPECT_EQ(r.takeText(&length), nullptr);
    EXPECT_EQ(length, 0u);
}

TEST(ByteReader, ShortReadsKeepThePosition) {
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    ByteReader r = ByteReader::over(bytes, sizeof bytes);
    EXPECT_EQ(r.readU16(), 0x0201u);
    uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_FALSE(r.readBytes(out, 4));
    EXPECT_EQ(r.position, 2u);
    EXPECT_EQ(out[0] | out[1] | out[2] | out[3], 0);

    // A length that claims more than the record holds takes nothing.
    const uint8_t lying[] = {0xFF, 0xFF, 0xFF, 0xFF, 'a'};
    ByteReader l = ByteReader::over(lying, sizeof lying);
    uint32_t length = 1;
    EXPECT_EQ(l.takeText(&length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_FALSE(l.ok);

    // Huge counts never wrap around the end.
    ByteReader h = ByteReader::over(bytes, sizeof bytes);
    h.readU8();
    EXPECT_EQ(h.take(UINT64_MAX), nullptr);
    EXPECT_FALSE(h.ok);
}

TEST(ByteReader, EmptyAndNull) {
    ByteReader r = ByteReader::over(nullptr, 100);
    EXPECT_EQ(r.size, 0u);
    EXPECT_EQ(r.readU8(), 0u);
    EXPECT_FALSE(r.ok);
    ByteReader e = ByteReader::over("", 0);
    EXPECT_TRUE(e.readBytes(nullptr, 0));
    EXPECT_TRUE(e.ok);
}

TEST(ByteWriter, GrowsAcrossManyWrites) {
    Writer w;
    for (uint32_t i = 0; i < 10000; ++i) w.writeU32(i);
    ASSERT_EQ(w.count, 40000u);
    ByteReader r = ByteReader::over(w.data, w.count);
    uint64_t sum = 0;
    for (uint32_t i = 0; i < 10000; ++i) sum += r.readU32();
    EXPECT_EQ(sum, 10000ull * 9999 / 2);
    EXPECT_TRUE(r.ok);
}

}  // namespace
}  // namespace kv
