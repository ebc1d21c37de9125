#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/io/zip/ZipCentral.h"
#include "core/io/zip/ZipCodec.h"

namespace kv {

// Entries larger than this are not extracted unless the caller asks for more.
constexpr uint64_t kZipDefaultMaxEntrySize = 1ull << 30;

// A ZIP archive opened for reading from bytes in memory. The bytes stay the
// caller's and must outlive the archive. Zero-initialised is closed.
// Every failure answers false, null or 0; nothing is printed.
struct Archive {
    Allocator* allocator;
    const uint8_t* bytes;
    uint64_t length;
    ZipCentral central;
    ZipInflater inflater;
    // Bytes that extracting may still yield, all entries together (no
    // limit after opening); a reader that holds what it extracts sets it.
    uint64_t extractBudget;
    bool overBudget;  // the last extract was refused for the budget alone
    bool isOpen;

    // Finds the archive in the bytes (see ZipCentral::locate: bytes left
    // behind an archive or in front of it are passed over). A failed open
    // holds nothing.
    bool openMemory(const void* data, uint64_t size, Allocator* a);
    void close();  // may be called again, and on a never-opened archive

    uint32_t count() const;
    // The item of entry index (name, method, sizes), or null.
    const ZipItem* item(uint32_t index) const;
    // A folder entry: its name ends in "/" or it carries the DOS folder attribute.
    bool isDirectory(uint32_t index) const;
    // Copies the name, cut to size - 1 bytes and NUL-terminated; false for a
    // bad index, a folder entry, a closed archive or size 0.
    bool entryName(uint32_t index, char* buffer, uint32_t size) const;
    // The uncompressed size; 0 for a folder, a bad index or a closed archive.
    uint64_t entrySize(uint32_t index) const;

    // Entry lookup: the entry of exactly this name, else the one entry whose
    // name differs from it only in ASCII letter case; -1 when there is no such
    // entry or when several differ only in case (none is taken over another).
    int64_t find(const char* name) const;

    // The entry's bytes in a new sized block (free with freeSized on the
    // archive's allocator) followed by one zero byte that *length does not
    // count. Null and length 0 when the entry is encrypted, uses a method
    // other than stored or deflate, is larger than maxSize or the budget left,
    // or its data is broken or fails its CRC-32. Memory is taken as the data
    // inflates, not at the size the archive claims.
    uint8_t* extract(uint32_t index, uint64_t* length, uint64_t maxSize = kZipDefaultMaxEntrySize);
    uint8_t* extractByName(const char* name, uint64_t* length, uint64_t maxSize = kZipDefaultMaxEntrySize);
};

}  // namespace kv
