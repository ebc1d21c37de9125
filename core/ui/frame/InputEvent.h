#pragma once

#include <cstdint>

namespace kv {

enum InputType : uint8_t {
    kInputPress = 1,
    kInputDrag = 2,
    kInputRelease = 3,
    kInputHover = 4,
    kInputScroll = 5,
    kInputSecondaryPress = 6,
    kInputLongPress = 7,  // a touch held in place
    kInputKeyDown = 8,
    kInputKeyUp = 9,
};

enum PointerKind : uint8_t {
    kPointerMouse = 0,
    kPointerTouch = 1,
    kPointerPen = 2,
};

enum InputModifier : uint8_t {
    kModShift = 0x01,
    kModCtrl = 0x02,
    kModAlt = 0x04,
    kModWin = 0x08,
};

// One pointer or key event, in the pane's points.
struct InputEvent {
    uint8_t type;
    uint8_t pointer;
    uint8_t modifiers;
    uint8_t repeat;     // a key held down and repeating
    uint32_t key;       // the character of a key event ('e', '[', 27 Escape ...)
    float x, y;
    float dx, dy;       // scroll amounts
    float pressure;     // 0 for a mouse
    double time;
};

}  // namespace kv
