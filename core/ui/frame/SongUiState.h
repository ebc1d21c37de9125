#pragma once

#include <cstdint>

namespace kv {

struct KVView;

constexpr uint32_t kMaxWindowNotices = 3;
constexpr uint32_t kMaxPendingActions = 4;

// Producers' tags of window notices.
constexpr uint32_t kNoticeTagUpdate = 0x55504454;          // 'UPDT' tracks kept from a newer version
constexpr uint32_t kNoticeTagPlugins = 0x46504C47;         // 'FPLG'
constexpr uint32_t kNoticeTagAvailability = 0x57444946;    // 'WDIF'

enum WindowNoticeKind : uint32_t {
    kNoticeKindPlain = 0,
    kNoticeKindWarning = 4,
    kNoticeKindError = 5,
    kNoticeKindGoTo = 6,
    kNoticeKindIcon = 9,
    kNoticeKindSheet = 10,
};

// One card of the song window's notice stack.
struct WindowNotice {
    uint32_t kind;
    uint32_t badgeColour;  // 0 none
    uint32_t trackId;      // kind 6
    uint32_t id;
    int64_t tick;          // kind 6
    double shownSeconds;
    double lastUpdate;     // -1 until first shown
    char badgeText[8];
    char title[80];
    char detail[224];
    char actionLabel[40];  // empty: no action
    uint32_t icon;
    uint32_t tag;
    float lifetime;        // 0 the default; below 0 until dismissed
    uint8_t wide;
};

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

    // The song's shared selection, kept by its owner (the note editing UI).
    const uint64_t* selectedEntities;
    uint32_t selectedEntityCount;
    const uint32_t* selectedPlacements;  // placement ids
    uint32_t selectedPlacementCount;
    uint32_t selectionRevision;          // raised whenever the selection changes
    uint64_t selectedChord;              // the selected chord symbol, 0 none
    uint64_t selectedSmartPart;          // 0 none

    // Song-wide status notices: each counter raised once per event.
    char sharedNotice[96];
    double sharedNoticeSeconds;
    uint32_t sharedNoticeCounter;
    uint32_t refusedEditCounter;   // an edit was tried on a read-only song
    uint32_t readOnlyCounter;      // "Read only · Keep to edit"
    uint32_t notKeptCounter;       // "Changes here aren't kept"
    uint8_t readOnly;
    uint8_t readOnlyShown;         // the keep-to-edit notice was shown once

    WindowNotice notices[kMaxWindowNotices];
    uint32_t noticeCount;
    uint32_t noticeCounter;
    uint32_t sheetRequest;
    uint32_t pendingActions[kMaxPendingActions];
    uint32_t pendingCount;

    // Posts a notice (the oldest goes when three are queued); answers its id.
    static uint32_t postNotice(SongUiState* song, const WindowNotice& notice);
    // Removes the notice at index; answers the new count.
    static uint32_t removeNotice(SongUiState* song, uint32_t index);
};

// Adds a view unless it is there or the list is full (a 65th view works but
// other views do not see it).
void registerSongView(SongUiState* song, KVView* view);
// Takes a view out by moving the last one into its place.
void leaveSongView(SongUiState* song, KVView* view);

}  // namespace kv
