#pragma once

#include <cstdint>

#include "core/base/Array.h"
#include "core/io/json/Json.h"

namespace kv {

// One downloadable sound of the Sound Library: a kit, impulse responses, a
// sampled instrument or a neural model.
struct SoundLibraryItem {
    char id[48];
    char name[64];
    char version[16];
    char style[64];
    char description[320];
    char licenceId[48];
    char licenceCredit[256];
    char licenceUrl[256];
    char archiveUrl[512];
    char archiveSha256[72];
    char preview[512];
    char entry[256];
    char minApp[16];
    char file[128];
    uint64_t archiveSize;
    uint64_t installedSize;
    uint8_t kind;  // 0 kit, 1 impulses, 2 instrument, 3 model
    bool guitar;
    bool amped;
    uint8_t format;  // 1..255
    char platform[16];

    static void toJson(const SoundLibraryItem& item, Array<char>* out);
};

struct InstalledSound {
    SoundLibraryItem item;
    char folder[1024];
};

struct SoundLibraryList {
    Array<SoundLibraryItem> items;
};

constexpr uint32_t kInstalledSoundsMax = 256;

// Without newer only known kinds of format 1 or 2 pass; with it, later kinds
// and formats pass too and set *newer.
bool parseSoundLibraryItem(JsonNode* value, SoundLibraryItem* out, bool* newer);
bool readSoundLibraryIndex(const char* text, uint64_t length, SoundLibraryList* out);
bool addInstalledSound(const char* text, uint64_t length, const char* folder);
uint32_t soundLibraryCount();
const InstalledSound* soundLibraryItem(uint32_t index);
const InstalledSound* soundLibraryFind(const char* id);
uint32_t soundLibraryId(const char* name, char* out, uint32_t size);
bool isSoundLibraryId(const char* source);
void setSoundLibraryPlatform(const char* platform);
bool soundModelPath(const char* name, char* out, uint32_t size);
bool soundLibraryFilePath(const char* source, char* path, uint32_t pathSize, char* entryOut, uint32_t entrySize,
                          bool* inFile);
bool isAmpedSoundLibraryInstrument(const char* source);
// Empties the installed table (tests, and a platform that scans again).
void clearInstalledSounds();

}  // namespace kv
