#pragma once

#include <cstdint>
#include <cstdio>

#include "core/base/Allocator.h"

namespace kv {

// The core's only door to the file system. Paths are UTF-8 and go to the
// operating system unchanged; "/" is the one separator. A path of
// kMaxPathBytes bytes or more (counting the terminating NUL) makes every
// function fail. Failures answer false or null and say nothing about why.
constexpr uint32_t kMaxPathBytes = 2048;

// Opens a C stream with the given mode ("rb", "wb", ... at most 7 characters).
// The descriptor is not inherited by child processes.
FILE* openFile(const char* path, const char* mode);

bool removeFile(const char* path);
bool isFile(const char* path);  // exists and is not a directory
bool isDirectory(const char* path);

// Creates the directory and any missing parents; true when the path is a
// directory afterwards.
bool makeDirectories(const char* path);
bool removeDirectory(const char* path);  // the directory must be empty

// Moves from over to (replacing it) and makes the move durable before
// answering true. Both must be on the same file system.
bool replaceFile(const char* from, const char* to);

// Flushes the stream's buffer and commits the file's data to disk.
bool syncFile(FILE* stream);

// Copies through "<to>.part" and moves it over to only once the whole copy is
// on disk; on failure the temporary file is deleted and to is untouched.
bool copyFileSafely(const char* from, const char* to);

// Writes data through "<path>.part", syncs it and moves it over path, so that
// path holds either its old or its new content, never a mix.
bool writeFileAtomically(const char* path, const void* data, uint64_t size);

// Size in bytes and last modification in Unix seconds; either out may be null.
bool fileInfo(const char* path, uint64_t* size, int64_t* modified);

// The absolute form of path: relative paths are joined to the current
// directory, then "." and ".." are resolved by text alone (the named file need
// not exist). False when the result and its NUL do not fit size bytes.
bool fullPath(const char* path, char* out, uint64_t size);

// The whole file in one block of alignment 16 from allocator (null: the
// default), not NUL-terminated; free it with allocator->free(user, block,
// *size). Null for a missing or empty file, a failed allocation or a short
// read. *size is 0 unless the read succeeds.
void* readWholeFile(const char* path, Allocator* allocator, uint64_t* size);

// Calls fn for every entry but "." and ".."; a symbolic link to a directory
// counts as a directory. The order is the file system's. False only when the
// directory cannot be opened.
using ListDirectoryFn = void (*)(const char* name, bool isDirectory, void* user);
bool listDirectory(const char* directory, ListDirectoryFn fn, void* user);

}  // namespace kv
