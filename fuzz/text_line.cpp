// Lines of text from songs and files in any bytes: laying them out in bidi
// order never crashes, every glyph sits inside the line, and the width the
// core measures is the width laid out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/linux/text/TextSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kv::TextSystem* text = [] {
        kv::TextSystem* t = new kv::TextSystem();
        t->construct({});
        t->init();
        return t;
    }();
    if (size < 1 || size > 4096) return 0;
    const uint32_t font = data[0] % 24;  // the interface and system families
    const char* line = reinterpret_cast<const char*>(data + 1);
    const uint32_t length = uint32_t(size - 1);
    kv::Array<kv::ShapedGlyph> glyphs;
    glyphs.init(nullptr);
    const float width = text->textGlyphs(font, line, length, &glyphs);
    for (const kv::ShapedGlyph& g : glyphs)
        if (!(g.x > -width - 1000 && g.x < 2 * width + 1000)) abort();  // far outside the line
    text->widthCache.clear();
    if (glyphs.count && text->measure(font, line, length) != width) abort();
    glyphs.free();
    return 0;
}
