#pragma once

#include <cstdint>

#include "core/audio/instruments/kits/KitSource.h"
#include "core/audio/instruments/kits/SampleKit.h"
#include "core/base/Arena.h"
#include "core/io/decode/DecodeAudio.h"
#include "core/io/json/Json.h"

namespace kv {

struct KitLoadInfo {
    int32_t samplesRead;
    int32_t filesFailed;
    int32_t unsupportedCount;
    char unsupported[256];
    int32_t ignoredMics;
    uint64_t memoryBytes;
    char message[192];
    char credit[256];
    char licence[48];
};

enum KitLoadCode : uint8_t {
    kKitLoaded = 0,
    kKitUnreadable = 1,
    kKitNotAKit = 2,
    kKitNothingToPlay = 3,
    kKitOverMemory = 4,
};

// One kit.json "mics" entry.
struct KitMicEntry {
    char match[64];
    char name[64];
    uint8_t hasName;
    uint8_t hasStem;
    uint8_t group;
    uint8_t stem;
    uint8_t hasPan;
    uint8_t skip;
    uint8_t reserved[2];
    float pan;
    float gain;
};

struct KitCacheSlot {
    uint64_t key;
    int32_t first;
    uint32_t count;
};

// The context of one load, shared by the readers.
struct KitLoad {
    KitSource source;
    SampleKit* kit;
    KitLoadInfo* info;
    uint64_t memoryLimit;
    Allocator* allocator;

    bool hasJson;
    char format[32];
    char file[1024];
    char midimap[512];
    char name[64];
    float level;
    KitMicEntry mics[32];
    uint32_t micCount;
    JsonNode* map;
    JsonNode* velocity;
    JsonNode* cc;
    JsonNode* articulations;
    char jsonFolder[1024];
    Arena jsonArena;

    Array<KitCacheSlot> cache;
    uint32_t cacheUsed;
    DecodedAudio decoded;
    Array<uint8_t> bytes;
    Array<float> channel;
    bool overBudget;
    char what[1100];  // the current path, for messages

    static int32_t loadSample(KitLoad* load, const char* path, bool keepStereo, uint32_t* countOut, bool mayStream);
    // micOverride: a kit.json entry chosen by the caller, else null.
    static int32_t addMic(KitLoad* load, const char* channelName, const KitMicEntry* micOverride);
};

uint8_t loadKit(const KitSource& source, const char* name, SampleKit* kit, uint64_t memoryLimit, KitLoadInfo* info);

struct KitOpenResult {
    SampleKit* kit;
    char credit[256];
    char licence[48];
};

// A kit by path, as the platform asks for one: an archive and its entry, or
// a file whose folder becomes the source. flags bit 0 makes an instrument,
// bit 1 streams long samples. Null with a message for a person on failure.
SampleKit* openKit(const char* archivePath, const char* filePath, uint32_t flags, uint64_t memoryLimit,
                   char* message, uint32_t messageSize, KitOpenResult* result);

// Sets the message unless one is set; "{what}" is replaced by what.
void setKitMessage(KitLoadInfo* info, const char* text, const char* what);
// Case-insensitive ASCII substring test.
bool containsNoCase(const char* text, const char* part);
bool endsWithNoCase(const char* text, const char* suffix);
// Copies at most size - 1 bytes and terminates.
void copyText(char* out, uint32_t size, const char* text);

// Readers, chosen by loadKit.
bool readKitJson(KitLoad* load, const char* text, uint64_t length);
uint8_t readSfzKit(KitLoad* load, const char* path);
uint8_t readDrumGizmoKit(KitLoad* load, const char* path);
// A kit.json mapping text "piece[/technique]"; false when it names nothing.
bool parseKitMapping(const char* text, uint32_t* piece, uint32_t* technique);
// Up to 8 mapping pairs of a kit.json "map" member; answers the count.
uint32_t kitMapPairs(const JsonNode* value, uint32_t* pieces, uint32_t* techniques);

}  // namespace kv
