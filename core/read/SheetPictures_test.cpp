#include <gtest/gtest.h>

#include <vector>

#include "core/read/ReadSheets.h"

namespace kv {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes png(uint32_t w, uint32_t h) {
    Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
    return b;
}

Bytes jpeg(uint16_t w, uint16_t h, uint8_t frameMarker = 0xC2) {
    return {0xFF, 0xD8, 0xFF, 0xFF, 0xE1, 0x00, 0x04, 0, 0, 0xFF, frameMarker, 0x00, 0x0B, 8,
            uint8_t(h >> 8), uint8_t(h), uint8_t(w >> 8), uint8_t(w), 1, 1, 0x11, 0};
}

struct Pool {
    ReadSheets p;
    Pool() { sheetPoolInit(&p, nullptr); }
    ~Pool() { sheetPoolFree(&p); }
};

TEST(SheetPictures, KindsAndSizes) {
    uint32_t w = 0, h = 0;
    Bytes p = png(1200, 1600);
    EXPECT_EQ(imageKind(p.data(), p.size()), kImagePng);
    ASSERT_TRUE(pictureSize(p.data(), p.size(), &w, &h));
    EXPECT_EQ(w, 1200u);
    EXPECT_EQ(h, 1600u);
    Bytes j = jpeg(640, 480);
    EXPECT_EQ(imageKind(j.data(), j.size()), kImageJpeg);
    ASSERT_TRUE(pictureSize(j.data(), j.size(), &w, &h));
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);

    struct Case {
        Bytes bytes;
        const char* what;
    } bad[] = {
        {png(0, 10), "png of width 0"},
        {Bytes(p.begin(), p.begin() + 20), "png cut short"},
        {jpeg(640, 480, 0xC4), "jpeg without a frame"},
        {Bytes(j.begin(), j.begin() + 12), "jpeg cut short"},
        {Bytes{0xFF, 0xD8, 0xFF}, "three bytes"},
        {Bytes(40, 0x41), "no picture"},
    };
    for (const Case& c : bad) {
        w = h = 7;
        EXPECT_FALSE(pictureSize(c.bytes.data(), c.bytes.size(), &w, &h)) << c.what;
        EXPECT_EQ(w, 7u) << c.what;
    }
    EXPECT_EQ(imageKind(nullptr, 0), kImageUnknown);
}

TEST(SheetPictures, PictureSheets) {
    Pool pool;
    Bytes a = png(10, 20), other(30, 0x55), readable = jpeg(30, 40);
    PictureInput in[2] = {{"first.png", a.data(), a.size(), readable.data(), readable.size()},
                          {"second", other.data(), other.size(), readable.data(), readable.size()}};
    uint32_t id = addPictureSheet(&pool.p, "", in, 2, 0);
    ASSERT_EQ(id, 1u);
    Sheet* s = sheetById(&pool.p, id);
    EXPECT_STREQ(s->name, "first.png");
    EXPECT_EQ(s->kind, 1);
    EXPECT_EQ(s->pageCount, 2u);
    ASSERT_EQ(s->pages.count, 2u);
    // A PNG needs no readable copy; the other keeps it and takes its size from it.
    EXPECT_EQ(s->pages[0]->readable.count, 0u);
    EXPECT_EQ(s->pages[0]->width, 10u);
    EXPECT_EQ(s->pages[1]->readable.count, readable.size());
    EXPECT_EQ(s->pages[1]->height, 40u);

    PictureInput unsized = {"x", other.data(), other.size(), nullptr, 0};
    PictureInput empty = {"x", a.data(), 0, nullptr, 0};
    EXPECT_EQ(addPictureSheet(&pool.p, "n", &unsized, 1, 0), 0u);
    EXPECT_EQ(addPictureSheet(&pool.p, "n", &empty, 1, 0), 0u);
    EXPECT_EQ(addPictureSheet(&pool.p, "n", in, 0, 0), 0u);
    EXPECT_EQ(addPictureSheet(&pool.p, "n", nullptr, 1, 0), 0u);
    EXPECT_EQ(addPictureSheet(&pool.p, "n", in, 1, id), 0u);
    EXPECT_EQ(pool.p.items.count, 1u);
}

TEST(SheetPictures, ReadingsAreKeptByPage) {
    Pool pool;
    Bytes a = png(10, 20);
    PictureInput in = {"p", a.data(), a.size(), nullptr, 0};
    Sheet* s = sheetById(&pool.p, addPictureSheet(&pool.p, "", &in, 1, 0));
    PageReading* three = PageReading::forPage(s, 3, nullptr);
    PageReading* one = PageReading::forPage(s, 1, nullptr);
    EXPECT_EQ(PageReading::forPage(s, 3, nullptr), three);
    ASSERT_EQ(s->readings.count, 2u);
    EXPECT_EQ(s->readings[0], one);
    EXPECT_EQ(PageReading::find(s, 2), nullptr);
    removeReading(s, one);
    EXPECT_EQ(s->readings.count, 1u);
    EXPECT_EQ(PageReading::find(s, 1), nullptr);
}

}  // namespace
}  // namespace kv
