#pragma once

#include <cstdint>

namespace kv {

// The home screen's ways of bringing a song in.
enum BringInTile : uint32_t {
    kBringInAsk = 0,
    kBringInPicture = 1,
    kBringInPages = 2,
    kBringInImport = 3,
    kBringInTranscribe = 4,
    kBringInVideo = 5,
};

constexpr uint32_t kBringInTileCount = 6;

// What the host offers.
struct BringInContext {
    uint32_t kind;  // host kind; 1 and 5 take no pictures, 5 reads no pages
    bool askOffered;
    bool pictureOffered;
    bool videoLinksOffered;  // read only for host kind 5
};

// "ask", "picture", "pages", "import", "transcribe", "video"; "" above 5.
const char* bringInTileId(uint32_t tile);

// The tiles to show, in order, at most `capacity` of them; a null context reads as all zero.
uint32_t bringInTiles(const BringInContext* context, uint32_t* out, uint32_t capacity);

}  // namespace kv
