#pragma once

#include <cstdint>

namespace kv {

// Where the new-song chooser runs and what it may offer; zeroed is valid.
struct ChooserContext {
    uint32_t platform;  // 0 Mac, 1 PC, 2 iPad, 3 iPhone, 4 Android, 5 browser
    uint32_t phone;
    uint32_t signedIn;
    uint32_t assistant;
    uint32_t camera;
    uint32_t canRecord;
    uint32_t youTube;  // video links are accepted
    uint32_t offline;
};

constexpr uint32_t kChooserBrowser = 5;

// The translated title of a Bring a Song In tile (way 0..5); "" for any other
// way. A null context reads as zeroed.
const char* bringInTileText(uint32_t way, const ChooserContext* context);

}  // namespace kv
