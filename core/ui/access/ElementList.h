#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"

namespace kv {

struct DrawCommand;

enum ElementRole : uint32_t {
    kRoleNone = 0,
    kRoleWindow = 1,
    kRoleGroup = 2,
    kRoleTitleBar = 3,
    kRoleButton = 4,
    kRoleMenuBar = 5,
    kRoleMenu = 6,
    kRoleMenuItem = 7,
    kRoleCheckBox = 8,
    kRoleRadioButton = 9,
    kRoleEdit = 10,
    kRoleTab = 11,
    kRoleList = 12,
    kRoleListItem = 13,
    kRolePane = 14,
    kRoleDialog = 15,
    kRoleText = 16,
    kRoleHeading = 17,
    kRoleLink = 18,
    kRoleSlider = 19,
};

enum ElementState : uint32_t {
    kStateDisabled = 0x001,
    kStateCheckable = 0x002,
    kStateChecked = 0x004,
    kStateHasPopup = 0x008,
    kStateExpanded = 0x010,
    kStateFocused = 0x020,
    kStateActivePane = 0x040,
    kStateOffscreen = 0x200,
};

enum ElementAction : uint32_t {
    kActionPress = 0x01,
    kActionToggle = 0x02,
    kActionFocus = 0x04,
    kActionExpand = 0x08,
    kActionCollapse = 0x10,
};

enum ElementEventKind : uint32_t {
    kEventTreeChanged = 1,
    kEventFocusMoved = 2,
    kEventNameChanged = 3,
    kEventDetailChanged = 4,
    kEventStateChanged = 5,
    kEventMenuOpened = 6,
    kEventMenuClosed = 7,
};

// One accessible element; texts are offsets into the list's pool.
struct Element {
    uint32_t id;       // 0 until finished
    int32_t parent;    // index, -1 for a top element
    uint32_t role;
    uint32_t state;
    uint32_t actions;
    uint32_t depth;
    float x, y, width, height;
    uint32_t name, detail, help, idText, key;
    uint32_t hitKind, hitValue;
    uint8_t hitExtra[8];
    int32_t menu, menuRow;
    uint8_t route;
    uint32_t target;
    uint32_t discriminator;  // tells apart siblings that share an id text
    uint8_t readingOrder;    // finishing sorts the children into reading order
    uint8_t takesText;       // 0 none, 1 or 2 takes drawn texts, 3 takes and drops them
    float minimum, maximum, value, step;
};

// A text found in a draw list, matched against element rectangles.
struct TextRun {
    float x, y;
    uint32_t offset, length;
    uint32_t font;
    int32_t owner;
};

struct ElementSnapshot {
    uint32_t id, nameHash, detailHash, state, role;
};

struct ElementEvent {
    uint32_t kind, id;
};

struct ElementView {
    uint32_t id;
    int32_t parent;
    uint32_t role, state, actions, depth;
    float x, y, width, height;
    const char* name;
    const char* detail;
    const char* help;
    const char* idText;
    const char* key;
    float minimum, maximum, value, step;
};

// One window's elements for screen readers, rebuilt with the chrome. Ids
// stay the same from frame to frame while the chain of id texts does.
struct ElementList {
    Allocator* allocator;
    Array<Element> elements;
    Array<char> texts;  // NUL-terminated texts; offset 0 is the empty text
    Array<TextRun> runs;
    Array<ElementSnapshot> previous;
    Array<ElementEvent> events;
    uint32_t focusId;

    void init(Allocator* a);
    void clear();
    void free();
    uint32_t addText(const char* text);
    uint32_t addBytes(const char* bytes, uint32_t length);

    uint32_t add(int32_t parent, uint32_t role, const char* idText, const char* name, float x, float y, float width,
                 float height);
    void setName(uint32_t i, const char* bytes, uint32_t length);
    void setDetail(uint32_t i, const char* bytes, uint32_t length);
    void setKey(uint32_t i, const char* bytes, uint32_t length);
    void setHelp(uint32_t i, const char* text);

    void addRun(float x, float y, const char* bytes, uint32_t length, uint32_t font);
    void collectRuns(const DrawCommand* commands, uint32_t count, const char* textBytes, float top, float bottom);
    void assignRuns(uint32_t first, int32_t defaultElement);
    uint32_t finish(int32_t focusIndex, uint32_t wantedId, int32_t fallbackIndex);

    int32_t indexOf(uint32_t id) const;
    void get(uint32_t i, ElementView* out) const;
    const char* text(uint32_t offset) const { return texts.data + offset; }
};

uint32_t fnv1a32Bytes(uint32_t hash, const void* bytes, uint64_t length);

}  // namespace kv
