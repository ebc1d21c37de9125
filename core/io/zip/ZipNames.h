#pragma once

#include <cstdint>

namespace kv {

// An entry name as it stands in an archive: bytes, not NUL-terminated.
struct ZipName {
    const char* bytes;
    uint32_t length;
};

// Orders names by their bytes (a shorter name before a longer one that
// begins with it; equal names by index). Fills order with the indices 0 to
// count - 1 in that order and answers false when two names are the same: the
// writers never write such an archive.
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

// Well-formed UTF-8: no stray or cut sequence, no overlong form, no
// surrogate, nothing above U+10FFFF.
bool isUtf8Text(const char* bytes, uint32_t length);

// An entry name as UTF-8 text in out (NUL-terminated, at most room - 1
// bytes): names flagged UTF-8 (flag bit 11) must be well-formed and are
// copied; others are code page 437, as the format defines them, and are
// converted. The length written, or -1 when the name is not well-formed, holds
// a NUL byte, or does not fit.
int64_t zipNameToUtf8(const char* bytes, uint32_t length, uint16_t flags, char* out, uint32_t room);

}  // namespace kv
