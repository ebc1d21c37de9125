#pragma once

#include <cstdint>

namespace kv {

// A named colour set for engraved music. Colours are 0xRRGGBBAA; 0 stands
// for the workspace palette's colour of the same role.
struct ScoreTheme {
    const char* name;  // English; translated where shown
    const char* id;    // kept in preferences, pane states and presentations
    uint32_t page;
    uint32_t grain;  // paper grain tint, alpha its strength; 0 a plain page
    uint32_t staffLines;
    uint32_t ink;
    uint32_t text;
    uint32_t secondaryText;
    uint32_t playhead;
    uint32_t played;
    uint32_t selection;
};

constexpr uint32_t kScoreThemeCount = 8;

// Theme n; 8 or more gives theme 0 ("workspace").
const ScoreTheme& scoreTheme(uint32_t n);
// The theme whose id equals the text exactly, -1 for none (null included).
int32_t scoreThemeFromId(const char* id);

}  // namespace kv
