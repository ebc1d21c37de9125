#pragma once

#include <cstdint>
#include <cstdio>

#include "core/base/Allocator.h"
#include "core/base/Array.h"
#include "core/io/zip/ZipNames.h"

namespace kv {

// One entry of a checked central directory. Offsets are positions in the
// source: an archive that stands behind other bytes has them moved already.
struct ZipItem {
    const char* name;  // into the source bytes or the directory block; not NUL-terminated
    uint16_t nameLength;
    uint16_t method;
    uint16_t flags;
    uint16_t versionMadeBy;
    uint32_t externalAttributes;
    uint32_t crc32;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    uint32_t laterDuplicates;  // entries of the same name further on, passed over
    uint64_t localHeaderOffset;
    uint64_t dataOffset;  // the first byte of the entry's (compressed) data
};

// Where an archive is read from: bytes in memory, or else an open file read
// with positioned reads (its stream position is left alone).
struct ZipSource {
    const uint8_t* bytes;
    FILE* file;
    uint64_t size;
};

// Reads n bytes at position at of an open file without moving its stream
// position; false on a short read.
bool zipReadAt(FILE* file, uint64_t at, void* out, uint64_t n);

// The central directory of an archive, found and checked. Every reader of
// ZIP archives goes through locate, so all of them agree on what an archive
// holds and none trusts an offset or size it has not checked.
struct ZipCentral {
    Allocator* allocator;
    Array<ZipItem> items;     // directory order
    Array<ZipName> names;     // the items' names, in directory order
    Array<uint32_t> byName;   // indices into items, names in byte order
    uint8_t* block;           // directory bytes read from a file
    uint64_t blockSize;
    uint64_t directoryOffset;  // where the directory stands in the source
    uint64_t directorySize;
    uint64_t endOffset;   // position of the end record
    uint64_t archiveEnd;  // just past the end record and its comment

    void init(Allocator* a);

    // Searches the source backwards for an end record whose directory passes
    // every check and keeps the first one found; bytes after an archive (or
    // a cut-off attempt to extend it) are passed over. The check of a
    // directory: every record and the local header it points at lie inside the
    // archive, in front of the directory; the local name equals the directory
    // name; entries do not overlap; no ZIP64 markers, no split archive. Of
    // entries that share a name only the first is kept (laterDuplicates counts
    // the others), so no reader can take one for another. Archives standing behind other bytes (a
    // program or a mail header in front) are tried only when no archive is
    // found at its stated place. False, holding no entries, when none passes.
    bool locate(const ZipSource& source);

    // The item of exactly this name (byte for byte), or -1.
    int64_t find(const char* name, uint32_t length) const;

    void free();
};

}  // namespace kv
