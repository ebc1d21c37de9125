#include "core/net/Permissions.h"

#include <cstring>

#include "core/edit/HistoryStep.h"
#include "core/model/Document.h"

namespace kv {

namespace {

struct RoleRights {
    uint32_t areaMask;
    uint8_t ownTracksOnly;
};

constexpr RoleRights kRoles[5] = {
    {kAllAreas, 0},                                           // Editor
    {kAreaNotes | kAreaSound | kAreaPlaylists | kAreaPlayback, 1},  // Player
    {kAreaPlaylists | kAreaPlayback, 0},                      // Student
    {0, 0},                                                   // Reader
    {kAllAreas, 0},                                           // Custom
};

constexpr uint32_t kTrackAreas = kAreaNotes | kAreaArrangement | kAreaSound;

}  // namespace

void Permissions::init(uint8_t roleNumber) {
    std::memset(this, 0, sizeof *this);
    role = roleNumber >= 5 ? kRoleEditor : roleNumber;
    areaMask = kRoles[role].areaMask;
    ownTracksOnly = kRoles[role].ownTracksOnly;
}

bool Permissions::hasTrack(int32_t track) const {
    const uint32_t n = trackCount < kMaxOwnTracks ? trackCount : kMaxOwnTracks;
    for (uint32_t i = 0; i < n; ++i)
        if (tracks[i] == track) return true;
    return false;
}

bool Permissions::allows(uint32_t area, int32_t track) const {
    if (!(area & areaMask)) return false;
    if (!(area & kTrackAreas) || !ownTracksOnly) return true;
    return track != 0 && hasTrack(track);
}

bool Permissions::isListenOnly() const { return (areaMask & ~kAreaPlayback) == 0; }

uint8_t Permissions::roleOf(uint32_t areaMask, uint8_t ownTracksOnly) {
    if (areaMask == kAllAreas && !ownTracksOnly) return kRoleEditor;
    if (areaMask == kRoles[kRolePlayer].areaMask && ownTracksOnly) return kRolePlayer;
    if (areaMask == kRoles[kRoleStudent].areaMask && !ownTracksOnly) return kRoleStudent;
    if (areaMask == 0 && !ownTracksOnly) return kRoleReader;
    return kRoleCustom;
}

bool Permissions::check(const Document& doc, const HistoryStep& step, uint32_t* outArea, int32_t* outTrack) const {
    if (areaMask == kAllAreas && !ownTracksOnly) return true;
    for (const HistoryChange& c : step.changes) {
        uint32_t area = 0;
        int32_t track = 0;
        changeArea(doc, step, c, &area, &track);
        bool refused = !(area & areaMask);
        if (!refused && (area & kTrackAreas) && ownTracksOnly) refused = track == 0 || !hasTrack(track);
        if (refused) {
            if (outArea) *outArea = area;
            if (outTrack) *outTrack = track;
            return false;
        }
    }
    return true;
}

const char* refusalText(uint32_t area) {
    switch (area) {
        case kAreaNotes: return "The host hasn\u2019t let you change these notes.";
        case kAreaArrangement: return "The host hasn\u2019t let you change the arrangement.";
        case kAreaSound: return "The host hasn\u2019t let you change this sound.";
        case kAreaScoreLook: return "The host hasn\u2019t let you change the score\u2019s look.";
        case kAreaPlaylists: return "The host hasn\u2019t let you change the playlists.";
        default: return "You\u2019re following along: the host can let you edit.";
    }
}

}  // namespace kv
