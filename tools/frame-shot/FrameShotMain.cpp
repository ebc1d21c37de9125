// zarn-frame-shot: draws the interface's test frames headless and writes
// them as PNG pictures into a folder.
//   zarn-frame-shot <folder> [--software]

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/linux/image/PngFile.h"
#include "platform/linux/render/GpuContext.h"
#include "platform/linux/render/Renderer.h"
#include "platform/linux/text/TextSystem.h"
#include "tools/frame-shot/Gallery.h"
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
    Array<uint8_t> pixels;
    pixels.init(nullptr);
    for (uint32_t i = 0; i < kShotCount && status == 0; ++i) {
        const ShotKind& kind = kShots[i];
        Shot shot;
        kind.build(&shot, kind.appearance, text.textMeasure());
        // Every shot is new content for the renderer's layer cache.
        shot.layer.revision = i + 1;
        renderer.atlas.scale = kind.scale;
        int32_t w = 0, h = 0;
        const std::string path = std::string(argv[1]) + "/" + kind.name + ".png";
        if (!renderer.renderFrameToPixels(shot.frame, kind.scale, &pixels, &w, &h) ||
            !writePngFile(path.c_str(), pixels.data, w, h)) {
            std::fprintf(stderr, "zarn-frame-shot: could not write %s\n", path.c_str());
            status = 1;
        } else {
            std::printf("%s (%d x %d)\n", path.c_str(), w, h);
        }
        freeShot(&shot);
    }
    pixels.free();
    renderer.destroy();
    text.destroy();
    if (status == 0 && !writeTextShots(argv[1])) status = 1;
    destroyHeadlessContext(&context);
    return status;
}
