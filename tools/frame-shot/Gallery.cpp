#include "tools/frame-shot/Gallery.h"

#include <cstdio>

#include "core/ui/tray/TrayTesting.h"
#include "core/ui/widgets/Painter.h"
#include "core/ui/widgets/Palette.h"
#include "core/ui/widgets/WidgetTesting.h"

namespace kv {
namespace {

constexpr float kLabelWidth = 120;
constexpr float kColumn = 150;
constexpr float kRow = 46;
constexpr uint32_t kStates = 6;
const char* const kStateNames[kStates] = {"normal", "hovered", "pressed", "on", "disabled", "focused"};
const char* const kStateLetters[kStates] = {"", "h", "p", "o", "d", "f"};

// One row: its name, then the widget drawn once per state in its cell.
template <class Draw>
void row(Painter& p, float* y, const char* name, Draw draw) {
    p.label(12, labelBaseline(*y, *y + kRow - 10), 0, 0, name, (*p.palette)[kPalTextSecondary]);
    for (uint32_t s = 0; s < kStates; ++s) {
        const float x0 = kLabelWidth + s * kColumn + 8, x1 = x0 + kColumn - 24;
        draw(x0, *y + 4, x1, *y + kRow - 10, stateOf(kStateLetters[s]), s);
    }
    *y += kRow;
}

}  // namespace

void finishShot(Shot* out, const Palette& palette, float width, float height) {
    out->layer = {};
    out->layer.layerId = 1;
    out->layer.revision = 1;
    out->layer.commandCount = out->list.count;
    out->layer.commands = out->list.commands;
    out->layer.text = out->list.textBytes.data;
    out->layer.textLength = out->list.textBytes.count;
    out->layer.w = width;
    out->layer.h = height;
    out->frame = {};
    out->frame.layers = &out->layer;
    out->frame.layerCount = 1;
    out->frame.clearColour = palette[kPalBackground];
    out->frame.width = width;
    out->frame.height = height;
    out->frame.playTick = kNoPlayTick;
}

void buildWidgetGallery(Shot* out, uint8_t appearance, TextMeasure measure) {
    static Palette palette;
    buildPalette(&palette, appearance);
    out->list.init(nullptr);
    Painter p;
    Painter::init(&p, &out->list, &palette, measure, kSizeNormal);
    float y = 10;
    for (uint32_t s = 0; s < kStates; ++s)
        p.caption(kLabelWidth + s * kColumn + 8, y + 14, kStateNames[s]);
    y += 26;
    const char* styles[4] = {"Primary", "Secondary", "Plain", "Delete"};
    for (uint32_t style = 0; style < 4; ++style)
        row(p, &y, styles[style], [&](float x0, float y0, float x1, float y1, WidgetState st, uint32_t) {
            p.button(x0, y0, x1, y1, style, styles[style], st);
        });
    row(p, &y, "Toggle", [&](float x0, float y0, float x1, float y1, WidgetState st, uint32_t) {
        p.toggleButton(x0, y0, x1, y1, kButtonSecondary, "Loop", st);
    });
    row(p, &y, "Tool, pill", [&](float x0, float y0, float, float y1, WidgetState st, uint32_t) {
        const Colour c = p.toolButton(x0, y0, x0 + 32, y1, st, false);
        p.list->toolIcon(3, x0 + 16, (y0 + y1) / 2, c);
        const Colour d = p.pillButton(x0 + 44, y0, x0 + 110, y1, st);
        p.label(x0 + 56, labelBaseline(y0, y1), 0, 0, "Pill", d);
    });
    row(p, &y, "Mute, solo", [&](float x0, float y0, float, float y1, WidgetState st, uint32_t) {
        p.muteSoloButton(x0, y0, x0 + 30, y1, false, st);
        p.muteSoloButton(x0 + 38, y0, x0 + 68, y1, true, st);
    });
    row(p, &y, "Chips", [&](float x0, float y0, float, float y1, WidgetState st, uint32_t) {
        p.chip(x0, y0 + 3, x0 + 56, y1 - 3, "Chip", st, x0 + 10);
        p.dotChip(x0 + 62, y0 + 3, x0 + 124, y1 - 3, trackColour(2), "Dot", st);
    });
    row(p, &y, "Segmented", [&](float x0, float y0, float x1, float y1, WidgetState st, uint32_t s) {
        const char* labels[3] = {"Tab", "Score", "Both"};
        p.segmented(x0, y0, x1, y1, labels, 3, int32_t(s % 3), st.hovered ? 2 : -1, st.disabled != 0);
    });
    row(p, &y, "Stepper", [&](float x0, float y0, float x1, float y1, WidgetState st, uint32_t) {
        p.stepper(x0, y0, x1, y1, "120", st.hovered ? 1 : -1, st.disabled != 0, palette[kPalText]);
    });
    row(p, &y, "Slider, knob", [&](float x0, float y0, float x1, float y1, WidgetState st, uint32_t s) {
        p.slider(x0 + 4, x1 - 44, (y0 + y1) / 2, 0.2f + 0.12f * s, st);
        p.knob(x1 - 16, (y0 + y1) / 2, 0.15f * s, st, 0, 28);
    });
    row(p, &y, "Switch, check", [&](float x0, float y0, float, float y1, WidgetState st, uint32_t) {
        p.toggleSwitch(x0 + 46, (y0 + y1) / 2, st);
        p.checkbox(x0 + 62, (y0 + y1) / 2 - 9, st);
    });
    row(p, &y, "Text field", [&](float x0, float y0, float x1, float y1, WidgetState st, uint32_t s) {
        p.textField(x0, y0, x1, y1, s % 2 ? "" : "Riff 2", "Name", st);
    });
    row(p, &y, "Pop-up", [&](float x0, float y0, float x1, float y1, WidgetState st, uint32_t) {
        p.popupButton(x0, y0, x1, y1, "Standard", st);
    });
    row(p, &y, "Row", [&](float x0, float y0, float x1, float y1, WidgetState st, uint32_t) {
        p.rowHighlight(x0, y0, x1, y1, st);
        p.label(x0 + 8, labelBaseline(y0, y1), 0, 0, "Guitar 1", palette[kPalText]);
        p.ringIfFocused(x0, y0, x1, y1, 6, st);
    });
    row(p, &y, "Meters", [&](float x0, float y0, float x1, float y1, WidgetState, uint32_t s) {
        p.levelMeter(x0, y0 + 4, x1, y0 + 10, 0.18f * s, 0.2f * s + 0.1f, s == 5, false);
        p.progressBar(x0, y1 - 10, x1, y1 - 4, 0.2f * s);
    });
    row(p, &y, "Icons", [&](float x0, float y0, float, float y1, WidgetState, uint32_t s) {
        for (uint32_t i = 0; i < 4; ++i) {
            const uint8_t icon = uint8_t(1 + s * 4 + i);
            if (icon <= 19) p.list->toolIcon(icon, x0 + 14 + i * 30, (y0 + y1) / 2, palette[kPalText]);
        }
    });
    // Containers and messages below the state table.
    y += 10;
    p.card(20, y, 320, y + 120, "Card title", "A subtitle under it", nullptr);
    WidgetRect close;
    p.card(340, y, 640, y + 120, "Closable card", "With its close cross", &close);
    p.plainCard(660, y, 800, y + 120);
    p.shadowedPanel(820, y, 1000, y + 120, 12);
    p.emptyMessage(820, y, 1000, y + 120, "Empty", "Nothing here");
    y += 140;
    for (uint32_t status = kNoticeInfo; status <= kNoticeError; ++status) {
        const char* titles[5] = {"", "Saved to the library", "Exported", "Low disk space", "Could not open"};
        NoticeFrame nf;
        p.noticePlain(20 + 250 * status, y, 240, status, false, titles[status], "Details here", "Undo", 255, &nf);
    }
    y += 90;
    p.hintBubble(200, y + 40, 300, "A hint bubble over a control", 255);
    p.list->lockBadge(palette, 480, y + 20, palette[kPalText]);
    p.list->lockGlyph(520, y + 20, 14, palette[kPalText]);
    // A tick-anchored wave and an outlined rectangle from the bare list.
    p.list->wave(0, 560, 0, 760, y + 20, y + 20, 4, 24, 1.5f, palette[kPalAccent]);
    p.list->rect(800, y, 980, y + 40, 8, palette[kPalAccent])->flags |= kDrawOutline;
    y += 60;
    finishShot(out, palette, kLabelWidth + kStates * kColumn + 10, y);
}

void buildTrayShot(Shot* out, uint8_t appearance, TextMeasure measure) {
    static Palette palette;
    buildPalette(&palette, appearance);
    TraySong* song = new TraySong();
    song->view.measure = measure;
    buildPalette(&song->view.palette, appearance);
    song->phone(390, 844);
    song->view.keypadOpen = 1;
    song->view.tunerShown = 1;
    song->view.trayFront = kToolKeypad;
    KVView::updateTray(&song->view);
    TrayLayout layout;
    KVView::layoutTray(&song->view, &layout, 0, 0);
    out->list.init(nullptr);
    KVView::drawTray(&song->view, &out->list, &layout);
    delete song;
    finishShot(out, palette, 390, 844);
}

void freeShot(Shot* shot) { shot->list.free(); }

const ShotKind kShots[] = {
    {"gallery-light-1x", buildWidgetGallery, kAppearanceLight, 1},
    {"gallery-dark-1x", buildWidgetGallery, kAppearanceDark, 1},
    {"gallery-light-2x", buildWidgetGallery, kAppearanceLight, 2},
    {"tray-light-1x", buildTrayShot, kAppearanceLight, 1},
    {"tray-dark-2x", buildTrayShot, kAppearanceDark, 2},
};
const uint32_t kShotCount = sizeof kShots / sizeof kShots[0];

}  // namespace kv
