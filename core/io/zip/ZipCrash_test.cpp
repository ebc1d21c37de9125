// A process killed at any moment of a save must leave a song file that opens
// with either the content before that save or the content after it, and the
// next save must succeed. A child process saves version after version and is
// killed (SIGKILL) at a random moment; the parent then checks the file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/io/zip/ZipReader.h"
#include "core/io/zip/ZipTestArchive.h"
#include "core/io/zip/ZipUpdate.h"

namespace kv {
namespace {

using namespace ziptest;
using Contents = std::map<std::string, std::string>;

const std::string& take() {
    static const std::string t = sampleBytes(1 << 20, 99, false);
    return t;
}

// The entries a save of version v writes besides the kept take.
Contents versionEntries(uint32_t v) {
    return {{"song.json", "v" + std::to_string(v) + "\n" + sampleBytes(150000, v, true)},
            {"extra-" + std::to_string(v % 2) + ".bin", sampleBytes(200000 + v % 5 * 1000, v, false)}};
}

Contents versionContents(uint32_t v) {
    Contents c = versionEntries(v);
    c["takes/a.wav"] = take();
    return c;
}

// Saves version v: every third one rewrites the whole file (nothing kept),
// the others keep the take and usually append.
bool save(const std::string& path, uint32_t v, ZipUpdateResult* result = nullptr) {
    bool full = v % 3 == 0 || v == 1;
    Contents entries = full ? versionContents(v) : versionEntries(v);
    std::vector<EntryRef> refs;
    for (auto& [name, data] : entries) refs.push_back({name.c_str(), data.data(), data.size()});
    const char* keep[] = {"takes/a.wav"};
    return zipUpdate(path.c_str(), keep, full ? 0 : 1, refs.data(), nullptr, uint32_t(refs.size()), nullptr, result);
}

// The version the file holds, checked entry by entry against what that
// version wrote, and against the on-disk directory reader; 0 when it is not
// exactly one version.
uint32_t versionInFile(const std::string& path, bool* tornTail = nullptr) {
    std::string bytes = readAll(path);
    Archive a{};
    if (!a.openMemory(bytes.data(), bytes.size(), nullptr)) return 0;
    if (tornTail) *tornTail = a.central.archiveEnd < bytes.size();
    Contents found;
    for (uint32_t i = 0; i < a.count(); ++i) {
        uint64_t n;
        uint8_t* p = a.extract(i, &n);
        if (!p) {
            a.close();
            return 0;
        }
        found[std::string(a.item(i)->name, a.item(i)->nameLength)] = std::string(reinterpret_cast<char*>(p), n);
        freeSized(nullptr, p);
    }
    a.close();
    uint32_t v = uint32_t(std::strtoul(found["song.json"].c_str() + 1, nullptr, 10));
    if (v == 0 || found != versionContents(v)) return 0;

    FILE* f = std::fopen(path.c_str(), "rb");
    Array<ZipDirEntry> entries;
    entries.init(nullptr);
    uint64_t size;
    bool agrees = f && zipReadDirectory(f, &entries, &size) && entries.count == found.size();
    for (uint32_t i = 0; agrees && i < entries.count; ++i) agrees = found.count(entries[i].name) == 1;
    entries.free();
    if (f) std::fclose(f);
    return agrees ? v : 0;
}

// What tells that a rewrite began: the temporary file appears or changes.
struct SavingFile {
    bool exists;
    uint64_t inode, size;
    int64_t modifiedNanos;
    bool operator!=(const SavingFile& o) const {
        return exists != o.exists || inode != o.inode || size != o.size || modifiedNanos != o.modifiedNanos;
    }
};

SavingFile savingFile(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return {};
    return {true, uint64_t(st.st_ino), uint64_t(st.st_size),
            int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

TEST(ZipCrash, KilledSavesLeaveTheOldOrTheNewSong) {
    TempFolder dir;
    std::string path = dir.at("song.zarn");
    uint32_t version = 1;
    ASSERT_TRUE(save(path, version));
    ASSERT_EQ(versionInFile(path), version);

    // How long a save takes here sets the range of the kill moments; it is
    // measured again every round, so that a machine under load still has
    // its kills fall inside saves.
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(save(path, ++version));
    double saveMicros =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / 3;
    ASSERT_EQ(versionInFile(path), version);

    std::mt19937 random(20240607);
    int rounds = 0, cutShort = 0, shrank = 0, grew = 0, tornAppends = 0, tornRewrites = 0;
    uint64_t lastSize = readAll(path).size();
    // Rounds go on until the kills have fallen in every kind of moment.
    while (rounds < 600 &&
           (rounds < 60 || !cutShort || !shrank || !grew || !tornAppends || !tornRewrites)) {
        ++rounds;
        // A temporary file left by an earlier round does not count for this one.
        std::string saving = path + ".saving";
        const SavingFile savingBefore = savingFile(saving);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t parent = getpid();
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            const uint32_t ready = 0;
            if (write(fds[1], &ready, sizeof ready) != sizeof ready) _exit(3);
            for (uint32_t v = version + 1; v < version + 1000 && getppid() == parent; ++v) {
                if (!save(path, v)) _exit(2);
                if (write(fds[1], &v, sizeof v) != sizeof v) _exit(3);
            }
            _exit(0);
        }
        close(fds[1]);
        // Kill moments count from when the child is about to save.
        uint32_t v;
        ASSERT_EQ(read(fds[0], &v, sizeof v), ssize_t(sizeof v)) << "the child never got ready";
        std::uniform_real_distribution<double> moment(0, saveMicros * 2.5);
        usleep(useconds_t(moment(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
        uint32_t reported = version;
        while (read(fds[0], &v, sizeof v) == sizeof v) reported = v;
        close(fds[0]);

        bool torn = false;
        uint32_t found = versionInFile(path, &torn);
        tornAppends += torn;
        const SavingFile savingAfter = savingFile(saving);
        tornRewrites += savingAfter.exists && savingAfter != savingBefore;
        ASSERT_TRUE(found == reported || found == reported + 1)
            << "round " << rounds << ": saved up to " << reported << ", file holds " << found;
        if (found == reported) ++cutShort;
        uint64_t size = readAll(path).size();
        (size < lastSize ? shrank : grew) += 1;

        // The next save after the crash goes through.
        version = found + 1;
        ZipUpdateResult result;
        t0 = std::chrono::steady_clock::now();
        ASSERT_TRUE(save(path, version, &result)) << "round " << rounds;
        saveMicros = 0.7 * saveMicros +
                     0.3 * std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        ASSERT_EQ(versionInFile(path), version);
        lastSize = result.fileSize;
    }
    // The kills fell both inside saves and between them, and the file went
    // through appends and compacting rewrites.
    EXPECT_GT(cutShort, 0);
    EXPECT_GT(shrank, 0);
    EXPECT_GT(grew, 0);
    EXPECT_GT(tornAppends, 0);
    EXPECT_GT(tornRewrites, 0);
    std::printf("%d rounds: %d left the old song, %d cut an append, %d cut a rewrite; a save takes %.0f us\n",
                rounds, cutShort, tornAppends, tornRewrites, saveMicros);
}

}  // namespace
}  // namespace kv
