#pragma once

#include <cstdint>

namespace kv {

// An entry name as it stands in an archive: bytes, not NUL-terminated.
struct ZipName {
    const char* bytes;
    uint32_t length;
};

// Orders names by their bytes (a shorter name before a longer one that
// begins with it). Fills order with the indices 0 to count - 1 in that order
// and answers false when two names are the same: an archive in which one
// entry could stand for another is refused by the readers and never written.
bool zipSortNames(const ZipName* names, uint32_t count, uint32_t* order);

// The index of the name equal to name (byte for byte) among names sorted
// into order by zipSortNames, or -1.
int64_t zipFindSorted(const ZipName* names, const uint32_t* order, uint32_t count, const char* name,
                      uint32_t length);

// Whether a name may become a path under an extraction folder: not empty, not
// absolute (no leading "/" nor drive letter "C:"), no backslash, no control
// byte, and no empty, "." or ".." component. A single trailing "/" (a folder
// entry) is allowed. Every extractor that writes entries to disk asks this.
bool isSafeEntryName(const char* name, uint32_t length);

// ASCII letters compared without regard to case, all other bytes exactly.
bool zipNamesEqualIgnoringCase(const char* a, const char* b, uint32_t length);

}  // namespace kv
