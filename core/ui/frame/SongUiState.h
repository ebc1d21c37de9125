#pragma once

#include <cstdint>

namespace kv {

struct KVView;

constexpr uint32_t kMaxSongViews = 64;

// What the views of one song share: who is registered, who owns the
// transport, playback and the counters views compare between frames.
struct SongUiState {
    KVView* views[kMaxSongViews];
    uint32_t viewCount;
    KVView* transportOwner;
    KVView* lastInput;
    uint32_t changeCounter;   // raised when a view changes what others show
    uint32_t changeCounter2;
    uint32_t proposalCounter;
    uint32_t playSerial;
    uint32_t keepSerial;
    uint8_t playing;
    double playStartTick;     // where playback started
    double playStartTime;     // wall time of the start, seconds
    double speed;             // 0 means 1
    double loopStart, loopEnd;
    uint8_t loopOn;
};

// Adds a view unless it is there or the list is full (a 65th view works but
// other views do not see it).
void registerSongView(SongUiState* song, KVView* view);
// Takes a view out by moving the last one into its place.
void leaveSongView(SongUiState* song, KVView* view);

}  // namespace kv
