#include "platform/linux/render/Gl.h"
#include "platform/linux/render/Renderer.h"

namespace kv {

void colourToFloats(uint32_t c, float out[4]) {
    out[0] = float(c >> 24) / 255.0f;
    out[1] = float((c >> 16) & 255) / 255.0f;
    out[2] = float((c >> 8) & 255) / 255.0f;
    out[3] = float(c & 255) / 255.0f;
}

void Renderer::construct(Allocator* a) {
    allocator = allocatorOrDefault(a);
    text = nullptr;
    offscreenFramebuffer = offscreenTexture = 0;
    offscreenWidth = offscreenHeight = 0;
    hasDevice = false;
    vertexArray = 0;
    for (uint32_t i = 0; i < 32; ++i) {
        drawPrograms[i] = 0;
        uniformSlots[i] = -1;
    }
    quadIndexBuffer = quadCapacity = 0;
    quadIndices.init(allocator);
    fillProgram = 0;
    fillSlot = -1;
    videoProgram = 0;
    videoSlot = -1;
    sampler = 0;
    videoTextures.init(allocator);
    atlas.init(allocator);
    cache.init(allocator);
    cacheIndex.init(allocator);
    seen.init(allocator);
    currentViewKey = 0;
    sharedBuffer = sharedBufferTexture = sharedCapacity = 0;
    instances.init(allocator);
    pictureKeys.init(allocator);
    shaped.init(allocator);
    runs.init(allocator);
    covered.init(allocator);
    coverEdges.init(allocator);
    solids.init(allocator);
    drawModes.init(allocator);
    coverSpans.init(allocator);
    targetWidth = targetHeight = 0;
    boundFramebuffer = 0;
    pictures.init(allocator);
    readBack.init(allocator);
    stats = {};
}

// Needs a current OpenGL 3.3 core context (GpuContext or an SDL window's).
bool Renderer::init(const GlyphSource* textSystem) {
    text = textSystem;
    atlas.text = textSystem;
    hasDevice = true;
    atlas.hasDevice = true;
    // Core profile draws need a vertex array object even without attributes.
    glGenVertexArrays(1, &vertexArray);
    if (!vertexArray) return false;
    if (!compileShaders()) return false;
    glGenSamplers(1, &sampler);
    if (!sampler) return false;
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    if (!atlas.createTexture()) return false;
    return glGetError() == GL_NO_ERROR;
}

void Renderer::destroy() {
    clearCache();
    cache.free();
    cacheIndex.free();
    seen.free();
    for (const Picture& p : pictures) {
        GLuint t = p.texture;
        if (hasDevice) glDeleteTextures(1, &t);
    }
    pictures.free();
    for (const VideoTexture& v : videoTextures) {
        GLuint t = v.texture;
        if (hasDevice) glDeleteTextures(1, &t);
    }
    videoTextures.free();
    atlas.free();
    if (hasDevice) {
        GLuint fb = offscreenFramebuffer, tex = offscreenTexture;
        if (fb) glDeleteFramebuffers(1, &fb);
        if (tex) glDeleteTextures(1, &tex);
        GLuint buffer = sharedBuffer;
        if (buffer) glDeleteBuffers(1, &buffer);
        GLuint t = sharedBufferTexture;
        if (t) glDeleteTextures(1, &t);
        if (sampler) glDeleteSamplers(1, &sampler);
        for (uint32_t program : drawPrograms)
            if (program) glDeleteProgram(program);
        if (fillProgram) glDeleteProgram(fillProgram);
        GLuint indices = quadIndexBuffer;
        if (indices) glDeleteBuffers(1, &indices);
        if (videoProgram) glDeleteProgram(videoProgram);
        if (vertexArray) glDeleteVertexArrays(1, &vertexArray);
    }
    instances.free();
    pictureKeys.free();
    shaped.free();
    runs.free();
    covered.free();
    coverEdges.free();
    solids.free();
    quadIndices.free();
    drawModes.free();
    coverSpans.free();
    readBack.free();
    construct(allocator);
}

// GL's rows run from the bottom: a target's top-left pixel rectangle in
// y-down pixels becomes its bottom-left form here.
void Renderer::beginFrame(uint32_t framebuffer, int32_t width, int32_t height, uint32_t clearColour) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    boundFramebuffer = framebuffer;
    targetWidth = width;
    targetHeight = height;
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, width, height);
    glClearColor(float(clearColour >> 24) / 255.0f, float((clearColour >> 16) & 255) / 255.0f,
                 float((clearColour >> 8) & 255) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace kv
