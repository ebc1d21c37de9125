#pragma once

// The holder of a loaded font, apart from the devices so that code which
// only loads and hands on a font needs no instrument header.

namespace kv {

struct SoundFont;

// Carries a loaded font from the thread that loads it to the engines.
struct SoundFontRef {
    SoundFont* font;

    // Null when the file does not load or the holder cannot be made.
    static SoundFontRef* load(const char* path);
    // Closes the font and frees the holder; null does nothing.
    static void release(SoundFontRef* ref);
};

}  // namespace kv
