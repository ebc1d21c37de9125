#include "core/ui/layout/PaneKinds.h"

#include <cstring>

namespace kv {
namespace {

struct KindRow {
    const char* key;
    bool linkable;
    bool sharesTracks;
};

constexpr KindRow kKinds[kPaneKindCount] = {
    {"tracks", true, true},     {"arrangement", true, true}, {"mixer", true, true},
    {"video", false, false},    {"sound", true, false},      {"score", true, true},
    {"scoreSetup", false, false}, {"transport", false, false}, {"playlist", false, false},
    {"display", true, true},    {"stage", true, true},       {"midi", false, false},
    {"cloud", false, false},    {"image", true, false},      {"inspector", false, false},
    {"chart", true, false},     {"instrument", true, false}, {"session", false, false},
    {"changes", false, false},  {"share", false, false},     {"assistant", true, false},
};

}  // namespace

const char* paneKindKey(uint32_t kind) { return kind < kPaneKindCount ? kKinds[kind].key : ""; }

int32_t paneKindFromKey(const char* text) {
    if (!text) return -1;
    for (uint32_t i = 0; i < kPaneKindCount; ++i)
        if (std::strcmp(kKinds[i].key, text) == 0) return int32_t(i);
    return -1;
}

bool paneKindLinkable(uint32_t kind) { return kind < kPaneKindCount && kKinds[kind].linkable; }
bool paneKindSharesTracks(uint32_t kind) { return kind < kPaneKindCount && kKinds[kind].sharesTracks; }

}  // namespace kv
