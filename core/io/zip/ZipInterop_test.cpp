// Archives written here must satisfy other programs' checkers, and archives
// that other programs write must read back here. The tools run at test time;
// a missing tool skips its test.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/io/zip/ZipReader.h"
#include "core/io/zip/ZipTestArchive.h"
#include "core/io/zip/ZipUpdate.h"
#include "core/io/zip/ZipWriter.h"

namespace kv {
namespace {

using namespace ziptest;

using Contents = std::map<std::string, std::string>;

Contents sampleContents() {
    return {{"format.json", "{\"format\": \"zarn-json\", \"version\": 2}"},
            {"song.json", sampleBytes(400000, 1, true)},
            {"takes/t1.wav", sampleBytes(90000, 2, false)},
            {"thumbnail.png", sampleBytes(3000, 3, false)},
            {"assistant/threads.json", sampleBytes(20000, 4, true)},
            {"m\xc3\xa9lodie.json", "{\"title\": \"m\xc3\xa9lodie\"}"},
            {"empty.json", ""},
            {"noise.bin", sampleBytes(70000, 5, false)}};
}

std::string writeArchive(const Contents& contents) {
    std::vector<EntryRef> entries;
    for (auto& [name, data] : contents) entries.push_back({name.c_str(), data.data(), data.size()});
    uint8_t* bytes;
    uint64_t length;
    EXPECT_TRUE(zipToMemory(entries.data(), uint32_t(entries.size()), nullptr, &bytes, &length, -1));
    std::string s(reinterpret_cast<char*>(bytes), length);
    freeSized(nullptr, bytes);
    return s;
}

// Every file entry of an archive as this reader sees it.
Contents readArchive(const std::string& bytes, bool* ok) {
    Contents out;
    Archive a{};
    *ok = a.openMemory(bytes.data(), bytes.size(), nullptr);
    for (uint32_t i = 0; *ok && i < a.count(); ++i) {
        if (a.isDirectory(i)) continue;
        uint64_t n;
        uint8_t* p = a.extract(i, &n);
        if (!p) {
            *ok = false;
            break;
        }
        out[std::string(a.item(i)->name, a.item(i)->nameLength)] = std::string(reinterpret_cast<char*>(p), n);
        freeSized(nullptr, p);
    }
    a.close();
    return out;
}

// Every outside checker available passes the file.
void expectCheckersPass(const std::string& path) {
    std::string out;
    if (haveTool("unzip")) {
        EXPECT_EQ(run("unzip -t '" + path + "'", &out), 0) << out;
    }
    if (haveTool("7z")) {
        EXPECT_EQ(run("7z t '" + path + "'", &out), 0) << out;
    }
    if (haveTool("python3")) {
        EXPECT_EQ(run("python3 -m zipfile -t '" + path + "'", &out), 0) << out;
        // Python reads every entry (checking its CRC) and reports name and size.
        EXPECT_EQ(run("python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                      "[z.read(i) for i in z.infolist()]; "
                      "assert len(set(i.filename for i in z.infolist())) == len(z.infolist())\" '" +
                          path + "'",
                      &out),
                  0)
            << out;
    }
}

TEST(ZipInterop, ArchivesWrittenInMemoryPassOutsideCheckers) {
    if (!haveTool("unzip") && !haveTool("7z") && !haveTool("python3")) GTEST_SKIP() << "no ZIP checker installed";
    TempFolder dir;
    std::string path = dir.at("song.zarn");
    ASSERT_TRUE(writeAll(path, writeArchive(sampleContents())));
    expectCheckersPass(path);
    if (haveTool("python3")) {
        // Names, sizes and CRCs as Python reads them.
        std::string out;
        ASSERT_EQ(run("python3 -c \"import sys, zipfile, zlib; z = zipfile.ZipFile(sys.argv[1]); "
                      "print(';'.join('%s=%d:%d' % (i.filename, i.file_size, zlib.crc32(z.read(i))) "
                      "for i in z.infolist()))\" '" +
                          path + "'",
                      &out),
                  0)
            << out;
        std::string expected;
        for (auto& [name, data] : sampleContents()) {
            if (!expected.empty()) expected += ";";
            expected += name + "=" + std::to_string(data.size()) + ":" + std::to_string(crcOf(data));
        }
        EXPECT_EQ(out, expected + "\n");
    }
    // An empty archive: unzip reports it as empty, the others accept it.
    ASSERT_TRUE(writeAll(path, writeArchive({})));
    std::string out;
    if (haveTool("7z")) {
        EXPECT_EQ(run("7z t '" + path + "'", &out), 0) << out;
    }
    if (haveTool("python3")) {
        EXPECT_EQ(run("python3 -m zipfile -t '" + path + "'", &out), 0) << out;
    }
}

TEST(ZipInterop, FilesUpdatedOnDiskPassOutsideCheckers) {
    if (!haveTool("unzip") && !haveTool("7z") && !haveTool("python3")) GTEST_SKIP() << "no ZIP checker installed";
    TempFolder dir;
    std::string path = dir.at("song.zarn");
    std::string take = sampleBytes(300000, 6, false), song1 = sampleBytes(50000, 7, true),
                song2 = sampleBytes(60000, 8, true);
    EntryRef first[] = {{"song.json", song1.data(), song1.size()}, {"takes/a.wav", take.data(), take.size()}};
    ASSERT_TRUE(zipUpdate(path.c_str(), nullptr, 0, first, nullptr, 2, nullptr, nullptr));
    expectCheckersPass(path);
    const char* keep[] = {"takes/a.wav"};
    EntryRef second[] = {{"song.json", song2.data(), song2.size()}};
    ZipUpdateResult r;
    ASSERT_TRUE(zipUpdate(path.c_str(), keep, 1, second, nullptr, 1, nullptr, &r));
    ASSERT_FALSE(r.rewritten);
    ASSERT_GT(r.deadBytes, 1000u);
    expectCheckersPass(path);
    bool ok;
    Contents back = readArchive(readAll(path), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(back, (Contents{{"song.json", song2}, {"takes/a.wav", take}}));
}

// Entries written by streaming writers carry their CRC and sizes in a data
// descriptor behind the data (flag bit 3). A rewrite that keeps such an entry
// must leave a record that stands by itself.
TEST(ZipInterop, KeptEntriesWithDataDescriptorsSurviveARewrite) {
    if (!haveTool("python3")) GTEST_SKIP() << "python3 is not installed";
    TempFolder dir;
    std::string path = dir.at("song.zarn");
    std::string take = sampleBytes(300000, 12, false), old = sampleBytes(6 << 20, 13, false),
                note = sampleBytes(5000, 14, true);
    ASSERT_TRUE(writeAll(dir.at("take.wav"), take));
    ASSERT_TRUE(writeAll(dir.at("old.bin"), old));
    ASSERT_TRUE(writeAll(dir.at("note.txt"), note));
    const char* pyWrite =
        "import sys, zipfile\n"
        "with open(sys.argv[1], 'wb') as f:\n"
        "    class Unseekable:\n"
        "        def write(self, b): return f.write(b)\n"
        "        def flush(self): f.flush()\n"
        "    with zipfile.ZipFile(Unseekable(), 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "        z.write('take.wav', 'takes/a.wav')\n"
        "        z.write('old.bin', 'old.bin')\n"
        "        z.write('note.txt', 'notes.txt', zipfile.ZIP_STORED)\n";
    ASSERT_TRUE(writeAll(dir.at("write.py"), pyWrite));
    std::string out;
    ASSERT_EQ(run("cd '" + dir.at("") + "' && python3 write.py '" + path + "'", &out), 0) << out;
    bool ok;
    std::vector<ZipDirEntry> before;
    {
        FILE* f = std::fopen(path.c_str(), "rb");
        Array<ZipDirEntry> entries;
        entries.init(nullptr);
        uint64_t size;
        ok = f && zipReadDirectory(f, &entries, &size);
        before.assign(entries.begin(), entries.end());
        entries.free();
        if (f) std::fclose(f);
    }
    ASSERT_TRUE(ok);
    for (const ZipDirEntry& e : before) ASSERT_TRUE(e.flags & kZipFlagDataDescriptor) << e.name;

    const char* keep[] = {"takes/a.wav", "notes.txt"};
    std::string song = sampleBytes(20000, 15, true);
    EntryRef add[] = {{"song.json", song.data(), song.size()}};
    ZipUpdateResult r;
    ASSERT_TRUE(zipUpdate(path.c_str(), keep, 2, add, nullptr, 1, nullptr, &r));
    ASSERT_TRUE(r.rewritten);
    expectCheckersPass(path);
    Contents back = readArchive(readAll(path), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(back, (Contents{{"takes/a.wav", take}, {"notes.txt", note}, {"song.json", song}}));
}

// unzip takes names as UTF-8 only from archives made on a host it trusts
// with them; from a DOS host it converts them from a code page.
TEST(ZipInterop, UnzipListsAndExtractsUtf8NamesAsWritten) {
    if (!haveTool("unzip")) GTEST_SKIP() << "unzip is not installed";
    TempFolder dir;
    std::string path = dir.at("song.zarn");
    const std::string names[] = {"m\xc3\xa9lodie.json", "\xe6\xad\x8c/\xe8\xa9\x9e.txt", "plain.txt"};
    Contents contents;
    for (const std::string& n : names) contents[n] = "text of " + n;
    // In memory, then updated on disk (its directory written anew).
    ASSERT_TRUE(writeAll(path, writeArchive(contents)));
    for (int pass = 0; pass < 2; ++pass) {
        std::string listed;
        ASSERT_EQ(run("unzip -Z1 '" + path + "'", &listed), 0) << listed;
        for (const std::string& n : names) EXPECT_NE(listed.find(n + "\n"), std::string::npos) << pass << listed;
        std::string into = dir.at("out" + std::to_string(pass));
        std::string out;
        ASSERT_EQ(run("unzip -q -o '" + path + "' -d '" + into + "'", &out), 0) << out;
        for (const std::string& n : names) {
            EXPECT_EQ(readAll(into + "/" + n), contents[n]) << pass << " " << n;
            auto perms = std::filesystem::status(into + "/" + n).permissions();
            EXPECT_NE(perms & std::filesystem::perms::owner_read, std::filesystem::perms::none) << n;
        }
        const char* keep[] = {names[0].c_str(), names[1].c_str()};
        std::string again = "again";
        EntryRef add[] = {{"plain.txt", again.data(), again.size()}};
        contents["plain.txt"] = again;
        ASSERT_TRUE(zipUpdate(path.c_str(), keep, 2, add, nullptr, 1, nullptr, nullptr));
    }
}

struct ToolCase {
    const char* what;
    const char* tool;
    std::string command;  // run in the folder holding the input files; writes out.zip
};

TEST(ZipInterop, ArchivesWrittenByOtherProgramsOpen) {
    TempFolder dir;
    std::string in = dir.at("in");
    std::filesystem::create_directories(in + "/sheets/empty-folder");
    Contents files = {{"song.json", sampleBytes(200000, 9, true)},
                      {"takes/a.wav", sampleBytes(40000, 10, false)},
                      {"sheets/page 1.json", sampleBytes(3000, 11, true)},
                      {"empty.json", ""}};
    for (auto& [name, data] : files) {
        std::filesystem::create_directories(std::filesystem::path(in + "/" + name).parent_path());
        ASSERT_TRUE(writeAll(in + "/" + name, data));
    }
    const char* pyWrite =
        "import os, sys, zipfile\n"
        "method = {'stored': zipfile.ZIP_STORED, 'deflated': zipfile.ZIP_DEFLATED}[sys.argv[1]]\n"
        "def add(z):\n"
        "    for root, dirs, names in sorted(os.walk('.')):\n"
        "        for n in sorted(names):\n"
        "            p = os.path.join(root, n)[2:]\n"
        "            if p != 'out.zip': z.write(p)\n"
        "if len(sys.argv) > 2:\n"  // a stream that cannot seek: data descriptors
        "    with open('out.zip', 'wb') as f:\n"
        "        class Unseekable:\n"
        "            def write(self, b): return f.write(b)\n"
        "            def flush(self): f.flush()\n"
        "        with zipfile.ZipFile(Unseekable(), 'w', method) as z: add(z)\n"
        "else:\n"
        "    with zipfile.ZipFile('out.zip', 'w', method, compresslevel=9 if method else None) as z: add(z)\n";
    ASSERT_TRUE(writeAll(dir.at("write.py"), pyWrite));
    std::string py = "python3 ../write.py ";
    ToolCase cases[] = {
        {"zip, deflated", "zip", "zip -q -r out.zip ."},
        {"zip, stored", "zip", "zip -q -r -0 out.zip ."},
        {"zip, best, with comment", "zip", "zip -q -r -9 out.zip . && echo 'a comment' | zip -q -z out.zip"},
        {"zip from standard input (data descriptor)", "zip",
         "cat song.json | zip -q out.zip - && printf '@ -\\n@=song.json\\n' | zipnote -w out.zip && "
         "zip -q -r out.zip takes sheets empty.json"},
        {"zip, behind a prefix", "zip", "zip -q -r ../plain.zip . && (echo '#!/bin/sh'; cat ../plain.zip) > out.zip"},
        {"zip, behind a prefix, offsets adjusted", "zip",
         "zip -q -r ../plain.zip . && (echo '#!/bin/sh'; cat ../plain.zip) > out.zip && zip -q -A out.zip"},
        {"Python, stored", "python3", py + "stored"},
        {"Python, deflated", "python3", py + "deflated"},
        {"Python, deflated to a stream", "python3", py + "deflated stream"},
        {"7-Zip", "7z", "7z a -tzip -bd out.zip . > /dev/null"},
    };
    int ran = 0;
    for (const ToolCase& c : cases) {
        if (!haveTool(c.tool)) continue;
        std::filesystem::remove(in + "/out.zip");
        std::filesystem::remove(dir.at("plain.zip"));
        std::string out;
        ASSERT_EQ(run("cd '" + in + "' && " + c.command, &out), 0) << c.what << ": " << out;
        bool ok;
        Contents back = readArchive(readAll(in + "/out.zip"), &ok);
        ASSERT_TRUE(ok) << c.what;
        EXPECT_EQ(back, files) << c.what;
        ++ran;
    }
    if (ran == 0) GTEST_SKIP() << "neither zip, python3 nor 7z is installed";
}

}  // namespace
}  // namespace kv
