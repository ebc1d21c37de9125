#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/ui/frame/DrawList.h"

namespace kv {

struct MenuItem;

enum LayerFlag : uint32_t {
    kLayerScrollsX = 0x01,
    kLayerScrollsY = 0x02,
    kLayerUncached = 0x04,
    KV_LAYER_FADE_IN = 0x08,
    KV_LAYER_FADE_OUT = 0x10,
    kLayerNoHighlight = 0x20,
    kLayerLead = 0x40,
};

// Layer ids the frame build and the overlays use.
enum LayerId : uint32_t {
    kLayerBackground = 1,
    kLayerGrid = 2,
    kLayerStatusChips = 3,
    kLayerRuler = 4,
    kLayerTrackHeaders = 5,
    kLayerMain = 6,
    kLayerAccuracyChips = 7,
    kLayerSongRows = 8,
    kLayerCountIn = 9,
    kLayerBeatFlash = 10,
    kLayerTuner = 16,
    kLayerPracticeWait = 17,
    kLayerTray = 18,
    kLayerPalette = 21,
    kLayerShortcuts = 22,
    kLayerMenu = 23,
    kLayerActionBar = 24,
    kLayerVersionsStrip = 25,
    kLayerProposals = 26,
    kLayerAskBar = 27,
    kLayerToolbar = 28,
    kLayerLaneList = 29,
    kLayerCompareCards = 30,
    kLayerNotices = 31,
    kLayerAssistantSecond = 60,
    kLayerVideoControls = 61,
    kLayerNewerVersion = 62,
    kLayerPlacementBase = 1000,
    kLayerRecordingBase = 500000,
    kLayerAutomationBase = 700000,
    kLayerSmartPartBase = 800000,
    kLayerTrackRowBase = 900000,
};

// One layer as the renderer reads it.
struct FrameLayer {
    uint32_t layerId;
    uint32_t revision;  // cached layers: raised on every redraw; 0 uncached
    uint32_t flags;
    uint32_t commandCount;
    double originTick;
    float x, y, w, h;   // clip rectangle, points
    const DrawCommand* commands;
    const char* text;
    uint32_t textLength;
    float fadeIn, fadeOut, fadeRamp;
    float panX, panY;
    float lead;
};

// The frame's layers; the allocator is the view's per-frame arena.
struct FrameLayers {
    FrameLayer* items;
    uint32_t count;
    uint32_t capacity;
    Allocator* allocator;

    void init(Allocator* a);
    void reserve(uint32_t n);
    // Appends a layer over a list: revision and flags as given, fade, pan and lead 0.
    FrameLayer* push(uint32_t layerId, uint32_t revision, uint32_t flags, const DrawList& list, double originTick,
                     float x, float y, float w, float h);
};

struct LayerRect {
    float x, y, w, h;
};

// A layer that lives on between frames, redrawn only when its key changes.
struct CachedLayer {
    uint32_t layerId;
    uint32_t revision;
    uint64_t key;
    uint32_t flags;
    uint8_t used;
    double originTick;
    LayerRect rect;
    DrawList list;  // the view's allocator
};

enum CursorShape : uint32_t {
    kCursorArrow = 0,
    kCursorHand = 1,
    kCursorResizeX = 2,
    kCursorHandAlt = 3,
    kCursorMove = 4,
    kCursorText = 5,
    kCursorResizeY = 6,
    kCursorRenderer = 7,
    kCursorCrosshair = 8,
};

// What a view hands the platform for one pane; valid until the next frame.
struct ViewFrame {
    const FrameLayer* layers;
    uint32_t layerCount;
    uint32_t cursor;
    uint32_t clearColour;
    uint32_t playing;
    double scrollTick;
    double pointsPerTick;
    double playTick;
    double loopStart, loopEnd;
    uint32_t loopOn;
    float timelineX;
    float scrollY;
    float width, height;
    uint32_t menuSerial;
    uint32_t menuCount;
    const MenuItem* menuItems;
    float menuX, menuY;
    uint32_t tooltipId;
    float tooltipX, tooltipY;
    float tooltipW, tooltipH;
    const char* tooltipText;
    uint32_t tooltipFlag;
    uint32_t videoRecording;
    uint32_t videoMode;
    uint8_t videoPlaying;
    uint32_t videoAfterLayer;
    float videoRect[4];
    double videoTime;
    double videoLoopStart, videoLoopEnd;
    uint32_t requestSerial;
    uint32_t requestKind;
    uint32_t requestArgument;
    double requestValue;
    const char* requestText;
    uint32_t pictureCount;
    const void* pictures;
    uint32_t picturesShown;
    uint32_t playSerial;
    uint32_t sheetRequest;
    uint32_t keepSerial;
    const char* tooltipDetail;
    float caretX, caretY, caretW, caretH;
    uint32_t caretFieldFlag;
};

constexpr double kNoPlayTick = -1e9;

}  // namespace kv
