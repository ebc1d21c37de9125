// One glyph's pixels at a scale: grayscale coverage from FreeType's outline
// renderer, or the colour bitmap of an emoji font scaled to the size asked.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/linux/text/TextSystem.h"

namespace kv {

namespace {

constexpr int32_t kLargestGlyph = 4096;  // pixels a side; larger bitmaps are refused

// The strike nearest above the size asked (else the largest) of a bitmap-only face.
int bestStrike(FT_Face ft, float pixels) {
    int best = -1;
    for (int i = 0; i < ft->num_fixed_sizes; ++i) {
        const float ppem = float(ft->available_sizes[i].y_ppem) / 64.0f;
        if (best < 0) {
            best = i;
            continue;
        }
        const float b = float(ft->available_sizes[best].y_ppem) / 64.0f;
        if ((b < pixels && ppem > b) || (ppem >= pixels && ppem < b)) best = i;
    }
    return best;
}

// Area-averaged shrink of premultiplied BGRA by factor k (< 1).
void shrinkBgra(const uint8_t* src, int32_t sw, int32_t sh, int32_t pitch, float k, std::vector<uint8_t>* out,
                int32_t* dw, int32_t* dh) {
    *dw = std::max(1, int32_t(std::lround(sw * k)));
    *dh = std::max(1, int32_t(std::lround(sh * k)));
    out->assign(size_t(*dw) * *dh * 4, 0);
    const float fx = float(sw) / float(*dw), fy = float(sh) / float(*dh);
    for (int32_t y = 0; y < *dh; ++y) {
        const float y0 = y * fy, y1 = (y + 1) * fy;
        for (int32_t x = 0; x < *dw; ++x) {
            const float x0 = x * fx, x1 = (x + 1) * fx;
            float acc[4] = {0, 0, 0, 0}, area = 0;
            for (int32_t sy = int32_t(y0); sy < sh && sy < y1; ++sy) {
                const float wy = std::min(y1, float(sy + 1)) - std::max(y0, float(sy));
                for (int32_t sx = int32_t(x0); sx < sw && sx < x1; ++sx) {
                    const float w = wy * (std::min(x1, float(sx + 1)) - std::max(x0, float(sx)));
                    const uint8_t* p = src + size_t(sy) * pitch + size_t(sx) * 4;
                    for (int c = 0; c < 4; ++c) acc[c] += w * p[c];
                    area += w;
                }
            }
            uint8_t* d = out->data() + (size_t(y) * *dw + x) * 4;
            for (int c = 0; c < 4; ++c) d[c] = uint8_t(std::lround(area > 0 ? acc[c] / area : 0));
        }
    }
}

}  // namespace

uint8_t TextSystem::rasterize(const ShapedGlyph& g, float scale, GlyphImage* out) {
    *out = {0, 0, 0, 0, kGlyphCoverage, nullptr};
    if (!faceNumber(g.faceKey)) return kGlyphRasterFailed;
    FontFace* face = reinterpret_cast<FontFace*>(uintptr_t(g.faceKey));
    FT_Face ft = face->ft;
    const float pixels = g.emSize * scale;
    if (!(pixels > 0) || pixels > kLargestGlyph) return kGlyphRasterFailed;
    float shrink = 1;
    if (FT_IS_SCALABLE(ft)) {
        if (FT_Set_Char_Size(ft, 0, FT_F26Dot6(std::lround(pixels * 64)), 72, 72)) return kGlyphRasterFailed;
    } else {
        const int strike = bestStrike(ft, pixels);
        if (strike < 0 || FT_Select_Size(ft, strike)) return kGlyphRasterFailed;
        shrink = pixels / (float(ft->available_sizes[strike].y_ppem) / 64.0f);
    }
    // A song font's italic is the regular slanted, as no italic file exists.
    FT_Matrix slant = {0x10000, face->oblique ? 0x0366A : 0, 0, 0x10000};
    FT_Set_Transform(ft, &slant, nullptr);
    // Light hinting snaps only vertically, so the shaped advances still hold.
    FT_Int32 flags = FT_LOAD_TARGET_LIGHT;
    if (face->colour) flags |= FT_LOAD_COLOR;
    if (FT_Load_Glyph(ft, g.glyph, flags)) return kGlyphRasterFailed;
    FT_GlyphSlot slot = ft->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL))
        return kGlyphRasterFailed;
    const FT_Bitmap& b = slot->bitmap;
    if (!b.width || !b.rows) return kGlyphRasterDone;  // a space
    if (b.width > uint32_t(kLargestGlyph) || b.rows > uint32_t(kLargestGlyph)) return kGlyphRasterFailed;
    const int32_t w = int32_t(b.width), h = int32_t(b.rows);
    const int32_t pitch = b.pitch;
    if (pitch < 0) return kGlyphRasterFailed;
    if (b.pixel_mode == FT_PIXEL_MODE_BGRA) {
        int32_t dw = w, dh = h;
        if (shrink < 0.999f) {
            shrinkBgra(b.buffer, w, h, pitch, shrink, &glyphPixels, &dw, &dh);
        } else {
            glyphPixels.resize(size_t(w) * h * 4);
            for (int32_t y = 0; y < h; ++y)
                std::memcpy(glyphPixels.data() + size_t(y) * w * 4, b.buffer + size_t(y) * pitch, size_t(w) * 4);
        }
        *out = {int32_t(std::lround(slot->bitmap_left * shrink)), -int32_t(std::lround(slot->bitmap_top * shrink)), dw,
                dh, kGlyphColour, glyphPixels.data()};
        return kGlyphRasterDone;
    }
    glyphPixels.resize(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = b.buffer + size_t(y) * pitch;
        uint8_t* d = glyphPixels.data() + size_t(y) * w;
        if (b.pixel_mode == FT_PIXEL_MODE_GRAY) {
            std::memcpy(d, row, size_t(w));
        } else if (b.pixel_mode == FT_PIXEL_MODE_MONO) {
            for (int32_t x = 0; x < w; ++x) d[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
        } else {
            return kGlyphRasterFailed;
        }
    }
    *out = {slot->bitmap_left, -slot->bitmap_top, w, h, kGlyphCoverage, glyphPixels.data()};
    return kGlyphRasterDone;
}

}  // namespace kv
