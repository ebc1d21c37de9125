#include "core/ui/score/ScoreThemes.h"

#include <cstring>

namespace kv {

namespace {

constexpr ScoreTheme kThemes[kScoreThemeCount] = {
    {"Workspace", "workspace", 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"Paper", "paper", 0xf3eee3ff, 0x6b5a401e, 0x46423cff, 0x161514ff, 0x1c1b19ff, 0x7a7266ff, 0xc4452bff,
     0xc4452bff, 0x2b63c9ff},
    {"Classic", "classic", 0xffffffff, 0, 0x808080ff, 0x000000ff, 0x000000ff, 0x7a7a7aff, 0xe0452cff, 0xe0452cff,
     0x2f6fe0ff},
    {"Sepia", "sepia", 0xf5e6c7ff, 0x6e523628, 0x8c6d52ff, 0x3d2624ff, 0x3d2624ff, 0x8c6d52ff, 0xb8452aff,
     0xb8452aff, 0x2e64b8ff},
    {"Dark", "dark", 0x1f1f1fff, 0, 0x595959ff, 0xe0e0e0ff, 0xe0e0e0ff, 0x8a8a8aff, 0xff6a4dff, 0xff6a4dff,
     0x5a9cffff},
    {"Midnight Blue", "midnight", 0x0d1c29ff, 0, 0x334759ff, 0xbfd6deff, 0xbfd6deff, 0x6f8795ff, 0xff8a5cff,
     0xff8a5cff, 0x6fb3ffff},
    {"Solarized Light", "solarized-light", 0xfdf6e3ff, 0, 0xb5ab8cff, 0x586e75ff, 0x586e75ff, 0x93a1a1ff,
     0xdc322fff, 0xcb4b16ff, 0x268bd2ff},
    {"Solarized Dark", "solarized-dark", 0x002b36ff, 0, 0x1a4a55ff, 0x93a1a1ff, 0x93a1a1ff, 0x586e75ff, 0xdc322fff,
     0xcb4b16ff, 0x268bd2ff},
};

}  // namespace

const ScoreTheme& scoreTheme(uint32_t n) { return kThemes[n < kScoreThemeCount ? n : 0]; }

int32_t scoreThemeFromId(const char* id) {
    if (!id) return -1;
    for (uint32_t i = 0; i < kScoreThemeCount; ++i)
        if (std::strcmp(kThemes[i].id, id) == 0) return int32_t(i);
    return -1;
}

}  // namespace kv
