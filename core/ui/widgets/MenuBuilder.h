#pragma once

// Appending display menu items through the capacity check; shared by the
// pane display menus.

#include <cstdint>

#include "core/ui/widgets/MenuItems.h"
#include "core/ui/widgets/PaneDisplayMenu.h"

namespace kv {

inline constexpr uint16_t kChoice = kMenuEnabled | kMenuStaysOpen;
inline constexpr uint16_t kHeadingFlags = kMenuEnabled | kMenuHeading;

inline constexpr const char* kRowContext = "a song row in a pane\xE2\x80\x99s display menu";
inline constexpr const char* kColourContext = "what a pane colours notes by";
inline constexpr const char* kThemeContext = "a score theme";

// Appends through the capacity check.
struct MenuBuilder {
    MenuItem* out;
    uint32_t count;
    uint32_t capacity;
    void item(int32_t command, uint16_t level, uint16_t flags, const char* label) {
        if (count < capacity) out[count++] = {command, level, flags, label ? label : ""};
    }
    void choice(uint32_t command, uint16_t level, bool checked, const char* label) {
        item(int32_t(command), level, uint16_t(kChoice | (checked ? kMenuChecked : 0)), label);
    }
    void action(uint32_t command, uint16_t level, bool enabled, bool checked, const char* label) {
        item(int32_t(command), level, uint16_t((enabled ? kMenuEnabled : 0) | (checked ? kMenuChecked : 0)), label);
    }
    void heading(uint16_t level, const char* label) { item(0, level, kHeadingFlags, label); }
    void separator(uint16_t level) { item(0, level, kMenuSeparator, ""); }
};


void stageMenuItems(MenuBuilder& b, const DisplayState& s, const DisplayMenuTracks& tracks);
void instrumentMenuItems(MenuBuilder& b, const DisplayState& s);

}  // namespace kv
