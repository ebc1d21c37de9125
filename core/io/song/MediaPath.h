#pragma once

#include <cstdint>

namespace kv {

// A media path as a song file stores it: relative to `folder` (the song's
// own folder) when it lies inside it, else unchanged. Trailing separators of
// the folder are ignored; the path must go on with "/" and at least one more
// byte. The result is cut to size - 1 bytes at a character boundary and
// NUL-terminated; nothing is written when size is 0, and a null path gives "".
void relativeMediaPath(const char* path, const char* folder, char* out, uint32_t size);

}  // namespace kv
