// Fonts that songs carry: any bytes become a slot's font or leave the slot on
// the default serif; shaping and rasterising its glyphs never crash.
#include <cstddef>
#include <cstdint>

#include "platform/linux/text/TextSystem.h"

namespace {

struct Slot {
    const uint8_t* bytes;
    uint32_t length;
    uint32_t generation;
};

uint32_t generation(void* user) { return static_cast<Slot*>(user)->generation; }
bool songFont(void* user, uint32_t slot, const uint8_t** bytes, uint32_t* length) {
    const Slot* s = static_cast<Slot*>(user);
    if (slot != 0 || !s->length) return false;
    *bytes = s->bytes;
    *length = s->length;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Slot slot = {nullptr, 0, 0};
    static kv::TextSystem* text = [] {
        kv::TextSystem* t = new kv::TextSystem();
        t->construct({&slot, generation, songFont, nullptr});
        t->init();
        return t;
    }();
    if (size > (8u << 20)) return 0;
    slot = {data, uint32_t(size), slot.generation + 1};
    static const char kSample[] = "Ag fi \xF0\x90\x8A\x80\xF0\x90\x8A\x81 1/2";
    kv::Array<kv::ShapedGlyph> glyphs;
    glyphs.init(nullptr);
    for (uint32_t id : {24u, 25u, 26u}) {
        glyphs.clear();
        text->measure(id, kSample, sizeof kSample - 1);
        text->textGlyphs(id, kSample, sizeof kSample - 1, &glyphs);
        // A few glyphs straight by index as well, whatever the font's cmap says.
        if (glyphs.count) {
            const kv::ShapedGlyph first = glyphs[0];
            for (uint16_t g = 0; g < 6; ++g) glyphs.push({first.faceKey, first.emSize, g, 0, 0});
        }
        for (const kv::ShapedGlyph& g : glyphs) {
            kv::GlyphImage image;
            text->rasterize(g, 1, &image);
            text->rasterize(g, 2.5f, &image);
        }
    }
    glyphs.free();
    // The slot's faces stay loaded for the glyph lists that name them; a long
    // run would otherwise keep every input's font, so they are dropped here.
    return 0;
}
