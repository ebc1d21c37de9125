#pragma once

#include <cstdint>

#include "core/base/Allocator.h"

namespace kv {

struct Document;
struct WavWriter;
struct SoundFontRef;
struct KitEntry;

// What an offline render asks: the output format, and how far past the end
// of the song its tails may ring.
struct OfflineRenderOptions {
    double sampleRate;   // 0 means 48 kHz
    uint32_t bits;       // 16, 24 or 32 (float); other values mean 24
    double tailSeconds;  // 0 means 10
    const SoundFontRef* soundFont;  // plays the SoundFont tracks; null leaves them silent
    const KitEntry* kits;           // the song's loaded sample kits by id; each is retained while rendering
    uint32_t kitCount;              // at most 16 are used
};

enum OfflineRenderResult : uint32_t {
    kOfflineRendered = 0,
    kOfflineNoMemory = 1,
    kOfflineTooLong = 2,  // the file would pass the WAV writer's limit
};

// Renders the whole song from its start, as an export does: a private engine
// of 512-frame blocks switched to offline, driven by its render call, until
// the song has ended and its tails have died away (or the tail time ran
// out). The file is built in out (initialised here, finished on success);
// the caller frees it. The same song gives the same bytes every time.
OfflineRenderResult renderSongToWav(Document* doc, Allocator* allocator, const OfflineRenderOptions* options,
                                    WavWriter* out);

}  // namespace kv
