#pragma once

#include <cstdint>

namespace kv {

// The impulse cache: one process-wide table of mono impulse responses keyed by
// content identity, backed by a folder that holds each as "<identity>.f32".
// Entries are never removed and their samples never change or move, so a
// caller may keep or copy them at any later time. Unlocked: one thread at a
// time (the UI thread).

// The cache file: "KVIR", version 1, rate (f64), frames (u32), 4 reserved
// bytes, then the samples as f32, all little-endian.
constexpr uint32_t kImpulseFileHeaderBytes = 24;
constexpr uint32_t kImpulseFileMaxFrames = 768000;  // two seconds at 384 kHz
constexpr double kImpulseFileMinRate = 8000.0;
constexpr double kImpulseFileMaxRate = 384000.0;

// Whether bytes are a whole valid cache file: the magic, version 1, a rate
// and frame count in range, and a size of exactly the header and the frames.
// On true, frames and rate are set and the samples start at the header's end.
bool parseImpulseCacheFile(const void* bytes, uint64_t size, uint32_t* frames, double* rate);

// The file's header for a response (24 bytes into out).
void impulseCacheFileHeader(uint32_t frames, double rate, uint8_t out[kImpulseFileHeaderBytes]);

// Sets the folder (null or empty: none; at most 1,023 bytes are kept),
// creates it with its parents, and raises both generations, so that files
// not found before are looked for again.
void setImpulseCacheFolder(const char* path);

// Raised whenever samples enter the cache and whenever the folder is set.
uint32_t impulseCacheGeneration();

// The samples of an identity (owned by the cache), from memory or else from
// its file, which is looked for once per folder setting; null when unknown.
// frames and rate (each may be null) are set to 0 first.
const float* readImpulseCache(const char* hash, uint32_t* frames, double* rate);

// Keeps the samples under the identity (the first samples kept for an
// identity stay) and writes its file unless one is there already. False only
// for bad arguments or when memory runs out; a failed write leaves no file.
bool writeImpulseCache(const char* hash, const float* samples, uint32_t frames, double rate);

}  // namespace kv
