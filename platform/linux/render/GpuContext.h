#pragma once

// The one OpenGL 3.3 core context of the process. Windows get it through
// SDL (platform/linux/window); tests, tools and offscreen work make it
// headless through EGL, drawing only into framebuffer objects.

#include <cstdint>

namespace kv {

struct GpuContext {
    void* display;  // EGLDisplay
    void* context;  // EGLContext
    void* surface;  // EGLSurface of the pbuffer fallback, else null
    char renderer[128];
};

// Makes a headless context current: Mesa's surfaceless platform first, then
// the default display with a 1 x 1 pbuffer. With software set, Mesa's
// software rasteriser is asked for even where a GPU exists. False, with the
// reason in error, when no context can be made at all.
bool makeHeadlessContext(GpuContext* out, bool software, char* error, uint32_t errorSize);
void destroyHeadlessContext(GpuContext* context);

}  // namespace kv
