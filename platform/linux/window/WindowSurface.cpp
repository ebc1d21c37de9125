#include "platform/linux/window/WindowSurface.h"

#include <SDL.h>

namespace kv {

bool createWindowSurface(SharedContext* shared, WindowSurface* out, const char* title, int32_t widthPoints,
                         int32_t heightPoints) {
    *out = {};
    if (!(SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    const int32_t w = widthPoints > 0 ? widthPoints : 1, h = heightPoints > 0 ? heightPoints : 1;
    SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) return false;
    if (!shared->context) {
        shared->context = SDL_GL_CreateContext(window);
        if (!shared->context) {
            SDL_DestroyWindow(window);
            return false;
        }
    }
    if (SDL_GL_MakeCurrent(window, shared->context) != 0) {
        SDL_DestroyWindow(window);
        return false;
    }
    // Frames wait for the vertical blank: at most one frame queued.
    SDL_GL_SetSwapInterval(1);
    ++shared->windows;
    out->window = window;
    int pw = 0, ph = 0;
    SDL_GL_GetDrawableSize(window, &pw, &ph);
    out->scale = w > 0 && pw > 0 ? float(pw) / float(w) : 1.0f;
    float wp = 0, hp = 0;
    resizeWindowSurface(out, pw, ph, &wp, &hp);
    return true;
}

bool resizeWindowSurface(WindowSurface* s, int32_t w, int32_t h, float* widthPoints, float* heightPoints) {
    if (w <= 0 || h <= 0 || !s->window) return false;
    // The default framebuffer follows the window by itself; only the size is recorded.
    s->width = w;
    s->height = h;
    *widthPoints = float(w) / s->scale;
    *heightPoints = float(h) / s->scale;
    return true;
}

bool beginWindowFrame(SharedContext* shared, WindowSurface* s) {
    return s->window && shared->context && SDL_GL_MakeCurrent(s->window, shared->context) == 0;
}

void presentWindowSurface(WindowSurface* s) {
    if (s->window) SDL_GL_SwapWindow(s->window);
}

void destroyWindowSurface(SharedContext* shared, WindowSurface* s) {
    if (!s->window) return;
    SDL_DestroyWindow(s->window);
    *s = {};
    if (shared->windows && --shared->windows == 0 && shared->context) {
        SDL_GL_DeleteContext(shared->context);
        shared->context = nullptr;
    }
}

}  // namespace kv
