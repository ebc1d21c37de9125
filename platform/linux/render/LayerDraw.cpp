#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/linux/render/Gl.h"
#include "platform/linux/render/Renderer.h"

namespace kv {
namespace {



// How an instance is drawn this frame.
enum DrawMode : uint8_t {
    kModeBlend = 0,
    kModeFill = 1,    // by the fill program, without blending
    kModeHidden = 2,  // not at all: solid shapes of its layer hide it
    kModeFillBlend = 3,
};

uint64_t cacheKey(uint32_t layerId, uint32_t viewKey) { return uint64_t(layerId) | (uint64_t(viewKey) << 32); }

int32_t roundAway(double v) { return int32_t(std::lround(v)); }

}  // namespace

uint32_t Renderer::pictureTexture(uint32_t key) const {
    if (!key) return 0;
    for (const Picture& p : pictures)
        if (p.key == key) return p.texture;
    return 0;
}

void Renderer::freeEntry(CachedLayer* e) {
    if (hasDevice) {
        GLuint t = e->bufferTexture, b = e->buffer;
        if (t) glDeleteTextures(1, &t);
        if (b) glDeleteBuffers(1, &b);
    }
    atlas.release(e->atlasTexture);
    e->runs.free();
    e->covered.free();
    e->coverEdges.free();
    e->solid.free();
    e->buffer = e->bufferTexture = e->atlasTexture = 0;
}

void Renderer::clearCache() {
    for (CachedLayer& e : cache) freeEntry(&e);
    cache.clear();
    cacheIndex.clear();
}

const Renderer::CachedLayer* Renderer::cachedLayer(uint32_t layerId, uint32_t viewKey) const {
    const uint32_t i = cacheIndex.find(cacheKey(layerId, viewKey));
    return i == KeyIndex::kEmpty ? nullptr : &cache[i];
}

bool Renderer::createInstanceBuffer(const Instance* items, uint32_t count, uint32_t* buffer, uint32_t* view,
                                    bool dynamic) {
    if (*view) {
        GLuint t = *view;
        glDeleteTextures(1, &t);
        *view = 0;
    }
    if (*buffer) {
        GLuint b = *buffer;
        glDeleteBuffers(1, &b);
        *buffer = 0;
    }
    GLuint b = 0, t = 0;
    glGenBuffers(1, &b);
    if (!b) return false;
    glBindBuffer(GL_TEXTURE_BUFFER, b);
    glBufferData(GL_TEXTURE_BUFFER, GLsizeiptr(count) * sizeof(Instance), dynamic ? nullptr : items,
                 dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteBuffers(1, &b);
        return false;
    }
    glGenTextures(1, &t);
    if (!t) {
        glDeleteBuffers(1, &b);
        return false;
    }
    glBindTexture(GL_TEXTURE_BUFFER, t);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, b);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    if (!dynamic) {
        ++stats.instanceUploads;
        stats.instanceBytes += uint64_t(count) * sizeof(Instance);
    }
    *buffer = b;
    *view = t;
    return true;
}

void Renderer::updateLayerCache(const ViewFrame& frame, uint32_t viewKey) {
    seen.clear();
    for (uint32_t li = 0; li < frame.layerCount; ++li) {
        const FrameLayer& layer = frame.layers[li];
        if (layer.flags & kLayerUncached) continue;
        const uint64_t key = cacheKey(layer.layerId, viewKey);
        seen.put(key, 1);
        uint32_t at = cacheIndex.find(key);
        if (at != KeyIndex::kEmpty) {
            const CachedLayer& e = cache[at];
            if (e.contentKey == layer.revision && e.atlasGeneration == atlas.generation && e.atlasScale == atlas.scale)
                continue;
        }
        instances.clear();
        pictureKeys.clear();
        buildLayer(layer);
        CachedLayer made = {};
        made.key = key;
        made.contentKey = layer.revision;
        made.atlasGeneration = atlas.generation;
        made.atlasTexture = atlas.texture;
        atlas.retain(made.atlasTexture);
        made.atlasScale = atlas.scale;
        made.count = instances.count;
        made.runs.init(allocator);
        made.features = instanceFeatures(instances.data, instances.count);
        makeRuns(instances, pictureKeys, &made.runs);
        made.covered.init(allocator);
        made.coverEdges.init(allocator);
        findCovered(instances.data, instances.count, layer.flags, &made.covered, &made.coverEdges, &coverSpans);
        made.solid.init(allocator);
        findSolid(instances.data, instances.count, layer.flags, &made.solid);
        made.bounds = instanceBounds(instances.data, instances.count);
        if (instances.count && hasDevice &&
            !createInstanceBuffer(instances.data, instances.count, &made.buffer, &made.bufferTexture, false))
            made.count = 0;
        if (!hasDevice) made.count = instances.count;
        if (at != KeyIndex::kEmpty) {
            freeEntry(&cache[at]);
            cache[at] = made;
        } else {
            cache.push(made);
            cacheIndex.put(key, cache.count - 1);
        }
    }
    // Entries of this view that the frame no longer has.
    dropViewEntries(viewKey, &seen);
}

void Renderer::forgetView(uint32_t viewKey) { dropViewEntries(viewKey, nullptr); }

void Renderer::dropViewEntries(uint32_t viewKey, const KeyIndex* keep) {
    bool dropped = false;
    for (uint32_t i = 0; i < cache.count;) {
        CachedLayer& e = cache[i];
        if (uint32_t(e.key >> 32) == viewKey && (!keep || keep->find(e.key) == KeyIndex::kEmpty)) {
            freeEntry(&e);
            cache[i] = cache[cache.count - 1];
            --cache.count;
            dropped = true;
        } else {
            ++i;
        }
    }
    if (dropped) {
        cacheIndex.clear();
        for (uint32_t i = 0; i < cache.count; ++i) cacheIndex.put(cache[i].key, i);
    }
}

// The shared index list holds at least count quads: 4q, 4q + 1, 4q + 2 and
// 4q + 2, 4q + 1, 4q + 3, the two triangles of a strip of four.
bool Renderer::reserveQuadIndices(uint32_t count) {
    if (count <= quadCapacity) return true;
    uint32_t capacity = quadCapacity ? quadCapacity : 4096;
    while (capacity < count) capacity *= 2;
    quadIndices.clear();
    for (uint32_t q = 0; q < capacity; ++q) {
        const uint32_t v = q * 4;
        const uint32_t six[6] = {v, v + 1, v + 2, v + 2, v + 1, v + 3};
        for (uint32_t i : six) quadIndices.push(i);
    }
    if (!quadIndexBuffer) glGenBuffers(1, &quadIndexBuffer);
    if (!quadIndexBuffer) return false;
    // The element binding belongs to the vertex array object, bound here.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(quadIndices.count) * sizeof(uint32_t), quadIndices.data,
                 GL_STATIC_DRAW);
    quadIndices.clear();
    if (glGetError() != GL_NO_ERROR) {
        quadCapacity = 0;
        return false;
    }
    quadCapacity = capacity;
    return true;
}

// Per frame: never rebuilds an unchanged layer; the playhead, scroll and
// loop reach the program only through the per-run uniforms.
void Renderer::drawLayers(const ViewFrame& frame, int32_t originX, int32_t originY, float scale) {
    uint32_t boundProgram = 0;
    int32_t slot = -1;
    bool blendOff = false;
    glBindVertexArray(vertexArray);
    glBindSampler(1, sampler);
    glBindSampler(2, sampler);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquation(GL_FUNC_ADD);
    glEnable(GL_SCISSOR_TEST);

    const int32_t wpx = roundAway(double(frame.width) * scale), hpx = roundAway(double(frame.height) * scale);
    glViewport(originX, targetHeight - originY - hpx, wpx, hpx);
    const int32_t rightLimit = std::min(originX + wpx, targetWidth);
    const int32_t bottomLimit = std::min(originY + hpx, targetHeight);
    // Pixel boundaries are where points times scale are whole only when the
    // viewport is not stretched.
    const bool exactViewport = float(wpx) == frame.width * scale && float(hpx) == frame.height * scale;

    uint32_t boundAtlas = 0xffffffffu;
    for (uint32_t li = 0; li < frame.layerCount; ++li) {
        const FrameLayer& layer = frame.layers[li];
        uint32_t atlasView = 0, instanceView = 0;
        const Array<InstanceRun>* layerRuns = nullptr;
        const Array<CoveredInstance>* layerCovered = nullptr;
        const Array<float>* layerEdges = nullptr;
        const Array<SolidInstance>* layerSolid = nullptr;
        uint32_t layerCount = 0;
        uint32_t features = kFeatureAll;
        if (layer.flags & kLayerUncached) {
            instances.clear();
            pictureKeys.clear();
            buildLayer(layer);
            atlasView = atlas.texture;
            if (!instances.count) continue;
            if (instances.count > sharedCapacity) {
                uint32_t capacity = sharedCapacity ? sharedCapacity : 1024;
                while (capacity < instances.count) capacity *= 2;
                if (!createInstanceBuffer(nullptr, capacity, &sharedBuffer, &sharedBufferTexture, true)) {
                    sharedCapacity = 0;
                    continue;
                }
                sharedCapacity = capacity;
            }
            glBindBuffer(GL_TEXTURE_BUFFER, sharedBuffer);
            void* mapped = glMapBufferRange(GL_TEXTURE_BUFFER, 0, GLsizeiptr(instances.count) * sizeof(Instance),
                                            GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
            if (!mapped) {
                glBindBuffer(GL_TEXTURE_BUFFER, 0);
                continue;
            }
            std::memcpy(mapped, instances.data, size_t(instances.count) * sizeof(Instance));
            glUnmapBuffer(GL_TEXTURE_BUFFER);
            glBindBuffer(GL_TEXTURE_BUFFER, 0);
            ++stats.instanceUploads;
            stats.instanceBytes += uint64_t(instances.count) * sizeof(Instance);
            makeRuns(instances, pictureKeys, &runs);
            // Rebuilt every frame: not worth the search for hidden shapes.
            covered.clear();
            layerCovered = &covered;
            layerEdges = &coverEdges;
            solids.clear();
            layerSolid = &solids;
            layerCount = instances.count;
            features = instanceFeatures(instances.data, instances.count);
            instanceView = sharedBufferTexture;
            layerRuns = &runs;
        } else {
            const CachedLayer* e = cachedLayer(layer.layerId, currentViewKey);
            if (!e || !e->count) continue;
            if (layerOutside(e->bounds, frame, layer, scale)) {
                ++stats.layersOutside;
                continue;
            }
            atlasView = e->atlasTexture ? e->atlasTexture : atlas.texture;
            instanceView = e->bufferTexture;
            layerRuns = &e->runs;
            layerCovered = &e->covered;
            layerEdges = &e->coverEdges;
            layerSolid = &e->solid;
            layerCount = e->count;
            features = e->features;
        }
        if (!layerRuns->count) continue;
        if (atlasView != boundAtlas) {
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, atlasView);
            boundAtlas = atlasView;
        }

        const int32_t lx = roundAway(double(layer.x) * scale), ly = roundAway(double(layer.y) * scale);
        const int32_t left = lx < 0 ? originX : std::min(originX + lx, rightLimit);
        const int32_t top = ly < 0 ? originY : std::min(originY + ly, bottomLimit);
        const int32_t r = originX + roundAway(double(layer.x + layer.w) * scale);
        const int32_t b = originY + roundAway(double(layer.y + layer.h) * scale);
        const int32_t right = r < left ? left : std::min(r, rightLimit);
        const int32_t bottom = b < top ? top : std::min(b, bottomLimit);
        if (right <= left || bottom <= top) continue;
        glScissor(left, targetHeight - bottom, right - left, bottom - top);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_BUFFER, instanceView);
        uint32_t program = programFor(features);
        if (!program) {
            features = kFeatureAll;
            program = programFor(features);
        }

        Uniforms u = {};
        u.viewport[0] = frame.width;
        u.viewport[1] = frame.height;
        u.scale = scale;
        u.timelineX = frame.timelineX;
        u.pixelsPerTick = float(frame.pointsPerTick);
        u.scrollRel = float(frame.scrollTick - layer.originTick);
        u.scrollY = frame.scrollY;
        u.playRel = float(frame.playTick - layer.originTick);
        u.loopStartRel = float(frame.loopStart - layer.originTick);
        u.loopEndRel = float(frame.loopEnd - layer.originTick);
        u.loopEnabled = frame.loopOn ? 1.0f : 0.0f;
        u.playing = (frame.playing && !(layer.flags & kLayerNoHighlight)) ? 1.0f : 0.0f;
        u.scrollsX = (layer.flags & kLayerScrollsX) ? 1.0f : 0.0f;
        u.scrollsY = (layer.flags & kLayerScrollsY) ? 1.0f : 0.0f;
        u.fade[0] = layer.fadeIn;
        u.fade[1] = layer.fadeOut;
        u.fade[2] = layer.fadeRamp;
        u.fade[3] = float((layer.flags >> 3) & 3);
        u.pan[0] = layer.panX;
        u.pan[1] = layer.panY;
        u.pan[2] = (layer.flags & kLayerLead) ? layer.lead : 0.0f;
        u.pan[3] = float(originX);
        u.exactPixels = exactViewport ? 1.0f : 0.0f;
        // Hidden instances split the runs, and so do solid ones the fill
        // program draws; a fade lets what is under them show through.
        const bool faded = ((layer.flags >> 3) & 3) != 0;
        const bool cover = layerCovered->count && !faded && scale >= 1.0f && exactViewport;
        const bool fillWhole = !faded && exactViewport;
        const float shiftY = ((layer.flags & kLayerScrollsY) ? -frame.scrollY : 0.0f) + layer.panY;
        const uint8_t* modes = nullptr;
        if (cover || layerSolid->count) {
            drawModes.clear();
            for (uint32_t i = 0; i < layerCount; ++i) drawModes.push(kModeBlend);
            if (cover)
                for (const CoveredInstance& c : *layerCovered)
                    if (stillCovered(c, layerEdges->data, scale, layer.panX, shiftY)) drawModes[c.index] = kModeHidden;
            for (const SolidInstance& f : *layerSolid) {
                if (drawModes[f.index] != kModeBlend) continue;
                if (f.inside) drawModes[f.index] = f.opaque && !faded ? kModeFill : kModeFillBlend;
                else if (fillWhole && fillsWholePixels(f, scale, layer.panX, shiftY)) drawModes[f.index] = kModeFill;
            }
            modes = drawModes.data;
        }
        for (const InstanceRun& run : *layerRuns) {
            glActiveTexture(GL_TEXTURE2);
            glBindTexture(GL_TEXTURE_2D, pictureTexture(run.pictureKey));
            const uint32_t end = run.first + run.count;
            for (uint32_t from = run.first, to; from < end; from = to) {
                const uint8_t mode = modes ? modes[from] : uint8_t(kModeBlend);
                to = from + 1;
                if (modes)
                    while (to < end && modes[to] == mode) ++to;
                else
                    to = end;
                if (mode == kModeHidden) {
                    stats.instancesSkipped += to - from;
                    continue;
                }
                const bool filling = mode == kModeFill || mode == kModeFillBlend;
                const uint32_t want = filling ? fillProgram : program;
                if (want != boundProgram) {
                    glUseProgram(want);
                    boundProgram = want;
                    slot = filling ? fillSlot : uniformSlots[features];
                }
                const bool opaque = mode == kModeFill;
                if (opaque != blendOff) {
                    if (opaque) glDisable(GL_BLEND);
                    else glEnable(GL_BLEND);
                    blendOff = opaque;
                }
                u.instanceBase = float(from);
                glUniform4fv(slot, 6, u.viewport);
                ++stats.uniformWrites;
                if (!reserveQuadIndices(to - from)) continue;
                glDrawElements(GL_TRIANGLES, GLsizei(to - from) * 6, GL_UNSIGNED_INT, nullptr);
                ++stats.drawCalls;
                if (filling) stats.instancesFilled += to - from;
            }
        }
    }
    if (blendOff) glEnable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

void Renderer::drawFrame(const ViewFrame& frame, int32_t originX, int32_t originY, float scale, uint32_t viewKey) {
    updateLayerCache(frame, viewKey);
    currentViewKey = viewKey;
    drawLayers(frame, originX, originY, scale);
}

}  // namespace kv
