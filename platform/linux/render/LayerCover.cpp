#include <algorithm>
#include <cmath>

#include "platform/linux/render/Renderer.h"

namespace kv {
namespace {

// A shape nothing shows through: a square-cornered, untimed, unoutlined
// rectangle at full alpha.
bool solid(const Instance& in) {
    return uint32_t(in.params[0] + 0.5f) == kInstRect && in.params[1] == 0 && in.params[2] == 0 &&
           in.params[3] == 0 && in.uv[0] == 0 && in.color[3] >= 1.0f;
}

bool boxKind(const Instance& in) {
    const uint32_t kind = uint32_t(in.params[0] + 0.5f);
    return kind == kInstRect || kind == kInstPaper;
}

// Pixels within one point of an edge may be partly covered at scale 1 and
// above; an edge shared exactly is full only where it lands on a pixel
// boundary, which the draw checks.
constexpr float kMargin = 1.0f;

bool aligned(float v) { return std::fabs(v - std::round(v)) < 1e-3f; }

// Below this many square points a rectangle is not worth a draw of its own.
constexpr float kFillArea = 64.0f * 64.0f;

}  // namespace

// Instances of a layer that later solid rectangles of the same layer hide
// whole (the background under a stack of row bands). Only layers whose x
// does not follow the timeline: their shapes keep their relative places
// under every scroll, pan and zoom.
void findCovered(const Instance* items, uint32_t count, uint32_t layerFlags, Array<CoveredInstance>* out,
                 Array<float>* edges, Array<CoverSpan>* scratch) {
    out->clear();
    edges->clear();
    if (layerFlags & kLayerScrollsX) return;
    for (uint32_t i = 0; i < count; ++i) {
        if (!boxKind(items[i])) continue;
        const Instance& a = items[i];
        const float ax0 = std::min(a.offsets[0], a.offsets[1]), ax1 = std::max(a.offsets[0], a.offsets[1]);
        const float ay0 = std::min(a.offsets[2], a.offsets[3]), ay1 = std::max(a.offsets[2], a.offsets[3]);
        if (!(ax0 < ax1) || !(ay0 < ay1)) continue;
        scratch->clear();
        bool sharedLeft = false, sharedRight = false;
        for (uint32_t j = i + 1; j < count; ++j) {
            const Instance& b = items[j];
            if (!solid(b)) continue;
            const float bx0 = std::min(b.offsets[0], b.offsets[1]), bx1 = std::max(b.offsets[0], b.offsets[1]);
            const float by0 = std::min(b.offsets[2], b.offsets[3]), by1 = std::max(b.offsets[2], b.offsets[3]);
            const bool left = bx0 <= ax0 - kMargin || bx0 == ax0;
            const bool right = bx1 >= ax1 + kMargin || bx1 == ax1;
            if (!left || !right || by1 <= ay0 || by0 >= ay1 || !(by0 < by1)) continue;
            sharedLeft |= bx0 == ax0;
            sharedRight |= bx1 == ax1;
            scratch->push({by0, by1});
        }
        if (!scratch->count) continue;
        std::sort(scratch->begin(), scratch->end(), [](const CoverSpan& p, const CoverSpan& q) { return p.lo < q.lo; });
        const uint32_t mark = edges->count;
        uint16_t yEdges = 0;
        bool open = true, gap = false;
        float reach = 0;
        for (const CoverSpan& s : *scratch) {
            if (!open && (reach >= ay1 + kMargin || s.lo >= ay1)) break;
            const float from = open ? ay0 : reach;
            if (s.lo == from) {
                edges->push(s.lo);
                ++yEdges;
            } else if (s.lo > from - kMargin) {
                if (!open && s.hi <= reach) continue;  // inside what is covered already
                gap = true;
                break;
            }
            reach = open ? s.hi : std::max(reach, s.hi);
            open = false;
        }
        if (open || gap || !(reach >= ay1 + kMargin || reach == ay1)) {
            edges->count = mark;
            continue;
        }
        if (reach == ay1) {
            edges->push(ay1);
            ++yEdges;
        }
        uint16_t xEdges = 0;
        if (sharedLeft) {
            edges->push(ax0);
            ++xEdges;
        }
        if (sharedRight) {
            edges->push(ax1);
            ++xEdges;
        }
        out->push({i, mark, xEdges, yEdges});
    }
}

// Whether the hidden instance stays hidden at this frame's placement: full
// opacity (no fade), and every shared edge on a pixel boundary.
bool stillCovered(const CoveredInstance& c, const float* edges, float scale, float shiftX, float shiftY) {
    for (uint32_t k = 0; k < c.yEdges; ++k)
        if (!aligned((edges[c.firstEdge + k] + shiftY) * scale)) return false;
    for (uint32_t k = 0; k < c.xEdges; ++k)
        if (!aligned((edges[c.firstEdge + c.yEdges + k] + shiftX) * scale)) return false;
    return true;
}

// What the fill program may draw: the inside pieces of large boxes, and
// large solid rectangles of a layer whose x does not follow the timeline,
// where their edges meet pixel boundaries.
void findSolid(const Instance* items, uint32_t count, uint32_t layerFlags, Array<SolidInstance>* out) {
    out->clear();
    for (uint32_t i = 0; i < count; ++i) {
        const Instance& a = items[i];
        if (uint32_t(a.params[0] + 0.5f) == kInstRect && a.uv[0] == 5) {
            out->push({i, 0, 0, 0, 0, true, a.color[3] >= 1.0f && a.params[2] == 0});
            continue;
        }
        if ((layerFlags & kLayerScrollsX) || !solid(a)) continue;
        const float x0 = std::min(a.offsets[0], a.offsets[1]), x1 = std::max(a.offsets[0], a.offsets[1]);
        const float y0 = std::min(a.offsets[2], a.offsets[3]), y1 = std::max(a.offsets[2], a.offsets[3]);
        if ((x1 - x0) * (y1 - y0) >= kFillArea) out->push({i, x0, x1, y0, y1, false, true});
    }
}

// Every pixel such a rectangle touches is covered whole: the blended program
// would write its colour unchanged there and nothing at the fringe.
bool fillsWholePixels(const SolidInstance& s, float scale, float shiftX, float shiftY) {
    return aligned((s.x0 + shiftX) * scale) && aligned((s.x1 + shiftX) * scale) && aligned((s.y0 + shiftY) * scale) &&
           aligned((s.y1 + shiftY) * scale);
}

// A glyph's quad hangs from its baseline snapped to a pixel, by whole pixels;
// other shapes span their y values.
InstanceBounds instanceBounds(const Instance* items, uint32_t count) {
    InstanceBounds b = {1e300, -1e300, 1e30f, -1e30f, 1e30f, -1e30f, 0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        const Instance& in = items[i];
        const uint32_t kind = uint32_t(in.params[0] + 0.5f);
        b.tMin = std::min(b.tMin, double(std::min(in.anchors[0], in.anchors[1])));
        b.tMax = std::max(b.tMax, double(std::max(in.anchors[0], in.anchors[1])));
        b.xMin = std::min(b.xMin, std::min(in.offsets[0], in.offsets[1]));
        b.xMax = std::max(b.xMax, std::max(in.offsets[0], in.offsets[1]));
        float y0 = std::min(in.offsets[2], in.offsets[3]), y1 = std::max(in.offsets[2], in.offsets[3]);
        if (kind == kInstGlyph || kind == kInstCutGlyph || kind == kInstColourGlyph || kind == kInstCutColourGlyph) {
            y0 = y1 = in.offsets[2];
            const float pixels = std::fabs(in.offsets[3]) + std::fabs(in.uv[3] - in.uv[1]) * 2048.0f + 1.0f;
            b.glyphPixels = std::max(b.glyphPixels, pixels);
        } else if (kind == kInstLine) {
            b.reach = std::max(b.reach, std::fabs(in.params[1]) * 0.5f);
        } else if (kind == kInstWave) {
            b.reach = std::max(b.reach, std::fabs(in.params[1]) * 0.5f + std::fabs(in.anchors[2]));
        }
        b.yMin = std::min(b.yMin, y0);
        b.yMax = std::max(b.yMax, y1);
    }
    return b;
}

// True only when every shape of the layer, placed as the program places it
// and grown by its fringe and a margin, lies outside the layer's clip.
bool layerOutside(const InstanceBounds& b, const ViewFrame& frame, const FrameLayer& layer, float scale) {
    if (b.xMin > b.xMax) return true;  // no instances
    double left = b.xMin, right = b.xMax;
    if (layer.flags & kLayerScrollsX) {
        const double scroll = double(frame.scrollTick - layer.originTick);
        const double a = frame.timelineX + (b.tMin - scroll) * frame.pointsPerTick;
        const double c = frame.timelineX + (b.tMax - scroll) * frame.pointsPerTick;
        left += std::min(a, c);
        right += std::max(a, c);
    }
    const double shift = ((layer.flags & kLayerScrollsY) ? -frame.scrollY : 0.0f) + layer.panY;
    const double pixel = 1.0 / std::max(scale, 1e-3f);
    const double margin = b.reach + b.glyphPixels * pixel + 2.0 * pixel + 2.0;
    left += layer.panX - margin;
    right += layer.panX + margin;
    const double top = b.yMin + shift - margin, bottom = b.yMax + shift + margin;
    return right < layer.x || left > double(layer.x) + layer.w || bottom < layer.y || top > double(layer.y) + layer.h;
}

}  // namespace kv
