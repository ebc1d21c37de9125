// One line of text into positioned glyphs: each character goes to the
// format's face or, when that face lacks it, to a fallback face fontconfig
// finds for it; runs of one face and one bidi level are shaped with HarfBuzz
// and placed left to right in visual order.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <hb.h>

#include "platform/linux/text/TextBidi.h"
#include "platform/linux/text/TextSystem.h"
#include "platform/linux/text/Utf16.h"

namespace kv {

namespace {

// Characters that belong with the one before them: joiners, variation
// selectors, emoji modifiers and combining marks.
bool joinsPrevious(uint32_t cp) {
    if (cp == 0x200D || (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0x1F3FB && cp <= 0x1F3FF) ||
        (cp >= 0xE0020 && cp <= 0xE007F))
        return true;
    const hb_unicode_general_category_t c = hb_unicode_general_category(hb_unicode_funcs_get_default(), cp);
    return c == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK || c == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK ||
           c == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK;
}

bool isLineBreak(uint32_t cp) { return cp == '\n' || cp == '\r' || cp == 0x2028 || cp == 0x2029 || cp == 0x85; }

// Emoji that have a text form too are asked of colour fonts first only when
// they carry the emoji selector; pictographs above U+1F000 always are.
bool wantsColour(uint32_t cp) { return cp >= 0x1F000 && cp <= 0x1FAFF; }

}  // namespace

FontFace* TextSystem::fallbackFace(uint32_t formatId, uint32_t cp) {
    const TextFormat& f = formats[formatId];
    const uint64_t key = (uint64_t(f.weight) << 40) | (uint64_t(f.italic) << 39) | (uint64_t(cp) << 8) |
                         uint64_t(formatId < kFirstSongFontId ? formatId : 8);
    auto hit = fallbacks.find(key);
    if (hit != fallbacks.end()) return hit->second;
    FcPattern* p = FcPatternCreate();
    const std::string& family = formatId < kFirstSongFontId ? f.family : roles[1];
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(p, FC_WEIGHT, int(FcWeightFromOpenTypeDouble(f.weight)));
    FcPatternAddInteger(p, FC_SLANT, f.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcCharSet* set = FcCharSetCreate();
    FcCharSetAddChar(set, cp);
    FcPatternAddCharSet(p, FC_CHARSET, set);
    if (wantsColour(cp)) FcPatternAddBool(p, FC_COLOR, FcTrue);
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result;
    FcPattern* m = FcFontMatch(nullptr, p, &result);
    FontFace* face = nullptr;
    FcCharSet* has = nullptr;
    FcChar8* path = nullptr;
    int index = 0;
    if (m && FcPatternGetCharSet(m, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar(has, cp) &&
        FcPatternGetString(m, FC_FILE, 0, &path) == FcResultMatch) {
        FcPatternGetInteger(m, FC_INDEX, 0, &index);
        face = loadFileFace(reinterpret_cast<const char*>(path), uint32_t(index));
        if (face && !FT_Get_Char_Index(face->ft, cp)) face = nullptr;
    }
    if (m) FcPatternDestroy(m);
    FcCharSetDestroy(set);
    FcPatternDestroy(p);
    fallbacks.emplace(key, face);
    return face;
}

float TextSystem::textGlyphs(uint32_t font, const char* bytes, uint32_t length, Array<ShapedGlyph>* out,
                             std::vector<uint32_t>* clusters) {
    if (font >= kFontIdCount) font = 0;
    if (font >= kFirstSongFontId) syncSongFonts();
    if (!formats[font].face) font = 8;
    const TextFormat& f = formats[font];
    if (!f.face || !bytes || !length) return 0;
    const char* locale = layoutLocale();
    ++layouts;

    // The line's characters, where each starts, and their bidi levels.
    std::vector<uint32_t> codePoints, starts;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(bytes);
    for (uint32_t at = 0; at < length;) {
        starts.push_back(at);
        const uint32_t cp = nextCodePoint(s, length, &at);
        if (isLineBreak(cp)) return 0;  // one line only
        codePoints.push_back(cp);
    }
    starts.push_back(length);
    std::vector<uint8_t> levels;
    bidiLevels(codePoints, &levels);

    // Characters to faces, as runs of byte ranges of one face and one level.
    std::vector<GlyphRun> runs;
    for (size_t c = 0; c < codePoints.size(); ++c) {
        const uint32_t cp = codePoints[c];
        FontFace* face = f.face;
        uint8_t level = levels[c];
        if (!runs.empty() && joinsPrevious(cp)) {
            face = runs.back().face;
            level = runs.back().bidiLevel;
        } else if (wantsColour(cp) || !FT_Get_Char_Index(f.face->ft, cp)) {
            FontFace* other = fallbackFace(font, cp);
            if (other) face = other;
            else if (!FT_Get_Char_Index(f.face->ft, cp)) face = f.face;  // drawn as the font's missing glyph
        }
        if (!runs.empty() && runs.back().face == face && runs.back().bidiLevel == level) runs.back().end = starts[c + 1];
        else runs.push_back({face, starts[c], starts[c + 1], level});
    }
    std::vector<uint8_t> runLevels(runs.size());
    for (size_t r = 0; r < runs.size(); ++r) runLevels[r] = runs[r].bidiLevel;
    std::vector<uint32_t> order;
    visualOrder(runLevels, &order);

    const hb_feature_t tnum = {HB_TAG('t', 'n', 'u', 'm'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
    hb_buffer_t* buffer = hb_buffer_create();
    float pen = 0;
    for (uint32_t r : order) {
        const GlyphRun& run = runs[r];
        const bool rtl = run.bidiLevel & 1;
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf8(buffer, bytes, int(length), run.start, int(run.end - run.start));
        // Shaped in the level's direction, which also mirrors brackets in
        // right-to-left runs; the script is guessed from the run's letters.
        hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_guess_segment_properties(buffer);
        if (locale) hb_buffer_set_language(buffer, hb_language_from_string(locale, -1));
        hb_shape(run.face->hb, buffer, f.tabular ? &tnum : nullptr, f.tabular ? 1 : 0);
        unsigned n = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
        const float k = f.size / run.face->unitsPerEm;
        const uint64_t key = faceKey(run.face);
        float runWidth = 0;
        for (unsigned i = 0; i < n; ++i) runWidth += float(pos[i].x_advance) * k;
        // Right-to-left glyphs come in reading order, from the run's right end.
        float x = rtl ? pen + runWidth : pen;
        for (unsigned j = 0; j < n; ++j) {
            const unsigned i = rtl ? n - 1 - j : j;
            const float advance = float(pos[i].x_advance) * k;
            float gx;
            if (rtl) {
                x -= advance;
                gx = x + float(pos[i].x_offset) * k;
            } else {
                gx = x + float(pos[i].x_offset) * k;
                x += advance;
            }
            out->push({key, f.size, uint16_t(info[i].codepoint), gx, -float(pos[i].y_offset) * k});
            if (clusters) clusters->push_back(info[i].cluster);
        }
        pen += runWidth;
    }
    hb_buffer_destroy(buffer);
    return pen;
}

bool TextSystem::musicGlyphs(uint32_t font, const char* bytes, uint32_t length, float size, Array<ShapedGlyph>* out,
                             float* width) {
    *width = 0;
    if (font < 5 || font > 7) return false;
    FontFace* face = musicFaces[font - 5] ? musicFaces[font - 5] : musicFaces[0];
    if (!face || !bytes || !length) return false;
    const uint32_t before = out->count;
    const uint64_t key = faceKey(face);
    const uint8_t* s = reinterpret_cast<const uint8_t*>(bytes);
    float pen = 0;
    for (uint32_t at = 0; at < length;) {
        const uint32_t cp = nextCodePoint(s, length, &at);
        const FT_UInt index = FT_Get_Char_Index(face->ft, cp);
        if (!index) continue;  // not in the face: skipped, no room taken
        FT_Fixed units = 0;
        const float advance =
            FT_Get_Advance(face->ft, index, FT_LOAD_NO_SCALE, &units) ? 0 : float(units) * size / face->unitsPerEm;
        out->push({key, size, uint16_t(index), pen, 0});
        pen += advance;
    }
    *width = pen;
    return out->count > before;
}

namespace {

float textGlyphsHook(void* user, uint32_t font, const char* bytes, uint32_t length, Array<ShapedGlyph>* out) {
    return static_cast<TextSystem*>(user)->textGlyphs(font, bytes, length, out);
}
bool musicGlyphsHook(void* user, uint32_t font, const char* bytes, uint32_t length, float size,
                     Array<ShapedGlyph>* out, float* width) {
    return static_cast<TextSystem*>(user)->musicGlyphs(font, bytes, length, size, out, width);
}
uint32_t faceNumberHook(void* user, uint64_t key) { return static_cast<TextSystem*>(user)->faceNumber(key); }
uint8_t rasterizeHook(void* user, const ShapedGlyph* glyph, float scale, GlyphImage* out) {
    return static_cast<TextSystem*>(user)->rasterize(*glyph, scale, out);
}

}  // namespace

GlyphSource TextSystem::glyphSource() { return {this, textGlyphsHook, musicGlyphsHook, faceNumberHook, rasterizeHook}; }

}  // namespace kv
