#include <cmath>
#include <initializer_list>

#include "core/ui/frame/DrawList.h"

namespace kv {

namespace {

struct Pen {
    DrawList* list;
    float cx, cy;
    uint32_t colour;
    void line(float x0, float y0, float x1, float y1, float width) {
        list->line(cx + x0, cy + y0, cx + x1, cy + y1, width, colour);
    }
    void box(float x0, float y0, float x1, float y1, float radius) {
        list->rect(cx + x0, cy + y0, cx + x1, cy + y1, radius, colour);
    }
    void outlined(float x0, float y0, float x1, float y1, float radius) {
        list->rect(cx + x0, cy + y0, cx + x1, cy + y1, radius, colour)->flags |= kDrawOutline;
    }
    // A filled arrowhead: horizontal lines 0.8 wide every half point from the
    // tip, each 0.375 wider on either side; down grows towards +y.
    void arrowhead(float x, float tipY, uint32_t lines, bool down) {
        for (uint32_t k = 0; k < lines; ++k) {
            const float y = tipY + (down ? -0.5f : 0.5f) * float(k);
            const float half = 0.375f * float(k);
            line(x - half, y, x + half, y, 0.8f);
        }
    }
};

}  // namespace

void DrawList::toolIcon(uint8_t icon, float cx, float cy, uint32_t colour) {
    Pen p = {this, cx, cy, colour};
    switch (icon) {
        case 1:  // Transpose
            p.line(-4, 8, -4, -4, 1.7f);
            p.arrowhead(-4, -9, 11, false);
            p.line(4, -8, 4, 4, 1.7f);
            p.arrowhead(4, 9, 11, true);
            break;
        case 2:  // Review
            p.line(-7, 0, -2, 5, 2);
            p.line(-2, 5, 7, -6, 2);
            break;
        case 3:  // Tuner
            p.line(-3.5f, -9, -3.5f, 1, 1.8f);
            p.line(3.5f, -9, 3.5f, 1, 1.8f);
            p.line(-3.5f, 1, -1.5f, 3, 1.8f);
            p.line(3.5f, 1, 1.5f, 3, 1.8f);
            p.line(-2, 3, 2, 3, 1.8f);
            p.line(0, 3, 0, 9, 2.4f);
            break;
        case 4:  // Keypad
            for (float y : {-8.0f, -2.0f, 4.0f})
                for (float x : {-8.0f, -2.0f, 4.0f}) p.box(x, y, x + 4, y + 4, 1);
            break;
        case 5:  // Chord
            for (float x : {-6.0f, -2.0f, 2.0f, 6.0f}) p.line(x, -7, x, 8, 1);
            p.line(-6.5f, -7, 6.5f, -7, 2.2f);
            p.line(-6, -2, 6, -2, 1);
            p.line(-6, 3, 6, 3, 1);
            p.box(-4.5f, -7, 0.5f, -2, 2.5f);
            p.box(1, -2, 6, 3, 2.5f);
            break;
        case 6:  // Graces
            p.box(-5, 2.5f, 1, 7, 2.25f);
            p.line(0.4f, 4.75f, 0.4f, -5, 1.3f);
            p.line(0.4f, -5, 4.375f, -1.25f, 1.3f);
            p.line(-7, 2, 6, -6, 1.3f);
            break;
        case 7: {  // Modifier
            const float pi = 3.14159265358979f;
            for (int j = 0; j < 18; ++j)
                p.line(-9 + float(j), -5 * std::sin(3 * pi * float(j) / 18), -9 + float(j + 1),
                       -5 * std::sin(3 * pi * float(j + 1) / 18), 1.6f);
            break;
        }
        case 8:  // Bend
            p.line(-9, 6, -3, 6, 1.7f);
            for (int k = 0; k < 8; ++k) {
                const float t0 = float(k) / 8, t1 = float(k + 1) / 8;
                p.line(-3 + 9 * t0, 6 - 11 * t0 * t0, -3 + 9 * t1, 6 - 11 * t1 * t1, 1.7f);
            }
            p.arrowhead(6, -9, 10, false);
            break;
        case 9:  // Smart
            p.line(-2, -8, -2, 7, 1.6f);
            p.line(-9.5f, -0.5f, 5.5f, -0.5f, 1.6f);
            p.box(-4.5f, -3, 0.5f, 2, 2.5f);
            p.line(6, -9, 6, -3, 1.2f);
            p.line(3, -6, 9, -6, 1.2f);
            break;
        case 10:  // Note
            for (float y : {-5.0f, 0.5f, 6.0f}) p.line(-8, y, 8, y, 1.4f);
            p.box(1, -7.5f, 4, -2.5f, 1);
            p.box(-5, -2, -2, 3, 1);
            p.box(3, 3.5f, 6, 8.5f, 1);
            break;
        case 11:  // Drumpad
            p.box(-8, -8, -1, -1, 2);
            p.box(1, -8, 8, -1, 2);
            p.box(-8, 1, -1, 8, 2);
            p.outlined(1, 1, 8, 8, 2);
            break;
        case 12:  // the three dots
            for (float x : {-6.0f, 0.0f, 6.0f}) p.box(x - 1.9f, -1.9f, x + 1.9f, 1.9f, 1.9f);
            break;
        case 13:  // Note Input
            p.line(-6, 6, 5, -5, 4.2f);
            p.line(5.6f, -5.6f, 7.6f, -7.6f, 4.2f);
            p.line(-9, 9, -6.5f, 6.5f, 1.6f);
            break;
        case 14:  // Instrument
            p.outlined(-9, -8, -3.6f, 8, 1);
            p.outlined(-3, -8, 2.4f, 8, 1);
            p.outlined(3, -8, 8.4f, 8, 1);
            p.box(-5, -8, -1.6f, 1, 0.6f);
            p.box(1.6f, -8, 5, 1, 0.6f);
            break;
        case 15:  // Keys
            p.outlined(-9, -7, 9, 7, 1.5f);
            p.line(-4.5f, -7, -4.5f, 1, 1.2f);
            p.line(0, -7, 0, 7, 1.2f);
            p.line(4.5f, -7, 4.5f, 1, 1.2f);
            break;
        case 16:  // Chords
            p.outlined(-9, -7, 9, 7, 1.5f);
            p.line(-9, 0, 9, 0, 1.2f);
            p.line(-3, -7, -3, 7, 1.2f);
            p.line(3, -7, 3, 7, 1.2f);
            p.box(-7.5f, -5, -4.5f, -2, 1);
            break;
        case 17:  // Brush
            p.line(8, -8, -1, 1, 2);
            p.line(0, 0, -2.5f, 2.5f, 3.6f);
            p.box(-9, 2, -2, 9, 3.5f);
            break;
        case 18: {  // Ask
            const float dirs[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
            for (const auto& d : dirs) {
                const float px = -d[1], py = d[0];  // across the direction
                for (int i = 0; i < 7; ++i) {
                    const float s = -2.2f + 4.4f * float(i) / 6;
                    p.line(8.5f * d[0], 8.5f * d[1], s * px, s * py, 1.1f);
                }
            }
            break;
        }
        case 19:  // Shortcuts
            p.outlined(-10, -7, 10, 7, 2);
            for (float y : {-4.5f, -1.0f})
                for (float x : {-7.5f, -4.0f, -0.5f, 3.0f, 6.5f}) p.box(x, y, x + 2, y + 2, 0.5f);
            p.line(-4.5f, 4, 4.5f, 4, 1.5f);
            break;
        default: break;
    }
}

}  // namespace kv
