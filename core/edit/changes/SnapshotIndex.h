#pragma once

#include <cstdint>

#include "core/base/Array.h"
#include "core/model/Components.h"

namespace kv {

// Finds entities among a list of snapshots by a key (the whole snapshot, or a
// note's place) in time proportional to the matches, not to the list: the
// entries are sorted by (key hash, list position) and each lookup takes the
// first entry in list order that is not yet taken and that the caller's test
// accepts. What two versions of a song share is paired through it.
struct SnapshotIndex {
    struct Entry {
        uint64_t hash;
        uint32_t index;  // position in the snapshot list
        uint32_t zero;
    };
    Array<Entry> entries;
    Array<uint32_t> nextOpen;  // union-find over entries: first entry at or after not yet taken

    void init(Allocator* allocator);
    void free();
    // Indexes the snapshots whose `include` byte is set (all when null) under
    // the hashes given per snapshot.
    void build(const uint64_t* hashes, uint32_t count, const uint8_t* include);
    // The list position of the first open entry with that hash the test
    // accepts, marked taken; -1 when none.
    int32_t take(uint64_t hash, bool (*accept)(const void* context, uint32_t index), const void* context);
    // Entries with that hash the test accepts, taken or not.
    uint32_t count(uint64_t hash, bool (*accept)(const void* context, uint32_t index), const void* context) const;
    // Calls visit for every entry with that hash (taken or not) until it answers false.
    void each(uint64_t hash, bool (*visit)(void* context, uint32_t index), void* context) const;

private:
    uint32_t firstOf(uint64_t hash) const;
    uint32_t open(uint32_t at);
};

// Hash of a whole snapshot (all 496 bytes).
uint64_t snapshotHash(const EntitySnapshot& s);
// A note has NoteCore and NoteClip; its place is its string + 1000 when
// fretted, else its pitch.
bool isNoteSnapshot(const EntitySnapshot& s);
bool isChordSnapshot(const EntitySnapshot& s);
uint32_t notePlace(const EntitySnapshot& s);
// Hash of (clip, start, place) of a note, (clip, start) of a chord.
uint64_t notePlaceHash(const EntitySnapshot& s);
uint64_t chordPlaceHash(const EntitySnapshot& s);

}  // namespace kv

namespace kv {

struct Document;
struct Slur;

// A slur row in a form two versions can compare: its note handles are local
// to each version, so they are replaced by each note's place (16 bits) and
// start (64 bits), both 0 for a note that is gone: id and clip (8 bytes),
// kind, placement, 2 zero bytes, the two places, then the two starts.
constexpr uint32_t kSlurFormBytes = 32;
void slurComparisonForm(const Document& doc, const Slur& slur, unsigned char out[kSlurFormBytes]);

// The order in which two versions' tables are compared: buses before their
// nodes, wires and sends; slurs after clefs, read bars and ignore zones.
constexpr uint8_t kComparisonKindOrder[31] = {1,  2,  3,  4,  5,  6,  7,  8,  16, 14, 15, 17, 9,  10, 11, 12,
                                              13, 18, 19, 20, 21, 22, 23, 24, 25, 27, 28, 29, 26, 30, 31};

// A row read for comparing two versions (zero-filled behind its size), a
// slur in its comparison form; false when the version has no such row.
bool readComparableRow(const Document& doc, uint32_t kind, uint32_t key, unsigned char* out);

// Every live entity of a version, in slot order, with its handle.
void collectEntities(const Document& doc, Array<EntitySnapshot>* snapshots, Array<uint64_t>* handles);

}  // namespace kv

namespace kv {

struct History;

// The slurs of a version in comparison form, taken before its notes are
// replaced, so that they can be pointed at the replacements afterwards.
struct SlurForm {
    uint32_t id;
    unsigned char form[kSlurFormBytes];
};
void recordSlurForms(const Document& doc, Array<SlurForm>* out);
// Each recorded slur whose form changed since (a note of it replaced or
// gone) is pointed again at the notes now standing at its recorded places,
// through the History when one is given; slurs whose notes are not found stay
// as they are.
void rebindSlurs(Document* doc, History* history, const Array<SlurForm>& recorded);
// The first note of a clip with that start and place other than `skip`, 0
// when none.
uint64_t noteAtPlace(const Document& doc, uint32_t clip, int64_t start, uint32_t place, uint64_t skip = 0);
// A slur row rebuilt from its comparison form on the notes standing at its
// places in doc (handle 0 for a place without a note). A slur never starts
// and ends on one note: when both ends share a place, its last note is the
// next note standing there.
Slur slurFromForm(const Document& doc, const unsigned char form[kSlurFormBytes]);

}  // namespace kv
