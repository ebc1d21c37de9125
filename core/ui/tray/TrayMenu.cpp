#include <cstdio>
#include <cstring>

#include "core/app/Preferences.h"
#include "core/l10n/LocalText.h"
#include "core/l10n/Placeholders.h"
#include "core/l10n/TextCut.h"
#include "core/model/Document.h"
#include "core/model/DrumPieces.h"
#include "core/model/NoteNames.h"
#include "core/ui/frame/KVView.h"
#include "core/ui/frame/SongUiState.h"
#include "core/ui/layout/PaneKinds.h"
#include "core/ui/tray/Tray.h"

namespace kv {

namespace {

constexpr const char* kTabContext = "the tray: a tool\xE2\x80\x99s tab";

LocalText gToolNames[kTrayToolCount + 1] = {
    LocalText(""),
    LocalText("Transpose", kTabContext), LocalText("Review", kTabContext),    LocalText("Tuner", kTabContext),
    LocalText("Keypad", kTabContext),    LocalText("Note Input", kTabContext), LocalText("Chords", kTabContext),
    LocalText("Instrument", kTabContext), LocalText("Brush", kTabContext),    LocalText("Chord", kTabContext),
    LocalText("Graces", kTabContext),    LocalText("Modifier", kTabContext),  LocalText("Bend", kTabContext),
    LocalText("Smart", kTabContext),     LocalText("Note", kTabContext),      LocalText("Ask", kTabContext),
    LocalText("Shortcuts", kTabContext),
};
LocalText gDrumpad("Drumpad", kTabContext);
LocalText gKeys("Keys", kTabContext);

constexpr uint32_t kToolsListBase = 29300;
constexpr uint32_t kKeepBase = 29340;
constexpr uint32_t kCloseBase = 29380;
constexpr uint32_t kHearChords = 29420;
constexpr uint32_t kCloseTrayId = 29440;
constexpr uint32_t kPositionAuto = 29441;
constexpr uint32_t kPositionSide = 29443;

const Track* caretTrack(const KVView* v) {
    const Document* d = v->document;
    if (!d || v->currentTrack < 0 || uint32_t(v->currentTrack) >= d->tracks.count) return nullptr;
    return &d->tracks.data[v->currentTrack];
}

bool dismissedSelection(const KVView* v, uint32_t n) { return isSelectionTool(n) && v->traySelectionDismissed; }

bool calledAndShown(KVView* v, uint32_t n) {
    return KVView::trayApplies(v) && KVView::trayToolAvailable(v, n) && trayCalledFor(v, n) &&
           !dismissedSelection(v, n);
}

uint16_t checkFlags(bool on) { return uint16_t(on ? 0x13 : 0x11); }

void setPosition(uint8_t position) {
    if (preferences()->trayPosition == position) return;
    Preferences p = *preferences();
    p.trayPosition = position;
    setPreferences(&p);
}

void flipHearChords() {
    Preferences p = *preferences();
    p.hearChords = !p.hearChords;
    setPreferences(&p);
}

void removeTool(KVView* v, uint32_t n) {
    const uint32_t bit = 1u << n;
    v->trayKept &= ~bit;
    if (trayToolFlags(n) & kToolFromStart) v->trayRemoved |= bit;
}

// The detail a Keypad or Bend tab carries, or false when it has none.
bool tabDetail(KVView* v, uint32_t tool, char* out, uint32_t size, const char** name) {
    *name = KVView::trayToolName(v, tool);
    out[0] = 0;
    if (tool == kToolKeypad) {
        const Track* t = caretTrack(v);
        if (!t || v->paneKind == kPaneScore) return false;
        if (t->kind == kTrackDrums) {
            if (v->caretString >= t->count) return false;
            uint32_t piece = 0, technique = 0;
            drumPieceOfNote(t->tuning[v->caretString], &piece, &technique);
            const DrumPiece* p = drumPiece(piece);
            if (!p || !p->name || !p->name[0]) return false;
            copyCut(out, size, p->name, false);
            return true;
        }
        if (t->kind == kTrackKeys) {
            *name = gKeys.get();
            return false;
        }
        if (t->kind == kTrackStrings && t->count) {
            *name = gToolNames[kToolKeypad].get();
            if (t->tuning[0] < 50) {
                copyCut(out, size, tr<"Bass", "the tray: a tool\xE2\x80\x99s tab">(), false);
                return true;
            }
            if (v->caretString < t->count) {
                formatNoteName(t->tuning[v->caretString], out, size, 0);
                return out[0] != 0;
            }
        }
        return false;
    }
    if (tool == kToolBend && v->song && v->song->selectedEntityCount == 1 && v->document) {
        const uint64_t e = v->song->selectedEntities[0];
        const Document* d = v->document;
        if (d->entities.isAlive(e) && (d->entities.mask(e) & ComponentBit::kBend)) {
            const char* label = d->entities.component<Bend>(e).amountLabel();
            if (label && label[0]) {
                copyCut(out, size, label, false);
                return true;
            }
        }
        return false;
    }
    if (tool == kToolNote && v->song && v->song->selectedEntityCount > 1) {
        const char* text = trPlural<"{n} Note", "{n} Notes", "the tray: a tool\xE2\x80\x99s tab">(
            v->song->selectedEntityCount);
        const FormatArg arg = argUnsigned("n", v->song->selectedEntityCount);
        char buffer[64];
        formatCut(buffer, sizeof buffer, text, &arg, 1);
        // The count is the whole label, with no separate detail.
        copyCut(out, size, buffer, false);
        *name = nullptr;
        return true;
    }
    return false;
}

}  // namespace

const char* KVView::trayToolName(const KVView* v, uint32_t n) {
    if (!isTrayTool(n)) return "";
    if (n == kToolKeypad) {
        const Track* t = caretTrack(v);
        if (t && t->kind == kTrackDrums) return gDrumpad.get();
        if (t && t->kind == kTrackKeys && v->paneKind != kPaneScore) return gKeys.get();
    }
    if (n == kToolAsk) return tr<"Ask", "the tools tray: the Assistant\xE2\x80\x99s tool, its tab">();
    return gToolNames[n].get();
}

uint32_t KVView::formatTrayToolName(const KVView* v, uint32_t n, char* buffer, uint32_t size) {
    if (!buffer || !size) return 0;
    return copyCut(buffer, size, trayToolName(v, n), false);
}

uint32_t KVView::trayTabLabel(KVView* v, uint32_t n, uint32_t form, char* buffer, uint32_t size) {
    if (!buffer || !size) return 0;
    buffer[0] = 0;
    if (!isTrayTool(n)) return 0;
    if (form == 2 || size < 2) return copyCut(buffer, size, trayToolName(v, n), false);
    char detail[64];
    const char* name;
    const bool has = tabDetail(v, n, detail, sizeof detail, &name);
    if (form == 4) {
        const Track* t = caretTrack(v);
        const bool drumPad = n == kToolKeypad && t && t->kind == kTrackDrums && v->paneKind != kPaneScore;
        return drumPad && has ? copyCut(buffer, size, detail, false) : 0;
    }
    if (!has) return copyCut(buffer, size, name, false);
    if (!name) return copyCut(buffer, size, detail, false);
    const char* separator = form == 3 ? " \xC2\xB7 " : "  \xC2\xB7  ";
    char joined[160];
    std::snprintf(joined, sizeof joined, "%s%s%s", name, separator, detail);
    return copyCut(buffer, size, joined, false);
}

uint8_t KVView::trayToolIcon(const KVView* v, uint32_t n) {
    static constexpr uint8_t kIcons[kTrayToolCount + 1] = {0, 1, 2, 3, 4, 13, 16, 14, 17, 5, 6, 7, 8, 9, 10, 18, 19};
    if (!isTrayTool(n)) return 0;
    if (n == kToolKeypad) {
        const Track* t = caretTrack(v);
        if (t && t->kind == kTrackDrums) return 11;
        if (t && t->kind == kTrackKeys && v->paneKind != kPaneScore) return 15;
        return 4;
    }
    return kIcons[n];
}

bool KVView::trayInTransportBar(KVView* v) {
    return v->trayCompanion && isCompact(v) && !v->isDisplay && !trayDockedAtSide(v);
}

void KVView::frontTrayChipTool(KVView* v) {
    const uint8_t t = trayChipTool(v, nullptr);
    if (!t) return;
    v->trayExpanded = 0;
    openTrayTool(v, t);
    v->trayFront = t;
    v->redraw = 1;
}

void KVView::addMenuItem(KVView* v, int32_t id, const char* label, uint16_t flags, uint16_t level) {
    if (v->menuListCount >= kViewMenuCapacity) return;
    const char* text = "";
    const uint32_t n = label ? uint32_t(std::strlen(label)) : 0;
    if (n && v->menuTextUsed + n + 1 <= kViewMenuTextBytes) {
        char* at = v->menuText + v->menuTextUsed;
        std::memcpy(at, label, n + 1);
        v->menuTextUsed += n + 1;
        text = at;
    }
    v->menuList[v->menuListCount++] = {id, level, flags, text};
}

void KVView::trayToolMenuItems(KVView* v, uint32_t n, bool withKeep) {
    if (!isTrayTool(n)) return;
    char label[64];
    if (withKeep && (trayToolFlags(n) & kToolKeepable)) {
        const FormatArg arg = argText("tool", trayToolName(v, n));
        formatCut(label, sizeof label, tr<"Keep {tool} in the Tray">(), &arg, 1);
        addMenuItem(v, int32_t(kKeepBase + n), label, checkFlags(trayToolKept(v, n)), 0);
    }
    if (n == kToolChords) addMenuItem(v, kHearChords, tr<"Hear Chords as You Tap">(), checkFlags(preferences()->hearChords), 0);
    if (n != kToolReview && calledAndShown(v, n)) {
        const FormatArg arg = argText("tool", trayToolName(v, n));
        formatCut(label, sizeof label, tr<"Close {tool}">(), &arg, 1);
        addMenuItem(v, int32_t(kCloseBase + n), label, kMenuEnabled, 0);
    }
}

void KVView::trayMenu(KVView* v, float x, float y, uint32_t a, uint32_t b) {
    v->menuListCount = 0;
    v->menuTextUsed = 0;
    if (a) {
        v->trayMenuTool = isTrayTool(a) ? uint8_t(a) : 0;
        trayToolMenuItems(v, a, true);
    } else {
        v->trayMenuTool = isTrayTool(b) ? uint8_t(b) : trayFrontToolNow(v);
        const bool applies = trayApplies(v);
        addMenuItem(v, 0, tr<"Tools">(), 0, 0);
        for (uint32_t n = 1; n <= kTrayToolCount; ++n) {
            if (!applies || !trayToolAvailable(v, n)) continue;
            const bool called = trayCalledFor(v, n) && !dismissedSelection(v, n);
            if (!trayOffered(v, n) && !called) continue;
            const bool inTray = called || trayToolKept(v, n);
            addMenuItem(v, int32_t(kToolsListBase + n), trayToolName(v, n), inTray ? 3 : 1, 0);
        }
        const uint32_t m = v->trayMenuTool;
        if (isTrayTool(m) && calledAndShown(v, m)) {
            const uint32_t mark = v->menuListCount;
            addMenuItem(v, 0, "", kMenuSeparator, 0);
            addMenuItem(v, 0, trayToolName(v, m), 0, 0);
            trayToolMenuItems(v, m, false);
            if (v->menuListCount == mark + 2) v->menuListCount = mark;
        }
        if (!isCompact(v) && !v->isDisplay && usesTouchTray(v)) {
            const uint8_t position = preferences()->trayPosition;
            addMenuItem(v, 0, "", kMenuSeparator, 0);
            addMenuItem(v, 0, tr<"Tray Position">(), 0, 0);
            addMenuItem(v, 29442, tr<"Bottom", "the tray\xE2\x80\x99s position">(), checkFlags(position == 1), 0);
            addMenuItem(v, 29443, tr<"Side", "the tray\xE2\x80\x99s position">(), checkFlags(position == 2), 0);
            addMenuItem(v, 29441, tr<"Auto", "the tray\xE2\x80\x99s position">(), checkFlags(position == 0), 0);
        }
        bool closable = false;
        if (isCompact(v) || applies)
            for (uint32_t n = 1; n <= kTrayToolCount && !closable; ++n)
                closable = n != kToolReview && calledAndShown(v, n);
        if (closable) {
            addMenuItem(v, 0, "", kMenuSeparator, 0);
            addMenuItem(v, kCloseTrayId, tr<"Close Tray">(), kMenuEnabled, 0);
        }
    }
    v->menuX = x;
    v->menuY = y;
    ++v->menuGeneration;
    v->menuBuilder = 1;
    v->menuBuilderTool = uint8_t(a);
    v->menuBuilderMenuTool = v->trayMenuTool;
    v->menuItems = v->menuList;
    v->menuCount = v->menuListCount;
    v->menuOpen = 1;
    v->redraw = 1;
}

bool KVView::trayMenuCommand(KVView* v, uint32_t id, uint32_t, double) {
    if (id > kToolsListBase && id <= kToolsListBase + kTrayToolCount) {
        const uint32_t n = id - kToolsListBase;
        const uint32_t bit = 1u << n;
        const uint8_t f = trayToolFlags(n);
        if (calledAndShown(v, n)) {
            removeTool(v, n);
            if (n != kToolReview) trayCloseTool(v, n);
        } else if (!(f & kToolKeepable)) {
            openTrayTool(v, n);
        } else if (!trayToolKept(v, n)) {
            v->trayRemoved &= ~bit;
            if (!(f & kToolFromStart)) v->trayKept |= bit;
            openTrayTool(v, n);
        } else {
            removeTool(v, n);
            if (trayApplies(v) && trayToolAvailable(v, n) && trayCalledFor(v, n) && n != kToolReview)
                trayCloseTool(v, n);
        }
        v->redraw = 1;
        return true;
    }
    if (id > kKeepBase && id <= kKeepBase + kTrayToolCount) {
        const uint32_t n = id - kKeepBase;
        const uint32_t bit = 1u << n;
        const uint8_t f = trayToolFlags(n);
        if (!(f & kToolKeepable)) return false;
        if (v->trayKept & bit) {
            removeTool(v, n);
        } else if (!(f & kToolFromStart) || (v->trayRemoved & bit)) {
            v->trayRemoved &= ~bit;
            if (!(f & kToolFromStart)) v->trayKept |= bit;
        } else {
            removeTool(v, n);
        }
        v->redraw = 1;
        return true;
    }
    if (id > kCloseBase && id <= kCloseBase + kTrayToolCount) {
        trayCloseTool(v, id - kCloseBase);
        return true;
    }
    if (id == kHearChords) {
        if (v->trayMenuTool == kToolChords) flipHearChords();
        return true;
    }
    if (id >= kPositionAuto && id <= kPositionSide) {
        setPosition(uint8_t(id - kPositionAuto));
        v->redraw = 1;
        return true;
    }
    if (id == kCloseTrayId) {
        closeTray(v);
        return true;
    }
    // The keypad's and the note cards' own menu ids: no handler answers them yet.
    return false;
}

}  // namespace kv
