#pragma once

#include <cstdint>

namespace kv {

enum MenuItemFlag : uint16_t {
    kMenuEnabled = 0x1,
    kMenuChecked = 0x2,
    kMenuSeparator = 0x4,
    kMenuHeading = 0x8,
    kMenuStaysOpen = 0x10,
};

// One entry of a flat menu. A submenu is a heading at level n followed by
// its items at level n + 1. A shortcut follows the label after a tab.
struct MenuItem {
    int32_t commandId;
    uint16_t level;
    uint16_t flags;
    const char* label;  // never null
};

// Drops separators that lead, repeat or trail (separators inside submenus
// are kept unless they trail); answers the new count.
uint32_t tidyMenuSeparators(MenuItem* items, uint32_t count);

// Names of the pane kinds: untranslated for ids, translated for display.
const char* paneKindEnglishName(uint32_t kind);
const char* paneKindName(uint32_t kind);
const char* linkColourName(uint8_t colour);
const char* colourNotesByName(uint8_t choice);
const char* allTracksText();
const char* downloadAllText();
const char* workspaceText();

}  // namespace kv
