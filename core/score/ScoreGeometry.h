#pragma once

#include <cstdint>

#include "core/base/Array.h"

namespace kv {

// The engraver's drawn output for one ScoreLayout: positioned glyphs, lines
// and texts, columns, systems and staves. Distances are in staff spaces.

struct ScoreItem {
    uint8_t kind;  // 0 glyph, 1 line, 2 text
    uint8_t staff;
    uint16_t glyph;
    uint8_t font;
    uint8_t align;
    uint8_t staffLine;
    uint8_t keepOnHidden;
    uint16_t system;
    uint8_t part;
    float x;
    float y;
    float x2;
    float y2;
    float thickness;
    float size;
    uint32_t textOffset;
    uint32_t textLength;
    uint64_t entity;
    uint64_t source;
    int64_t startTick;
    int64_t endTick;
};

struct ScoreNote {
    uint64_t entity;
    int64_t onsetTick;
    uint8_t staff;
    uint8_t drawnStaff;
    uint8_t onLowerStaff;
    uint8_t hasStem;
    uint8_t stemUp;
    int8_t alter;
    uint8_t autoStemUp;
    uint32_t event;
    int32_t previousEvent;
    uint32_t beamGroup;
};

struct ScoreSpan {
    int32_t sourceId;
    uint16_t staff;
    int16_t system;
    uint8_t above;
    uint8_t kind;
    uint64_t fromNote;
    uint64_t toNote;
    float geometry[4];
    uint32_t firstItem;
    uint32_t itemCount;
};

struct ScoreColumn {
    int64_t tick;
    float x;
    uint16_t system;
};

struct ScoreSystem {
    uint32_t firstBar;
    uint32_t lastBar;
    uint32_t page;
    float rightX;
    float y;
    float height;
    float indent;
};

struct ScoreStaff {
    float position;
    float top;
    float bottom;
    float staffHeight;
    uint8_t role;
    uint8_t tabAlone;
    int32_t track;
};

struct StaffLine {
    float position;
    float top;
    float bottom;
    uint8_t visible;
};

struct ScoreGeometry {
    Array<ScoreItem> items;
    Array<ScoreNote> notes;
    Array<ScoreSpan> spans;
    Array<ScoreColumn> columns;
    Array<float> barStartX;
    Array<float> barEndX;
    Array<uint16_t> barSystem;
    Array<ScoreSystem> systems;
    uint32_t pageCount;
    float pageWidth;
    float pageHeight;
    Array<ScoreStaff> staves;
    Array<StaffLine> staffLines;
    Array<char> text;
    float totalWidth;
    float firstSystemHeight;
    float musicStartX;
    uint32_t staffCount;

    // Every array empty on the allocator (null: the default one), scalars 0.
    void init(Allocator* allocator);
    // Gives back every array and leaves it empty; the scalars stay.
    void free();
};

}  // namespace kv
