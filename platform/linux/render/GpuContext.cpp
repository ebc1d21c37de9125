#include "platform/linux/render/GpuContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/render/Gl.h"

namespace kv {
namespace {

bool contextOn(EGLDisplay display, bool pbuffer, GpuContext* out) {
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) return false;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        eglTerminate(display);
        return false;
    }
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, pbuffer ? EGL_PBUFFER_BIT : 0,
                                       EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint found = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &found) || found < 1) {
        eglTerminate(display);
        return false;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        eglTerminate(display);
        return false;
    }
    EGLSurface surface = EGL_NO_SURFACE;
    if (pbuffer) {
        const EGLint surfaceAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
        if (surface == EGL_NO_SURFACE) {
            eglDestroyContext(display, context);
            eglTerminate(display);
            return false;
        }
    }
    if (!eglMakeCurrent(display, surface, surface, context)) {
        if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
        eglDestroyContext(display, context);
        eglTerminate(display);
        return false;
    }
    out->display = display;
    out->context = context;
    out->surface = surface == EGL_NO_SURFACE ? nullptr : surface;
    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::snprintf(out->renderer, sizeof out->renderer, "%s", name ? name : "unknown");
    return true;
}

}  // namespace

bool makeHeadlessContext(GpuContext* out, bool software, char* error, uint32_t errorSize) {
    *out = {};
    // Mesa reads this when the display is initialised; it stands for the
    // command line's request of the software rasteriser.
    if (software) setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (extensions && std::strstr(extensions, "EGL_MESA_platform_surfaceless") && getPlatformDisplay) {
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY && contextOn(display, false, out)) return true;
    }
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display != EGL_NO_DISPLAY && contextOn(display, true, out)) return true;
    if (error && errorSize)
        std::snprintf(error, errorSize, "no OpenGL 3.3 core context through EGL (error 0x%x)", unsigned(eglGetError()));
    return false;
}

void destroyHeadlessContext(GpuContext* c) {
    if (!c->display) return;
    EGLDisplay display = c->display;
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (c->surface) eglDestroySurface(display, c->surface);
    eglDestroyContext(display, c->context);
    // The display stays initialised: terminating it unloads Mesa's driver,
    // whose teardown orphans blocks of its own that then show as leaks with
    // no frame left to name them. A later context reuses the display.
    eglReleaseThread();
    *c = {};
}

}  // namespace kv
