#pragma once

#include <cstdint>

namespace kv {

// Plugin formats; 0 is none.
constexpr uint8_t kPluginVst3 = 1;
constexpr uint8_t kPluginAudioUnit = 2;
constexpr uint8_t kPluginClap = 3;

// Names one hosted plugin; copied byte for byte wherever a plugin is named.
// Texts are UTF-8, terminated inside their field and zero-filled behind.
struct PluginRef {
    uint8_t format;  // 1 vst3, 2 au, 3 clap
    uint8_t reserved[3];
    char id[96];  // the plugin's identifier within its format, never empty
    char name[64];  // never empty
    char vendor[64];
    char version[32];

    static bool isValid(const PluginRef& ref);
    // The same plugin: equal format and all 96 id bytes.
    static bool matches(const PluginRef& a, const PluginRef& b);
    // Names equal ignoring ASCII case, and vendors too unless either is empty.
    static bool sameNameAndVendor(const PluginRef& a, const PluginRef& b);
};
static_assert(sizeof(PluginRef) == 260);

// "vst3", "au", "clap"; "" for any other number.
const char* pluginFormatName(uint8_t format);
// "VST3", the translated "Audio Unit", "CLAP"; "" for any other number.
const char* pluginFormatLabel(uint8_t format);
// 1..3 for exactly a format name; 0 otherwise (null included).
uint8_t pluginFormatByName(const char* name);

// Fills out with the format and the texts, each cut to its field without
// splitting a character; a null text leaves its field empty. Checks nothing.
void makePluginRef(PluginRef* out, uint8_t format, const char* id, const char* name, const char* vendor,
                   const char* version);

}  // namespace kv
