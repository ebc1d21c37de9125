#include "core/base/Arena.h"
#include "core/edit/PatchEdit.h"
#include "core/io/song/MediaEntries.h"
#include "core/io/song/SongJson.h"
#include "core/io/song/SongJsonMix.h"
#include "core/io/song/SongJsonRecordings.h"
#include "core/io/song/SongJsonScore.h"
#include "core/io/song/SongJsonSections.h"
#include "core/model/Document.h"

// The song object's frame: which sections are written in which order, and in
// which order they are read (readers that check references run after what
// they refer to, so the two orders differ). A section of its own file joins
// by taking its place in these lists.

namespace kv {

namespace {

// "sheets", "impulses", "plugins", "captures", "fonts"; their bytes are
// package entries of their own.
void writeMedia(SongJsonOut& out) { writeMediaSections(*out.doc, out.w); }

constexpr SongJsonSectionWriter kWriters[] = {
    writeSongHeader,  // "songId", "ppq", "cover"
    writeTimeLine,    // "tempo", "meter", "keys", "loop"
    writeTracks,
    writeSources,
    writeClips,
    writePlacements,
    writeMedia,
    writeKits,
    writeRecordings,
    writeAutomation,
    writeMarkers,
    writeBuses,
    writeMaster,
    writeInfo,
    writeStyle,
    writePresentations,
    writeSmartParts,
    writeClefs,
    writeReadBars,
    writeIgnoreZones,
    writeLayers,
    writeTakes,
    writePlaylists,  // and "playlistOn"
    writeSends,
    writePatches,
    writeInserts,
    writeSync,
    writeKeptTopLevel,  // always last
};

void legatoSlides(SongJsonReader& r, JsonNode*) { resolveLegatoSlides(r); }

void legatoMarks(SongJsonReader& r, JsonNode*) {
    if (r.formatVersion <= 1) moveLegatoMarks(r);
}

void keysRanges(SongJsonReader& r, JsonNode*) { widenKeysRanges(r); }

// Tracks that said "doubled" play two takes; their graphs exist by now.
void doubledTracks(SongJsonReader& r, JsonNode*) {
    uint32_t count = r.doubledCount < kMaxDoubledTracks ? r.doubledCount : kMaxDoubledTracks;
    for (uint32_t i = 0; i < count; ++i) Patch::setSourceTakes(r.doc, r.doubled[i], 2);
}

void mediaEntries(SongJsonReader& r, JsonNode* root) {
    if (r.options->media) r.options->media(r.options->mediaUser, root, &r);
}

// Only the full read keeps what no reader used.
void keepUnread(SongJsonReader& r, JsonNode* root) {
    if (r.options->keepUnread) r.keepUnreadMembers(root);
}

constexpr SongJsonReadStep kReadSteps[] = {
    {"songId", readSongIdMember},
    {"cover", readCover},
    {"tempo", readTempo},
    {"meter", readMeters},
    {"keys", readKeys},
    {"tracks", readTracks},
    {"sources", readSources},
    {"clips", readClips},
    {"placements", readPlacements},
    {nullptr, legatoSlides},
    {nullptr, legatoMarks},
    {nullptr, keysRanges},
    {"recordings", readRecordingRows},
    {nullptr, mediaEntries},
    {"kits", readKits},
    {"markers", readMarkerRows},
    {"buses", readBusRows},
    {"sends", readSendRows},
    {"style", readStyleRow},
    {"info", readInfoRow},
    {"master", readMasterRow},
    {"presentations", readPresentationRows},
    {"playlists", readPlaylistRows},
    {"takes", readTakeRows},
    {"smart", readSmartPartRows},
    {"clefs", readClefRows},
    {"readBars", readReadBarRows},
    {"ignoreZones", readIgnoreZoneRows},
    {"layers", readLayerRows},
    {"playlistOn", readPlaylistOn},
    {"patches", readPatchRows},
    {"inserts", readInsertRows},
    {nullptr, doubledTracks},
    {"automation", readAutomationRows},
    {"sync", readSyncPins},
    {"loop", readLoop},
    {nullptr, keepUnread},
    {nullptr, placeLegacyAutomationStep},
};

}  // namespace

void writeSongJson(const Document& doc, JsonWriter* writer, const char* baseFolder) {
    SongJsonOut out;
    out.init(&doc, writer, baseFolder);
    writer->beginObject();
    for (SongJsonSectionWriter write : kWriters) write(out);
    writer->endObject();
    out.free();
}

int readSongJsonRoot(JsonNode* root, Document* doc, const SongJsonReadOptions& options, uint32_t* droppedCount) {
    if (!root || root->type != kJsonObject) return kSongJsonDamaged;
    if (root->integerOr("ppq", kSongJsonPpq) != kSongJsonPpq) return kSongJsonDamaged;

    SongJsonReader r;
    r.init(doc, root);
    r.options = &options;
    r.formatVersion = options.formatVersion;
    for (const SongJsonReadStep& s : kReadSteps) s.read(r, s.key ? root->member(s.key) : root);
    if (r.maxId >= doc->nextId) doc->nextId = r.maxId + 1;
    doc->rebuildSyncTempo();
    if (droppedCount) *droppedCount += r.dropped;
    r.free();
    return kSongJsonRead;
}

int readSongJson(const char* text, uint64_t length, Document* doc, const SongJsonReadOptions& options,
                 uint32_t* droppedCount) {
    Arena arena;
    arena.init(doc->allocator, 65536);
    JsonNode* root = jsonParse(text, length, &arena);
    int result = readSongJsonRoot(root, doc, options, droppedCount);
    arena.freeAll();
    return result;
}

}  // namespace kv
