// zarn-frame-shot: draws the interface's test frames headless and writes
// them as PNG pictures into a folder.
//   zarn-frame-shot <folder> [--software]

#include <cstdio>
#include <cstring>

#include "platform/linux/render/GpuContext.h"
#include "platform/linux/render/Renderer.h"
#include "platform/linux/text/TextSystem.h"
#include "tools/frame-shot/Gallery.h"
#include "tools/frame-shot/ShotDraw.h"
#include "tools/frame-shot/TextSample.h"

using namespace kv;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zarn-frame-shot <folder> [--software]\n");
        return 2;
    }
    const bool software = argc > 2 && std::strcmp(argv[2], "--software") == 0;
    GpuContext context;
    char error[256];
    if (!makeHeadlessContext(&context, software, error, sizeof error)) {
        std::fprintf(stderr, "zarn-frame-shot: %s\n", error);
        return 1;
    }
    TextSystem text;
    text.construct({});
    if (!text.init()) {
        std::fprintf(stderr, "zarn-frame-shot: no fonts\n");
        destroyHeadlessContext(&context);
        return 1;
    }
    GlyphSource source = text.glyphSource();
    Renderer renderer;
    renderer.construct(nullptr);
    int status = 0;
    if (!renderer.init(&source)) {
        std::fprintf(stderr, "zarn-frame-shot: the renderer cannot start on %s\n", context.renderer);
        status = 1;
    }
    if (status == 0 && !writeShots(&renderer, text.textMeasure(), kShots, kShotCount, argv[1], 1)) status = 1;
    // Text shots follow as further content for the same layer cache.
    if (status == 0 && !writeShots(&renderer, text.textMeasure(), kTextShots, kTextShotCount, argv[1], kShotCount + 1))
        status = 1;
    renderer.destroy();
    text.destroy();
    destroyHeadlessContext(&context);
    return status;
}
