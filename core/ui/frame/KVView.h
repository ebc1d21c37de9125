#pragma once

#include <cstdint>

#include "core/base/Allocator.h"

namespace kv {

struct Document;
struct ScoreViewCache;

// One pane's interface state. Only the part the song model's helpers use is
// here so far: the song it shows, its allocator, its current track and the
// engraving it keeps between frames.
struct KVView {
    Document* document;
    Allocator* allocator;    // everything that outlives a frame; null: the default one
    int32_t currentTrack;    // index in the Document's track table
    ScoreViewCache* scoreCache;  // null until the score is first laid out

    // Gives the score cache back to the view's allocator; nothing without one.
    void freeScoreCache();
};

enum InputFamily : uint32_t {
    kInputStrings = 0,
    kInputKeys = 1,
    kInputDrums = 2,
    kInputOther = 3,
};

// How notes are entered on the view's current track.
uint32_t trackInputFamily(const KVView& view);

}  // namespace kv
