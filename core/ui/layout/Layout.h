#pragma once

#include <cstdint>

#include "core/app/SongIds.h"
#include "core/base/Allocator.h"
#include "core/base/Array.h"
#include "core/ui/layout/PaneKinds.h"

namespace kv {

struct JsonNode;

// A NUL-terminated UTF-8 copy owned by the layout; null text means none.
struct OwnedText {
    char* text;
    uint32_t length;
};

struct LayoutPane {
    SongId id;
    uint8_t kind;       // PaneKind
    uint8_t link;       // 0 none, 1 to 4 the link colours (a read layout may hold up to 255)
    uint8_t hasTracks;  // shows only the listed tracks
    uint8_t mirror;     // came from a display pane
    uint32_t trackCount;
    uint32_t* tracks;   // Document track ids; null when empty
    OwnedText state;    // the pane view's own saved settings, opaque here
};

// A leaf (both children null) holds a pane; a split holds two children.
struct LayoutFrame {
    LayoutFrame* first;
    LayoutFrame* second;
    LayoutPane pane;
    uint8_t axis;  // 0 side by side (first on the left), 1 stacked (first on top)
    double ratio;  // share of the first child
};

enum LayoutAxis : uint8_t {
    kSideBySide = 0,
    kStacked = 1,
};

// Where dockPane puts the moved pane beside its target; kDockSwap trades places.
enum DockWhere : uint32_t {
    kDockLeft = 0,
    kDockRight = 1,
    kDockAbove = 2,
    kDockBelow = 3,
    kDockSwap = 4,
};

constexpr uint32_t kMaxWindowFrame = 8;

struct LayoutWindow {
    SongId id;
    LayoutFrame* root;
    uint8_t hasFocused;
    uint8_t hasMaximized;
    uint8_t hasFrame;
    uint32_t frameCount;
    SongId focused;
    SongId maximized;
    double frame[kMaxWindowFrame];  // the platform's placement, stored unread
};

// The windows of one song, each a tree of panes. Window 0 is the main window
// and always holds a pane; pane ids are unique across the layout. Pane order
// is the windows in order, each tree's leaves first child first.
struct Layout {
    Allocator* allocator;
    int64_t version;
    Array<LayoutWindow> windows;
    OwnedText workspace;

    void init(Allocator* a);
    void initSinglePane(Allocator* a, const char* state);
    void free();

    uint32_t paneCount() const;
    LayoutPane* paneAt(uint32_t i);
    LayoutPane* findPane(const SongId& id);
    int32_t windowOfPane(const SongId& id);

    bool focusPane(const SongId& id);
    bool setMaximized(uint32_t window, const SongId* id);
    bool setWindowFrame(uint32_t window, const double* numbers, uint32_t count);
    bool splitPane(const SongId& id, uint32_t axis, uint32_t kind, const char* state, SongId* outNew);
    bool closePane(const SongId& id);
    bool removeWindow(uint32_t index);
    int32_t popOutPane(const SongId& id, const double* numbers, uint32_t count);
    bool movePaneToWindow(const SongId& id, const SongId& windowId);
    bool dockPane(const SongId& id, const SongId& target, uint32_t where);
    bool setSplitRatio(uint32_t window, const uint32_t* path, uint32_t pathLength, double ratio);
    bool setPaneState(const SongId& id, const char* text);
    bool setPaneKind(const SongId& id, uint32_t kind);
    bool setPaneLink(const SongId& id, uint32_t link);
    bool setPaneTracks(const SongId& id, const uint32_t* trackIds, uint32_t count, bool all);
    // Every other pane with the pane's non-zero link; up to max ids written, the full count answered.
    uint32_t linkedPanes(const SongId& id, SongId* out, uint32_t max);
    void setWorkspace(const char* text);

    // layout.json: compact, members in alphabetical order, ids in upper case.
    void writeJson(Array<char>* out) const;
    // Fills an empty layout; on false it stays empty.
    bool readJson(const char* text, uint64_t length);
};

LayoutFrame* cloneFrame(Allocator* allocator, const LayoutFrame* frame);
void freeFrame(Allocator* allocator, LayoutFrame* frame);

void writeWindowJson(const LayoutWindow& window, Array<char>* out);
// Reads one window object (the window is cleared first). Clears *ok when the
// tree holds a ratio outside (0, 1) or a pane frame with split members.
bool readWindowJson(Allocator* allocator, const JsonNode* node, LayoutWindow* out, uint8_t* ok);

// Shared by the layout's owners: text copies and the link rule.
void setOwnedText(Allocator* allocator, OwnedText* t, const char* text);
void freeOwnedText(Allocator* allocator, OwnedText* t);
void freePaneContents(Allocator* allocator, LayoutPane* pane);
void copyPaneTracks(Allocator* allocator, LayoutPane* to, uint8_t hasTracks, const uint32_t* ids, uint32_t count);

}  // namespace kv
