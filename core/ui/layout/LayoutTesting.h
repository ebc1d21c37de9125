#pragma once

// Helpers for layout tests: texts of layouts and a check of the tree rules.

#include <cstring>
#include <string>

#include "core/ui/layout/Layout.h"

namespace kv {

inline std::string layoutText(const Layout& l) {
    Array<char> out;
    out.init(nullptr);
    l.writeJson(&out);
    std::string s(out.data ? out.data : "", out.count);
    out.free();
    return s;
}

inline bool frameSound(const LayoutFrame* f, const LayoutWindow& w, bool* focusSeen, bool* maxSeen, std::string* why) {
    if (!f) return *why = "null frame", false;
    if (!f->first != !f->second) return *why = "split with one child", false;
    if (f->first) {
        if (!(f->ratio > 0 && f->ratio < 1)) return *why = "ratio", false;
        if (f->axis > 1) return *why = "axis", false;
        return frameSound(f->first, w, focusSeen, maxSeen, why) && frameSound(f->second, w, focusSeen, maxSeen, why);
    }
    if (f->pane.kind >= kPaneKindCount) return *why = "kind", false;
    if (f->pane.trackCount && !f->pane.tracks) return *why = "tracks", false;
    if (w.hasFocused && std::memcmp(w.focused.bytes, f->pane.id.bytes, 16) == 0) *focusSeen = true;
    if (w.hasMaximized && std::memcmp(w.maximized.bytes, f->pane.id.bytes, 16) == 0) *maxSeen = true;
    return true;
}

// Every rule the operations keep: window 0 present, trees whole, focused and
// maximized panes inside their windows, ids unique, linked track lists equal.
inline bool layoutSound(Layout& l, std::string* why) {
    if (l.windows.count == 0) return *why = "no window", false;
    for (uint32_t i = 0; i < l.windows.count; ++i) {
        const LayoutWindow& w = l.windows.data[i];
        bool focusSeen = false, maxSeen = false;
        if (!frameSound(w.root, w, &focusSeen, &maxSeen, why)) return false;
        if (w.hasFocused && !focusSeen) return *why = "focused pane outside its window", false;
        if (w.hasMaximized && !maxSeen) return *why = "maximized pane outside its window", false;
        if (w.frameCount > kMaxWindowFrame) return *why = "frame count", false;
    }
    const uint32_t n = l.paneCount();
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = i + 1; j < n; ++j) {
            const LayoutPane* a = l.paneAt(i);
            const LayoutPane* b = l.paneAt(j);
            if (std::memcmp(a->id.bytes, b->id.bytes, 16) == 0) return *why = "duplicate id", false;
            if (a->link && a->link == b->link && paneKindSharesTracks(a->kind) && paneKindSharesTracks(b->kind)) {
                if (a->hasTracks != b->hasTracks || a->trackCount != b->trackCount ||
                    (a->trackCount && std::memcmp(a->tracks, b->tracks, a->trackCount * 4ull) != 0))
                    return *why = "linked panes show different tracks", false;
            }
            if (a->link && !paneKindLinkable(a->kind)) return *why = "unlinkable kind linked", false;
        }
    return true;
}

}  // namespace kv
