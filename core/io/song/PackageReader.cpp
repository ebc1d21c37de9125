#include "core/io/song/PackageReader.h"

#include <cstring>

#include "core/io/song/ControlsJson.h"
#include "core/io/song/MediaEntries.h"
#include "core/io/song/PackageWriter.h"
#include "core/io/song/SongJson.h"
#include "core/io/song/SongPackage.h"
#include "core/io/song/ViewState.h"
#include "core/io/zip/ZipFormat.h"
#include "core/io/zip/ZipNames.h"
#include "core/io/zip/ZipReader.h"
#include "core/model/Document.h"

namespace kv {

namespace {

constexpr uint64_t kArenaBlock = 65536;
// A parsed tree takes four to five bytes of nodes per byte of text. A small
// tree gets one block of that estimate; a larger one blocks of the text's
// size, but never below the size from which freed blocks are kept for the
// next open (smaller ones would be fresh pages each time): a handful of
// blocks, with less than one asked beyond the tree, where one block of the
// whole estimate would ask a fifth more than the tree.
constexpr uint64_t kTreeBytesPerTextByte = 5;
constexpr uint64_t kSmallestLargeArenaBlock = uint64_t(8) << 20;
constexpr uint64_t kLargestArenaBlock = uint64_t(64) << 20;

// Bytes that begin like a song file (a local header of "format.json") but
// hold no readable archive: a file cut short, or its end overwritten.
bool beginsLikeSongFile(const uint8_t* b, uint64_t length) {
    static const char kName[] = "format.json";
    return length >= 41 && b[0] == 'P' && b[1] == 'K' && b[2] == 3 && b[3] == 4 && b[26] == 11 && b[27] == 0 &&
           std::memcmp(b + 30, kName, 11) == 0;
}

// An entry's text, parsed into the arena; null when missing, unreadable or
// not JSON. The text stays in *text for the caller to free, since the tree
// points into it.
JsonNode* parseEntry(Archive* archive, const char* name, Arena* arena, uint8_t** text) {
    uint64_t length = 0;
    *text = archive->extractByName(name, &length);
    if (!*text) return nullptr;
    uint64_t block = length * kTreeBytesPerTextByte;
    if (block > kSmallestLargeArenaBlock) {
        block = length < kSmallestLargeArenaBlock ? kSmallestLargeArenaBlock
                : length > kLargestArenaBlock     ? kLargestArenaBlock
                                                  : length;
    }
    if (block > arena->blockSize) arena->blockSize = block;
    return jsonParse(reinterpret_cast<const char*>(*text), length, arena);
}

struct MediaCall {
    Archive* archive;
    PackageMediaReader read;
};

void mediaTrampoline(void* user, JsonNode* root, SongJsonReader* reader) {
    auto* call = static_cast<MediaCall*>(user);
    call->read(call->archive, root, reader);
}

// What format.json and the presence of song.json say; the song text itself
// is judged by its reader.
int formatResult(JsonNode* format, bool haveSong, int64_t* version) {
    *version = 0;
    if (!format) return kSongFileNotThisFormat;
    *version = format->integerOr("version", 0);
    // A number too large to round is a newer file all the same.
    const JsonNode* v = format->member("version");
    bool huge = v && v->type == kJsonNumber && v->number > 9e15;
    const char* name = format->stringOr("format", "");
    if (!haveSong || std::strcmp(name, kSongFormatName) != 0) return kSongFileNotThisFormat;
    return huge || *version > kSongFormatVersion ? kSongFileNewer : kSongFileRead;
}

// The name an archive entry keeps in the package, when it may keep one:
// whole (a cut name could meet another), UTF-8 (names not flagged UTF-8 are
// code page 437 and converted), safe to write into archives that others
// unpack, and none of the reader's own. *broken tells a name flagged UTF-8
// whose bytes are not.
bool keptName(const Archive& archive, uint32_t index, char* name, bool* broken) {
    *broken = false;
    const ZipItem* item = archive.item(index);
    if (!item || archive.isDirectory(index)) return false;
    int64_t n = zipNameToUtf8(item->name, item->nameLength, item->flags, name, kPackageNameBytes);
    if (n < 0) {
        *broken = (item->flags & kZipFlagUtf8) && item->nameLength < kPackageNameBytes &&
                  !std::memchr(item->name, 0, item->nameLength);
        return false;
    }
    return isSafeEntryName(name, uint32_t(n)) && !isWriterEntryNameIgnoringCase(name);
}

// The entries a read interprets itself (by name in any letter case): the
// song's texts and its media. Takes and the picture are only carried.
bool isReadEntryName(const char* name, uint32_t length) {
    static const char* const kNames[] = {"format.json", "song.json", "view.json", "controls.json"};
    static const char* const kFolders[] = {"impulses/", "captures/", "fonts/", "sheets/", "plugins/"};
    for (const char* n : kNames)
        if (std::strlen(n) == length && zipNamesEqualIgnoringCase(name, n, length)) return true;
    for (const char* f : kFolders) {
        uint32_t n = uint32_t(std::strlen(f));
        if (length >= n && zipNamesEqualIgnoringCase(name, f, n)) return true;
    }
    return false;
}

// Whether an entry the reader interprets itself appears more than once:
// which one is meant cannot be told, so the song is not read.
bool readerEntryDoubled(const Archive& archive) {
    for (uint32_t i = 0; i < archive.count(); ++i) {
        const ZipItem* item = archive.item(i);
        if (item->laterDuplicates > 0 && isReadEntryName(item->name, item->nameLength)) return true;
    }
    return false;
}

// Two entries whose names became the same (a converted name meeting one
// that was UTF-8 already): the first stays, as for equal names in the
// archive; the writer could not write both.
void dropLaterSameNames(SongPackage* package) {
    Array<PackageEntry>& entries = package->entries;
    uint32_t count = entries.count;
    if (count < 2) return;
    Array<ZipName> names;
    Array<uint32_t> order;
    Array<uint8_t> drop;
    names.init(package->allocator);
    order.init(package->allocator);
    drop.init(package->allocator);
    ZipName* n = names.pushZeroed(count);
    for (uint32_t i = 0; i < count; ++i) n[i] = {entries[i].name, uint32_t(std::strlen(entries[i].name))};
    if (!zipSortNames(n, count, order.pushZeroed(count))) {
        drop.pushZeroed(count);
        for (uint32_t i = 1; i < count; ++i)
            if (std::strcmp(entries[order[i - 1]].name, entries[order[i]].name) == 0) drop[order[i]] = 1;
        uint32_t kept = 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (drop[i]) {
                freeSized(package->allocator, entries[i].data);
                ++package->droppedCount;
            } else {
                entries[kept++] = entries[i];
            }
        }
        entries.count = kept;
    }
    names.free();
    order.free();
    drop.free();
}

}  // namespace

int readSongPackage(const void* bytes, uint64_t length, Document* doc, SongPackage* package, PackageMediaReader media,
                    PackageSideReader side) {
    const auto* b = static_cast<const uint8_t*>(bytes);
    Archive archive{};
    if (!b || !archive.openMemory(b, length, package->allocator))
        return b && beginsLikeSongFile(b, length) ? kSongFileDamaged : kSongFileNotArchive;

    // All entries of one read together inflate to at most this much.
    archive.extractBudget = kPackageReadBytes;
    if (readerEntryDoubled(archive)) {
        archive.close();
        return kSongFileDamaged;
    }

    Arena arena;
    arena.init(package->allocator, kArenaBlock);
    uint8_t* formatText;
    uint8_t* songText = nullptr;
    JsonNode* format = parseEntry(&archive, "format.json", &arena, &formatText);
    int64_t version;
    int result = formatResult(format, archive.find("song.json") >= 0, &version);
    package->formatVersion = version >= 1 && version <= 2147483647 ? uint32_t(version) : 0;

    // song.json is inflated and parsed only for a song this build reads.
    if (result == kSongFileRead) {
        JsonNode* song = parseEntry(&archive, "song.json", &arena, &songText);
        MediaCall call{&archive, media};
        SongJsonReadOptions options{};
        options.formatVersion = version > 0 ? uint32_t(version) : 0;
        options.keepUnread = media != nullptr;
        options.media = media ? mediaTrampoline : nullptr;
        options.mediaUser = &call;
        result = readSongJsonRoot(song, doc, options, &package->droppedCount) == kSongJsonRead ? kSongFileRead
                                                                                             : kSongFileDamaged;
    }
    // The texts and their trees are done with (what the song keeps of them
    // it has copied): the side entries, which may be large, are read without
    // them in memory.
    freeSized(package->allocator, songText);
    freeSized(package->allocator, formatText);
    arena.freeAll();
    if (result == kSongFileRead && side) {
        Arena sideArena;
        sideArena.init(package->allocator, kArenaBlock);
        side(&archive, doc, package, &sideArena);
        sideArena.freeAll();
    }
    archive.close();
    return result;
}

int readSong(const void* bytes, uint64_t length, Document* doc, SongPackage* package) {
    return readSongPackage(bytes, length, doc, package, readMediaEntries, readSideEntries);
}

int readSongPlain(const void* bytes, uint64_t length, Document* doc, SongPackage* package) {
    return readSongPackage(bytes, length, doc, package, nullptr, nullptr);
}

void readSideEntries(Archive* archive, Document* doc, SongPackage* package, Arena* arena) {
    uint8_t* text;
    JsonNode* view = parseEntry(archive, "view.json", arena, &text);
    package->hasView = view && view->type == kJsonObject;
    if (view) readViewState(view, &package->view);
    freeSized(package->allocator, text);

    uint64_t length = 0;
    text = archive->extractByName("controls.json", &length);
    readControlsJson(doc, reinterpret_cast<const char*>(text), length);
    freeSized(package->allocator, text);

    package->clear();
    for (uint32_t i = 0; i < archive->count(); ++i) {
        PackageEntry e;
        std::memset(e.name, 0, sizeof e.name);
        bool broken;
        if (!keptName(*archive, i, e.name, &broken)) {
            if (broken) ++package->droppedCount;
            continue;
        }
        e.data = archive->extract(i, &e.length);
        if (e.data) {
            package->entries.push(e);
        } else if (archive->overBudget) {
            ++package->droppedCount;
        }
    }
    dropLaterSameNames(package);
}

}  // namespace kv
