#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"
#include "core/io/song/ViewState.h"

namespace kv {

struct Document;

// Results of reading a song file.
constexpr int kSongFileRead = 0;
constexpr int kSongFileNotArchive = 1;
constexpr int kSongFileNotThisFormat = 2;  // no usable format.json, another format, or no song.json
constexpr int kSongFileNewer = 3;          // format "version" above what this build writes
constexpr int kSongFileDamaged = 4;

constexpr uint32_t kPackageNameBytes = 256;

// One entry a song file carries beside the Document.
struct PackageEntry {
    char name[kPackageNameBytes];  // NUL-terminated, zero-filled behind
    uint8_t* data;                 // a sized block of the package's allocator (at least one byte)
    uint64_t length;
};

// What a song file holds that its Document does not: the entries other
// subsystems keep in the file and the entries of the last read that this
// build does not make itself, with the view state and the read's results.
struct SongPackage {
    Allocator* allocator;
    Array<PackageEntry> entries;  // in the order added or read
    ViewState view;               // all zero when none was read
    bool hasView;
    uint32_t droppedCount;  // rows, items and settings refused while reading; reads only add
    uint32_t formatVersion;
    const char* baseFolder;  // the folder of the file being written during a save, else null

    // Empty, with the default allocator when none is given.
    void init(Allocator* a);
    // Stores a copy of the bytes under the name, replacing the data of an
    // entry of that name in its place. False, nothing changed, for a name
    // that is empty, 256 bytes or longer, or not safe as an archive entry
    // name, and when memory runs out.
    bool put(const char* name, const void* data, uint64_t length);
    // The entry of exactly this name, or null.
    const PackageEntry* find(const char* name) const;
    // Frees every entry; the view state and read results stay.
    void clear();
};

// The names the package writer makes itself, which are never kept.
bool isWriterEntryName(const char* name);
// The same names in any ASCII letter case: the reader finds its own entries
// without regard to case, so none of these is kept beside what it read.
bool isWriterEntryNameIgnoringCase(const char* name);

// Recorded takes to be stored in the song file that a clip content uses.
int countStoredTakes(const Document& doc);

}  // namespace kv
