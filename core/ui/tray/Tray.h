#pragma once

// The tools tray: its tool table, its layout record and the rows of
// callbacks through which it reaches the panels of its sixteen tools.

#include <cstdint>

#include "core/ui/frame/DrawList.h"

namespace kv {

struct KVView;
struct InputEvent;

enum TrayToolNumber : uint8_t {
    kToolNone = 0,
    kToolTranspose = 1,
    kToolReview = 2,
    kToolTuner = 3,
    kToolKeypad = 4,
    kToolNoteInput = 5,
    kToolChords = 6,
    kToolInstrument = 7,
    kToolBrush = 8,
    kToolChord = 9,
    kToolGraces = 10,
    kToolModifier = 11,
    kToolBend = 12,
    kToolSmart = 13,
    kToolNote = 14,
    kToolAsk = 15,
    kToolShortcuts = 16,
};
constexpr uint32_t kTrayToolCount = 16;

enum TrayToolFlag : uint8_t {
    kToolOwnsControls = 0x01,
    kToolKeepable = 0x02,
    kToolSelection = 0x04,
    kToolFromStart = 0x08,
};

struct TrayTool {
    const char* name;  // English tab name
    uint8_t flags;
};

// Row 0 is empty; tools 1 to 16 follow.
extern const TrayTool kTrayTools[kTrayToolCount + 1];

inline bool isTrayTool(uint32_t n) { return n >= 1 && n <= kTrayToolCount; }
inline bool isSelectionTool(uint32_t n) { return n >= kToolChord && n <= kToolNote; }
inline uint8_t trayToolFlags(uint32_t n) { return isTrayTool(n) ? kTrayTools[n].flags : 0; }

struct TrayRect {
    float x0, y0, x1, y1;
};

// One tool's row of callbacks; the view always comes first.
struct TrayToolOps {
    bool (*calledFor)(KVView* view);
    bool (*offered)(KVView* view);
    bool (*measure)(KVView* view, TrayRect* out);
    void (*draw)(KVView* view, DrawList* list);
    bool (*input)(KVView* view, const InputEvent* event);
    void (*close)(KVView* view);
    void (*open)(KVView* view);
};

extern const TrayToolOps kTrayToolOps[kTrayToolCount + 1];

constexpr uint32_t kMaxTrayTabs = 17;

// The tray's geometry for one frame, in the pane's points.
struct TrayLayout {
    uint8_t frontTool;
    uint8_t scrollable;
    uint8_t tabCount;
    uint8_t frontOwnsControls;
    uint8_t atSide;
    uint8_t hasWriteChip;
    uint8_t writeChipLit;
    uint8_t hasPlayButton;
    uint8_t expanded;
    uint8_t hasChartChip;
    TrayRect trayRect;
    TrayRect headerRect;
    TrayRect panelRect;
    TrayRect contentRect;
    TrayRect scrollBarRect;
    TrayRect moreRect;
    TrayRect writeChipRect;
    TrayRect playRect;
    TrayRect tabsRect;
    TrayRect chartChipRect;
    char writeChipText[32];
    uint8_t tabTools[kMaxTrayTabs];
    uint8_t tabForms[kMaxTrayTabs];
    uint8_t tabOtherSelection[kMaxTrayTabs];
    TrayRect tabRects[kMaxTrayTabs];
    float contentHeight;  // of the front tool
};

constexpr float kTrayHeaderHeight = 50;

// The header's buttons, chips and tabs for a tray whose header rectangle is set.
void layoutTrayHeader(KVView* view, TrayLayout* layout, uint32_t tabCount, uint8_t frontTool, bool showWriteChip,
                      bool showPlayButton);

// Calls one of a tool's callbacks with the view's query marker set and restored.
bool trayCalledFor(KVView* view, uint32_t tool);
bool trayOffered(KVView* view, uint32_t tool);
void trayCloseTool(KVView* view, uint32_t tool);
void trayOpenTool(KVView* view, uint32_t tool);

// A tool that the tray holds now: kept, or called for (the Tools list's check).
bool trayToolKept(const KVView* view, uint32_t tool);

}  // namespace kv
