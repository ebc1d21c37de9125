#include <cmath>
#include <cstring>

#include "platform/linux/render/Gl.h"
#include "platform/linux/render/Renderer.h"

namespace kv {
namespace {

// Pixels cross this interface as blue, green, red, alpha rows from the top;
// GL keeps them as RGBA8 with the first row at texture coordinate 0.
GLuint makeTexture(const uint8_t* pixels, int32_t width, int32_t height) {
    GLuint t = 0;
    glGenTextures(1, &t);
    if (!t) return 0;
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &t);
        return 0;
    }
    return t;
}

// A colour render target of the size, bound; 0 when it cannot be made.
bool makeTarget(int32_t width, int32_t height, uint32_t* framebuffer, uint32_t* texture) {
    GLuint t = makeTexture(nullptr, width, height);
    if (!t) return false;
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t, 0);
    if (!fb || glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (fb) glDeleteFramebuffers(1, &fb);
        glDeleteTextures(1, &t);
        return false;
    }
    *framebuffer = fb;
    *texture = t;
    return true;
}

// Rows come back from the bottom; the copy turns them to top first.
bool readTarget(uint32_t framebuffer, int32_t width, int32_t height, Array<uint8_t>* bytes) {
    const uint32_t rowBytes = uint32_t(width) * 4;
    bytes->clear();
    uint8_t* out = bytes->pushZeroed(rowBytes * uint32_t(height));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, out);
    if (glGetError() != GL_NO_ERROR) return false;
    Array<uint8_t> row;
    row.init(bytes->allocator);
    row.pushZeroed(rowBytes);
    for (int32_t y = 0; y < height / 2; ++y) {
        uint8_t* a = out + size_t(y) * rowBytes;
        uint8_t* b = out + size_t(height - 1 - y) * rowBytes;
        std::memcpy(row.data, a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, row.data, rowBytes);
    }
    row.free();
    return true;
}

}  // namespace

void Renderer::setPicture(uint32_t key, const uint8_t* pixels, int32_t width, int32_t height) {
    if (!key || !pixels || width <= 0 || height <= 0 || !hasDevice) return;
    const GLuint t = makeTexture(pixels, width, height);
    if (!t) return;
    bool replaced = false;
    for (Picture& p : pictures)
        if (p.key == key) {
            GLuint old = p.texture;
            glDeleteTextures(1, &old);
            p.texture = t;
            replaced = true;
        }
    if (!replaced) pictures.push({key, t});
    clearCache();
}

void Renderer::removePicture(uint32_t key) {
    for (uint32_t i = 0; i < pictures.count; ++i) {
        if (pictures[i].key != key) continue;
        GLuint t = pictures[i].texture;
        if (hasDevice) glDeleteTextures(1, &t);
        pictures.remove(i);
        clearCache();
        return;
    }
}

void Renderer::setVideoFrame(uint32_t key, const uint8_t* pixels, int32_t width, int32_t height) {
    if (!pixels || width <= 0 || height <= 0 || !hasDevice) return;
    VideoTexture* v = nullptr;
    for (VideoTexture& e : videoTextures)
        if (e.key == key) v = &e;
    if (!v) {
        videoTextures.push({key, 0, 0, 0});
        v = &videoTextures[videoTextures.count - 1];
    }
    if (v->texture && v->width == width && v->height == height) {
        glBindTexture(GL_TEXTURE_2D, v->texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        glBindTexture(GL_TEXTURE_2D, 0);
        return;
    }
    if (v->texture) {
        GLuint old = v->texture;
        glDeleteTextures(1, &old);
    }
    v->texture = makeTexture(pixels, width, height);
    if (!v->texture) {
        videoTextures.remove(uint32_t(v - videoTextures.data));
        return;
    }
    v->width = width;
    v->height = height;
}

void Renderer::drawVideo(uint32_t key, const ViewFrame& frame, float x, float y, float w, float h, int32_t originX,
                         int32_t originY, float scale) {
    uint32_t texture = 0;
    for (const VideoTexture& v : videoTextures)
        if (v.key == key) texture = v.texture;
    if (!texture || w <= 0 || h <= 0) return;
    const int32_t wpx = int32_t(std::lround(double(frame.width) * scale));
    const int32_t hpx = int32_t(std::lround(double(frame.height) * scale));
    glViewport(originX, targetHeight - originY - hpx, wpx, hpx);
    glEnable(GL_SCISSOR_TEST);
    glScissor(originX, targetHeight - originY - hpx, wpx, hpx);
    const float rect[8] = {x, y, w, h, frame.width, frame.height, 0, 0};
    glUseProgram(videoProgram);
    glUniform4fv(videoSlot, 2, rect);
    glBindVertexArray(vertexArray);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindSampler(2, sampler);
    glDisable(GL_BLEND);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

void Renderer::drawFrameVideo(uint32_t key, const ViewFrame& frame, int32_t originX, int32_t originY, float scale) {
    drawVideo(key, frame, frame.videoRect[0], frame.videoRect[1], frame.videoRect[2], frame.videoRect[3], originX,
              originY, scale);
}

bool Renderer::beginOffscreen(int32_t width, int32_t height, uint32_t clearColour) {
    if (width <= 0 || height <= 0 || !hasDevice) return false;
    GLuint fb = offscreenFramebuffer, t = offscreenTexture;
    if (fb) glDeleteFramebuffers(1, &fb);
    if (t) glDeleteTextures(1, &t);
    offscreenFramebuffer = offscreenTexture = 0;
    if (!makeTarget(width, height, &offscreenFramebuffer, &offscreenTexture)) return false;
    offscreenWidth = width;
    offscreenHeight = height;
    beginFrame(offscreenFramebuffer, width, height, clearColour);
    return true;
}

bool Renderer::readOffscreen(Array<uint8_t>* bytes) {
    if (!offscreenFramebuffer) return false;
    const bool ok = readTarget(offscreenFramebuffer, offscreenWidth, offscreenHeight, bytes);
    GLuint fb = offscreenFramebuffer, t = offscreenTexture;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fb);
    glDeleteTextures(1, &t);
    offscreenFramebuffer = offscreenTexture = 0;
    offscreenWidth = offscreenHeight = 0;
    return ok;
}

bool Renderer::renderFrameToPixels(const ViewFrame& frame, float scale, Array<uint8_t>* bytes, int32_t* width,
                                   int32_t* height) {
    const int32_t w = int32_t(std::lround(double(frame.width) * scale));
    const int32_t h = int32_t(std::lround(double(frame.height) * scale));
    if (w < 1 || h < 1 || !hasDevice) return false;
    uint32_t fb = 0, t = 0;
    if (!makeTarget(w, h, &fb, &t)) return false;
    beginFrame(fb, w, h, frame.clearColour);
    drawFrame(frame, 0, 0, scale, 0xffffffffu);
    const bool ok = readTarget(fb, w, h, bytes);
    GLuint f = fb, tex = t;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &f);
    glDeleteTextures(1, &tex);
    if (!ok) return false;
    *width = w;
    *height = h;
    return true;
}

}  // namespace kv
