#pragma once

#include <cstdint>

#include "core/base/Array.h"
#include "core/io/json/Json.h"
#include "core/io/song/SongJsonReader.h"

namespace kv {

struct Document;

// A kept piece found by (kind, owner id) for members, (kind, anchor) for elements.
struct KeptMemberRef {
    uint32_t kind;
    uint32_t id;
    uint32_t entry;  // index in the Document's kept entries
};

// Order of kept pieces: (kind, id or anchor, entry).
bool keptRefBefore(const KeptMemberRef& a, const KeptMemberRef& b);

// Rows of a table grouped by the row that owns them, in table order.
struct OwnerIndex {
    struct Ref {
        uint32_t owner;
        uint32_t row;  // position in the table
    };
    Array<Ref> refs;  // sorted by (owner, row)

    template <class T, class OwnerOf>
    void build(Allocator* allocator, const Array<T>& table, const OwnerOf& ownerOf) {
        refs.init(allocator);
        for (uint32_t i = 0; i < table.count; ++i) refs.push({ownerOf(table.data[i]), i});
        sort();
    }
    void free() { refs.free(); }
    // The first ref of an owner and the number of its rows.
    uint32_t find(uint32_t owner, uint32_t* count) const;

private:
    void sort();
};

// The context of every section writer during one write.
struct SongJsonOut {
    const Document* doc;
    JsonWriter* w;
    const char* baseFolder;
    Array<KeptMemberRef> members;   // sorted by (kind, id, entry)
    Array<KeptMemberRef> elements;  // whole elements by (kind, anchor, entry)
    OwnerIndex voicesByTrack;
    OwnerIndex slursByClip;
    OwnerIndex tupletsByClip;

    void init(const Document* d, JsonWriter* writer, const char* folder);
    void free();

    // The kept members of row `id` of a section, as the last keys of its object.
    void keptMembers(uint8_t kind, uint32_t id);
    // The whole elements of a section kept with that anchor, in kept order.
    void keptElements(uint8_t kind, uint32_t anchor);
    // Every whole element of a section, in kept order.
    void allKeptElements(uint8_t kind);
    bool hasKeptElements(uint8_t kind) const;
};

// Writes one or more top-level members (key and value) when they apply.
using SongJsonSectionWriter = void (*)(SongJsonOut& out);

// One step of a read: the reader of a top-level member (handed that member,
// or null when absent) or, with no key, a pass over what was read so far
// (handed the root).
struct SongJsonReadStep {
    const char* key;
    void (*read)(SongJsonReader& r, JsonNode* node);
};

// Header and time line.
void writeSongHeader(SongJsonOut& out);  // "songId", "ppq", "cover"
void writeTimeLine(SongJsonOut& out);    // "tempo", "meter", "keys", "loop"
void readSongIdMember(SongJsonReader& r, JsonNode* node);
void readCover(SongJsonReader& r, JsonNode* node);
void readTempo(SongJsonReader& r, JsonNode* node);
void readMeters(SongJsonReader& r, JsonNode* node);
void readKeys(SongJsonReader& r, JsonNode* node);
void readLoop(SongJsonReader& r, JsonNode* node);

// Tracks and their voices.
void writeTracks(SongJsonOut& out);
void readTracks(SongJsonReader& r, JsonNode* node);
// Widens every keys track's range over its notes and their graces.
void widenKeysRanges(SongJsonReader& r);

// Sources, clips and placements.
void writeSources(SongJsonOut& out);
void writeClips(SongJsonOut& out);
void writePlacements(SongJsonOut& out);
void readSources(SongJsonReader& r, JsonNode* node);
void readClips(SongJsonReader& r, JsonNode* node);
void readPlacements(SongJsonReader& r, JsonNode* node);

// What stands inside a clip object: notes, chords, slurs and tuplets.
void writeClipContents(SongJsonOut& out, uint32_t clipId);
void readClipContents(SongJsonReader& r, JsonNode* clip, uint32_t clipId);

// Passes after the placements: legato-slide marks become slides, and marks of
// version 1 files move to the note that starts the legato.
void resolveLegatoSlides(SongJsonReader& r);
void moveLegatoMarks(SongJsonReader& r);

// The song's kits ("kits"), after the media.
void writeKits(SongJsonOut& out);
void readKits(SongJsonReader& r, JsonNode* node);

// The kept top-level members, last in the object.
void writeKeptTopLevel(SongJsonOut& out);

}  // namespace kv
