#pragma once

#include <cstdint>

namespace kv {

struct Document;
struct HistoryStep;
struct HistoryChange;
struct Track;

// Areas of a song a participant may change (bits of Permissions::areaMask).
constexpr uint32_t kAreaNotes = 1;
constexpr uint32_t kAreaArrangement = 2;
constexpr uint32_t kAreaSound = 4;
constexpr uint32_t kAreaScoreLook = 8;
constexpr uint32_t kAreaPlaylists = 16;
constexpr uint32_t kAreaPlayback = 32;
constexpr uint32_t kAllAreas = 63;

constexpr uint8_t kRoleEditor = 0;
constexpr uint8_t kRolePlayer = 1;
constexpr uint8_t kRoleStudent = 2;
constexpr uint8_t kRoleReader = 3;
constexpr uint8_t kRoleCustom = 4;

constexpr uint32_t kMaxOwnTracks = 8;

// One participant's rights: the areas they may edit and, for notes,
// arrangement and sound, whether only their own listed tracks.
struct Permissions {
    uint32_t areaMask;
    uint8_t role;
    uint8_t ownTracksOnly;
    uint8_t trackCount;  // 0..8
    uint8_t reserved;
    int32_t tracks[kMaxOwnTracks];

    // The role's rights from the role table (5 or more reads as Editor); no tracks.
    void init(uint8_t roleNumber);
    // Whether an edit of that area on that track (0 none) may be offered.
    bool allows(uint32_t area, int32_t track) const;
    bool hasTrack(int32_t track) const;
    // No area but playback: no edit at all, nor undo or redo.
    bool isListenOnly() const;
    // Whether every change of the step is allowed; on refusal the first refused
    // change's area and track go to the outs when given.
    bool check(const Document& doc, const HistoryStep& step, uint32_t* outArea, int32_t* outTrack) const;

    // The role a set of rights amounts to.
    static uint8_t roleOf(uint32_t areaMask, uint8_t ownTracksOnly);
};

// The area and track (0 none) one change of a step touches.
void changeArea(const Document& doc, const HistoryStep& step, const HistoryChange& change, uint32_t* outArea,
                int32_t* outTrack);
// The track of an automation clip through its lane; when the Document no
// longer has them, the latest change of the step that held them; else 0.
int32_t automationPlacementTrack(const Document& doc, const HistoryStep& step, uint32_t autoClip);
// Two track rows equal apart from program, flags, volume, pan and lane mixes.
bool trackSameButMix(const Track& a, const Track& b);

// English text for a refused area, translated by the participant's side.
const char* refusalText(uint32_t area);

}  // namespace kv
