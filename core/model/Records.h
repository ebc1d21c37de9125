#pragma once

#include <cstdint>
#include <cstring>

namespace kv {

// The 31 record kinds of a song. Every row is a fixed little-endian image
// whose first 32-bit word is its key; rows compare and hash byte for byte,
// so reserved bytes stay zero and texts are zero-filled behind their end.
enum RecordKind : uint32_t {
    kRecordTrack = 1,
    kRecordVoice = 2,
    kRecordClipContent = 3,
    kRecordPlacement = 4,
    kRecordTempoPoint = 5,  // keyed by the low 32 bits of its tick
    kRecordMeter = 6,       // keyed by bar
    kRecordRecordingPlacement = 7,
    kRecordSyncPin = 8,
    kRecordAutomationLane = 9,
    kRecordMarker = 10,
    kRecordAutoContent = 11,
    kRecordAutoPlacement = 12,
    kRecordKeySignature = 13,  // keyed by bar
    kRecordPatchNode = 14,
    kRecordPatchWire = 15,
    kRecordBus = 16,
    kRecordSend = 17,
    kRecordScoreStyle = 18,  // single row, key 1
    kRecordPresentation = 19,
    kRecordPlaylist = 20,
    kRecordPlaylistStep = 21,
    kRecordTake = 22,
    kRecordSongInfo = 23,  // single row, key 1
    kRecordSmartPart = 24,
    kRecordTuplet = 25,
    kRecordSlur = 26,
    kRecordClef = 27,
    kRecordReadBar = 28,
    kRecordIgnoreZone = 29,
    kRecordMaster = 30,  // single row, key 1
    kRecordLayer = 31,
};

constexpr uint32_t kRecordKindCount = 31;

// A History image holds any row; no kind may outgrow it.
constexpr uint32_t kMaxRowSize = 576;

// Row bytes of a kind; 0 for a kind outside 1..31.
uint32_t recordSize(uint32_t kind);

// Kinds whose key is an id drawn from the Document's id counter.
inline bool isIdKeyedKind(uint32_t kind) {
    return kind >= 1 && kind <= kRecordKindCount && kind != kRecordTempoPoint && kind != kRecordMeter &&
           kind != kRecordKeySignature && kind != kRecordScoreStyle && kind != kRecordSongInfo &&
           kind != kRecordMaster;
}

// The key word of a row image.
inline uint32_t rowKey(const void* row) {
    uint32_t key;
    std::memcpy(&key, row, sizeof key);
    return key;
}

}  // namespace kv
