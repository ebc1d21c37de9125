#pragma once

// Test helpers: a small song to edit and a byte-for-byte picture of a song's
// content (tables, maps and every live entity), revisions left out.

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/edit/Editor.h"
#include "core/model/Document.h"
#include "core/model/DocumentTables.h"

namespace kv {

struct SongState {
    std::vector<std::vector<unsigned char>> tables;  // kinds 1..31, rows in table order
    std::vector<std::pair<uint64_t, std::vector<unsigned char>>> entities;  // by slot
    std::vector<std::vector<uint64_t>> clipNotes;  // each clip's note list
    uint64_t hash = 0;

    bool operator==(const SongState& o) const {
        return tables == o.tables && entities == o.entities && clipNotes == o.clipNotes && hash == o.hash;
    }
};

inline SongState captureSong(const Document& d) {
    SongState s;
    s.tables.resize(kRecordKindCount + 1);
    for (uint32_t kind = 1; kind <= kRecordKindCount; ++kind) {
        std::vector<unsigned char>& out = s.tables[kind];
        const uint32_t size = recordSize(kind);
        TableView view;
        if (tableView(d, kind, &view)) {
            for (uint32_t i = 0; i < view.count; ++i) {
                const unsigned char* row = view.data + uint64_t(i) * view.stride;
                out.insert(out.end(), row, row + size);
            }
        } else if (kind == kRecordTempoPoint) {
            for (const TempoPoint& p : d.tempo.points) {
                std::vector<unsigned char> row(size);
                d.get(kind, uint32_t(p.tick), row.data());
                out.insert(out.end(), row.begin(), row.end());
            }
        } else if (kind == kRecordMeter) {
            for (const Meter& m : d.meters.meters) {
                const unsigned char* row = reinterpret_cast<const unsigned char*>(&m);
                out.insert(out.end(), row, row + sizeof m);
            }
        }
    }
    const HandlePool& pool = d.entities.pool;
    for (uint32_t i = 0; i < pool.slotCount(); ++i) {
        if (!pool.alive.data[i]) continue;
        uint64_t h = Handle{i, pool.generations.data[i]}.id();
        EntitySnapshot snap;
        d.entities.get(h, &snap);
        const unsigned char* b = reinterpret_cast<const unsigned char*>(&snap);
        s.entities.emplace_back(h, std::vector<unsigned char>(b, b + sizeof snap));
    }
    for (const StoredClip& c : d.contents) s.clipNotes.emplace_back(c.notes.begin(), c.notes.end());
    s.hash = d.contentHash();
    return s;
}

// A Document with an Editor over it.
struct EditFixture {
    Document d;
    Editor e;
    EditFixture() {
        d.init(nullptr);
        e.init(&d);
    }
    ~EditFixture() {
        e.free();
        d.free();
    }
    EditFixture(const EditFixture&) = delete;
    EditFixture& operator=(const EditFixture&) = delete;

    // A standard-tuned guitar track with one voice, one clip of `length` and
    // a placement of it at `start`; answers the clip.
    uint32_t guitarClip(int64_t length = 3840, int64_t start = 0) {
        uint32_t track = d.tracks.count ? d.tracks[0].id : d.addStringTrack("Guitar", 0);
        uint32_t voice = d.voices.count ? d.voices[0].id : d.addVoice(track);
        uint32_t clip = d.addClip(track, length);
        d.addPlacement(voice, clip, start);
        return clip;
    }

    // A note put straight into the Document (no History).
    uint64_t note(uint32_t clip, int64_t start, uint32_t string, int32_t fret, int64_t length = 240) {
        EntitySnapshot s;
        std::memset(&s, 0, sizeof s);
        s.mask = ComponentBit::kNoteCore | ComponentBit::kStringFret | ComponentBit::kNoteClip;
        s.noteCore.start = start;
        s.noteCore.length = length;
        s.noteCore.velocity = 100;
        s.stringFret.string = uint8_t(string);
        s.stringFret.fret = int8_t(fret);
        s.noteClip.clip = int32_t(clip);
        uint64_t id = 0;
        d.newEntityId(&id);
        d.putEntity(id, &s, nullptr);
        return id;
    }

    EntitySnapshot get(uint64_t id) const {
        EntitySnapshot s;
        d.entities.get(id, &s);
        return s;
    }
};

}  // namespace kv
