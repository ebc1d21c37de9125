#include "core/io/zip/ZipReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/io/zip/ZipTestArchive.h"
#include "core/io/zip/ZipWriter.h"

namespace kv {
namespace {

using namespace ziptest;

struct Opened {
    Archive archive{};
    std::string bytes;  // exact copy, so that reads outside it are caught by the sanitizers
    explicit Opened(std::string b, Allocator* a = nullptr) : bytes(std::move(b)) {
        ok = archive.openMemory(bytes.data(), bytes.size(), a);
    }
    ~Opened() { archive.close(); }
    bool ok;

    std::string extract(uint32_t i, bool* got, uint64_t cap = kZipDefaultMaxEntrySize) {
        uint64_t n = 99;
        uint8_t* p = archive.extract(i, &n, cap);
        *got = p != nullptr;
        if (!p) {
            EXPECT_EQ(n, 0u);
            return {};
        }
        EXPECT_EQ(p[n], 0);
        std::string s(reinterpret_cast<char*>(p), n);
        freeSized(archive.allocator, p);
        return s;
    }
    std::string byName(const char* name, bool* got) {
        uint64_t n = 99;
        uint8_t* p = archive.extractByName(name, &n);
        *got = p != nullptr;
        std::string s = p ? std::string(reinterpret_cast<char*>(p), n) : std::string();
        freeSized(archive.allocator, p);
        return s;
    }
};

std::vector<RawEntry> mixedEntries() {
    return {{"format.json", "{\"format\": \"zarn-json\"}", 8},
            {"song.json", sampleBytes(20000, 1, true), 8},
            {"takes/a.wav", sampleBytes(5000, 2, false), 0},
            {"empty.txt", "", 0}};
}

TEST(ZipReader, ReadsEveryEntryOfAnArchive) {
    auto entries = mixedEntries();
    Opened o(buildZip(entries).bytes);
    ASSERT_TRUE(o.ok);
    ASSERT_EQ(o.archive.count(), entries.size());
    for (uint32_t i = 0; i < entries.size(); ++i) {
        char name[256];
        ASSERT_TRUE(o.archive.entryName(i, name, sizeof name));
        EXPECT_EQ(name, entries[i].name);
        EXPECT_EQ(o.archive.entrySize(i), entries[i].content.size());
        bool got;
        EXPECT_EQ(o.extract(i, &got), entries[i].content);
        EXPECT_TRUE(got);
        EXPECT_EQ(o.byName(entries[i].name.c_str(), &got), entries[i].content);
        EXPECT_TRUE(got);
    }
    bool got;
    o.byName("missing.json", &got);
    EXPECT_FALSE(got);
    o.extract(uint32_t(entries.size()), &got);
    EXPECT_FALSE(got);
}

TEST(ZipReader, PassesOverBytesBehindTheArchive) {
    Built b = buildZip(mixedEntries());
    std::string older = buildZip({{"old.json", sampleBytes(3000, 9, true), 8}}).bytes;
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"100 zero bytes", b.bytes + std::string(100, '\0')},
        {"tail of an older archive", b.bytes + older.substr(older.size() / 2)},
        {"more than 64 KiB of noise", b.bytes + sampleBytes(70000, 3, false)},
        {"a cut-off end record", b.bytes + b.bytes.substr(b.end, 10)},
        {"a complete end record pointing nowhere", b.bytes + b.bytes.substr(b.end, 22)},
    };
    for (const Case& c : cases) {
        Opened o(c.bytes);
        ASSERT_TRUE(o.ok) << c.what;
        ASSERT_EQ(o.archive.count(), 4u) << c.what;
        bool got;
        EXPECT_EQ(o.extract(1, &got), mixedEntries()[1].content) << c.what;
    }
}

TEST(ZipReader, FindsAnArchiveBehindLeadingBytes) {
    auto entries = mixedEntries();
    std::string prefix = "#!/bin/sh\necho self-extracting\nexit 0\n" + sampleBytes(1000, 4, false);
    Opened o(prefix + buildZip(entries).bytes);
    ASSERT_TRUE(o.ok);
    ASSERT_EQ(o.archive.count(), entries.size());
    for (uint32_t i = 0; i < entries.size(); ++i) {
        bool got;
        EXPECT_EQ(o.extract(i, &got), entries[i].content);
        EXPECT_TRUE(got);
    }
}

TEST(ZipReader, AnArchiveAtItsStatedPlaceWinsOverOneInsideAnEntry) {
    // A stored entry that is itself an archive, last in the file, and then a
    // cut-off append: the outer archive is the one found.
    std::string inner = buildZip({{"inner.txt", "inner", 0}}).bytes;
    std::string outer = buildZip({{"song.json", "{}", 0}, {"nested.zip", inner, 0}}).bytes;
    Opened o(outer + std::string(30, 'x') + inner);
    ASSERT_TRUE(o.ok);
    ASSERT_EQ(o.archive.count(), 2u);
    EXPECT_EQ(o.archive.find("song.json"), 0);
}

TEST(ZipReader, ShortBuffers) {
    std::string empty = buildZip({}).bytes;
    ASSERT_EQ(empty.size(), 22u);
    Opened ok(empty);
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.archive.count(), 0u);
    for (size_t n = 0; n < 22; ++n) {
        Opened o(empty.substr(0, n));
        EXPECT_FALSE(o.ok) << n;
        EXPECT_EQ(o.archive.count(), 0u);
    }
    Opened garbage(std::string(22, 'P'));
    EXPECT_FALSE(garbage.ok);
    Archive never{};
    EXPECT_FALSE(never.openMemory(nullptr, 10, nullptr));
    never.close();
    never.close();
}

TEST(ZipReader, EveryTruncationFailsOrYieldsOnlyTrueContent) {
    auto entries = mixedEntries();
    std::string bytes = buildZip(entries).bytes;
    std::set<std::string> contents;
    for (auto& e : entries) contents.insert(e.content);
    for (size_t n = 0; n < bytes.size(); n += 7) {
        Opened o(bytes.substr(0, n));
        if (!o.ok) continue;
        for (uint32_t i = 0; i < o.archive.count(); ++i) {
            bool got;
            std::string s = o.extract(i, &got);
            if (got) {
                EXPECT_TRUE(contents.count(s)) << n;
            }
        }
    }
}

TEST(ZipReader, EveryDamagedByteFailsOrYieldsOnlyTrueContent) {
    auto entries = mixedEntries();
    entries[1].content = sampleBytes(600, 5, true);
    entries[2].content = sampleBytes(300, 6, false);
    std::string bytes = buildZip(entries).bytes;
    std::set<std::string> contents;
    for (auto& e : entries) contents.insert(e.content);
    for (size_t at = 0; at < bytes.size(); ++at) {
        for (uint8_t flip : {0x01, 0x80, 0xff}) {
            std::string damaged = bytes;
            damaged[at] = char(damaged[at] ^ flip);
            Opened o(damaged);
            if (!o.ok) continue;
            for (uint32_t i = 0; i < o.archive.count(); ++i) {
                bool got;
                std::string s = o.extract(i, &got);
                if (got) {
                    EXPECT_TRUE(contents.count(s)) << "byte " << at;
                }
            }
        }
    }
}

TEST(ZipReader, AWrongCrcIsAnError) {
    for (uint16_t method : {0, 8}) {
        Built b = buildZip({{"a.json", sampleBytes(4000, 7, true), method}, {"b.json", "fine", 0}});
        put32(b.bytes, b.central[0] + 16, get32(b.bytes, b.central[0] + 16) ^ 1);
        Opened o(b.bytes);
        ASSERT_TRUE(o.ok);
        bool got;
        o.extract(0, &got);
        EXPECT_FALSE(got) << method;
        EXPECT_EQ(o.extract(1, &got), "fine");
    }
}

TEST(ZipReader, InflatedSizeIsCapped) {
    std::string zeros(16 << 20, '\0');
    Built b = buildZip({{"bomb.json", zeros, 8}});
    ASSERT_LT(b.bytes.size(), 50000u);
    {
        Opened o(b.bytes);
        ASSERT_TRUE(o.ok);
        bool got;
        o.extract(0, &got, 1 << 20);
        EXPECT_FALSE(got);
        EXPECT_EQ(o.extract(0, &got, 16 << 20).size(), zeros.size());
        EXPECT_TRUE(got);
    }
    // The same stream claiming to be small or larger than it is.
    for (uint32_t claimed : {1000u, (16u << 20) - 1, (16u << 20) + 1}) {
        std::string lying = b.bytes;
        put32(lying, b.central[0] + 24, claimed);
        Opened o(lying);
        ASSERT_TRUE(o.ok);
        bool got;
        o.extract(0, &got, 128 << 20);
        EXPECT_FALSE(got) << claimed;
    }
}

TEST(ZipReader, RefusesArchivesThatCouldMislead) {
    auto two = [] { return buildZip({{"a.json", "first", 0}, {"b.json", "second", 0}}); };
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    {
        // The first entry's stored data is a whole local entry of the second,
        // and the second record points inside it.
        Built inner = buildZip({{"b.json", "second", 0}});
        std::string localOfB = inner.bytes.substr(0, inner.central[0]);
        Built b = buildZip({{"a.json", localOfB, 0}, {"b.json", "second", 0}});
        put32(b.bytes, b.central[1] + 42, uint32_t(b.local[0] + 30 + 6));
        cases.push_back({"an entry inside another", b.bytes});
    }
    {
        Built b = buildZip({{"a.json", std::string(100, 'a'), 0}, {"b.json", "second", 0}});
        // The first entry's stated data runs into the second local header.
        put32(b.bytes, b.central[0] + 20, 120);
        put32(b.bytes, b.central[0] + 24, 120);
        cases.push_back({"overlapping data", b.bytes});
    }
    {
        Built b = two();
        b.bytes[b.local[1] + 30] = 'x';
        cases.push_back({"local name differs", b.bytes});
    }
    {
        Built b = two();
        put32(b.bytes, b.central[0] + 20, 0xFFFFFFFF);
        cases.push_back({"ZIP64 size marker", b.bytes});
    }
    {
        Built b = two();
        put32(b.bytes, b.central[0] + 42, 0xFFFFFFFF);
        cases.push_back({"ZIP64 offset marker", b.bytes});
    }
    {
        Built b = two();
        put16(b.bytes, b.end + 8, 0xFFFF);
        put16(b.bytes, b.end + 10, 0xFFFF);
        cases.push_back({"ZIP64 entry count", b.bytes});
    }
    {
        Built b = two();
        put16(b.bytes, b.end + 4, 1);
        cases.push_back({"split archive", b.bytes});
    }
    {
        Built b = two();
        put16(b.bytes, b.end + 10, 3);
        put16(b.bytes, b.end + 8, 3);
        cases.push_back({"more entries than records", b.bytes});
    }
    {
        Built b = two();
        put16(b.bytes, b.central[1] + 28, 200);
        cases.push_back({"name beyond the directory", b.bytes});
    }
    {
        Built b = two();
        put32(b.bytes, b.central[1] + 42, uint32_t(b.bytes.size()));
        cases.push_back({"local header beyond the archive", b.bytes});
    }
    {
        Built b = two();
        put32(b.bytes, b.end + 16, 0x7FFFFFFF);
        cases.push_back({"directory beyond the buffer", b.bytes});
    }
    for (const Case& c : cases) {
        Opened o(c.bytes);
        EXPECT_FALSE(o.ok) << c.what;
        EXPECT_EQ(o.archive.count(), 0u) << c.what;
    }
}

// Archives made by other tools may repeat a name. Every reader takes the
// first entry of a name and passes over the later ones, so no two readers
// disagree about what the name holds.
TEST(ZipReader, OfEntriesSharingANameOnlyTheFirstIsListed) {
    Built b = buildZip({{"notes.txt", "first", 8},
                        {"other.txt", "other", 0},
                        {"notes.txt", "second", 0},
                        {"notes.txt", "third", 0},
                        {"last.txt", "last", 0}});
    Opened o(b.bytes);
    ASSERT_TRUE(o.ok);
    ASSERT_EQ(o.archive.count(), 3u);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < o.archive.count(); ++i)
        names.emplace_back(o.archive.item(i)->name, o.archive.item(i)->nameLength);
    EXPECT_EQ(names, (std::vector<std::string>{"notes.txt", "other.txt", "last.txt"}));
    EXPECT_EQ(o.archive.item(0)->laterDuplicates, 2u);
    EXPECT_EQ(o.archive.item(1)->laterDuplicates, 0u);
    bool got;
    EXPECT_EQ(o.byName("notes.txt", &got), "first");
    EXPECT_EQ(o.byName("last.txt", &got), "last");
    EXPECT_EQ(o.archive.find("last.txt"), 2);
}

// A size the archive only claims takes no memory: the block grows with the
// data that actually inflates. Checked with an allocator that counts bytes.
TEST(ZipReader, AClaimedSizeIsNotTakenBeforeTheDataIsThere) {
    struct Counting {
        Allocator record{alloc, release, this};
        uint64_t largest = 0;
        static void* alloc(void* user, uint64_t size, uint64_t alignment) {
            auto* self = static_cast<Counting*>(user);
            if (size > self->largest) self->largest = size;
            return defaultAlloc(nullptr, size, alignment);
        }
        static void release(void*, void* p, uint64_t size) { defaultFree(nullptr, p, size); }
    };
    std::string text = sampleBytes(3000, 4, true);
    Built b = buildZip({{"song.json", text, 8}});
    const uint32_t claims[] = {(1u << 30) - 7, 100u << 20, uint32_t(text.size()) + 1};
    for (uint32_t claimed : claims) {
        std::string lying = b.bytes;
        put32(lying, b.central[0] + 24, claimed);
        Counting counting;
        Opened o(lying, &counting.record);
        ASSERT_TRUE(o.ok);
        bool got;
        o.extract(0, &got, 1u << 30);
        EXPECT_FALSE(got) << claimed;
        EXPECT_LT(counting.largest, 1u << 20) << claimed;
    }
    // The true size inflates, also past the first guess, into one block of its size.
    std::string zeros(8 << 20, '\0');
    Opened o(buildZip({{"zeros.bin", zeros, 8}, {"song.json", text, 8}}).bytes);
    bool got;
    EXPECT_EQ(o.extract(0, &got), zeros);
    EXPECT_EQ(o.extract(1, &got), text);
}

// The budget bounds what all extracts of an archive yield together.
TEST(ZipReader, ExtractsStayWithinTheBudget) {
    Built b = buildZip({{"a.bin", std::string(5000, 'a'), 8}, {"b.bin", std::string(4000, 'b'), 0},
                        {"c.bin", std::string(2000, 'c'), 8}});
    Opened o(b.bytes);
    o.archive.extractBudget = 8000;
    bool got;
    EXPECT_EQ(o.extract(0, &got).size(), 5000u);
    EXPECT_FALSE(o.archive.overBudget);
    o.extract(1, &got);
    EXPECT_FALSE(got);
    EXPECT_TRUE(o.archive.overBudget);
    EXPECT_EQ(o.extract(2, &got).size(), 2000u);
    EXPECT_EQ(o.archive.extractBudget, 1000u);
}

TEST(ZipReader, RefusesEncryptedEntriesAndUnknownMethods) {
    Built b = buildZip({{"secret.json", "xxxx", 0, 0x0801}, {"bzip.json", "yyyy", 0}, {"open.json", "zzzz", 0}});
    put16(b.bytes, b.central[1] + 10, 12);
    Opened o(b.bytes);
    ASSERT_TRUE(o.ok);
    bool got;
    o.extract(0, &got);
    EXPECT_FALSE(got);
    o.extract(1, &got);
    EXPECT_FALSE(got);
    EXPECT_EQ(o.extract(2, &got), "zzzz");
}

TEST(ZipReader, NamesMatchExactlyBeforeIgnoringCase) {
    Opened o(buildZip({{"Song.json", "mixed", 0}, {"SONG.JSON", "upper", 0}, {"View.json", "view", 0}}).bytes);
    ASSERT_TRUE(o.ok);
    bool got;
    EXPECT_EQ(o.byName("Song.json", &got), "mixed");
    EXPECT_EQ(o.byName("SONG.JSON", &got), "upper");
    // Two entries differ from the request only in case: neither is taken.
    o.byName("song.json", &got);
    EXPECT_FALSE(got);
    EXPECT_EQ(o.byName("view.JSON", &got), "view");
    EXPECT_EQ(o.archive.find("View.json"), 2);
    EXPECT_EQ(o.archive.find("View.json2"), -1);
    EXPECT_EQ(o.archive.find("View.jso"), -1);
}

TEST(ZipReader, FolderEntriesAndNameBuffers) {
    Opened o(buildZip({{"sheets/", "", 0}, {"attr", "", 0, 0x0800, 0x10}, {"sheets/page-1.json", "{}", 0}}).bytes);
    ASSERT_TRUE(o.ok);
    char name[8];
    EXPECT_FALSE(o.archive.entryName(0, name, sizeof name));
    EXPECT_FALSE(o.archive.entryName(1, name, sizeof name));
    EXPECT_TRUE(o.archive.isDirectory(0));
    EXPECT_TRUE(o.archive.isDirectory(1));
    EXPECT_EQ(o.archive.entrySize(0), 0u);
    ASSERT_TRUE(o.archive.entryName(2, name, sizeof name));
    EXPECT_STREQ(name, "sheets/");  // cut to 7 bytes
    EXPECT_FALSE(o.archive.entryName(2, name, 0));
    EXPECT_EQ(o.archive.entrySize(2), 2u);
    EXPECT_EQ(o.archive.entrySize(3), 0u);
}

TEST(ZipReader, UnsafeNamesAreFlagged) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"song.json", true},        {"takes/a.wav", true},      {"sheets/", true},        {"a/b/c.txt", true},
        {"..data", true},           {"a..b/c", true},           {"", false},              {"/etc/passwd", false},
        {"../x", false},            {"a/../../x", false},       {"a/..", false},          {"..", false},
        {"./x", false},             {"a/./x", false},           {"a//b", false},          {"a\\b", false},
        {"..\\x", false},           {"C:/x", false},            {"c:x", false},           {"a\x01" "b", false},
        {"a\x7f", false},           {"sheets//", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSafeEntryName(c.name, uint32_t(std::strlen(c.name))), c.safe) << c.name;
    EXPECT_FALSE(isSafeEntryName("a\0b", 3));
    EXPECT_FALSE(isSafeEntryName(nullptr, 0));
}

TEST(ZipReader, FailedAllocationsWhileExtractingFailCleanly) {
    // List growth failures are fatal by design; the blocks and the inflater
    // that extraction takes are the allocations that may fail and answer null.
    auto entries = mixedEntries();
    std::string bytes = buildZip(entries).bytes;
    for (int64_t k = 0; k < 6; ++k) {
        TestAllocator a;
        {
            Opened o(bytes, &a.record);
            ASSERT_TRUE(o.ok);
            a.failAfter = a.allocations + k;
            for (uint32_t i = 0; i < o.archive.count(); ++i) {
                bool got;
                std::string s = o.extract(i, &got);
                if (got) {
                    EXPECT_EQ(s, entries[i].content);
                }
            }
            a.failAfter = -1;
            bool got;
            EXPECT_EQ(o.extract(1, &got), entries[1].content);
        }
        EXPECT_EQ(a.live, 0) << k;
    }
}

TEST(ZipReader, ManyFalseEndRecordsDoNotStallTheSearch) {
    // A directory of 2,000 records whose last one points at the first entry
    // again (found only once all are read), and 30,000 end records that all
    // point at it.
    std::vector<RawEntry> entries;
    for (int i = 0; i < 2000; ++i) entries.push_back({"e" + std::to_string(i), "x", 0});
    entries.push_back({"e0", "x", 0});
    Built b = buildZip(entries);
    put32(b.bytes, b.central[2000] + 42, uint32_t(b.local[0]));
    std::string end = b.bytes.substr(b.end, 22);
    std::string bytes = b.bytes;
    for (int i = 0; i < 30000; ++i) bytes += end;
    Opened o(bytes);
    EXPECT_FALSE(o.ok);
}

}  // namespace
}  // namespace kv
