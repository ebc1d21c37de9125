#include <cmath>
#include <cstring>

#include "platform/linux/render/Renderer.h"

namespace kv {
namespace {

constexpr float kInsideMinSize = 24.0f;  // points

void set4(float out[4], float a, float b, float c, float d) {
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
}

// Whether a box is worth drawing as its inside and four edge bands: tall
// enough, and wide enough or spanning ticks (its width follows the zoom).
// Solid boxes that stay put are drawn whole by the fill program instead.
bool hasInside(const DrawCommand& c, uint32_t layerFlags) {
    const float w = std::fabs(c.x1 - c.x0), h = std::fabs(c.y1 - c.y0);
    if (h < kInsideMinSize || (w < kInsideMinSize && c.t0 == c.t1)) return false;
    const bool solid = (c.colour & 255) == 255 && c.size == 0 && !(c.flags & kDrawTimed);
    return !(solid && !(layerFlags & kLayerScrollsX));
}

}  // namespace

void Renderer::appendInstances(const FrameLayer& layer) {
    if (!layer.commands || !layer.commandCount) return;
    for (uint32_t i = 0; i < layer.commandCount; ++i) {
        const DrawCommand& c = layer.commands[i];
        Instance in;
        colourToFloats(c.colour, in.color);
        float timed = 0;
        if (c.flags & kDrawTimed) timed = (c.flags & KV_CMD_LEAD) ? 2.0f : 1.0f;
        if (timed != 0) colourToFloats(c.highlight, in.highlight);
        else std::memcpy(in.highlight, in.color, sizeof in.highlight);
        if (c.kind == kDrawText) {
            appendTextInstances(layer, c, in.color, in.highlight, timed);
            continue;
        }
        if (c.kind == kDrawImage && !pictureTexture(c.textOffset)) continue;
        uint32_t kind = c.kind;
        if (c.kind == kDrawRect) {
            kind = kInstRect;
            if (c.flags & kDrawPaper) {
                kind = kInstPaper;
                colourToFloats(c.highlight, in.highlight);
                timed = 0;
            }
        } else if (c.kind == kDrawLine) {
            kind = kInstLine;
        } else if (c.kind == kDrawImage) {
            kind = kInstPicture;
        } else if (c.kind == KV_CMD_WAVE) {
            kind = kInstWave;
            std::memcpy(in.highlight, in.color, sizeof in.highlight);
            timed = 0;
        }
        set4(in.anchors, c.t0, c.t1, c.on, c.off);
        set4(in.offsets, c.x0, c.x1, c.y0, c.y1);
        set4(in.uv, 0, 0, 0, 0);
        const float fourth = ((c.flags & kDrawOutline) && kind != kInstPicture) ? 1.0f : 0.0f;
        set4(in.params, float(kind), c.size, timed, fourth);
        if (kind == kInstPaper) {
            set4(in.uv, c.on, c.off, 0, 0);
            set4(in.anchors, c.t0, c.t1, 0, 0);
        }
        // Keys are only kept as far as the last picture; missing ones read as 0.
        const uint32_t key = kind == kInstPicture ? c.textOffset : 0;
        if (key || pictureKeys.count) {
            while (pictureKeys.count < instances.count) pictureKeys.push(0);
            pictureKeys.push(key);
        }
        const uint32_t pieces = kind != kInstRect ? 0 : fourth > 0 ? 4 : hasInside(c, layer.flags) ? 5 : 0;
        if (pieces) {
            // An outline touches only a band along its edges: four quads over
            // the band instead of one over the whole box, which the program
            // would shade and throw away inside. A large box adds its inside
            // (piece 5), first, so that the fill program draws it ahead of
            // the bands and what follows in one run.
            for (uint32_t k = 0; k < pieces; ++k) {
                in.uv[0] = float(pieces == 5 ? (k + 4) % 5 + 1 : k + 1);
                if (k > 0 && pictureKeys.count) pictureKeys.push(0);
                instances.push(in);
            }
            continue;
        }
        instances.push(in);
    }
}

void Renderer::appendTextInstances(const FrameLayer& layer, const DrawCommand& c, const float color[4],
                                   const float highlight[4], float timed) {
    if (!layer.text || !layer.textLength || !text) return;
    if (uint64_t(c.textOffset) + c.textLength > layer.textLength) return;
    const char* bytes = layer.text + c.textOffset;
    shaped.clear();
    float width = 0;
    if (c.font >= 5 && c.font <= 7) {
        if (!text->musicGlyphs || !text->musicGlyphs(text->user, c.font, bytes, c.textLength, c.size, &shaped, &width))
            return;
    } else {
        if (!text->textGlyphs) return;
        width = text->textGlyphs(text->user, c.font, bytes, c.textLength, &shaped);
        if (c.font >= 8 && c.font <= 71 && c.size > 0) {
            const float k = c.size / 10.0f;
            for (ShapedGlyph& g : shaped) {
                g.x *= k;
                g.y *= k;
                g.emSize *= k;
            }
            width *= k;
        }
    }
    float start = c.x0;
    if (c.flags & kDrawCentred) start -= width / 2;
    else if (c.flags & kDrawRightAligned) start -= width;
    const bool cut = (c.flags & kDrawClipped) != 0;
    const float cutTick = cut ? c.t1 : 0, cutOffset = cut ? c.x1 : 0;
    const float baseKind = cut ? float(kInstCutGlyph) : float(kInstGlyph);
    for (const ShapedGlyph& g : shaped) {
        const AtlasGlyph* a = atlas.glyph(g);
        if (!a || !(a->left < a->right)) continue;
        Instance in;
        set4(in.anchors, c.t0, c.t0, c.on, c.off);
        set4(in.offsets, start + g.x + a->left, start + g.x + a->right, c.y0 + g.y, a->bitmapTop);
        std::memcpy(in.color, color, sizeof in.color);
        std::memcpy(in.highlight, highlight, sizeof in.highlight);
        set4(in.uv, a->u0, a->v0, a->u1, a->v1);
        set4(in.params, baseKind + (a->colour ? 5.0f : 0.0f), cutTick, timed, cutOffset);
        instances.push(in);
    }
}

void Renderer::buildLayer(const FrameLayer& layer) {
    const uint32_t instanceMark = instances.count, keyMark = pictureKeys.count;
    const uint32_t generation = atlas.generation;
    ++stats.layerBuilds;
    appendInstances(layer);
    if (atlas.generation != generation) {
        // The atlas was emptied while this layer's glyphs were placed: the
        // earlier ones point at content that is gone.
        instances.count = instanceMark;
        pictureKeys.count = keyMark < pictureKeys.count ? keyMark : pictureKeys.count;
        appendInstances(layer);
    }
}

void Renderer::makeRuns(const Array<Instance>& items, const Array<uint32_t>& keys, Array<InstanceRun>* out) {
    out->clear();
    if (!items.count) return;
    InstanceRun run = {0, 0, 0};
    for (uint32_t i = 0; i < items.count; ++i) {
        const uint32_t key = i < keys.count ? keys[i] : 0;
        if (key && run.pictureKey && key != run.pictureKey) {
            run.count = i - run.first;
            out->push(run);
            run = {i, 0, key};
        } else if (key && !run.pictureKey) {
            run.pictureKey = key;
        }
    }
    run.count = items.count - run.first;
    out->push(run);
}

}  // namespace kv
