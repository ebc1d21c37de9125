#include "core/app/SongIds.h"

#include <gtest/gtest.h>

#include <string>

#include "core/model/SongIdText.h"

namespace kv {
namespace {

std::string text(const SongId& id) {
    char out[37];
    songIdText(id.bytes, out);
    return out;
}

TEST(SongIds, SeededDrawsRepeatAndCarryTheUuidMarks) {
    uint8_t seed[32];
    for (uint32_t i = 0; i < 32; ++i) seed[i] = uint8_t(i * 7 + 1);
    SongId first[5], again[5];
    seedSongIds(seed, sizeof seed);
    for (SongId& id : first) EXPECT_EQ(newSongId(&id), &id);
    seedSongIds(seed, sizeof seed);
    for (SongId& id : again) newSongId(&id);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(songIdEquals(&first[i], &again[i])) << i;
        std::string t = text(first[i]);
        EXPECT_EQ(t[14], '4') << t;
        EXPECT_NE(std::string("89AB").find(t[19]), std::string::npos) << t;
    }
    EXPECT_FALSE(songIdEquals(&first[0], &first[1]));
}

TEST(SongIds, EmptySeedGivesOneFixedFirstId) {
    SongId a, b;
    seedSongIds(nullptr, 0);
    newSongId(&a);
    seedSongIds("ignored", 0);
    newSongId(&b);
    EXPECT_TRUE(songIdEquals(&a, &b));
}

TEST(SongIds, EqualityLooksAtEveryByte) {
    SongId a, same;
    for (uint32_t i = 0; i < 16; ++i) a.bytes[i] = uint8_t(0x31 + 13 * i);
    same = a;
    EXPECT_TRUE(songIdEquals(&a, &same));
    // Ids that differ in exactly one byte, in one bit or in the whole byte,
    // wherever that byte is, are different ids.
    for (uint32_t i = 0; i < 16; ++i) {
        for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
            SongId b = a;
            b.bytes[i] ^= flip;
            EXPECT_FALSE(songIdEquals(&a, &b)) << "byte " << i << " flip " << int(flip);
            EXPECT_FALSE(songIdEquals(&b, &a)) << "byte " << i << " flip " << int(flip);
        }
    }
}

}  // namespace
}  // namespace kv
