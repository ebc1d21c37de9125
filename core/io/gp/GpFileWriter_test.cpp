#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/io/export/ExportNotes.h"
#include "core/io/gp/GpTesting.h"
#include "core/io/gp/GpWriteTesting.h"
#include "core/score/ScoreTesting.h"

// The .gp package: its three entries, the score-view record, the same bytes
// for the same song, and outside tools that must accept what it writes.

namespace kv {
namespace {

using gpwrite::Song;
using gpwrite::entryOf;
using gpwrite::writeGp;

std::string hex(const std::string& b) {
    std::string out;
    char two[4];
    for (unsigned char c : b) {
        std::snprintf(two, sizeof two, "%02x ", c);
        out += two;
    }
    return out;
}

TEST(GpFileWriter, PartConfigurationOfOneGuitar) {
    Song s;
    s.add(0, 960, 0, 3);
    const auto w = writeGp(*s.d());
    ASSERT_TRUE(w.ok);
    // Two views (the score, the one track), then one three-line tab staff.
    EXPECT_EQ(hex(entryOf(w.bytes, "Content/PartConfiguration")),
              "00 00 00 02 00 00 00 00 01 03 00 00 00 00 01 03 00 00 00 01 ");
    EXPECT_EQ(entryOf(w.bytes, "VERSION"), "7.0");
}

TEST(GpFileWriter, PartConfigurationOfDrumsAndKeys) {
    TestDocument t;
    t.d.addDrumTrack("Drums", 0);
    Track keys;
    t.d.makeKeysTrack(&keys, "Piano", 0, 21, 108);
    putRow(&t.d, kRecordTrack, keys);
    const auto w = writeGp(t.d);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(hex(entryOf(w.bytes, "Content/PartConfiguration")),
              "00 00 00 03 00 00 00 00 02 01 01 00 00 00 00 01 01 00 00 00 00 01 01 00 00 00 01 ");
}

TEST(GpFileWriter, SameSongSameBytesAfterWhatTheOutputHeld) {
    Song s;
    s.add(0, 960, 0, 3);
    s.add(960, 480, 2, 5);
    const auto first = writeGp(*s.d());
    const auto second = writeGp(*s.d());
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.bytes, second.bytes);

    Array<uint8_t> out;
    out.init(nullptr);
    const uint8_t held[] = {1, 2, 3};
    out.pushMany(held, 3);
    ASSERT_TRUE(writeGuitarPro7(*s.d(), "Song", nullptr, &out, nullptr, 0));
    ASSERT_EQ(out.count, 3 + first.bytes.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data) + 3, first.bytes.size()), first.bytes);
    EXPECT_EQ(out.data[0], 1);
    out.free();
}

// Every block the export takes comes from the allocator it is given and is
// back before it returns; only the output, the caller's, keeps bytes.
TEST(GpFileWriter, AllocatesOnlyThroughItsAllocatorAndFreesAll) {
    Song s;
    s.add(0, 960, 0, 3);
    s.add(960, 480, 2, 5);
    Array<uint8_t> expected;
    expected.init(nullptr);
    ASSERT_TRUE(writeGuitarPro7(*s.d(), "Song", nullptr, &expected, nullptr, 0));
    CountingAllocator outAllocator;
    Array<uint8_t> out;
    out.init(&outAllocator.record);
    {
        CountingAllocator counting;
        // The counting allocators take their blocks from the default one:
        // any block taken there directly would show as one more.
        const uint64_t before = defaultAllocatorStats().totalAllocations;
        ASSERT_TRUE(writeGuitarPro7(*s.d(), "Song", &counting.record, &out, nullptr, 0));
        const uint64_t taken = defaultAllocatorStats().totalAllocations - before;
        EXPECT_GT(counting.allocs, 0);
        EXPECT_EQ(counting.allocs, counting.frees);
        EXPECT_EQ(taken, uint64_t(counting.allocs + outAllocator.allocs));
    }
    ASSERT_EQ(out.count, expected.count);
    EXPECT_EQ(std::memcmp(out.data, expected.data, out.count), 0);
    out.free();
    expected.free();
}

bool haveTool(const char* check) { return std::system(check) == 0; }

std::string scratchFile(const std::string& name, const std::string& bytes) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zarn-gp-writer";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// python3's zipfile and unzip read the package, and xmllint finds the score
// document well formed; for a song of every track kind and for a test file
// with chords, lyrics and tuplets.
TEST(GpFileWriter, OutsideToolsAcceptThePackage) {
    if (!haveTool("python3 -c 'import zipfile' 2>/dev/null")) GTEST_SKIP() << "no python3";
    if (!haveTool("xmllint --version >/dev/null 2>&1")) GTEST_SKIP() << "no xmllint (libxml2-utils)";
    if (!haveTool("unzip -v >/dev/null 2>&1")) GTEST_SKIP() << "no unzip";
    std::vector<std::string> packages;
    {
        Song s;
        s.add(0, 960, 0, 3);
        Track keys;
        s.d()->makeKeysTrack(&keys, "Keys & <more> ]]>", 0, 21, 108);
        putRow(s.d(), kRecordTrack, keys);
        s.d()->addDrumTrack("Drums", 0);
        packages.push_back(writeGp(*s.d(), "A \"title\" & <it> ]]> too").bytes);
    }
    for (const char* rel : {"guitarpro7/chords.gp", "guitarpro7/beat-lyrics.gp", "guitarpro6/tuplets.gpx",
                            "guitarpro5/bends.gp5"}) {
        gptest::GpSong song(gptest::testdata(rel));
        ASSERT_EQ(song.result, kGuitarProImported) << rel;
        packages.push_back(writeGp(song.doc).bytes);
    }
    for (size_t i = 0; i < packages.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(packages[i].empty());
        const std::string gp = scratchFile("p" + std::to_string(i) + ".gp", packages[i]);
        const std::string check =
            "python3 -c \"import sys, time, zipfile\n"
            "z = zipfile.ZipFile(sys.argv[1])\n"
            "assert z.testzip() is None\n"
            "assert z.namelist() == ['VERSION', 'Content/PartConfiguration', 'Content/score.gpif'], z.namelist()\n"
            "assert z.read('VERSION') == b'7.0'\n"
            "assert all(i.date_time == time.localtime(946728000)[:6] for i in z.infolist())\n"
            "open(sys.argv[1] + '.gpif', 'wb').write(z.read('Content/score.gpif'))\n"
            "\" " + gp;
        EXPECT_EQ(std::system(check.c_str()), 0);
        EXPECT_EQ(std::system(("unzip -tqq " + gp + " >/dev/null").c_str()), 0);
        EXPECT_EQ(std::system(("xmllint --noout " + gp + ".gpif").c_str()), 0);
    }
}

}  // namespace
}  // namespace kv
