#pragma once

// Test-only: songs built row by row for the .gp5 writer, the file it writes,
// and that file read back through our own Guitar Pro reader, both as the
// reader's import model (what the file says) and as a song (what it gives).

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "core/io/gp/Gp5Writer.h"
#include "core/io/gp/GpReader.h"
#include "core/io/gp/GuitarProImport.h"
#include "core/model/Document.h"

namespace kv::gp5test {

constexpr int64_t kQuarter = 960;
constexpr int64_t kBar = 3840;

// A song of tracks, each with one voice and one clip placed at 0.
struct Song {
    Document d;
    Song() { d.init(nullptr); }
    ~Song() { d.free(); }
    Song(const Song&) = delete;
    Song& operator=(const Song&) = delete;

    struct Part {
        uint32_t track;
        uint32_t voice;
        uint32_t clip;
    };

    // A track with one voice and a clip of `length` ticks placed at 0.
    Part guitar(const char* name = "Guitar", uint32_t preset = 0, int64_t length = kBar) {
        const uint32_t t = d.addStringTrack(name, preset);
        return partOn(t, length);
    }
    Part drums(const char* name = "Drums", int64_t length = kBar) {
        const uint32_t t = d.addDrumTrack(name, 0);
        return partOn(t, length);
    }
    Part keys(const char* name = "Piano", int64_t length = kBar) {
        Track row;
        d.makeKeysTrack(&row, name, 0, 21, 108);
        d.put(1, row.id, &row, nullptr, nullptr, UINT32_MAX);
        return partOn(row.id, length);
    }
    Part partOn(uint32_t track, int64_t length) {
        Part p{track, d.addVoice(track), 0};
        p.clip = d.addClip(track, length);
        d.addPlacement(p.voice, p.clip, 0);
        return p;
    }
    // Another voice on the part's track with a clip of its own.
    Part secondVoice(const Part& p, int64_t length = kBar) { return partOn(p.track, length); }

    // A note on a string (drums: lane and technique); `more` sets any other component.
    uint64_t note(const Part& p, int64_t start, int64_t length, uint8_t string, int8_t fret,
                  const std::function<void(EntitySnapshot&)>& more = {}, uint8_t velocity = 95) {
        EntitySnapshot s;
        s.clear();
        s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip | ComponentBit::kStringFret;
        s.noteCore.start = start;
        s.noteCore.length = length;
        s.noteCore.velocity = velocity;
        s.noteClip.clip = int32_t(p.clip);
        s.stringFret.string = string;
        s.stringFret.fret = fret;
        if (more) more(s);
        uint64_t h;
        d.newEntityId(&h);
        KV_CHECK(isRecordValid(d, s));
        d.putEntity(h, &s, nullptr);
        return h;
    }

    Track& track(const Part& p) {
        for (Track& t : d.tracks)
            if (t.id == p.track) return t;
        KV_CHECK(false);
        return d.tracks[0];
    }
};

// The file the writer makes of a song.
struct Written {
    bool ok = false;
    ExportReport report{};
    std::string bytes;
};

inline Written writeGp5(const Document& d, bool clean = false, const char* title = "Song") {
    Written w;
    Array<uint8_t> out;
    out.init(nullptr);
    w.ok = writeGuitarPro5(d, title, nullptr, &out, &w.report, clean);
    w.bytes.assign(reinterpret_cast<const char*>(out.data), out.count);
    out.free();
    return w;
}

// The file as the reader's import model: what the file says, before any
// song is built from it.
struct Model {
    GuitarProReader* r;
    bool ok;
    explicit Model(const std::string& bytes) {
        r = static_cast<GuitarProReader*>(::operator new(sizeof(GuitarProReader)));
        std::memset(static_cast<void*>(r), 0, sizeof *r);
        r->cursor = reinterpret_cast<const uint8_t*>(bytes.data());
        r->end = r->cursor + bytes.size();
        r->ok = 1;
        initImportScore(&r->score, nullptr);
        ok = readGuitarProBinary(r);
    }
    ~Model() {
        freeImportScore(&r->score);
        ::operator delete(r);
    }
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;
    const ImportScore& score() const { return r->score; }
};

// The file read back as a song.
struct ReadBack {
    Document d;
    ImportReport report{};
    int32_t result;
    explicit ReadBack(const std::string& bytes) {
        d.init(nullptr);
        result = readGuitarPro(bytes.data(), bytes.size(), &d, &report);
    }
    ~ReadBack() { d.free(); }
    ReadBack(const ReadBack&) = delete;
    ReadBack& operator=(const ReadBack&) = delete;
};

// Where `needle` first occurs in the file, npos when nowhere.
inline size_t find(const std::string& bytes, const std::string& needle) { return bytes.find(needle); }

}  // namespace kv::gp5test
