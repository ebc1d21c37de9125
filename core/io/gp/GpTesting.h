#pragma once

// Test-only: Guitar Pro files of the shared test data read into songs, and
// the notes of a song in playing order, for comparing twins across versions.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/File.h"
#include "core/io/gp/GuitarProImport.h"
#include "core/model/Document.h"

namespace kv::gptest {

inline std::string testdata(const std::string& rel) { return std::string(ZARN_TESTDATA_DIR) + "/" + rel; }

inline std::string fileBytes(const std::string& path) {
    uint64_t size = 0;
    void* block = readWholeFile(path.c_str(), nullptr, &size);
    if (!block) return {};
    std::string out(static_cast<const char*>(block), size);
    defaultAllocator()->free(nullptr, block, size);
    return out;
}

// Every file of a test data folder with one of the extensions, sorted.
inline std::vector<std::string> filesIn(const std::string& folder, const std::vector<std::string>& extensions) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(testdata(folder), ec)) {
        const std::string ext = e.path().extension().string();
        if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end()) out.push_back(e.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Every Guitar Pro file (.gp3 to .gp) of every guitarpro* folder, sorted.
inline std::vector<std::string> allGuitarProFiles() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& d : std::filesystem::directory_iterator(testdata(""), ec)) {
        const std::string name = d.path().filename().string();
        if (!d.is_directory() || name.rfind("guitarpro", 0) != 0) continue;
        for (const std::string& f : filesIn(name, {".gp3", ".gp4", ".gp5", ".gpx", ".gp"})) out.push_back(f);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A song read from a file of the test data.
struct GpSong {
    Document doc;
    ImportReport report{};
    int32_t result;
    explicit GpSong(const std::string& path) {
        doc.init(nullptr);
        const std::string bytes = fileBytes(path);
        result = readGuitarPro(bytes.data(), bytes.size(), &doc, &report);
    }
    ~GpSong() { doc.free(); }
    GpSong(const GpSong&) = delete;
    GpSong& operator=(const GpSong&) = delete;
};

// One note as it sounds in the song.
struct PlayedNote {
    uint32_t track;  // index in the track table
    int64_t tick;    // song tick
    int64_t length;
    uint32_t string;
    int32_t fret;
    uint32_t pitch;
    EntitySnapshot e;
};

inline std::vector<PlayedNote> playedNotes(const Document& d) {
    std::vector<PlayedNote> out;
    for (const Placement& p : d.placements) {
        const StoredClip* c = d.clipById(p.clip);
        const Voice* v = d.voiceById(p.voice);
        uint32_t track = 0;
        for (uint32_t i = 0; i < d.tracks.count; ++i)
            if (d.tracks[i].id == v->trackId) track = i;
        for (uint64_t h : c->notes) {
            PlayedNote n{};
            d.entities.get(h, &n.e);
            n.track = track;
            n.tick = p.start + n.e.noteCore.start;
            n.length = n.e.noteCore.length;
            n.string = n.e.stringFret.string;
            n.fret = n.e.stringFret.fret;
            n.pitch = n.e.noteCore.pitch;
            out.push_back(n);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const PlayedNote& a, const PlayedNote& b) {
        if (a.track != b.track) return a.track < b.track;
        if (a.tick != b.tick) return a.tick < b.tick;
        return a.string < b.string;
    });
    return out;
}

}  // namespace kv::gptest
