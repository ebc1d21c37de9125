#pragma once

#include <cstdint>
#include <cstdio>

#include "core/base/Allocator.h"
#include "core/base/Array.h"
#include "core/io/zip/EntryRef.h"
#include "core/io/zip/ZipCodec.h"
#include "core/io/zip/ZipFormat.h"

namespace kv {

// Builds a ZIP archive entry by entry, in memory or into an open file. Every
// entry is deflated (level 6) unless the caller asks to store it; one that
// deflate does not make smaller, and an empty one, is stored. Names are 1 to
// 255 bytes, flagged UTF-8 when they are; no two may be the same. Sizes and offsets
// stay below 0xFFFFFFF0 and there are at most 65,534 entries: no ZIP64.
struct ZipWriter {
    Allocator* allocator;
    FILE* file;          // file sink, or null for memory
    uint8_t* bytes;      // memory sink: one sized block
    uint64_t capacity;
    uint64_t position;   // where the next entry goes
    Array<ZipDirEntry> directory;
    ZipCompressor compressor;  // made on the first entry that is deflated
    uint8_t* scratch;          // file sink: compressed data on its way out
    uint64_t scratchSize;
    uint16_t dosTime;
    uint16_t dosDate;

    // Memory: reserve is the room taken at once (the block grows when an
    // entry needs more); every entry carries the given time (seconds since
    // 1970, local time in the archive).
    bool initMemory(Allocator* a, uint64_t reserve, int64_t unixTime);
    // File: entries go from position on; every time stamp is 1980-01-01 00:00.
    void initFile(FILE* f, uint64_t position, Allocator* a);

    // False, leaving position and the directory as they were, when the name
    // or size is refused, an allocation fails or (file) a write falls short.
    bool add(const char* name, const void* data, uint64_t size, bool store);
    // Writes the central directory and the end record behind the entries.
    bool finish();
    // Memory: hands over the archive (a sized block to free with freeSized)
    // and its length; the writer no longer holds it. A block much larger
    // than the archive is traded for one that fits.
    uint8_t* takeBytes(uint64_t* length);
    void free();
};

// Entries of pictures and recorded audio are stored: a name of at least five
// bytes ending in ".png" or ".wav" (lower case only).
bool zipStoresByName(const char* name);

// A whole archive of the entries in array order, as one sized block. time is
// seconds since 1970; a negative time means now. Both outputs are cleared
// first and set only on success.
bool zipToMemory(const EntryRef* entries, uint32_t count, Allocator* allocator, uint8_t** bytes, uint64_t* length,
                 int64_t time);

// Appends the entries to an open file at *position (which then moves past
// them) and their records to directory. An entry is stored when its store
// flag (optional) is set or zipStoresByName says so.
bool zipWriteEntries(FILE* file, uint64_t* position, const EntryRef* entries, const bool* storeFlags, uint32_t count,
                     Allocator* allocator, Array<ZipDirEntry>* directory);

// Writes the central directory of the entries and the end record with one
// write at the file's current position, start. Fails for 65,535 entries or
// more, for duplicate names, when start + the directory would reach
// 0xFFFFFFF0, and on a short write.
bool zipWriteDirectory(FILE* file, uint64_t start, const ZipDirEntry* entries, uint32_t count, Allocator* allocator);

}  // namespace kv
