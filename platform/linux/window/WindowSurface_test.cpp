#include <gtest/gtest.h>

#include <SDL.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/render/Gl.h"
#include "platform/linux/render/PlaceholderGlyphs.h"
#include "platform/linux/render/Renderer.h"
#include "platform/linux/window/WindowSurface.h"

extern char** environ;

namespace kv {
namespace {

// A private X server for the test's window; none when Xvfb is missing.
struct VirtualDisplay {
    pid_t pid = 0;
    std::string name;
    bool start() {
        for (int n = 90 + int(getpid() % 100); n < 400; n += 7) {
            name = ":" + std::to_string(n);
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            if (access(lock.c_str(), F_OK) == 0) continue;
            const char* argv[] = {"Xvfb", name.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr};
            if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
            for (int tries = 0; tries < 100; ++tries) {
                if (access(lock.c_str(), F_OK) == 0 && access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0)
                    return true;
                int status = 0;
                if (waitpid(pid, &status, WNOHANG) == pid) break;
                usleep(50000);
            }
            stop();
        }
        return false;
    }
    void stop() {
        if (!pid) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = 0;
    }
    ~VirtualDisplay() { stop(); }
};

// What a window shows equals what the offscreen path reads back.
TEST(WindowSurface, DrawnOnScreenEqualsOffscreenReadBack) {
#if defined(__SANITIZE_ADDRESS__)
    // SDL loads the X, D-Bus and GL libraries at run time and unloads them when
    // it quits, so what they keep for the process shows as leaks without names.
    // The renderer's own shutdown is checked by the headless tests.
    GTEST_SKIP() << "windows are not checked under AddressSanitizer";
#endif
    VirtualDisplay display;
    if (!display.start()) GTEST_SKIP() << "no Xvfb to open a window on";
    setenv("DISPLAY", display.name.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    SharedContext shared = {};
    WindowSurface window;
    if (!createWindowSurface(&shared, &window, "test", 160, 120)) {
        SDL_Quit();
        GTEST_SKIP() << "no OpenGL 3.3 window: " << SDL_GetError();
    }
    EXPECT_EQ(window.width, 160);
    EXPECT_EQ(window.height, 120);
    float wp = 0, hp = 0;
    EXPECT_FALSE(resizeWindowSurface(&window, 0, 50, &wp, &hp)) << "a minimised window is left alone";
    EXPECT_EQ(window.width, 160);

    PlaceholderGlyphs glyphs;
    initPlaceholderGlyphs(&glyphs, nullptr);
    GlyphSource source = placeholderGlyphSource(&glyphs);
    Renderer r;
    r.construct(nullptr);
    ASSERT_TRUE(r.init(&source));
    DrawList list;
    list.init(nullptr);
    list.rect(10.5f, 8, 90, 60, 12, 0x2a6fdbff);
    list.line(5, 100, 150, 70, 3, 0xd03030c0);
    list.text(20, 90, 0, 0, "Window", 6, 0x000000ff);
    FrameLayer layer = {};
    layer.layerId = 1;
    layer.revision = 1;
    layer.commandCount = list.count;
    layer.commands = list.commands;
    layer.text = list.textBytes.data;
    layer.textLength = list.textBytes.count;
    layer.w = 160;
    layer.h = 120;
    ViewFrame f = {};
    f.layers = &layer;
    f.layerCount = 1;
    f.width = 160;
    f.height = 120;
    f.clearColour = 0xf4f4f6ff;

    ASSERT_TRUE(beginWindowFrame(&shared, &window));
    r.beginFrame(0, window.width, window.height, f.clearColour);
    r.drawFrame(f, 0, 0, 1, 7);
    glFinish();
    Array<uint8_t> screen;
    screen.init(nullptr);
    uint8_t* s = screen.pushZeroed(160 * 120 * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, 160, 120, GL_BGRA, GL_UNSIGNED_BYTE, s);
    presentWindowSurface(&window);

    Array<uint8_t> offscreen;
    offscreen.init(nullptr);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(r.renderFrameToPixels(f, 1, &offscreen, &w, &h));
    uint32_t differing = 0;
    for (int32_t y = 0; y < 120; ++y)  // the window's rows come from the bottom
        if (std::memcmp(s + size_t(119 - y) * 160 * 4, offscreen.data + size_t(y) * 160 * 4, 160 * 4) != 0) ++differing;
    EXPECT_EQ(differing, 0u);

    screen.free();
    offscreen.free();
    list.free();
    r.destroy();
    freePlaceholderGlyphs(&glyphs);
    destroyWindowSurface(&shared, &window);
    EXPECT_EQ(shared.context, nullptr);
    SDL_Quit();
}

}  // namespace
}  // namespace kv
