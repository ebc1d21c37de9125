#pragma once

// A window's drawable on the shared OpenGL context: what the swap chain of
// each window is on other systems. The first window makes the one context of
// the process; every later window draws with it.

#include <cstdint>

struct SDL_Window;

namespace kv {

struct WindowSurface {
    SDL_Window* window;
    int32_t width, height;  // drawable pixels recorded at the last resize; 0 until the first
    float scale;            // pixels per point
};

struct SharedContext {
    void* context;  // SDL_GLContext, made with the first window
    uint32_t windows;
};

// Creates the window with an OpenGL 3.3 core drawable; false when SDL or GL refuse.
bool createWindowSurface(SharedContext* shared, WindowSurface* out, const char* title, int32_t widthPoints,
                         int32_t heightPoints);
// Records a new drawable size (w, h pixels, at least 1 each); answers the size in points for the shell.
bool resizeWindowSurface(WindowSurface* surface, int32_t w, int32_t h, float* widthPoints, float* heightPoints);
// Makes the window current for drawing (the renderer binds framebuffer 0).
bool beginWindowFrame(SharedContext* shared, WindowSurface* surface);
// Shows the drawn frame, waiting for the vertical blank.
void presentWindowSurface(WindowSurface* surface);
void destroyWindowSurface(SharedContext* shared, WindowSurface* surface);

}  // namespace kv
