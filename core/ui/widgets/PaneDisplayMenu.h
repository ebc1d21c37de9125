#pragma once

#include <cstdint>

#include "core/ui/widgets/MenuItems.h"

namespace kv {

// Command kinds in the high byte of a display item's command id.
constexpr uint32_t kDisplaySettingCommand = 0x0C000000;
constexpr uint32_t kScoreSetupCommand = 0x0D000000;
constexpr uint32_t kShowTrackCommand = 0x0F000000;
constexpr uint32_t kPaneHelpCommand = 0x10000000;
constexpr uint32_t kPinPaneCommand = 0x12000000;
constexpr uint32_t kCompareCommand = 0x13000000;

constexpr uint32_t displaySetting(uint32_t setting, uint32_t value) {
    return kDisplaySettingCommand | setting << 8 | value;
}

// A snapshot of a pane's display state; the menu is built from it alone.
struct DisplayState {
    uint8_t colourNotesBy;
    uint8_t grid;
    uint8_t followPlayhead;
    uint8_t viewFlags;   // 0x01 value bars, 0x02 bends, 0x04 articulations, 0x08 snap, 0x10 TAB, 0x20 align to time, 0x40 page view, 0x80 concert pitch
    uint8_t songRows;    // 0x01 markers, 0x02 signature, 0x04 key, 0x08 chords, 0x10 tempo, 0x20 lyrics, 0x40 rhythm
    uint8_t musicFont;
    uint8_t scoreTheme;
    uint8_t breakAtCaret;  // 255 no bar at the caret
    uint8_t stageLayout, barsPerLine, stageTheme, stageShow, stageHeader, stageSize, stageLook, bandStyle;
    uint8_t canLayOutFresh;
    uint8_t noteInspectorShown;
    uint8_t stepGridOnDrumLanes;
    uint8_t instrumentFaceSetting, instrumentFace, otherTracks, neck, labels, orientation, fretSpacing, range,
        numberFromCapo, fallingNotes, lookAhead, keysSize, overlay, scale, root, position, positionCount;
    uint8_t compare;  // 0 nothing to compare, 1 available, 2 comparing
    uint8_t changesOnly;
    uint8_t toolsTray;  // 0 not offered, 1 hidden, 2 shown
    uint8_t paletteShown;
    uint8_t sendsShown, busesShown, narrowStrips;
    uint8_t kitsOpen;  // 0 none, 1 some, 2 all
    uint8_t patchView, allChannels, soundOrientation, soundPaneShown;
    uint8_t allPartsOverride;
    uint8_t videoFlags;  // 0x01 placed, 0x02 caret away from its start, 0x04 frame not lined up, 0x08 replaceable, 0x10 may edit
    int32_t followedTrack;
};

// The tracks offered by the Stage pane's Part submenu.
struct DisplayMenuTracks {
    uint32_t trackCount;
    int32_t (*trackId)(void* user, uint32_t index);
    const char* (*trackName)(void* user, uint32_t index);
    void* user;
    uint8_t allTracks;
    uint32_t selectedCount;
    const int32_t* selected;
};

// Builds the pane's display menu into out; items past capacity are dropped.
// Answers the number written.
uint32_t paneDisplayMenu(uint32_t kind, const DisplayState& state, const DisplayMenuTracks& tracks, MenuItem* out,
                         uint32_t capacity, uint8_t includeHelp);

// Shared submenus, appended after count items; answer the new count.
uint32_t colourNotesBySubmenu(const DisplayState& state, MenuItem* out, uint32_t count, uint32_t capacity);
uint32_t followPlayheadSubmenu(const DisplayState& state, MenuItem* out, uint32_t count, uint32_t capacity);

// The name of a snap grid 0 to 12; "" above.
const char* snapModeName(uint32_t grid);

}  // namespace kv
