// Song files as other programs see them: every checker passes what the
// writer and the in-place save write, and a song file that another ZIP
// writer made of the same entries opens as the same song.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/song/PackageTesting.h"
#include "core/io/song/SongJsonTesting.h"
#include "core/io/zip/ZipTestArchive.h"
#include "core/model/DocumentTesting.h"

namespace kv {
namespace {

using namespace packagetest;
using namespace ziptest;

// A made song with a view, kept entries, a picture and a take.
struct SongWithEverything {
    TestDocument doc;
    SongPackage kept;
    Entries extras;
    explicit SongWithEverything(uint64_t seed) {
        makeSong(&doc.d, seed);
        kept.init(nullptr);
        std::string threads = "{\"threads\": [\"" + std::to_string(seed) + "\"]}";
        kept.put("assistant/threads.json", threads.data(), threads.size());
        extras = {{"thumbnail.png", sampleBytes(2000, uint32_t(seed), false)},
                  {"takes/0123ABCD-0000-4000-8000-00000000FFFF.wav", sampleBytes(30000, uint32_t(seed), false)}};
    }
    ~SongWithEverything() { kept.clear(); }
};

TEST(PackageInterop, SongFilesPassOutsideCheckers) {
    if (!haveTool("unzip") && !haveTool("7z") && !haveTool("python3")) GTEST_SKIP() << "no ZIP checker installed";
    TempFolder dir;
    for (uint64_t seed : {11u, 12u, 13u}) {
        SongWithEverything s(seed);
        std::string path = dir.at("memory-" + std::to_string(seed) + ".zarn");
        ASSERT_TRUE(writeAll(path, songFile(s.doc.d, nullptr, &s.kept, s.extras)));
        expectOutsideCheckersPass(path);

        // Saved in place: new, then appended keeping the take, then appended again.
        path = dir.at("file-" + std::to_string(seed) + ".zarn");
        std::vector<EntryRef> refs = refsOf(s.extras);
        ASSERT_EQ(writeSongFile(path.c_str(), s.doc.d, nullptr, &s.kept, refs.data(), 2, nullptr, 0, nullptr), 1);
        const char* keep[] = {s.extras[1].first.c_str()};
        for (int i = 0; i < 2; ++i) {
            ZipUpdateResult r;
            ASSERT_EQ(writeSongFile(path.c_str(), s.doc.d, nullptr, &s.kept, refs.data(), 1, keep, 1, nullptr, &r), 1);
            EXPECT_FALSE(r.rewritten);
            EXPECT_GT(r.deadBytes, 0u);
        }
        expectOutsideCheckersPass(path);
    }
}

TEST(PackageInterop, ASongFileZippedByPythonOpensAsTheSameSong) {
    if (!haveTool("python3")) GTEST_SKIP() << "python3 is not installed";
    TempFolder dir;
    for (uint64_t seed : {21u, 22u}) {
        SongWithEverything s(seed);
        std::string ours = songFile(s.doc.d, nullptr, &s.kept, s.extras);
        std::string path = dir.at("ours.zarn"), theirs = dir.at("theirs.zarn");
        ASSERT_TRUE(writeAll(path, ours));
        std::string out;
        ASSERT_EQ(run("python3 -c \"import sys, zipfile\n"
                      "a = zipfile.ZipFile(sys.argv[1])\n"
                      "with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as b:\n"
                      "    [b.writestr(i.filename, a.read(i)) for i in a.infolist()]\" '" +
                          path + "' '" + theirs + "'",
                      &out),
                  0)
            << out;
        std::string bytes = readAll(theirs);
        ASSERT_NE(bytes, ours);
        ReadSong fromOurs(ours), fromTheirs(bytes);
        ASSERT_EQ(fromTheirs.result, kSongFileRead);
        EXPECT_EQ(fromTheirs.doc.contentHash(), fromOurs.doc.contentHash());
        EXPECT_EQ(entriesOf(bytes), entriesOf(ours));
        EXPECT_EQ(songFile(fromTheirs.doc, nullptr, &fromTheirs.package),
                  songFile(fromOurs.doc, nullptr, &fromOurs.package));
    }
}

}  // namespace
}  // namespace kv
