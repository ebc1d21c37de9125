#pragma once

#include <cstdint>

#include "core/base/Array.h"
#include "core/io/json/Json.h"
#include "core/io/song/SongJson.h"

namespace kv {

struct Document;

// Kept song-file pieces by section.
enum KeptKind : uint8_t {
    kKeptTopLevel = 0,
    kKeptTracks = 1,
    kKeptClips = 2,
    kKeptPlacements = 3,
    kKeptMarkers = 4,
    kKeptBuses = 5,
    kKeptPresentations = 6,
    kKeptSmart = 7,
    kKeptPlaylists = 8,
    kKeptSends = 9,
    kKeptAutomation = 10,
    kKeptPatches = 11,
    kKeptInserts = 12,
};

// Ids of rows run from 1 to 2^31 - 1.
constexpr int64_t kMaxRowId = 2147483647;
inline bool isRowId(int64_t v) { return v >= 1 && v <= kMaxRowId; }

constexpr uint32_t kMaxDoubledTracks = 64;
constexpr uint32_t kKeptLabelBytes = 63;

// An automation lane whose points wait until every section is read.
struct SetAsideLane {
    uint32_t lane;
    uint32_t zero;
    JsonNode* points;
};

// A source of the file under its id there and the id the media pool gave it.
struct SourceIdPair {
    int32_t fileId;
    int32_t poolId;
    uint32_t order;  // place in the file
};

// A set of 64-bit keys (0 is never a key), for the reader's lookups by id.
struct KeySet {
    Array<uint64_t> slots;  // open addressing; a power of two long, or empty
    uint32_t count;

    void init(Allocator* allocator);
    void free();
    bool has(uint64_t key) const;
    // Adds the key; false when it was there.
    bool add(uint64_t key);
};

// The context of every section reader during one read.
struct SongJsonReader {
    Document* doc;
    uint32_t dropped;  // refusals counted by this read
    uint32_t maxId;    // largest row id stored so far
    uint32_t doubled[kMaxDoubledTracks];
    uint32_t doubledCount;
    uint64_t noteHandle;   // the note just stored, 0 when it was refused
    uint32_t lastTrackId;  // anchor of kept track elements
    Array<SourceIdPair> sources;  // by file id once "sources" is read; a repeated id's last pair last
    Array<SetAsideLane> setAside;

    const SongJsonReadOptions* options;
    uint32_t formatVersion;
    // Rows given a fresh id take it at or above this: past every id the text
    // names, so that no later row of the file meets it. Found on the first
    // fresh id (0 until then): a whole pass over the tree that a file whose
    // rows all carry their ids never needs.
    uint32_t idFloor;
    const JsonNode* idRoot;
    Array<uint64_t> clipNotes;  // the clip being read: note handle by position, 0 if refused
    KeySet keptElements;        // kind << 32 | id of the whole elements kept

    void init(Document* d, JsonNode* root);
    void free();

    void drop() { ++dropped; }
    void raiseMaxId(uint32_t id) {
        if (id > maxId) maxId = id;
    }
    // Marks an element of a row section whose row was stored. In a section
    // whose reader marks them, only stored elements have their unknown
    // members kept, as members of that row: a refused element's members
    // would otherwise land on another row of the same id.
    void stored(JsonNode* element, uint32_t id) {
        element->read = 1;
        raiseMaxId(id);
    }
    // A new id for a row whose own id cannot be used; 0 when none is left.
    uint32_t freshId();
    bool hasKeptElement(uint8_t kind, uint32_t id) const { return keptElements.has(uint64_t(kind) << 32 | id); }

    // Keeps a whole array element that this build cannot hold, with its label
    // (tracks), and raises maxId past every id inside it.
    void keepElement(uint8_t kind, JsonNode* element, uint32_t id, uint32_t anchor);
    void raiseMaxIdFrom(const JsonNode* node);
    // Keeps the members no reader asked for: the root's, then those of the
    // stored elements of the row sections.
    void keepUnreadMembers(JsonNode* root);
    void keepMember(uint8_t kind, uint32_t owner, const JsonNode* member);
};

// A member looked up without marking it read.
const JsonNode* peekMember(const JsonNode* object, const char* name);

// The row id a number node names, rounded as the integer getter rounds; 0 when none.
uint32_t nodeRowId(const JsonNode* node);

// A number node cut toward zero, when it lies in [low, high].
bool truncatedIn(const JsonNode* node, int64_t low, int64_t high, int64_t* out);

}  // namespace kv
