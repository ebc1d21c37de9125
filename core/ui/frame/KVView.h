#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Arena.h"
#include "core/base/Array.h"
#include "core/ui/frame/DrawList.h"
#include "core/ui/frame/FrameLayers.h"
#include "core/ui/frame/TextMeasure.h"
#include "core/ui/widgets/MenuItems.h"
#include "core/ui/widgets/Palette.h"

namespace kv {

struct Document;
struct Editor;
struct ScoreViewCache;
struct SongUiState;
struct InputEvent;
struct TrayLayout;
struct TrayRect;
struct BrushPaletteItem;

// A note a brush stroke has touched: its value when first touched and the
// change applied so far in this stroke.
struct BrushStrokeEntry {
    uint64_t note;
    double start;
    double change;
};

// The tools the tray shows as tabs, in bits 1 to 16.
constexpr uint32_t kTrayExpandedAll = 0x1FFFE;
constexpr uint32_t kViewMenuCapacity = 64;
constexpr uint32_t kViewMenuTextBytes = 3072;

// Per-frame lists besides the main one, each the list of one layer.
enum FrameListIndex : uint32_t {
    kListAccuracyChips,  // 7
    kListSongRows,       // 8
    kListVersionsStrip,  // 25
    kListNewerVersion,   // 62
    kListAssistant,      // 60
    kListCountIn,        // 9
    kListBeatFlash,      // 10
    kListTuner,          // 16
    kListPracticeWait,   // 17
    kListTray,           // 18
    kListPalette,        // 21
    kListShortcuts,      // 22
    kListMenu,           // 23
    kListActionBar,      // 24
    kListCompareCards,   // 30
    kListNotices,        // 31
    kListVideoControls,  // 61
    kListInstrument,
    kListSpare,
    kFrameListCount,
};

enum LayoutClass : uint8_t {
    kLayoutDesktop = 0,
    kLayoutPhone = 1,
    kLayoutTablet = 2,
};

// Hit rectangles (x0, y0, x1, y1) of a notice card drawn in the last frame.
struct NoticeHit {
    float card[4];
    float action[4];
    float close[4];
};

constexpr uint64_t kFrameArenaBlock = 64 * 1024;

// One pane's interface state. The view never owns the song: it points to
// the session's Document, Editor and the song's shared state.
struct KVView {
    Document* document;
    Allocator* allocator;    // everything that outlives a frame; null: the default one
    int32_t currentTrack;    // index in the Document's track table
    ScoreViewCache* scoreCache;  // null until the score is first laid out
    Editor* editor;
    SongUiState* song;

    TextMeasure measure;
    Arena frameArena;        // reset at the start of every frame
    Allocator frameAllocator;
    DrawList mainList;       // layer 6
    DrawList lists[kFrameListCount];
    FrameLayers layers;
    DrawList imageList;      // kept across frames
    ViewFrame frame;

    float width, height;     // points
    float bottomInset, rightInset;
    float pixelScale;
    uint8_t layoutClass;
    Palette palette;

    KVView* linked[2];
    uint8_t lastPointerTouch;
    uint8_t touchMode;
    uint8_t isDisplay;
    uint8_t displayBlanked;
    uint8_t hostsWindowOverlays;
    uint8_t paneKind;        // PaneKind shown
    uint8_t colourNotes;
    uint8_t menuOpen;

    double scrollTick, scrollTarget;
    double zoom;             // points per tick
    double leftMargin;
    float scrollY;
    int64_t caretTick;
    uint8_t caretString;     // 0 the highest string
    uint8_t snap, grid, follow;
    Array<uint32_t> shownTracks;  // empty: every track
    Array<uint32_t> laneTracks;

    uint32_t noteNames;       // the note-names setting copy
    uint8_t redraw;
    int64_t seenRevision;     // -1: not yet seen
    int64_t seenChange, seenChange2, seenProposals;
    double frameTime, previousFrameTime;
    double playTick;

    Array<CachedLayer> layerCache;
    uint64_t frameBaseKey;    // computed once per frame

    float headerWidth, headerSetting;
    uint8_t headerFit;
    float measuredHeaderWidth;  // widest header text, 0 when not fitting
    uint64_t measuredHeaderKey;
    float askBarHeight;
    uint8_t askBarAtBottom;
    float fullHeight;

    const MenuItem* menuItems;  // the open menu, drawn in the frame while menuOpen
    uint32_t menuCount;
    float menuX, menuY;
    int32_t menuHover;

    char statusNotice[96];
    uint8_t statusNoticeKind;  // 1 read-only refusal, 2 read-only state, 3 undoable
    double statusNoticeExpiry;
    int64_t seenSharedNotice, seenRefused, seenReadOnly, seenNotKept;  // -1 until the first frame

    NoticeHit noticeRects[3];
    uint32_t noticeRectCount;
    float noticeHoverX, noticeHoverY;
    uint32_t noticePressedId;
    float noticePressX, noticePressY;

    uint32_t cursor;
    uint32_t requestSerial, requestKind, requestArgument;
    double requestValue;
    const char* requestText;

    // Tools tray.
    uint8_t trayQuery, trayMeasuring;
    uint8_t trayFront, trayPreviousFront, trayFrontSeen;
    uint8_t trayPress, trayPressMoved, trayPressWasOpen;
    uint32_t trayExpanded, trayCalledMask, trayKept, trayRemoved;
    uint8_t traySelectionDismissed;
    float trayScroll, trayPressX, trayPressY, trayPressScroll, trayPressHeight, trayDragHeight;
    uint8_t trayMenuTool, trayWasAtSide;
    float traySideWidth, trayBottomHeight;
    uint32_t traySelectionSeen, trayCaretKeySeen, trayRevealSeen;
    float trayRevealTop;
    KVView* trayCompanion;  // phone: the view with the song's transport bar
    uint8_t trayChipSent, trayChipSentOther, trayChipSentFront;
    uint8_t keypadOpen, keypadAutoOpened, keypadClosedByUser, keypadReopenPending, keypadYielding, keypadYielded;
    uint8_t touchHeld;
    uint8_t touchTraySwitch;  // 0 automatic, 1 on, 2 off
    uint8_t sheetSliding;
    float transportBarHeight, notePropertyLaneHeight;

    // Flags of the panels the tray hosts, kept by their owners.
    uint8_t transposeCardOpen, tunerShown, scoreNoteInput, chordPaletteOpen, instrumentShown;
    uint8_t askPanelOpen, askAvailable, shortcutsCardShown, comparing;
    uint64_t chordCardDismissed, graceCardDismissed, modifierCardDismissed, bendCardDismissed;
    uint32_t noteInspectorDismissed;
    uint8_t noteInputRequest;
    uint8_t dragState;        // 21: a brush stroke
    uint32_t recordingRows;
    uint32_t lastCommand, lastCommandCounter;

    // Brush.
    uint8_t brushKind, brushLast, brushAction;
    uint8_t brushKeyHeld, brushKeyWasUp, brushKeyPainted, brushShown, brushSavedColourBy;
    float brushSize, brushStrength;
    float brushX, brushY, brushLastX, brushLastY;
    Array<BrushStrokeEntry> brushStroke;

    // The view's own menu list (the tray's menus are built here).
    MenuItem menuList[kViewMenuCapacity];
    uint32_t menuListCount;
    char menuText[kViewMenuTextBytes];  // the labels, copied in
    uint32_t menuTextUsed;
    uint32_t menuGeneration;
    uint8_t menuBuilder;      // 1 the tray
    uint8_t menuBuilderTool, menuBuilderMenuTool;

    // Gives the score cache back to the view's allocator; nothing without one.
    void freeScoreCache();

    static void resize(KVView* view, float width, float height);
    static void updateHeaderWidth(KVView* view);
    static void close(KVView* view);
    static bool isCompact(const KVView* view);
    static bool touchLayout(const KVView* view);
    static float gutterWidth(const KVView* view);
    static float toolbarHeight(const KVView* view);
    static float songRowsHeight(const KVView* view);
    static bool showsTimeline(const KVView* view);
    // The widest track-header text: names up to 96 points.
    static float measureHeaderTexts(const KVView* view);

    // Layer cache: the entry for the id; *dirty asks the caller to draw its list anew.
    static CachedLayer* cachedLayer(KVView* view, uint32_t layerId, uint64_t key, uint32_t flags, double originTick,
                                    LayerRect rect, bool* dirty);
    static void beginCacheUse(KVView* view);
    static void pruneCache(KVView* view);
    static uint64_t baseKey(KVView* view);
    static const ViewFrame* finishFrame(KVView* view, double now);

    // What the person may do in this view now (the Editor's permission policies).
    static bool mayDo(const KVView* view, uint32_t areaMask);
    static bool mayEditCurrentTrack(const KVView* view, uint32_t areaMask);
    static bool canEditSelection(const KVView* view);
    static bool touchDragSelects(const KVView* view);

    // Tools tray: whether and where it is, its tools and the front one.
    static bool trayApplies(const KVView* view);
    static bool trayToolAvailable(const KVView* view, uint32_t tool);
    static bool isCompactLandscape(const KVView* view);
    static bool usesTouchTray(const KVView* view);
    static uint8_t touchTraySwitchState(const KVView* view);
    static uint8_t toggleTouchTray(KVView* view);
    static bool trayDockedAtSide(const KVView* view);
    static float trayWidth(const KVView* view);
    static void trayPanelHeights(const KVView* view, float* collapsed, float* expanded);
    static float keypadKeyHeight(const KVView* view, uint32_t rows, float y, bool* fits);
    static uint32_t trayTools(KVView* view, uint8_t* tools, uint32_t* calledMask);
    static uint8_t pickFrontTool(const KVView* view, uint32_t calledMask);
    static uint8_t trayFrontToolNow(KVView* view);
    static bool isTrayToolCalledFor(KVView* view, uint32_t tool);
    static bool isTrayToolShown(KVView* view, uint32_t tool);
    static bool isTrayToolOpen(const KVView* view, uint32_t tool);
    static bool layoutTray(KVView* view, TrayLayout* out, uint32_t requestedTool, float contentHeight);
    static bool trayLayout(KVView* view, TrayLayout* out);
    static TrayRect trayToolRect(KVView* view, uint32_t tool, float height, TrayRect* out);
    static float trayTop(KVView* view);
    static bool trayHasWriteChip(KVView* view);
    static uint8_t trayChipTool(KVView* view, bool* other);
    static void openTrayTool(KVView* view, uint32_t tool);
    static void closeTray(KVView* view);
    static uint32_t setTrayOpen(KVView* view, uint32_t tool, bool open);
    static void updateTray(KVView* view);
    static void autoOpenKeypad(KVView* view);
    static void yieldKeypadToInput(KVView* view);
    static void endTrayPress(KVView* view);
    static void revealSelectionAboveTray(KVView* view);

    // Tray menus, labels and the transport chip.
    static bool trayInTransportBar(KVView* view);
    static uint32_t formatTrayToolName(const KVView* view, uint32_t tool, char* buffer, uint32_t size);
    static uint32_t trayTabLabel(KVView* view, uint32_t tool, uint32_t form, char* buffer, uint32_t size);
    static uint8_t trayToolIcon(const KVView* view, uint32_t tool);
    static void frontTrayChipTool(KVView* view);
    static const char* trayToolName(const KVView* view, uint32_t tool);
    static void trayMenu(KVView* view, float x, float y, uint32_t tool, uint32_t front);
    static void trayToolMenuItems(KVView* view, uint32_t tool, bool withKeep);
    static bool trayMenuCommand(KVView* view, uint32_t id, uint32_t value, double time);

    // Tray drawing and input.
    static void drawTray(KVView* view, DrawList* list, const TrayLayout* layout);
    static bool trayInput(KVView* view, const InputEvent* event);

    // Brushes.
    static void setBrush(KVView* view, uint32_t kind);
    static void scaleBrush(KVView* view, float factor);
    static void applyBrushItem(KVView* view, uint32_t kind, uint32_t value);
    static bool brushKey(KVView* view, const InputEvent* event);
    static bool brushCanPaintAt(KVView* view, float x, float y);
    static uint32_t layoutBrushGrid(const KVView* view, float x, float y, float width, BrushPaletteItem* items);
    static bool beginBrushStroke(KVView* view, const InputEvent* event);
    static void applyBrush(KVView* view, float x, float y, float pressure, bool invert);
    static void dragBrushStroke(KVView* view, const InputEvent* event);
    static void endBrushStroke(KVView* view);
    static uint32_t layoutBrushBar(const KVView* view, BrushPaletteItem* items, float* width);
    static void brushBarRect(const KVView* view, float* out);
    static void drawBrushBar(KVView* view, DrawList* list);
    static bool pressBrushBar(KVView* view, const InputEvent* event);
    static void drawBrush(KVView* view, DrawList* list);

    // Runs an editor action (6 play or stop, 26 "view.brush", 27 smaller, 28 larger); false when refused.
    static bool perform(KVView* view, uint32_t action, double time);

    // The view's menu list.
    static void addMenuItem(KVView* view, int32_t commandId, const char* label, uint16_t flags, uint16_t level);

    // Text fitting with the view's measure hook.
    static uint32_t fitTextBytes(const KVView* view, uint32_t font, const char* text, float width, float fallback);
    static uint32_t elideText(const KVView* view, uint32_t font, const char* text, float width, char* out,
                              uint32_t size, float fallback);
};

// The header width that fits a measured text: a multiple of 8, at least 104,
// at most the setting (200 at least in the touch layout).
float fittedHeaderWidth(float setting, float textWidth, bool touch);

// Sets a zeroed-or-not view up for a song; the view must not move afterwards.
void initSongView(KVView* view, Document* document, Editor* editor, SongUiState* song, const TextMeasure* measure,
                  Allocator* allocator);

// The song-wide notices a frame shows in this view (read-only refusals and
// states, the shared transport notice).
void stepSongNotices(KVView* view, double now);

// Whether the view must draw again.
bool needsFrame(const KVView* view);
// Builds the frame; the answer is valid until the next call.
const ViewFrame* drawFrame(KVView* view, double now);

enum InputFamily : uint32_t {
    kInputStrings = 0,
    kInputKeys = 1,
    kInputDrums = 2,
    kInputOther = 3,
};

// How notes are entered on the view's current track.
uint32_t trackInputFamily(const KVView& view);

}  // namespace kv
