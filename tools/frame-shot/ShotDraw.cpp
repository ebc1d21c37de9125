#include "tools/frame-shot/ShotDraw.h"

#include <cstdio>
#include <string>

#include "platform/linux/image/PngFile.h"

namespace kv {

bool drawShot(Renderer* renderer, TextMeasure measure, const ShotKind& kind, uint32_t revision,
              Array<uint8_t>* pixels, int32_t* w, int32_t* h) {
    Shot shot;
    kind.build(&shot, kind.appearance, measure);
    shot.layer.revision = revision;
    renderer->atlas.scale = kind.scale;
    const bool ok = renderer->renderFrameToPixels(shot.frame, kind.scale, pixels, w, h);
    freeShot(&shot);
    return ok;
}

bool writeShots(Renderer* renderer, TextMeasure measure, const ShotKind* kinds, uint32_t count, const char* folder,
                uint32_t firstRevision) {
    Array<uint8_t> pixels;
    pixels.init(nullptr);
    bool ok = true;
    for (uint32_t i = 0; i < count && ok; ++i) {
        int32_t w = 0, h = 0;
        const std::string path = std::string(folder) + "/" + kinds[i].name + ".png";
        ok = drawShot(renderer, measure, kinds[i], firstRevision + i, &pixels, &w, &h) &&
             writePngFile(path.c_str(), pixels.data, w, h);
        if (ok)
            std::printf("%s (%d x %d)\n", path.c_str(), w, h);
        else
            std::fprintf(stderr, "zarn-frame-shot: could not write %s\n", path.c_str());
    }
    pixels.free();
    return ok;
}

}  // namespace kv
