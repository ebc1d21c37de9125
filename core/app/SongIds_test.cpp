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
    SongId a{}, b{};
    EXPECT_TRUE(songIdEquals(&a, &a));
    b.bytes[15] = 1;
    EXPECT_FALSE(songIdEquals(&a, &b));
}

}  // namespace
}  // namespace kv
