#pragma once

#include <cstdint>
#include <cstdio>

#include "core/base/Allocator.h"
#include "core/base/Array.h"
#include "core/io/zip/EntryRef.h"
#include "core/io/zip/ZipFormat.h"

namespace kv {

// A song file on disk saved without rewriting the large entries it already
// holds: new entries and a new central directory are appended behind the old
// archive, or, once enough space is dead, the live entries are copied into a
// compact file written through "<path>.saving".
//
// Crash safety: the old archive is never overwritten in place. An append is
// synced before its directory is written and again after, so a file cut off
// at any point holds the old directory and end record intact; the readers
// search backwards past a partial tail and find it. A rewrite replaces the
// file only once it is complete and on disk.

struct ZipUpdateResult {
    uint64_t fileSize;
    uint64_t deadBytes;  // bytes no entry of the new directory covers; 0 after a rewrite
    bool rewritten;
};

// The central directory of an open file (found as the in-memory reader finds
// it), in directory order, with the file's size. Entries whose name holds a
// NUL byte are passed over, and of entries sharing a name only the first is
// listed. False for files under 22 bytes or of 4 GiB and more, when no
// directory passes the reader's checks, or when an entry's name is 256 bytes
// or longer or the entry is encrypted.
bool zipReadDirectory(FILE* file, Array<ZipDirEntry>* entries, uint64_t* fileSize);

// Whether the file holds an entry of exactly this name stored uncompressed.
bool zipHasStoredEntry(const char* path, const char* name, Allocator* allocator);

// One entry of a file (stored or deflated, at most 1 GiB) in a block of
// *size + 1 bytes from the allocator, the last one zero; free it with
// allocator->free(user, block, *size + 1). Null when the entry is missing,
// too large, broken or fails its CRC-32.
uint8_t* zipReadEntry(const char* path, const char* name, Allocator* allocator, uint64_t* size);

// Saves the file at path with the entries of the old file named in keepNames
// (all must be there, each once) followed by the new entries. Updates in
// place while the dead bytes stay within 4 MiB or a quarter of the live
// bytes, else rewrites; a missing file is written anew when nothing is kept.
// The names of kept and new entries must all differ. False leaves the file
// as it was: a failed append cuts its partial tail off again (a process
// killed while appending may leave one, which readers pass over).
bool zipUpdate(const char* path, const char* const* keepNames, uint32_t keepCount, const EntryRef* entries,
               const bool* storeFlags, uint32_t newCount, Allocator* allocator, ZipUpdateResult* result);

}  // namespace kv
