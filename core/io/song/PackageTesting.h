#pragma once

// Test-only: song files as strings, their entries as lists, archives of any
// entries for the reader's tests, and the outside ZIP checkers.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/io/song/PackageReader.h"
#include "core/io/song/PackageWriter.h"
#include "core/io/song/SongPackage.h"
#include "core/io/zip/ZipReader.h"
#include "core/io/zip/ZipTestArchive.h"
#include "core/io/zip/ZipWriter.h"
#include "core/model/Document.h"

namespace kv::packagetest {

using Entries = std::vector<std::pair<std::string, std::string>>;

// A fixed time of writing: 2025-03-07T18:04:09Z.
constexpr int64_t kWrittenAt = 1741370649;

inline std::string bytesOf(uint8_t* block, uint64_t length) {
    std::string s(reinterpret_cast<const char*>(block), length);
    freeSized(nullptr, block);
    return s;
}

inline std::vector<EntryRef> refsOf(const Entries& entries) {
    std::vector<EntryRef> refs;
    for (const auto& [name, data] : entries) refs.push_back({name.c_str(), data.data(), data.size()});
    return refs;
}

// The song file; empty when the writer failed.
inline std::string songFile(const Document& doc, const ViewState* view = nullptr, const SongPackage* kept = nullptr,
                            const Entries& extras = {}, int64_t time = kWrittenAt) {
    std::vector<EntryRef> refs = refsOf(extras);
    uint8_t* bytes = nullptr;
    uint64_t length = 0;
    if (!writeSong(doc, view, kept, refs.data(), uint32_t(refs.size()), nullptr, &bytes, &length, time)) return {};
    return bytesOf(bytes, length);
}

// Every entry of an archive in archive order; a failed extraction reads as "<broken>".
inline Entries entriesOf(const std::string& bytes) {
    Entries out;
    Archive a{};
    if (!a.openMemory(bytes.data(), bytes.size(), nullptr)) return out;
    for (uint32_t i = 0; i < a.count(); ++i) {
        uint64_t n;
        uint8_t* p = a.extract(i, &n);
        std::string name(a.item(i)->name, a.item(i)->nameLength);
        out.emplace_back(name, p ? bytesOf(p, n) : "<broken>");
    }
    a.close();
    return out;
}

inline std::vector<std::string> namesOf(const Entries& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.first);
    return names;
}

inline std::string zipOf(const Entries& entries) {
    std::vector<EntryRef> refs = refsOf(entries);
    uint8_t* bytes;
    uint64_t length;
    if (!zipToMemory(refs.data(), uint32_t(refs.size()), nullptr, &bytes, &length, kWrittenAt)) return {};
    return bytesOf(bytes, length);
}

// A Document and a package read together, freed together.
struct ReadSong {
    Document doc;
    SongPackage package;
    int result;

    explicit ReadSong(const std::string& bytes, bool plain = false) {
        doc.init(nullptr);
        package.init(nullptr);
        result = plain ? readSongPlain(bytes.data(), bytes.size(), &doc, &package)
                       : readSong(bytes.data(), bytes.size(), &doc, &package);
    }
    ~ReadSong() {
        package.clear();
        doc.free();
    }
    ReadSong(const ReadSong&) = delete;
    ReadSong& operator=(const ReadSong&) = delete;
};

// Every ZIP checker installed passes the file.
inline void expectOutsideCheckersPass(const std::string& path) {
    const std::vector<std::pair<const char*, std::string>> checks = {
        {"unzip", "unzip -t '" + path + "'"},
        {"7z", "7z t '" + path + "'"},
        {"python3", "python3 -m zipfile -t '" + path + "'"},
    };
    for (const auto& [tool, command] : checks) {
        if (!ziptest::haveTool(tool)) continue;
        std::string out;
        EXPECT_EQ(ziptest::run(command, &out), 0) << command << "\n" << out;
    }
}

}  // namespace kv::packagetest

