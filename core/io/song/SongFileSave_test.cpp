// Saving a song to its file: takes already in the file stay where they lie,
// new entries are appended until enough of the file is dead, then the file is
// rewritten compactly; a save killed at any moment leaves the old song or the
// new one, and the next save succeeds.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/base/File.h"
#include "core/io/song/PackageTesting.h"
#include "core/io/song/SongJsonTesting.h"
#include "core/io/zip/ZipTestArchive.h"
#include "core/model/DocumentTesting.h"
#include "tests/support/FileSizeLimit.h"

namespace kv {
namespace {

using namespace packagetest;
using namespace ziptest;

const char* const kTake = "takes/0123ABCD-0000-4000-8000-00000000FFFF.wav";

const std::string& takeBytes() {
    static const std::string t = sampleBytes(1 << 20, 77, false);
    return t;
}

// The picture that changes with every version; stored, so that each save
// leaves a megabyte of dead bytes behind and compacting comes soon.
std::string pictureOf(uint32_t version) { return sampleBytes(1 << 20, version, false); }

// Saves the song of a version (made from the version as seed) to path; the
// take is written when nothing is kept, else kept from the file.
int saveVersion(const std::string& path, uint32_t version, bool keepTake, ZipUpdateResult* result = nullptr) {
    TestDocument doc;
    makeSong(&doc.d, version);
    std::string picture = pictureOf(version);
    std::vector<EntryRef> extras = {{"thumbnail.png", picture.data(), picture.size()}};
    if (!keepTake) extras.push_back({kTake, takeBytes().data(), takeBytes().size()});
    const char* keep[] = {kTake};
    return writeSongFile(path.c_str(), doc.d, nullptr, nullptr, extras.data(), uint32_t(extras.size()), keep,
                         keepTake ? 1 : 0, nullptr, result);
}

// Content hashes of the versions as an open of their songs gives them.
uint64_t hashOfVersion(uint32_t version) {
    static std::map<uint32_t, uint64_t> hashes;
    auto found = hashes.find(version);
    if (found != hashes.end()) return found->second;
    TestDocument doc;
    makeSong(&doc.d, version);
    ReadSong read(songFile(doc.d));
    return hashes[version] = read.doc.contentHash();
}

// The version the file holds, checked in every entry; 0 when it holds none whole.
uint32_t versionInFile(const std::string& path, uint32_t low, uint32_t high) {
    std::string bytes = readAll(path);
    ReadSong read(bytes);
    if (read.result != kSongFileRead) return 0;
    uint64_t hash = read.doc.contentHash();
    Entries entries = entriesOf(bytes);
    for (uint32_t v = low; v <= high; ++v) {
        if (hashOfVersion(v) != hash) continue;
        bool whole = entries.size() == 4;
        for (const auto& [name, data] : entries) {
            if (name == "thumbnail.png") whole = whole && data == pictureOf(v);
            if (name == kTake) whole = whole && data == takeBytes();
        }
        return whole ? v : 0;
    }
    return 0;
}

TEST(SongFileSave, AppendsWhileLittleIsDeadThenCompacts) {
    TempFolder dir;
    std::string path = dir.at("song.zarn");
    ZipUpdateResult r;
    ASSERT_EQ(saveVersion(path, 1, false, &r), 1);
    EXPECT_TRUE(r.rewritten);
    EXPECT_EQ(versionInFile(path, 1, 1), 1u);

    uint32_t appended = 0, rewritten = 0;
    uint64_t lastSize = r.fileSize;
    for (uint32_t v = 2; v <= 9; ++v) {
        ASSERT_EQ(saveVersion(path, v, true, &r), 1) << v;
        ASSERT_EQ(versionInFile(path, v, v), v);
        uint64_t size;
        ASSERT_TRUE(fileInfo(path.c_str(), &size, nullptr));
        EXPECT_EQ(r.fileSize, size);
        // Checked once of each kind.
        if (r.rewritten ? rewritten == 0 : appended == 0) expectOutsideCheckersPass(path);
        if (r.rewritten) {
            ++rewritten;
            EXPECT_LT(size, lastSize);
            EXPECT_EQ(r.deadBytes, 0u);
        } else {
            ++appended;
            EXPECT_GT(size, lastSize);
            EXPECT_GE(r.deadBytes, uint64_t(1) << 20);
        }
        lastSize = size;
    }
    EXPECT_GE(appended, 4u);
    EXPECT_GE(rewritten, 1u);
    EXPECT_FALSE(isFile((path + ".saving").c_str()));
}

// A save whose writes fail part way (a full disk, a file size limit) answers
// 0 and leaves the file holding the song it held, byte for byte, whether it
// would have appended or rewritten.
TEST(SongFileSave, ASaveWhoseWritesFailLeavesTheOldSong) {
    TempFolder dir;
    std::string path = dir.at("song.zarn");
    ASSERT_EQ(saveVersion(path, 1, false), 1);
    const std::string before = readAll(path);
    struct Case {
        const char* what;
        bool keepTake;  // keeping the take appends; keeping nothing rewrites
        uint64_t limit;
    } cases[] = {
        {"an append, no room at all", true, before.size()},
        {"an append cut in its picture", true, before.size() + 300000},
        {"a rewrite cut at once", false, 10},
        {"a rewrite cut in its take", false, before.size() - 200000},
    };
    for (const Case& c : cases) {
        int answer = runWithFileSizeLimit(c.limit, [&] { return saveVersion(path, 2, c.keepTake) == 1; });
        EXPECT_EQ(answer, 0) << c.what;
        EXPECT_TRUE(readAll(path) == before) << c.what;
        EXPECT_FALSE(isFile((path + ".saving").c_str())) << c.what;
        EXPECT_EQ(versionInFile(path, 1, 1), 1u) << c.what;
    }
    // Given room, the same save in the same harness succeeds.
    EXPECT_EQ(runWithFileSizeLimit(64 << 20, [&] { return saveVersion(path, 2, true) == 1; }), 1);
    EXPECT_EQ(versionInFile(path, 2, 2), 2u);
}

TEST(SongFileSave, AMissingKeptTakeFailsAndLeavesTheFile) {
    TempFolder dir;
    std::string path = dir.at("song.zarn");
    // Nothing to keep it from: no file yet.
    EXPECT_EQ(saveVersion(path, 1, true), 0);
    EXPECT_FALSE(isFile(path.c_str()));

    TestDocument doc;
    makeSong(&doc.d, 2);
    ASSERT_EQ(writeSongFile(path.c_str(), doc.d, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr), 1);
    std::string before = readAll(path);
    EXPECT_EQ(saveVersion(path, 3, true), 0);
    EXPECT_EQ(readAll(path), before);

    EXPECT_EQ(writeSongFile(nullptr, doc.d, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr), 0);
    EXPECT_EQ(writeSongFile("", doc.d, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr), 0);
}

TEST(SongFileSave, ATakeWrittenAgainReplacesTheOneInTheFile) {
    TempFolder dir;
    std::string path = dir.at("song.zarn");
    ASSERT_EQ(saveVersion(path, 1, false), 1);
    TestDocument doc;
    makeSong(&doc.d, 1);
    std::string newer = sampleBytes(5000, 1, false);
    EntryRef extras[] = {{kTake, newer.data(), newer.size()}};
    const char* keep[] = {kTake};
    ASSERT_EQ(writeSongFile(path.c_str(), doc.d, nullptr, nullptr, extras, 1, keep, 1, nullptr), 1);
    Entries entries = entriesOf(readAll(path));
    ASSERT_EQ(namesOf(entries), (std::vector<std::string>{"format.json", "song.json", kTake}));
    EXPECT_EQ(entries[2].second, newer);
}

// A child saves version after version (appending and compacting) and reports
// each finished save; it is killed at a random moment. The file must then
// hold the last reported version or the one after it, and a save must work.
// The kill moments count from when the child is ready to save and scale with
// how long saves take right now, so that a loaded machine still kills inside
// saves of both kinds; rounds go on until both kinds have finished.
TEST(SongFileSave, AKilledSaveLeavesTheOldSongOrTheNew) {
    TempFolder dir;
    std::string path = dir.at("song.zarn");
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(saveVersion(path, 1, false), 1);
    double saveMicros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    uint32_t current = 1;
    std::mt19937 rng(20250307);
    uint32_t rounds = 0, appendedSeen = 0, rewrittenSeen = 0, newerFound = 0;
    while (rounds < 400 && (rounds < 60 || !appendedSeen || !rewrittenSeen)) {
        ++rounds;
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(report[0]);
            const uint32_t ready = 0;
            if (write(report[1], &ready, sizeof ready) != sizeof ready) _exit(4);
            for (uint32_t v = current + 1;; ++v) {
                ZipUpdateResult r;
                if (saveVersion(path, v, true, &r) != 1) _exit(3);
                uint32_t word = v | (r.rewritten ? 0x80000000u : 0);
                if (write(report[1], &word, sizeof word) != sizeof word) _exit(4);
            }
        }
        close(report[1]);
        uint32_t word;
        ASSERT_EQ(read(report[0], &word, sizeof word), ssize_t(sizeof word)) << "the child never got ready";
        std::uniform_real_distribution<double> moment(0, saveMicros * 3);
        std::this_thread::sleep_for(std::chrono::microseconds(int64_t(moment(rng))));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << WEXITSTATUS(status);
        uint32_t last = current;
        while (read(report[0], &word, sizeof word) == sizeof word) {
            last = word & 0x7fffffffu;
            (word >> 31 ? rewrittenSeen : appendedSeen)++;
        }
        close(report[0]);

        uint32_t found = versionInFile(path, last, last + 1);
        ASSERT_TRUE(found == last || found == last + 1) << "round " << rounds << ": saved " << last << ", found "
                                                        << found;
        newerFound += found == last + 1;
        current = found + 1;
        t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(saveVersion(path, current, true), 1) << "round " << rounds;
        saveMicros = 0.7 * saveMicros +
                     0.3 * std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        ASSERT_EQ(versionInFile(path, current, current), current);
    }
    EXPECT_GT(appendedSeen, 0u);
    EXPECT_GT(rewrittenSeen, 0u);
    std::printf("%u rounds, %u appends and %u rewrites finished, %u kills after the new song was whole\n", rounds,
                appendedSeen, rewrittenSeen, newerFound);
}

}  // namespace
}  // namespace kv
