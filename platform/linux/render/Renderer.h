#pragma once

// The one renderer of the process: draws the core's frames with OpenGL 3.3
// core, caching each layer's instances on the GPU between frames.

#include <cstdint>

#include "core/base/Array.h"
#include "core/ui/frame/FrameLayers.h"
#include "platform/linux/render/GlyphAtlas.h"
#include "platform/linux/render/KeyIndex.h"

namespace kv {

// One quad, six vectors of four floats (see the draw-list program).
struct Instance {
    float anchors[4];  // t0, t1, on, off (a wave's amplitude and wavelength)
    float offsets[4];  // x0, x1, y0, y1
    float color[4];
    float highlight[4];
    float uv[4];
    float params[4];   // kind, radius, timed, fourth value
};
static_assert(sizeof(Instance) == 96);

enum InstanceKind : uint8_t {
    kInstRect = 0,
    kInstLine = 1,
    kInstGlyph = 2,
    kInstCutGlyph = 3,
    kInstPicture = 4,
    kInstPaper = 5,
    kInstWave = 6,
    kInstColourGlyph = 7,
    kInstCutColourGlyph = 8,
};

// Per-run uniforms, 24 floats in the program's order.
struct Uniforms {
    float viewport[2];
    float scale;
    float timelineX;
    float pixelsPerTick;
    float scrollRel;
    float scrollY;
    float playRel;
    float loopStartRel, loopEndRel;
    float loopEnabled;
    float playing;
    float scrollsX, scrollsY;
    float instanceBase;
    float exactPixels;  // 1 where points times scale land on pixel boundaries
    float fade[4];
    float pan[4];
};
static_assert(sizeof(Uniforms) == 96);

struct InstanceRun {
    uint32_t first;
    uint32_t count;
    uint32_t pictureKey;
};

// An instance that later solid rectangles of its layer hide, and where its
// shared edges sit in the layer's edge list (y ones first).
struct CoveredInstance {
    uint32_t index;
    uint32_t firstEdge;
    uint16_t xEdges, yEdges;
};

// What the fill program may draw: a large solid rectangle of a layer whose x
// does not follow the timeline (its edges in points before the layer's pan
// and scroll), or the inside piece of a large box.
struct SolidInstance {
    uint32_t index;
    float x0, x1, y0, y1;
    bool inside;
    bool opaque;  // an inside piece that needs no blending unless faded
};

// Where a layer's instances reach, for leaving out layers that draw nothing
// inside their clip: tick anchors, offsets from them (x) and y in points
// (a glyph's baseline), how far any shape reaches beyond those in points
// (line widths, wave amplitudes) and a glyph's bitmap in pixels.
struct InstanceBounds {
    double tMin, tMax;
    float xMin, xMax, yMin, yMax;
    float reach, glyphPixels;
};

struct CoverSpan {
    float lo, hi;
};

struct Picture {
    uint32_t key;
    uint32_t texture;
};

struct VideoTexture {
    uint32_t key;
    uint32_t texture;
    int32_t width, height;
};

// What the renderer did, counted for tests and benchmarks.
struct RenderStats {
    uint64_t layerBuilds;
    uint64_t instanceUploads;  // instance buffers written (cached or shared)
    uint64_t instanceBytes;
    uint64_t uniformWrites;
    uint64_t drawCalls;
    uint64_t instancesFilled;   // drawn by the fill program
    uint64_t layersOutside;     // cached layers with nothing inside their clip
    uint64_t instancesSkipped;  // hidden under solid shapes of their layer
};

struct Renderer {
    // A layer's instances as drawn under one view key.
    struct CachedLayer {
        uint64_t key;
        uint32_t contentKey;
        uint32_t atlasGeneration;
        uint32_t atlasTexture;   // the atlas texture of its build (one more reference)
        float atlasScale;
        uint32_t buffer, bufferTexture;
        uint32_t count;
        uint32_t features;  // program paths its instances need
        Array<InstanceRun> runs;
        Array<CoveredInstance> covered;
        Array<float> coverEdges;
        Array<SolidInstance> solid;
        InstanceBounds bounds;
    };

    const GlyphSource* text;
    uint32_t offscreenFramebuffer, offscreenTexture;
    int32_t offscreenWidth, offscreenHeight;
    bool hasDevice;
    uint32_t vertexArray;
    uint32_t drawPrograms[32];  // by feature bits; [kFeatureAll] is the whole program
    int32_t uniformSlots[32];   // location of the per-run uniforms in each
    uint32_t quadIndexBuffer, quadCapacity;  // see reserveQuadIndices
    Array<uint32_t> quadIndices;
    uint32_t fillProgram;      // solid rectangles, drawn without blending
    int32_t fillSlot;
    uint32_t videoProgram;
    int32_t videoSlot;
    Array<VideoTexture> videoTextures;
    uint32_t sampler;
    GlyphAtlas atlas;
    Array<CachedLayer> cache;
    KeyIndex cacheIndex;
    KeyIndex seen;  // keys met by the current cache update
    uint32_t currentViewKey;
    uint32_t sharedBuffer, sharedBufferTexture, sharedCapacity;
    Array<Instance> instances;
    Array<uint32_t> pictureKeys;
    Array<ShapedGlyph> shaped;
    Array<InstanceRun> runs;
    Array<CoveredInstance> covered;  // none for uncached layers
    Array<float> coverEdges;
    Array<SolidInstance> solids;  // none for uncached layers
    Array<uint8_t> drawModes;     // per instance of the layer being drawn
    Array<CoverSpan> coverSpans;
    int32_t targetWidth, targetHeight;
    uint32_t boundFramebuffer;
    Array<Picture> pictures;
    Array<uint8_t> readBack;
    RenderStats stats;
    Allocator* allocator;

    void construct(Allocator* a);  // empty: no context, atlas scale 1
    bool init(const GlyphSource* text);
    void destroy();

    void beginFrame(uint32_t framebuffer, int32_t width, int32_t height, uint32_t clearColour);
    void drawFrame(const ViewFrame& frame, int32_t originX, int32_t originY, float scale, uint32_t viewKey);
    void forgetView(uint32_t viewKey);
    // Frees the cached layers of a view, all of them or those not in keep.
    void dropViewEntries(uint32_t viewKey, const KeyIndex* keep);

    void setPicture(uint32_t key, const uint8_t* pixels, int32_t width, int32_t height);
    void removePicture(uint32_t key);
    void setVideoFrame(uint32_t key, const uint8_t* pixels, int32_t width, int32_t height);
    void drawVideo(uint32_t key, const ViewFrame& frame, float x, float y, float w, float h, int32_t originX,
                   int32_t originY, float scale);
    void drawFrameVideo(uint32_t key, const ViewFrame& frame, int32_t originX, int32_t originY, float scale);
    bool beginOffscreen(int32_t width, int32_t height, uint32_t clearColour);
    bool readOffscreen(Array<uint8_t>* bytes);
    bool renderFrameToPixels(const ViewFrame& frame, float scale, Array<uint8_t>* bytes, int32_t* width,
                             int32_t* height);

    // Internal steps, open to tests.
    bool compileShaders();
    uint32_t programFor(uint32_t features);  // 0 when it cannot be compiled
    void appendInstances(const FrameLayer& layer);
    void appendTextInstances(const FrameLayer& layer, const DrawCommand& c, const float color[4],
                             const float highlight[4], float timed);
    void buildLayer(const FrameLayer& layer);
    static void makeRuns(const Array<Instance>& instances, const Array<uint32_t>& keys, Array<InstanceRun>* out);
    bool reserveQuadIndices(uint32_t count);
    bool createInstanceBuffer(const Instance* items, uint32_t count, uint32_t* buffer, uint32_t* view, bool dynamic);
    void updateLayerCache(const ViewFrame& frame, uint32_t viewKey);
    void drawLayers(const ViewFrame& frame, int32_t originX, int32_t originY, float scale);
    void clearCache();
    const CachedLayer* cachedLayer(uint32_t layerId, uint32_t viewKey) const;

    void freeEntry(CachedLayer* entry);
    uint32_t pictureTexture(uint32_t key) const;
};

// Paths of the draw-list program that instances need.
enum ProgramFeature : uint32_t {
    kFeaturePaper = 1,
    kFeatureWave = 2,
    kFeatureSampled = 4,  // glyphs and pictures
    kFeatureLines = 8,   // lines and waves
    kFeatureBoxes = 16,  // rectangles, paper and pictures
    kFeatureAll = 31,
};
uint32_t instanceFeatures(const Instance* items, uint32_t count);

void findCovered(const Instance* items, uint32_t count, uint32_t layerFlags, Array<CoveredInstance>* out,
                 Array<float>* edges, Array<CoverSpan>* scratch);
bool stillCovered(const CoveredInstance& c, const float* edges, float scale, float shiftX, float shiftY);
InstanceBounds instanceBounds(const Instance* items, uint32_t count);
bool layerOutside(const InstanceBounds& b, const ViewFrame& frame, const FrameLayer& layer, float scale);
void findSolid(const Instance* items, uint32_t count, uint32_t layerFlags, Array<SolidInstance>* out);
bool fillsWholePixels(const SolidInstance& s, float scale, float shiftX, float shiftY);

// Straight-alpha 0xRRGGBBAA to four floats.
void colourToFloats(uint32_t c, float out[4]);

}  // namespace kv
