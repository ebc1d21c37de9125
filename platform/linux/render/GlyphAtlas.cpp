#include "platform/linux/render/GlyphAtlas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/linux/render/Gl.h"

namespace kv {
namespace {

constexpr int32_t kCellLimit = 2045;  // a bitmap this wide or tall can never fit with its border
constexpr int32_t kAtlasEdge = 2047;

int64_t roundHalfUp(double v) { return int64_t(v + 0.5); }

}  // namespace

uint64_t atlasGlyphKey(uint32_t faceNumber, float scale, float emSize, uint16_t glyph) {
    uint64_t key = (uint64_t(faceNumber) << 48) | ((uint64_t(roundHalfUp(scale * 16.0)) & 255) << 40);
    key ^= uint64_t(roundHalfUp(double(emSize) * 64.0)) << 16;
    return key + glyph;
}

void GlyphAtlas::init(Allocator* a) {
    hasDevice = false;
    text = nullptr;
    texture = 0;
    scale = 1.0f;
    generation = 0;
    map.init(a);
    glyphs.init(a);
    cursorX = cursorY = 1;
    rowHeight = 0;
    cell.init(a);
    textureRefs.init(a);
    textureUploads = 0;
}

void GlyphAtlas::free() {
    if (texture) release(texture);
    texture = 0;
    // Entries of the layer cache were released by the renderer first; drop whatever is left.
    for (uint32_t i = 0; i < textureRefs.count; i += 2) {
        GLuint t = textureRefs[i];
        if (hasDevice) glDeleteTextures(1, &t);
    }
    textureRefs.free();
    map.free();
    glyphs.free();
    cell.free();
}

void GlyphAtlas::retain(uint32_t t) {
    if (!t) return;
    for (uint32_t i = 0; i < textureRefs.count; i += 2)
        if (textureRefs[i] == t) {
            ++textureRefs[i + 1];
            return;
        }
    textureRefs.push(t);
    textureRefs.push(1);
}

void GlyphAtlas::release(uint32_t t) {
    if (!t) return;
    for (uint32_t i = 0; i < textureRefs.count; i += 2) {
        if (textureRefs[i] != t) continue;
        if (--textureRefs[i + 1] == 0) {
            if (hasDevice) {
                GLuint name = t;
                glDeleteTextures(1, &name);
            }
            textureRefs.remove(i + 1);
            textureRefs.remove(i);
        }
        return;
    }
}

bool GlyphAtlas::createTexture() {
    if (!hasDevice) return false;
    GLuint made = 0;
    glGenTextures(1, &made);
    if (!made) return false;
    void* zeros = std::calloc(size_t(kAtlasSize) * kAtlasSize, 4);
    if (!zeros) {
        glDeleteTextures(1, &made);
        return false;
    }
    glBindTexture(GL_TEXTURE_2D, made);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kAtlasSize, kAtlasSize, 0, GL_BGRA, GL_UNSIGNED_BYTE, zeros);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    std::free(zeros);
    const bool ok = glGetError() == GL_NO_ERROR;
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!ok) {
        glDeleteTextures(1, &made);
        return false;
    }
    if (texture) release(texture);
    texture = made;
    retain(texture);
    return true;
}

void GlyphAtlas::reset() {
    map.clear();
    glyphs.clear();
    cursorX = cursorY = 1;
    rowHeight = 0;
    if (hasDevice) createTexture();
    ++generation;
}

const AtlasGlyph* GlyphAtlas::glyph(const ShapedGlyph& g) {
    const uint32_t face = text && text->faceNumber ? text->faceNumber(text->user, g.faceKey) : 0;
    const uint64_t key = atlasGlyphKey(face, scale, g.emSize, g.glyph);
    const uint32_t found = map.find(key);
    if (found != KeyIndex::kEmpty) return &glyphs[found];
    if (!text || !text->rasterize) return nullptr;

    GlyphImage image = {};
    if (text->rasterize(text->user, &g, scale, &image) != kGlyphRasterDone) return nullptr;
    const int32_t w = image.width, h = image.height;
    if (w <= 0 || h <= 0) {
        glyphs.push(AtlasGlyph{});
        map.put(key, glyphs.count - 1);
        return &glyphs[glyphs.count - 1];
    }
    if (!image.pixels) return nullptr;
    if (w >= kCellLimit || h >= kCellLimit) return nullptr;

    const int32_t cw = w + 2, ch = h + 2;
    if (cursorX + cw > kAtlasEdge) {
        cursorX = 1;
        cursorY += rowHeight + 1;
        rowHeight = 0;
    }
    if (cursorY + ch > kAtlasEdge) reset();

    // The bitmap one pixel in from the cell's corner: the clear border keeps
    // linear filtering from reaching a neighbour.
    cell.clear();
    uint8_t* out = cell.pushZeroed(uint32_t(cw * ch * 4));
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = out + (size_t(y + 1) * cw + 1) * 4;
        if (image.format == kGlyphColour) {
            std::memcpy(row, image.pixels + size_t(y) * w * 4, size_t(w) * 4);
        } else {
            const uint8_t* src = image.pixels + size_t(y) * w;
            for (int32_t x = 0; x < w; ++x) std::memset(row + x * 4, src[x], 4);
        }
    }
    if (hasDevice && texture) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, cursorX, cursorY, cw, ch, GL_BGRA, GL_UNSIGNED_BYTE, out);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    ++textureUploads;

    AtlasGlyph e;
    e.u0 = float(cursorX) / kAtlasSize;
    e.v0 = float(cursorY) / kAtlasSize;
    e.u1 = float(cursorX + cw) / kAtlasSize;
    e.v1 = float(cursorY + ch) / kAtlasSize;
    e.left = float(image.left - 1) / scale;
    e.top = float(image.top - 1) / scale;
    e.right = float(image.left - 1 + cw) / scale;
    e.bottom = float(image.top - 1 + ch) / scale;
    e.bitmapTop = float(image.top - 1);
    e.colour = image.format == kGlyphColour ? 1 : 0;
    cursorX += w + 3;
    rowHeight = std::max(rowHeight, ch);
    glyphs.push(e);
    map.put(key, glyphs.count - 1);
    return &glyphs[glyphs.count - 1];
}

}  // namespace kv
