#pragma once

// Widget tests compare command streams written out as short text lines, so a
// table row reads like the drawing it expects.

#include <cstdio>
#include <string>

#include "core/ui/frame/DrawList.h"
#include "core/ui/widgets/Painter.h"

namespace kv {

inline std::string describeCommands(const DrawList& list) {
    std::string out;
    char line[256];
    for (uint32_t i = 0; i < list.count; ++i) {
        const DrawCommand& c = list.commands[i];
        switch (c.kind) {
            case kDrawRect:
                std::snprintf(line, sizeof line, "%c %.6g,%.6g,%.6g,%.6g r%.6g %08x", (c.flags & kDrawOutline) ? 'O' : 'R',
                              c.x0, c.y0, c.x1, c.y1, c.size, c.colour);
                break;
            case kDrawLine:
                std::snprintf(line, sizeof line, "L %.6g,%.6g,%.6g,%.6g w%.6g %08x", c.x0, c.y0, c.x1, c.y1, c.size,
                              c.colour);
                break;
            case kDrawText:
                std::snprintf(line, sizeof line, "T %.6g,%.6g f%u %u %08x %.*s", c.x0, c.y0, unsigned(c.font),
                              unsigned(c.flags), c.colour, int(c.textLength), list.textBytes.data + c.textOffset);
                break;
            default: std::snprintf(line, sizeof line, "? kind %u", unsigned(c.kind)); break;
        }
        if (!out.empty()) out += " | ";
        out += line;
    }
    return out;
}

// Widget states by letter: h hovered, p pressed, o on, d disabled, f focused.
inline WidgetState stateOf(const char* letters) {
    WidgetState s = {};
    for (const char* c = letters; *c; ++c) {
        if (*c == 'h') s.hovered = 1;
        if (*c == 'p') s.pressed = 1;
        if (*c == 'o') s.on = 1;
        if (*c == 'd') s.disabled = 1;
        if (*c == 'f') s.focused = 1;
    }
    return s;
}

// A painter over its own list and palette.
struct TestPainter {
    DrawList list;
    Palette palette;
    Painter p;
    TestPainter(uint8_t appearance, uint8_t sizeClass, TextMeasure measure = {}) {
        list.init(nullptr);
        buildPalette(&palette, appearance);
        Painter::init(&p, &list, &palette, measure, sizeClass);
    }
    ~TestPainter() { list.free(); }
    std::string take() {
        std::string s = describeCommands(list);
        list.clear();
        return s;
    }
};

}  // namespace kv
