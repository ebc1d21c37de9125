#include "core/io/zip/ZipWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/io/zip/ZipReader.h"
#include "core/io/zip/ZipTestArchive.h"

namespace kv {
namespace {

using namespace ziptest;

struct Written {
    uint8_t* bytes = nullptr;
    uint64_t length = 0;
    Allocator* allocator = nullptr;
    bool ok = false;
    Written(const std::vector<EntryRef>& entries, int64_t time = 0, Allocator* a = nullptr) : allocator(a) {
        ok = zipToMemory(entries.data(), uint32_t(entries.size()), a, &bytes, &length, time);
    }
    ~Written() { freeSized(allocator, bytes); }
    std::string text() const { return std::string(reinterpret_cast<const char*>(bytes), length); }
};

EntryRef ref(const char* name, const std::string& data) { return {name, data.data(), data.size()}; }
EntryRef ref(const char* name, const char* literal) { return {name, literal, std::strlen(literal)}; }

TEST(ZipWriter, WritesEntriesInOrderAndReadsThemBack) {
    std::string format = "{\"format\": \"zarn-json\", \"version\": 2}", empty;
    std::string song = sampleBytes(300000, 1, true), take = sampleBytes(70000, 2, false), view = "{}";
    std::vector<EntryRef> entries = {ref("format.json", format),
                                     ref("song.json", song), ref("view.json", view), ref("takes/t1.wav", take),
                                     ref("empty.json", empty)};
    Written w(entries, -1);
    ASSERT_TRUE(w.ok);
    Archive a{};
    ASSERT_TRUE(a.openMemory(w.bytes, w.length, nullptr));
    ASSERT_EQ(a.count(), entries.size());
    EXPECT_EQ(a.central.archiveEnd, w.length);
    for (uint32_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(std::string(a.item(i)->name, a.item(i)->nameLength), entries[i].name);
        uint64_t n;
        uint8_t* p = a.extract(i, &n);
        ASSERT_NE(p, nullptr) << i;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(p), n),
                  std::string(static_cast<const char*>(entries[i].data), entries[i].size));
        freeSized(nullptr, p);
    }
    EXPECT_LT(a.item(1)->compressedSize, song.size() / 4);
    a.close();
}

// The UTF-8 flag (bit 11) goes only with names that are UTF-8; other
// readers decode flagged names as UTF-8 and refuse the archive otherwise.
// Records say they were made on Unix (host 3), where unzip takes names as
// they are, and give the files the mode rw-r--r--.
TEST(ZipWriter, FlagsOnlyUtf8NamesAsUtf8) {
    struct Case {
        const char* name;
        bool flagged;
    } cases[] = {{"plain.txt", true}, {"caf\xc3\xa9.txt", true}, {"caf\xe9.txt", false}, {"\xc0\xaf.txt", false},
                 {"\xed\xa0\x80.txt", false}, {"\xf0\x9f\x8e\xb8.txt", true}};
    std::vector<EntryRef> entries;
    for (const Case& c : cases) entries.push_back(ref(c.name, "x"));
    Written w(entries);
    ASSERT_TRUE(w.ok);
    Archive a{};
    ASSERT_TRUE(a.openMemory(w.bytes, w.length, nullptr));
    std::string bytes = w.text();
    for (uint32_t i = 0; i < a.count(); ++i) {
        const ZipItem* item = a.item(i);
        uint16_t local = get16(bytes, item->localHeaderOffset + 6);
        EXPECT_EQ((item->flags & 0x0800) != 0, cases[i].flagged) << cases[i].name;
        EXPECT_EQ(local, item->flags) << cases[i].name;
        EXPECT_EQ(item->versionMadeBy >> 8, 3) << cases[i].name;
        EXPECT_EQ(item->externalAttributes >> 16, 0100644u) << cases[i].name;
    }
    a.close();
}

TEST(ZipWriter, StoresPicturesAndAudioOnlyByTheirLowerCaseEnding) {
    std::string data = sampleBytes(5000, 3, true);
    struct Case {
        const char* name;
        uint16_t method;
    } cases[] = {{".png", 8}, {"a.png", 0}, {".wav", 8}, {"x.wav", 0}, {"takes/long name.wav", 0},
                 {"A.PNG", 8}, {"b.WAV", 8}, {"c.Png", 8}, {"song.json", 8}, {"a.pngx", 8}};
    std::vector<EntryRef> entries;
    for (const Case& c : cases) entries.push_back(ref(c.name, data));
    Written w(entries);
    ASSERT_TRUE(w.ok);
    Archive a{};
    ASSERT_TRUE(a.openMemory(w.bytes, w.length, nullptr));
    for (uint32_t i = 0; i < entries.size(); ++i) EXPECT_EQ(a.item(i)->method, cases[i].method) << cases[i].name;
    a.close();
}

TEST(ZipWriter, StoresWhatDeflateDoesNotShrink) {
    std::string noise = sampleBytes(100000, 4, false);
    Written w({ref("noise.bin", noise), ref("empty.json", ""), ref("one.json", "x"), ref("two.json", "ab")});
    ASSERT_TRUE(w.ok);
    Archive a{};
    ASSERT_TRUE(a.openMemory(w.bytes, w.length, nullptr));
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(a.item(i)->method, 0) << i;
    EXPECT_EQ(a.item(0)->compressedSize, noise.size());
    a.close();
}

TEST(ZipWriter, EmptyArchiveIsOnlyTheEndRecord) {
    Written w({});
    ASSERT_TRUE(w.ok);
    ASSERT_EQ(w.length, 22u);
    EXPECT_EQ(get32(w.text(), 0), 0x06054b50u);
    Archive a{};
    EXPECT_TRUE(a.openMemory(w.bytes, w.length, nullptr));
    EXPECT_EQ(a.count(), 0u);
    a.close();
}

TEST(ZipWriter, EveryEntryCarriesTheGivenTime) {
    // 2021-03-04 05:06:08 in local time.
    std::tm t{};
    t.tm_year = 121;
    t.tm_mon = 2;
    t.tm_mday = 4;
    t.tm_hour = 5;
    t.tm_min = 6;
    t.tm_sec = 8;
    t.tm_isdst = -1;
    int64_t when = int64_t(mktime(&t));
    Written w({ref("a.json", "{}"), ref("b.png", "png")}, when);
    ASSERT_TRUE(w.ok);
    std::string s = w.text();
    uint16_t time = (5 << 11) | (6 << 5) | 4, date = (41 << 9) | (3 << 5) | 4;
    Archive a{};
    ASSERT_TRUE(a.openMemory(w.bytes, w.length, nullptr));
    for (uint32_t i = 0; i < 2; ++i) {
        size_t local = a.item(i)->localHeaderOffset;
        EXPECT_EQ(get16(s, local + 10), time);
        EXPECT_EQ(get16(s, local + 12), date);
    }
    size_t dir = a.central.directoryOffset;
    EXPECT_EQ(get16(s, dir + 12), time);
    EXPECT_EQ(get16(s, dir + 14), date);
    EXPECT_EQ(get16(s, dir + 8), 0x0800);
    a.close();

    uint16_t dosTime, dosDate;
    zipDosTime(0, &dosTime, &dosDate);  // 1970 is before what DOS dates hold
    EXPECT_EQ(dosDate, 0x21);
    zipDosTime(int64_t(5000000000), &dosTime, &dosDate);  // 2128
    EXPECT_EQ(dosDate >> 9, 127);
}

TEST(ZipWriter, RefusesNamesAndEntriesItCannotWrite) {
    std::string longest(255, 'n'), tooLong(256, 'n');
    struct Case {
        const char* what;
        std::vector<EntryRef> entries;
        bool ok;
    } cases[] = {
        {"255-byte name", {ref(longest.c_str(), "x")}, true},
        {"256-byte name", {ref(tooLong.c_str(), "x")}, false},
        {"empty name", {ref("", "x")}, false},
        {"null name", {{nullptr, "x", 1}}, false},
        {"no data", {{"a.json", nullptr, 3}}, false},
        {"same name twice", {ref("a.json", "1"), ref("b.json", "2"), ref("a.json", "3")}, false},
        {"names differing in case", {ref("a.json", "1"), ref("A.json", "2")}, true},
    };
    for (const Case& c : cases) {
        Written w(c.entries);
        EXPECT_EQ(w.ok, c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(w.bytes, nullptr) << c.what;
            EXPECT_EQ(w.length, 0u) << c.what;
        }
    }
}

TEST(ZipWriter, HoldsAtMost65534Entries) {
    std::vector<std::string> names;
    for (int i = 0; i < 65535; ++i) names.push_back("e" + std::to_string(i));
    std::vector<EntryRef> entries;
    for (auto& n : names) entries.push_back({n.c_str(), "", 0});
    {
        Written w(entries);
        EXPECT_FALSE(w.ok);
    }
    entries.pop_back();
    Written w(entries);
    ASSERT_TRUE(w.ok);
    Archive a{};
    ASSERT_TRUE(a.openMemory(w.bytes, w.length, nullptr));
    EXPECT_EQ(a.count(), 65534u);
    EXPECT_EQ(a.find("e65533"), 65533);
    a.close();
}

TEST(ZipWriter, GrowsItsBlockWhenNotReservedAndFreesEverything) {
    TestAllocator counting;
    {
        ZipWriter w;
        ASSERT_TRUE(w.initMemory(&counting.record, 0, 0));
        std::vector<std::string> data;
        for (int i = 0; i < 50; ++i) data.push_back(sampleBytes(size_t(1000 * i), uint32_t(i), i % 2 == 0));
        for (int i = 0; i < 50; ++i) {
            std::string name = "entry" + std::to_string(i) + ".json";
            ASSERT_TRUE(w.add(name.c_str(), data[i].data(), data[i].size(), i % 5 == 0));
        }
        ASSERT_TRUE(w.finish());
        uint64_t n;
        uint8_t* bytes = w.takeBytes(&n);
        w.free();
        Archive a{};
        ASSERT_TRUE(a.openMemory(bytes, n, &counting.record));
        ASSERT_EQ(a.count(), 50u);
        for (uint32_t i = 0; i < 50; ++i) {
            uint64_t got;
            uint8_t* p = a.extract(i, &got);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(p), got), data[i]);
            EXPECT_EQ(a.item(i)->method, i % 5 == 0 || data[i].size() < 2 ? 0 : i % 2 == 0 ? 8 : 0) << i;
            freeSized(&counting.record, p);
        }
        a.close();
        freeSized(&counting.record, bytes);
    }
    EXPECT_EQ(counting.live, 0);
}

TEST(ZipWriter, FailedAllocationsAnswerFalse) {
    std::string song = sampleBytes(10000, 5, true);
    for (int64_t k = 0; k < 3; ++k) {
        TestAllocator counting;
        counting.failAfter = k;
        {
            Written w({ref("song.json", song)}, 0, &counting.record);
            EXPECT_FALSE(w.ok) << k;
            EXPECT_EQ(w.bytes, nullptr);
        }
        EXPECT_EQ(counting.live, 0) << k;
    }
}

}  // namespace
}  // namespace kv
