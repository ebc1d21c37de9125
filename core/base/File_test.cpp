#include "core/base/File.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kv {
namespace {

class FileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder.path.empty()); }

    std::string at(const std::string& name) const { return dir + "/" + name; }

    static void write(const std::string& path, const std::string& content) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }

    static std::string read(const std::string& path) { return readAll(path); }

    TempFolder folder{"zarn-file"};
    const std::string& dir = folder.path;
};

TEST_F(FileTest, MakeDirectoriesCreatesEveryMissingLevelOnce) {
    std::string deep = at("a/b/c/");
    EXPECT_TRUE(makeDirectories(deep.c_str()));
    EXPECT_TRUE(isDirectory(at("a").c_str()));
    EXPECT_TRUE(isDirectory(at("a/b").c_str()));
    EXPECT_TRUE(isDirectory(at("a/b/c").c_str()));
    EXPECT_TRUE(makeDirectories(deep.c_str()));
    EXPECT_TRUE(makeDirectories(at("a//b///d").c_str()));
    EXPECT_TRUE(isDirectory(at("a/b/d").c_str()));
}

TEST_F(FileTest, MakeDirectoriesFailsThroughAFileAndOnBadPaths) {
    write(at("plain"), "x");
    EXPECT_FALSE(makeDirectories(at("plain").c_str()));
    EXPECT_FALSE(makeDirectories(at("plain/sub").c_str()));
    EXPECT_FALSE(makeDirectories(nullptr));
    EXPECT_FALSE(makeDirectories(""));
    std::string tooLong = at(std::string(kMaxPathBytes, 'd'));
    EXPECT_FALSE(makeDirectories(tooLong.c_str()));
    EXPECT_TRUE(makeDirectories("/"));
}

TEST_F(FileTest, IsFileAndIsDirectoryTellKindsApart) {
    write(at("f"), "");
    ASSERT_TRUE(makeDirectories(at("d").c_str()));
    struct Case { std::string path; bool file; bool directory; };
    const Case cases[] = {
        {at("f"), true, false},
        {at("d"), false, true},
        {at("missing"), false, false},
        {at("f/inside"), false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isFile(c.path.c_str()), c.file) << c.path;
        EXPECT_EQ(isDirectory(c.path.c_str()), c.directory) << c.path;
    }
    EXPECT_FALSE(isFile(nullptr));
    EXPECT_FALSE(isDirectory(nullptr));
}

TEST_F(FileTest, RemoveFileAndDirectoryKeepToTheirKind) {
    write(at("f"), "x");
    ASSERT_TRUE(makeDirectories(at("d").c_str()));
    EXPECT_FALSE(removeFile(at("d").c_str()));
    EXPECT_FALSE(removeDirectory(at("f").c_str()));
    EXPECT_TRUE(removeFile(at("f").c_str()));
    EXPECT_FALSE(removeFile(at("f").c_str()));
    EXPECT_TRUE(removeDirectory(at("d").c_str()));
    EXPECT_FALSE(isDirectory(at("d").c_str()));
}

TEST_F(FileTest, OpenFileRefusesLongModesAndPaths) {
    EXPECT_EQ(openFile(at("x").c_str(), "wbbbbbbb"), nullptr);
    EXPECT_EQ(openFile(nullptr, "rb"), nullptr);
    EXPECT_EQ(openFile(at("x").c_str(), nullptr), nullptr);
    std::string tooLong = "/" + std::string(kMaxPathBytes - 1, 'p');
    EXPECT_EQ(openFile(tooLong.c_str(), "rb"), nullptr);
    FILE* f = openFile(at("x").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(syncFile(f));
    std::fclose(f);
    EXPECT_FALSE(syncFile(nullptr));
}

TEST_F(FileTest, ReadWholeFileAnswersTheBytesOrNull) {
    write(at("empty"), "");
    uint64_t size = 99;
    EXPECT_EQ(readWholeFile(at("empty").c_str(), nullptr, &size), nullptr);
    EXPECT_EQ(size, 0u);
    size = 99;
    EXPECT_EQ(readWholeFile(at("missing").c_str(), nullptr, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(readWholeFile(dir.c_str(), nullptr, &size), nullptr);

    std::string content(100000, 0);
    for (size_t i = 0; i < content.size(); ++i) content[i] = char(i * 7);
    write(at("data"), content);
    Allocator* a = defaultAllocator();
    void* block = readWholeFile(at("data").c_str(), a, &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    ASSERT_EQ(size, content.size());
    EXPECT_EQ(std::memcmp(block, content.data(), size), 0);
    a->free(a->user, block, size);
}

TEST_F(FileTest, FileInfoGivesSizeAndUnixTime) {
    write(at("f"), "hello");
    struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, at("f").c_str(), times, 0), 0);
    uint64_t size = 0;
    int64_t modified = 0;
    EXPECT_TRUE(fileInfo(at("f").c_str(), &size, &modified));
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(modified, 1700000000);
    EXPECT_TRUE(fileInfo(at("f").c_str(), nullptr, nullptr));
    EXPECT_FALSE(fileInfo(at("missing").c_str(), &size, &modified));
}

TEST_F(FileTest, FullPathResolvesDotsByTextAlone) {
    char cwd[kMaxPathBytes];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    char here[kMaxPathBytes];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    const std::string base = here;

    const std::pair<const char*, std::string> cases[] = {
        {"x/../y.txt", base + "/y.txt"},
        {"./a/./b/", base + "/a/b"},
        {"a//b/../../c", base + "/c"},
        {"/usr/../etc/./x", "/etc/x"},
        {"/..", "/"},
        {"/../../a", "/a"},
        {"/", "/"},
    };
    char out[kMaxPathBytes];
    for (const auto& [input, expected] : cases) {
        EXPECT_TRUE(fullPath(input, out, sizeof out)) << input;
        EXPECT_EQ(std::string(out), expected) << input;
    }

    // The answer and its NUL must fit exactly.
    std::string want = base + "/y.txt";
    EXPECT_FALSE(fullPath("y.txt", out, want.size()));
    EXPECT_TRUE(fullPath("y.txt", out, want.size() + 1));
    EXPECT_FALSE(fullPath("", out, sizeof out));
    EXPECT_FALSE(fullPath(nullptr, out, sizeof out));
    EXPECT_FALSE(fullPath("y.txt", out, 0));
    // Relative paths that only grow too long once joined to the current directory.
    std::string longRelative(kMaxPathBytes - 2, 'r');
    EXPECT_FALSE(fullPath(longRelative.c_str(), out, sizeof out));
    ASSERT_EQ(chdir(cwd), 0);
}

struct Listed {
    std::set<std::pair<std::string, bool>> entries;
    int calls = 0;
};

void collect(const char* name, bool folder, void* user) {
    auto* listed = static_cast<Listed*>(user);
    listed->entries.insert({name, folder});
    ++listed->calls;
}

TEST_F(FileTest, ListDirectoryNamesEntriesWithTheirKind) {
    Listed empty;
    EXPECT_TRUE(listDirectory(dir.c_str(), collect, &empty));
    EXPECT_EQ(empty.calls, 0);

    write(at("song.zarn"), "x");
    ASSERT_TRUE(makeDirectories(at("takes").c_str()));
    ASSERT_EQ(symlink("takes", at("link").c_str()), 0);
    Listed listed;
    EXPECT_TRUE(listDirectory(dir.c_str(), collect, &listed));
    const std::set<std::pair<std::string, bool>> expected = {{"song.zarn", false}, {"takes", true}, {"link", true}};
    EXPECT_EQ(listed.entries, expected);
    EXPECT_EQ(listed.calls, 3);

    EXPECT_FALSE(listDirectory(at("missing").c_str(), collect, &listed));
    EXPECT_FALSE(listDirectory(at("song.zarn").c_str(), collect, &listed));
}

TEST_F(FileTest, ReplaceFileMovesOverTheTarget) {
    write(at("new"), "new");
    write(at("old"), "old");
    EXPECT_TRUE(replaceFile(at("new").c_str(), at("old").c_str()));
    EXPECT_EQ(read(at("old")), "new");
    EXPECT_FALSE(isFile(at("new").c_str()));
    EXPECT_FALSE(replaceFile(at("new").c_str(), at("old").c_str()));
    EXPECT_EQ(read(at("old")), "new");
}

TEST_F(FileTest, CopyFileSafelyReplacesTheTargetWhole) {
    std::string content(300000, 0);  // several chunks and a partial last one
    for (size_t i = 0; i < content.size(); ++i) content[i] = char(i % 251);
    write(at("source"), content);
    write(at("target"), "old");
    write(at("target.part"), "leftover of an earlier crash");
    EXPECT_TRUE(copyFileSafely(at("source").c_str(), at("target").c_str()));
    EXPECT_EQ(read(at("target")), content);
    EXPECT_FALSE(isFile(at("target.part").c_str()));

    write(at("empty"), "");
    EXPECT_TRUE(copyFileSafely(at("empty").c_str(), at("target").c_str()));
    EXPECT_EQ(read(at("target")), "");
}

TEST_F(FileTest, CopyFileSafelyFailureLeavesTargetAndNoTemporary) {
    write(at("target"), "old");
    ASSERT_TRUE(makeDirectories(at("folder").c_str()));
    EXPECT_FALSE(copyFileSafely(at("missing").c_str(), at("target").c_str()));
    EXPECT_FALSE(copyFileSafely(at("folder").c_str(), at("target").c_str()));
    EXPECT_FALSE(copyFileSafely(nullptr, at("target").c_str()));
    EXPECT_FALSE(copyFileSafely(at("target").c_str(), nullptr));
    EXPECT_EQ(read(at("target")), "old");
    EXPECT_FALSE(isFile(at("target.part").c_str()));

    // The move cannot replace a directory: the temporary file must go.
    write(at("source"), "data");
    EXPECT_FALSE(copyFileSafely(at("source").c_str(), at("folder").c_str()));
    EXPECT_FALSE(isFile(at("folder.part").c_str()));
    EXPECT_TRUE(isDirectory(at("folder").c_str()));
}

TEST_F(FileTest, WriteFileAtomicallyWritesOrLeavesTheOldFile) {
    EXPECT_TRUE(writeFileAtomically(at("state.json").c_str(), "{}", 2));
    EXPECT_EQ(read(at("state.json")), "{}");
    EXPECT_TRUE(writeFileAtomically(at("state.json").c_str(), "[1]", 3));
    EXPECT_EQ(read(at("state.json")), "[1]");
    EXPECT_FALSE(isFile(at("state.json.part").c_str()));
    EXPECT_TRUE(writeFileAtomically(at("state.json").c_str(), nullptr, 0));
    EXPECT_EQ(read(at("state.json")), "");

    EXPECT_FALSE(writeFileAtomically(at("no/such/folder/x").c_str(), "x", 1));
    EXPECT_FALSE(writeFileAtomically(at("state.json").c_str(), nullptr, 5));
    ASSERT_TRUE(makeDirectories(at("folder").c_str()));
    EXPECT_FALSE(writeFileAtomically(at("folder").c_str(), "x", 1));
    EXPECT_FALSE(isFile(at("folder.part").c_str()));
}

// A write that fails part way (a full disk, a file size limit) answers false
// and leaves the target as it was, with no temporary file behind.
TEST_F(FileTest, AWriteThatFailsPartWayLeavesTheOldFile) {
    const std::string source = at("source");
    const std::string target = at("target");
    struct Case {
        const char* what;
        bool (*save)(const std::string& source, const std::string& target, const std::string& content);
    } cases[] = {
        {"copyFileSafely",
         [](const std::string& from, const std::string& to, const std::string&) {
             return copyFileSafely(from.c_str(), to.c_str());
         }},
        {"writeFileAtomically",
         [](const std::string&, const std::string& to, const std::string& bytes) {
             return writeFileAtomically(to.c_str(), bytes.data(), bytes.size());
         }},
    };
    // A small content fails only when the stream's buffer is flushed; a
    // large one in the middle of its writes.
    for (size_t size : {size_t(3000), size_t(1) << 20}) {
        std::string content(size, 0);
        for (size_t i = 0; i < content.size(); ++i) content[i] = char(i % 253);
        write(source, content);
        for (const Case& c : cases) {
            for (uint64_t limit : {uint64_t(0), uint64_t(size / 3), uint64_t(size - 1)}) {
                write(target, "old");
                int answer = runWithFileSizeLimit(limit, [&] { return c.save(source, target, content); });
                EXPECT_EQ(answer, 0) << c.what << ": " << size << " bytes, limit " << limit;
                EXPECT_EQ(read(target), "old") << c.what << ": " << size << " bytes, limit " << limit;
                EXPECT_FALSE(isFile((target + ".part").c_str())) << c.what;
            }
            // With room enough, the same call in the same harness succeeds.
            write(target, "old");
            EXPECT_EQ(runWithFileSizeLimit(size, [&] { return c.save(source, target, content); }), 1) << c.what;
            EXPECT_EQ(read(target), content) << c.what;
        }
    }
}

// A writer killed at any moment leaves the target holding one complete version.
TEST_F(FileTest, ReplaceSurvivesAKilledWriter) {
    const size_t kSize = 2 << 20;  // large enough to take many write calls
    const std::string a(kSize, 'A');
    const std::string b(kSize, 'B');
    const std::string target = at("song.zarn");
    ASSERT_TRUE(writeFileAtomically(target.c_str(), a.data(), a.size()));

    // Kills land anywhere from the start of a write to a few writes later.
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(writeFileAtomically(target.c_str(), a.data(), a.size()));
    auto oneWrite = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    std::uniform_int_distribution<int64_t> delay(0, 3 * oneWrite.count() + 2000);
    std::mt19937 rng(12345);
    std::set<char> seen;
    for (int round = 0; round < 40; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (uint64_t i = 0;; ++i) {
                const std::string& next = i % 2 ? a : b;
                writeFileAtomically(target.c_str(), next.data(), next.size());
            }
        }
        usleep(useconds_t(delay(rng)));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        std::string now = read(target);
        ASSERT_EQ(now.size(), kSize) << "round " << round;
        ASSERT_TRUE(now == a || now == b) << "round " << round << ": torn content";
        seen.insert(now[0]);
    }
    // The writer did get through whole replacements between the kills.
    EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
}  // namespace kv
