#include "tools/frame-shot/TextSample.h"

#include <cstring>

#include "core/ui/frame/TextFit.h"
#include "core/ui/widgets/Palette.h"
#include "platform/linux/text/TextSystem.h"

namespace kv {
namespace {

constexpr float kWidth = 760;
constexpr float kLine = 22;

const char* const kIdNames[kFirstSongFontId + 1] = {
    "0 interface",       "1 interface 600",  "2 interface tabular", "3 interface small", "4 interface title",
    "5 music (measure)", "6 music (measure)", "7 music (measure)",  "8 serif",           "9 serif bold",
    "10 serif italic",   "11 tabular 10",     "12 sans",             "13 sans 600",       "14 sans italic",
    "15 classic serif",  "16 classic bold",   "17 classic italic",   "18 handwritten",    "19 handwritten bold",
    "20 handwritten it.", "21 jazz",          "22 jazz bold",        "23 jazz italic",    "24 song slot 0",
};

void text(DrawList& list, float x, float y, uint16_t font, const char* s, uint32_t colour) {
    list.text(x, y, font, 0, s, uint32_t(std::strlen(s)), colour);
}

}  // namespace

void buildTextSample(Shot* out, uint8_t appearance, TextMeasure measure) {
    Palette palette;
    buildPalette(&palette, appearance);
    DrawList& list = out->list;
    list.init(nullptr);
    const uint32_t ink = palette[kPalText], quiet = palette[kPalTextSecondary];
    float y = 28;
    for (uint16_t id = 0; id <= kFirstSongFontId; ++id) {
        if (id >= 5 && id <= 7) continue;  // music ids draw through the music faces
        text(list, 12, y, 3, kIdNames[id], quiet);
        text(list, 150, y, id, "Sphinx of black quartz 0123456789 \xC3\xA9\xC3\xB1\xC3\xBC", ink);
        y += id == 4 ? kLine + 8 : kLine;
    }
    y += 8;
    const char* scripts[] = {
        "Latin \xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC "
        "\xD0\x9A\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB0 "
        "\xE4\xB8\xAD\xE6\x96\x87 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 "
        "\xF0\x9F\x8E\xB8\xF0\x9F\x98\x80\xF0\x9F\x8E\xB5",
        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0"
        "\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 \xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5",
    };
    for (const char* s : scripts) {
        text(list, 12, y, 0, s, ink);
        text(list, 400, y, 15, s, ink);
        y += kLine + 4;
    }
    // A long title cut to three widths, each shown by its box.
    const char* title = "A very long song title that cannot fit its column";
    for (float width : {90.0f, 160.0f, 260.0f}) {
        char cut[128];
        const uint32_t n = elideText(&measure, 0, title, width, cut, sizeof cut, 6);
        list.rect(12, y - 13, 12 + width, y + 5, 2, palette[kPalField]);
        list.text(12, y, 0, 0, cut, n, ink);
        y += kLine + 2;
    }
    finishShot(out, palette, kWidth, y);
}

const ShotKind kTextShots[] = {
    {"text-light-1x", buildTextSample, kAppearanceLight, 1},
    {"text-dark-2x", buildTextSample, kAppearanceDark, 2},
};
const uint32_t kTextShotCount = sizeof kTextShots / sizeof kTextShots[0];

}  // namespace kv
