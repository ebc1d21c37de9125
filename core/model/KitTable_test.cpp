#include "core/model/KitTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kv {
namespace {

class KitTableTest : public ::testing::Test {
protected:
    void SetUp() override { kits.init(nullptr); }
    void TearDown() override { kits.free(); }
    KitTable kits;
};

TEST_F(KitTableTest, AddFindsTheSameSource) {
    EXPECT_EQ(kits.add("sound:studio-kit", "Studio", 5, 0), 5);
    EXPECT_EQ(kits.add("sound:studio-kit", "Other", 9, 1), 5);
    EXPECT_EQ(kits.entries.count, 1u);
    EXPECT_EQ(kits.add("/kits/Garage/kit.json", nullptr, 6, 0), 6);
    EXPECT_EQ(kits.add("/kits/garage/kit.json", nullptr, 7, 0), 7);  // byte for byte
    EXPECT_EQ(kits.entries.count, 3u);

    EXPECT_EQ(kits.idOf("sound:studio-kit"), 5);
    EXPECT_EQ(kits.idOf("/kits/Garage/kit.json"), 6);
    EXPECT_EQ(kits.idOf("sound:studio"), 0);
    EXPECT_EQ(kits.idOf(""), 0);
    EXPECT_EQ(kits.idOf(nullptr), 0);

    const KitRef* k = kits.byId(5);
    ASSERT_NE(k, nullptr);
    EXPECT_STREQ(k->name, "Studio");
    EXPECT_STREQ(k->source, "sound:studio-kit");
    EXPECT_EQ(k->instrument, 0);
    EXPECT_EQ(kits.byId(0), nullptr);
    EXPECT_EQ(kits.byId(8), nullptr);
}

TEST_F(KitTableTest, RefusedAdds) {
    struct Case {
        const char* source;
        int32_t id;
    } cases[] = {{nullptr, 4}, {"", 4}, {"a.sfz", 0}};
    for (const Case& c : cases) EXPECT_EQ(kits.add(c.source, "Name", c.id, 0), 0);
    EXPECT_EQ(kits.entries.count, 0u);
    EXPECT_EQ(kits.byId(4), nullptr);
    EXPECT_EQ(kits.idOf("a.sfz"), 0);
}

TEST_F(KitTableTest, DefaultNamesAndFlag) {
    EXPECT_EQ(kits.add("a.sfz", nullptr, 1, 0), 1);
    EXPECT_EQ(kits.add("b.sfz", "", 2, 1), 2);
    EXPECT_EQ(kits.add("c.sfz", nullptr, 3, 7), 3);
    EXPECT_STREQ(kits.byId(1)->name, "Kit");
    EXPECT_STREQ(kits.byId(2)->name, "Instrument");
    EXPECT_EQ(kits.byId(2)->instrument, 1);
    EXPECT_EQ(kits.byId(3)->instrument, 1);
    EXPECT_STREQ(kits.byId(3)->name, "Instrument");
}

TEST_F(KitTableTest, LongTextsAreCutToTheirFields) {
    std::string source(600, 's');
    std::string name(70, 'n');
    EXPECT_EQ(kits.add(source.c_str(), name.c_str(), 3, 0), 3);
    const KitRef* k = kits.byId(3);
    EXPECT_EQ(std::strlen(k->source), 511u);
    EXPECT_EQ(std::strlen(k->name), 63u);
    EXPECT_EQ(kits.idOf(source.c_str()), 0);
    EXPECT_EQ(kits.idOf(source.substr(0, 511).c_str()), 3);
    // The same long source again names the stored entry rather than a twin.
    EXPECT_EQ(kits.add(source.c_str(), nullptr, 4, 0), 3);
    EXPECT_EQ(kits.entries.count, 1u);

    // A cut never splits a character: 62 bytes and a three-byte character.
    std::string accented(62, 'n');
    accented += "\xe2\x80\x94";
    EXPECT_EQ(kits.add("d.sfz", accented.c_str(), 5, 0), 5);
    EXPECT_EQ(std::strlen(kits.byId(5)->name), 62u);
}

TEST_F(KitTableTest, Rename) {
    kits.add("a.sfz", "A", 1, 0);
    EXPECT_FALSE(kits.rename(0, "x", "y"));
    EXPECT_FALSE(kits.rename(2, "x", "y"));
    EXPECT_TRUE(kits.rename(1, "", nullptr));
    EXPECT_STREQ(kits.byId(1)->source, "a.sfz");
    EXPECT_STREQ(kits.byId(1)->name, "A");
    EXPECT_TRUE(kits.rename(1, nullptr, "Better"));
    EXPECT_STREQ(kits.byId(1)->name, "Better");
    EXPECT_TRUE(kits.rename(1, "b.sfz", nullptr));
    EXPECT_EQ(kits.idOf("b.sfz"), 1);
    EXPECT_EQ(kits.idOf("a.sfz"), 0);
}

TEST_F(KitTableTest, MergeKeepsWhatIsKnown) {
    kits.add("a.sfz", "Mine", 1, 0);
    KitRef peer;
    std::memset(&peer, 0x5a, sizeof peer);  // garbage everywhere, no terminators
    peer.id = 1;
    EXPECT_TRUE(kits.merge(peer));
    EXPECT_STREQ(kits.byId(1)->name, "Mine");
    EXPECT_EQ(kits.entries.count, 1u);

    peer.id = 9;
    EXPECT_TRUE(kits.merge(peer));
    const KitRef* k = kits.byId(9);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(std::strlen(k->name), 63u);
    EXPECT_EQ(std::strlen(k->source), 511u);
    EXPECT_EQ(k->reserved[0] | k->reserved[1] | k->reserved[2], 0);

    peer.id = 0;
    EXPECT_FALSE(kits.merge(peer));
    peer.id = 10;
    peer.source[0] = 0;
    EXPECT_FALSE(kits.merge(peer));
    EXPECT_EQ(kits.entries.count, 2u);
}

TEST_F(KitTableTest, GrowsPastItsFirstBlock) {
    for (int32_t id = 1; id <= 40; ++id) EXPECT_EQ(kits.add(("kit" + std::to_string(id)).c_str(), nullptr, id, 0), id);
    EXPECT_EQ(kits.idOf("kit33"), 33);
    EXPECT_STREQ(kits.byId(40)->source, "kit40");
}

}  // namespace
}  // namespace kv
