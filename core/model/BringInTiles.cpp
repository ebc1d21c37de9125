#include "core/model/BringInTiles.h"

namespace kv {

namespace {

constexpr uint32_t kHostPc = 1;
constexpr uint32_t kHostBrowser = 5;

}  // namespace

const char* bringInTileId(uint32_t tile) {
    static constexpr const char* kIds[kBringInTileCount] = {"ask", "picture", "pages", "import", "transcribe", "video"};
    return tile < kBringInTileCount ? kIds[tile] : "";
}

uint32_t bringInTiles(const BringInContext* context, uint32_t* out, uint32_t capacity) {
    if (!out || capacity == 0) return 0;
    BringInContext c = context ? *context : BringInContext{};
    uint32_t tiles[kBringInTileCount];
    uint32_t n = 0;
    if (c.askOffered) tiles[n++] = kBringInAsk;
    if (c.pictureOffered && c.kind != kHostPc && c.kind != kHostBrowser) tiles[n++] = kBringInPicture;
    if (c.kind == kHostBrowser) {
        tiles[n++] = kBringInImport;
        if (c.videoLinksOffered) tiles[n++] = kBringInVideo;
    } else {
        tiles[n++] = kBringInPages;
        tiles[n++] = kBringInImport;
        tiles[n++] = kBringInTranscribe;
        tiles[n++] = kBringInVideo;
    }
    uint32_t count = n < capacity ? n : capacity;
    for (uint32_t i = 0; i < count; ++i) out[i] = tiles[i];
    return count;
}

}  // namespace kv
