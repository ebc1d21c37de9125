#pragma once

#include <atomic>
#include <cstdint>

#include "core/api/Jobs.h"
#include "core/audio/nam/NamModel.h"

namespace kv {

struct CaptureBank;
struct CaptureRecord;

// States of a loaded capture.
constexpr uint32_t kCaptureLoadNone = 0;     // no bytes yet
constexpr uint32_t kCaptureLoadReading = 1;  // bytes held, model not read yet
constexpr uint32_t kCaptureLoadReady = 2;
constexpr uint32_t kCaptureLoadFailed = 3;

// The bytes and model of one capture on this machine, one per content
// identity for the whole run and never freed. The background job writes only
// model, error, info and then state; everything else belongs to the
// Document's thread.
struct LoadedCapture {
    char hash[33];
    uint8_t* data;  // default allocator, 16-byte aligned; null until known
    uint64_t size;
    std::atomic<uint32_t> state;
    int32_t error;  // NamModelError of the last read
    NamModel* model;
    NamModelInfo info;
    Job job;
    uint8_t started;
    uint8_t released;
    uint32_t tried;  // captures folder generation last searched
};

// The folder where every capture is kept as "<identity>.nam" (null or empty:
// none; at most 1,023 bytes kept); created with its parents. Each setting
// makes identities not found before be looked for again.
void setCapturesFolder(const char* path);

// Keeps the bytes under the identity, writes them to the captures folder
// unless a file is there already, and starts reading the model. Answers
// whether the identity now has bytes.
bool putCaptureFile(const char* hash, const void* bytes, uint64_t length);

// The load state of the record's capture (kCaptureLoad...), taking the
// record's bytes or the folder's file and starting the read when it can.
uint32_t captureLoadState(const CaptureRecord* record);
// The model and its summary once ready, else null.
const NamModel* captureModel(const CaptureRecord* record);
const NamModelInfo* captureModelInfo(const CaptureRecord* record);
// The loaded capture of an identity, or null.
const LoadedCapture* findLoadedCapture(const char* hash);

// Makes every started read finish before answering (exports call it so that
// they never render a stand-in only because a read was still running).
void finishCaptureLoads();

// Whether the record's capture may play: captures on, and the record from the
// library or user plugins allowed in the preferences.
bool canPlayCapture(const CaptureRecord* record);

// The amp preset that plays in place of a capture, 1..7; null otherwise.
const char* captureVoicingName(uint32_t standIn);
// The stand-in for a model's gear and tone types.
uint8_t voicingFromMetadata(const char* gearType, const char* toneType);

// Applies a model's metadata to a record, once: author and source when the
// record has none, the stand-in, and the licence text when the licence is
// still unknown.
void describeCapture(CaptureBank* bank, uint32_t id, const char* licenceText, const char* author, const char* source,
                     const char* gearType, const char* toneType, const void* bytes, uint64_t length);
// Describes every record whose model has been read (or failed); true when it
// described any. Once a frame, on the Document's thread.
bool refreshCaptureDescriptions(CaptureBank* bank);

}  // namespace kv
