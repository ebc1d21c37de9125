#include "core/io/zip/ZipUpdate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/io/zip/ZipReader.h"
#include "core/io/zip/ZipTestArchive.h"
#include "core/io/zip/ZipWriter.h"
#include "tests/support/FileSizeLimit.h"

namespace kv {
namespace {

using namespace ziptest;

using Contents = std::map<std::string, std::string>;

Contents contentsOf(const std::string& bytes, bool* ok) {
    Contents out;
    Archive a{};
    *ok = a.openMemory(bytes.data(), bytes.size(), nullptr);
    for (uint32_t i = 0; *ok && i < a.count(); ++i) {
        uint64_t n;
        uint8_t* p = a.extract(i, &n);
        if (!p) *ok = false;
        if (p) out[std::string(a.item(i)->name, a.item(i)->nameLength)] = std::string(reinterpret_cast<char*>(p), n);
        freeSized(nullptr, p);
    }
    a.close();
    return out;
}

std::vector<ZipDirEntry> directoryOf(const std::string& path, bool* ok, uint64_t* size = nullptr) {
    FILE* f = std::fopen(path.c_str(), "rb");
    Array<ZipDirEntry> entries;
    entries.init(nullptr);
    uint64_t fileSize = 0;
    *ok = f && zipReadDirectory(f, &entries, &fileSize);
    if (f) std::fclose(f);
    if (size) *size = fileSize;
    std::vector<ZipDirEntry> out(entries.begin(), entries.end());
    entries.free();
    return out;
}

struct Update {
    std::vector<std::string> keep;
    Contents add;
    std::vector<bool> store = {};
};

bool update(const std::string& path, const Update& u, ZipUpdateResult* result = nullptr) {
    std::vector<const char*> keep;
    for (auto& k : u.keep) keep.push_back(k.c_str());
    std::vector<EntryRef> entries;
    for (auto& [name, data] : u.add) entries.push_back({name.c_str(), data.data(), data.size()});
    std::unique_ptr<bool[]> store;
    if (!u.store.empty()) {
        store.reset(new bool[u.store.size()]);
        for (size_t i = 0; i < u.store.size(); ++i) store[i] = u.store[i];
    }
    return zipUpdate(path.c_str(), keep.data(), uint32_t(keep.size()), entries.data(), store.get(),
                     uint32_t(entries.size()), nullptr, result);
}

class ZipUpdateTest : public ::testing::Test {
protected:
    TempFolder dir;
    std::string path = dir.at("song.zarn");

    Contents current() {
        bool ok;
        Contents c = contentsOf(readAll(path), &ok);
        EXPECT_TRUE(ok);
        return c;
    }
};

TEST_F(ZipUpdateTest, WritesANewFileOnlyWhenNothingIsKept) {
    EXPECT_FALSE(update(path, {{"takes/a.wav"}, {{"song.json", "{}"}}}));
    EXPECT_FALSE(std::filesystem::exists(path));
    ZipUpdateResult r;
    ASSERT_TRUE(update(path, {{}, {{"song.json", "{}"}, {"takes/a.wav", "RIFF"}}}, &r));
    EXPECT_TRUE(r.rewritten);
    EXPECT_EQ(r.deadBytes, 0u);
    EXPECT_EQ(r.fileSize, std::filesystem::file_size(path));
    EXPECT_EQ(current(), (Contents{{"song.json", "{}"}, {"takes/a.wav", "RIFF"}}));
    EXPECT_FALSE(std::filesystem::exists(path + ".saving"));
}

TEST_F(ZipUpdateTest, AppendsBehindTheOldArchiveWithoutTouchingIt) {
    std::string take = sampleBytes(200000, 1, false), song1 = sampleBytes(30000, 2, true),
                song2 = sampleBytes(40000, 3, true);
    ASSERT_TRUE(update(path, {{}, {{"song.json", song1}, {"takes/a.wav", take}}}));
    std::string before = readAll(path);
    ZipUpdateResult r;
    ASSERT_TRUE(update(path, {{"takes/a.wav"}, {{"song.json", song2}, {"view.json", "{}"}}}, &r));
    EXPECT_FALSE(r.rewritten);
    std::string after = readAll(path);
    ASSERT_GT(after.size(), before.size());
    EXPECT_EQ(after.substr(0, before.size()), before);
    EXPECT_EQ(current(), (Contents{{"song.json", song2}, {"takes/a.wav", take}, {"view.json", "{}"}}));

    bool ok;
    uint64_t size;
    auto entries = directoryOf(path, &ok, &size);
    ASSERT_TRUE(ok);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_STREQ(entries[0].name, "takes/a.wav");  // kept entries first
    uint64_t live = 0, grown = 0;
    for (auto& e : entries) live += e.localEntrySize;
    for (size_t i = 1; i < 3; ++i) grown += entries[i].localEntrySize + 46 + std::strlen(entries[i].name);
    grown += 46 + std::strlen(entries[0].name) + 22;
    EXPECT_EQ(size, before.size() + grown);
    EXPECT_EQ(r.fileSize, size);
    EXPECT_EQ(r.deadBytes, size - live);
    EXPECT_TRUE(zipHasStoredEntry(path.c_str(), "takes/a.wav", nullptr));
    EXPECT_FALSE(zipHasStoredEntry(path.c_str(), "song.json", nullptr));
    EXPECT_FALSE(zipHasStoredEntry(path.c_str(), "takes/A.wav", nullptr));
}

TEST_F(ZipUpdateTest, RewritesOnceDeadBytesOutgrowTheirAllowance) {
    const uint64_t MiB = 1 << 20;
    struct Case {
        uint64_t dead, kept, added;
        bool rewritten;
    } cases[] = {
        {2 * MiB, 8 * MiB, MiB, false},   // within 4 MiB
        {5 * MiB, 15 * MiB, MiB, true},   // above 4 MiB and a quarter of 16 MiB
        {5 * MiB, 23 * MiB, MiB, false},  // within a quarter of 24 MiB
    };
    for (const Case& c : cases) {
        std::filesystem::remove(path);
        std::string take = sampleBytes(c.kept, 4, false), added = sampleBytes(c.added, 6, false);
        ASSERT_TRUE(update(path, {{}, {{"old.bin", sampleBytes(c.dead, 5, false)}, {"takes/a.wav", take}}}));
        ZipUpdateResult r;
        ASSERT_TRUE(update(path, {{"takes/a.wav"}, {{"new.bin", added}}}, &r));
        EXPECT_EQ(r.rewritten, c.rewritten) << c.dead;
        EXPECT_EQ(r.fileSize, std::filesystem::file_size(path));
        if (c.rewritten) {
            EXPECT_EQ(r.deadBytes, 0u);
            EXPECT_LT(r.fileSize, c.kept + c.added + 1000);
        } else {
            EXPECT_GT(r.deadBytes, c.dead);
        }
        EXPECT_EQ(current(), (Contents{{"new.bin", added}, {"takes/a.wav", take}}));
    }
}

TEST_F(ZipUpdateTest, RefusedUpdatesLeaveTheFileAsItWas) {
    ASSERT_TRUE(update(path, {{}, {{"song.json", "{}"}, {"takes/a.wav", "RIFF"}, {"takes/b.wav", "RIFF2"}}}));
    std::string before = readAll(path);
    std::string tooLong(256, 'n');
    struct Case {
        const char* what;
        Update u;
    } cases[] = {
        {"a kept name that is not there", {{"takes/a.wav", "takes/c.wav"}, {{"song.json", "[]"}}}},
        {"a kept name in other case", {{"TAKES/a.wav"}, {{"song.json", "[]"}}}},
        {"a kept name twice", {{"takes/a.wav", "takes/a.wav"}, {{"song.json", "[]"}}}},
        {"a new entry named like a kept one", {{"takes/a.wav"}, {{"song.json", "[]"}, {"takes/a.wav", "x"}}}},
        {"a new name too long", {{"takes/a.wav"}, {{"song.json", "[]"}, {tooLong, "x"}}}},
        {"an empty new name", {{"takes/a.wav"}, {{"", "x"}}}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(update(path, c.u)) << c.what;
        EXPECT_EQ(readAll(path), before) << c.what;
    }
    // A rewrite whose temporary file cannot be made.
    std::filesystem::create_directory(path + ".saving");
    EXPECT_FALSE(update(path, {{}, {{"song.json", "[]"}}}));
    EXPECT_EQ(readAll(path), before);
}

TEST_F(ZipUpdateTest, StoresWhatDeflateDoesNotShrinkAndWhatTheCallerAsks) {
    std::string text = sampleBytes(50000, 7, true), noise = sampleBytes(50000, 8, false);
    ASSERT_TRUE(update(path, {{},
                              {{"a.json", text}, {"b.bin", noise}, {"c.json", ""}, {"d.json", text}, {"e.png", text}},
                              {false, false, false, true, false}}));
    bool ok;
    auto entries = directoryOf(path, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(entries.size(), 5u);
    uint16_t methods[] = {8, 0, 0, 0, 0};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(entries[i].method, methods[i]) << entries[i].name;
        EXPECT_EQ(entries[i].flags, 0x0800);
    }
    uint64_t n;
    uint8_t* p = zipReadEntry(path.c_str(), "a.json", nullptr, &n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p), n), text);
    EXPECT_EQ(p[n], 0);
    defaultAllocator()->free(nullptr, p, n + 1);
    p = zipReadEntry(path.c_str(), "c.json", nullptr, &n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(n, 0u);
    defaultAllocator()->free(nullptr, p, 1);
    EXPECT_EQ(zipReadEntry(path.c_str(), "A.json", nullptr, &n), nullptr);
    EXPECT_EQ(zipReadEntry(path.c_str(), "missing", nullptr, &n), nullptr);
    EXPECT_EQ(zipReadEntry(dir.at("nothing").c_str(), "a.json", nullptr, &n), nullptr);
}

TEST_F(ZipUpdateTest, ReadEntryRefusesBadCrcAndHugeSizes) {
    Built b = buildZip({{"bad.json", "content", 0}, {"huge.json", sampleBytes(1000, 9, true), 8},
                        {"good.json", "fine", 8}});
    put32(b.bytes, b.central[0] + 16, crcOf("content") ^ 4);
    put32(b.bytes, b.central[1] + 24, 0x80000000u);  // claims 2 GiB
    ASSERT_TRUE(writeAll(path, b.bytes));
    uint64_t n = 7;
    EXPECT_EQ(zipReadEntry(path.c_str(), "bad.json", nullptr, &n), nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(zipReadEntry(path.c_str(), "huge.json", nullptr, &n), nullptr);
    uint8_t* p = zipReadEntry(path.c_str(), "good.json", nullptr, &n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p), n), "fine");
    defaultAllocator()->free(nullptr, p, n + 1);
}

TEST_F(ZipUpdateTest, DirectoryReaderRefusesWhatItCannotKeep) {
    std::string longName(256, 'n');
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"an encrypted entry", buildZip({{"takes/a.wav", "xxxx", 0, 0x0801}, {"song.json", "{}", 0}}).bytes},
        {"a 256-byte name", buildZip({{longName, "x", 0}, {"song.json", "{}", 0}}).bytes},
        {"no archive", sampleBytes(5000, 15, false)},
        {"too short", "PK\5\6"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeAll(path, c.bytes));
        bool ok;
        directoryOf(path, &ok);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_FALSE(update(path, {{"song.json"}, {{"view.json", "{}"}}})) << c.what;
        EXPECT_EQ(readAll(path), c.bytes) << c.what;
        // Keeping nothing, the file is written anew.
        ASSERT_TRUE(update(path, {{}, {{"song.json", "[3]"}}})) << c.what;
        EXPECT_EQ(current(), (Contents{{"song.json", "[3]"}})) << c.what;
    }
}

// The reader in memory and the one on disk agree: an entry whose name holds
// a NUL byte is passed over, and of doubled names the first entry counts.
TEST_F(ZipUpdateTest, ANulInANameSkipsThatEntryAndTheFirstOfDoubledNamesCounts) {
    Built b = buildZip({{"takes/a.wav", "first", 0},
                        {std::string("takes/b\0.wav", 12), "hidden", 0},
                        {"song.json", "{}", 8},
                        {"takes/a.wav", "second", 0}});
    ASSERT_TRUE(writeAll(path, b.bytes));
    bool ok;
    std::vector<ZipDirEntry> listed = directoryOf(path, &ok);
    ASSERT_TRUE(ok);
    std::vector<std::string> names;
    for (const ZipDirEntry& e : listed) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"takes/a.wav", "song.json"}));
    uint64_t n;
    uint8_t* p = zipReadEntry(path.c_str(), "takes/a.wav", nullptr, &n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p), n), "first");
    defaultAllocator()->free(nullptr, p, n + 1);
    ASSERT_TRUE(update(path, {{"takes/a.wav"}, {{"song.json", "[1]"}}}));
    EXPECT_EQ(current(), (Contents{{"takes/a.wav", "first"}, {"song.json", "[1]"}}));
}

// Writes that fail part way (a full disk, a file size limit), whether they
// append in place or rewrite: the answer is false and the file is the old
// one, byte for byte, with no temporary file behind.
TEST_F(ZipUpdateTest, AWriteThatFailsPartWayLeavesTheOldFile) {
    std::string take = sampleBytes(300000, 21, false), dead = sampleBytes(6 << 20, 22, false);
    std::string song = sampleBytes(200000, 23, false);
    // Limits as a number of bytes past the old end (an append) or from the
    // start of the new file (a rewrite): each falls inside what is written.
    struct Case {
        const char* what;
        Contents old;
        Update u;
        bool rewrites;
        std::vector<uint64_t> limits;
    } cases[] = {
        {"an append", {{"takes/a.wav", take}, {"song.json", "{}"}}, {{"takes/a.wav"}, {{"song.json", song}}}, false,
         {0, 20, 100, 150000, 200020}},
        {"a rewrite", {{"takes/a.wav", take}, {"old.bin", dead}}, {{"takes/a.wav"}, {{"song.json", song}}}, true,
         {0, 100, 100000, 350000, 500100}},
        {"a new file", {{"takes/a.wav", take}}, {{}, {{"song.json", song}}}, true, {0, 100, 150000, 200050}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(update(path, {{}, c.old}));
        const std::string before = readAll(path);
        for (uint64_t room : c.limits) {
            uint64_t limit = c.rewrites ? room : before.size() + room;
            int answer = runWithFileSizeLimit(limit, [&] { return update(path, c.u); });
            EXPECT_EQ(answer, 0) << c.what << ", limit " << limit;
            EXPECT_TRUE(readAll(path) == before) << c.what << ", limit " << limit;
            EXPECT_FALSE(std::filesystem::exists(path + ".saving")) << c.what;
        }
        EXPECT_EQ(runWithFileSizeLimit(64 << 20, [&] { return update(path, c.u); }), 1) << c.what;
        // An append leaves the old bytes in front; a rewrite starts anew.
        EXPECT_EQ(readAll(path).compare(0, before.size(), before) == 0, !c.rewrites) << c.what;
        Contents expected = c.u.add;
        for (const std::string& k : c.u.keep) expected[k] = c.old.at(k);
        EXPECT_EQ(current(), expected) << c.what;
    }
}

TEST_F(ZipUpdateTest, KeptEntriesKeepTheirFlagsAndLocalTimes) {
    Built b = buildZip({{"takes/a.wav", "RIFF....", 0, 0x0000}, {"song.json", "{}", 0}});
    put16(b.bytes, b.local[0] + 10, 0x6000);  // a local time of 12:00
    put16(b.bytes, b.local[0] + 12, 0x5821);  // and a date in 2024
    put16(b.bytes, b.central[0] + 12, 0x6000);
    put16(b.bytes, b.central[0] + 14, 0x5821);
    ASSERT_TRUE(writeAll(path, b.bytes));
    ASSERT_TRUE(update(path, {{"takes/a.wav"}, {{"song.json", "[]"}}}));
    std::string s = readAll(path);
    EXPECT_EQ(get16(s, b.local[0] + 10), 0x6000);
    EXPECT_EQ(get16(s, b.local[0] + 12), 0x5821);
    Archive a{};
    ASSERT_TRUE(a.openMemory(s.data(), s.size(), nullptr));
    size_t dir = a.central.directoryOffset;
    EXPECT_EQ(get16(s, dir + 8), 0);  // flags as they were
    EXPECT_EQ(get16(s, dir + 12), 0);
    EXPECT_EQ(get16(s, dir + 14), 0x21);
    a.close();
    EXPECT_EQ(current(), (Contents{{"takes/a.wav", "RIFF...."}, {"song.json", "[]"}}));
}

TEST_F(ZipUpdateTest, DirectoryHoldsAtMost65534Entries) {
    std::vector<ZipDirEntry> entries(65535);
    for (size_t i = 0; i < entries.size(); ++i) std::snprintf(entries[i].name, 256, "e%zu", i);
    for (uint32_t count : {65535u, 65534u}) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(zipWriteDirectory(f, 0, entries.data(), count, nullptr), count == 65534u);
        std::fclose(f);
        EXPECT_EQ(std::filesystem::file_size(path), count == 65534u ? 22 + 46 * 65534 + 6 * 55534 + 5 * 9000 +
                                                                          4 * 900 + 3 * 90 + 2 * 10
                                                                    : 0u);
    }
    ZipDirEntry twice[2] = {};
    std::strcpy(twice[0].name, "same");
    std::strcpy(twice[1].name, "same");
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_FALSE(zipWriteDirectory(f, 0, twice, 2, nullptr));
    std::fclose(f);
}

TEST_F(ZipUpdateTest, FindsTheDirectoryBehindATailOfAnyLength) {
    // A cut-off append leaves bytes behind the end record; a later save must
    // still find the archive, however long that tail is.
    std::string take = sampleBytes(5000, 10, false);
    for (size_t tail : {size_t(100), size_t(65000), size_t(300000)}) {
        std::filesystem::remove(path);
        ASSERT_TRUE(update(path, {{}, {{"song.json", "{}"}, {"takes/a.wav", take}}}));
        ASSERT_TRUE(writeAll(path, readAll(path) + sampleBytes(tail, 11, false)));
        bool ok;
        auto entries = directoryOf(path, &ok);
        ASSERT_TRUE(ok) << tail;
        EXPECT_EQ(entries.size(), 2u);
        ASSERT_TRUE(update(path, {{"takes/a.wav"}, {{"song.json", "[1]"}}})) << tail;
        EXPECT_EQ(current(), (Contents{{"song.json", "[1]"}, {"takes/a.wav", take}})) << tail;
    }
}

TEST_F(ZipUpdateTest, EveryCutOfAnAppendReadsAsTheOldArchive) {
    std::string take = sampleBytes(3000, 12, false);
    ASSERT_TRUE(update(path, {{}, {{"song.json", "[\"old\"]"}, {"takes/a.wav", take}}}));
    std::string before = readAll(path);
    ASSERT_TRUE(update(path, {{"takes/a.wav"}, {{"song.json", sampleBytes(2000, 13, true)}, {"v.json", "{}"}}}));
    std::string after = readAll(path);
    Contents oldContents = {{"song.json", "[\"old\"]"}, {"takes/a.wav", take}};
    Contents newContents = {{"song.json", sampleBytes(2000, 13, true)}, {"takes/a.wav", take}, {"v.json", "{}"}};
    std::string cut = dir.at("cut.zarn");
    for (size_t n = before.size(); n <= after.size(); ++n) {
        ASSERT_TRUE(writeAll(cut, after.substr(0, n)));
        bool ok;
        Contents c = contentsOf(after.substr(0, n), &ok);
        ASSERT_TRUE(ok) << n;
        EXPECT_EQ(c, n == after.size() ? newContents : oldContents) << n;
        auto entries = directoryOf(cut, &ok);
        ASSERT_TRUE(ok) << n;
        EXPECT_EQ(entries.size(), c.size()) << n;
        if (n % 97 == 0) {
            ASSERT_TRUE(update(cut, {{"takes/a.wav"}, {{"song.json", "[\"next\"]"}}})) << n;
            bool ok2;
            EXPECT_EQ(contentsOf(readAll(cut), &ok2), (Contents{{"song.json", "[\"next\"]"}, {"takes/a.wav", take}}));
        }
    }
}

TEST_F(ZipUpdateTest, AnArchiveBehindLeadingBytesIsUpdatedToAPlainOne) {
    std::string take = sampleBytes(3000, 14, false);
    ASSERT_TRUE(writeAll(path, "leading bytes\n" + buildZip({{"takes/a.wav", take, 0}, {"song.json", "{}", 8}}).bytes));
    ASSERT_TRUE(update(path, {{"takes/a.wav"}, {{"song.json", "[2]"}}}));
    EXPECT_EQ(current(), (Contents{{"song.json", "[2]"}, {"takes/a.wav", take}}));
    Archive a{};
    std::string s = readAll(path);
    ASSERT_TRUE(a.openMemory(s.data(), s.size(), nullptr));
    EXPECT_EQ(a.item(0)->localHeaderOffset, 14u);  // offsets now count from the file's start
    a.close();
}

}  // namespace
}  // namespace kv
