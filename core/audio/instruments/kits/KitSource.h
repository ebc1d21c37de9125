#pragma once

#include <cstdint>

#include "core/base/Array.h"
#include "core/io/zip/ZipReader.h"

namespace kv {

// Where a kit's files come from: a folder or the entries of a ZIP archive.
// Readers never open files themselves.
struct KitSource {
    void* user;
    bool (*read)(void* user, const char* name, Array<uint8_t>* bytes);
    // True when the file's bytes lie plainly in one file on disk.
    bool (*stat)(void* user, const char* name, char* pathOut, uint32_t pathSize, uint64_t* offsetOut,
                 uint64_t* sizeOut);
};

struct KitFolderRoot {
    char path[1024];
};

struct KitZipRoot {
    Archive archive;
    uint8_t* bytes;  // the whole archive file
    uint64_t length;
    Allocator* allocator;
    char path[1024];
};

void setKitFolder(KitFolderRoot* root, const char* path);
void kitFolderSource(KitFolderRoot* root, KitSource* out);
bool openKitZip(KitZipRoot* root, const char* path, Allocator* allocator);
void closeKitZip(KitZipRoot* root);
void kitZipSource(KitZipRoot* root, KitSource* out);

// In place: '\' to '/', "." and empty segments dropped, ".." resolved.
void normalizeKitPath(char* path);

// Drum stem group, stem and stereo side guessed from a microphone or channel
// name; false when nothing matches.
bool stemOfMicName(const char* name, uint8_t* group, uint8_t* stem, float* pan);

bool startsWith(const char* text, const char* prefix);

// Process-wide load states the interface shows: 0 none, 1 loading, 2 failed.
void setKitLoadState(const char* source, uint8_t state);
uint8_t kitLoadState(const char* source);
int32_t kitLoadStateRevision();

}  // namespace kv
