#include "core/audio/plugins/PluginRef.h"

#include <cctype>
#include <cstring>

#include "core/l10n/LocalText.h"
#include "core/model/RowText.h"

namespace kv {

namespace {

const char* const kFormatNames[] = {"", "vst3", "au", "clap"};

bool textWithin(const char* field, uint32_t width, bool mayBeEmpty) {
    return isRowTextZeroFilled(field, width) && (mayBeEmpty || field[0] != 0);
}

bool equalIgnoringCase(const char* a, const char* b, uint32_t width) {
    for (uint32_t i = 0; i < width; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y)) return false;
        if (x == 0) return true;
    }
    return true;
}

}  // namespace

bool PluginRef::isValid(const PluginRef& ref) {
    return ref.format >= kPluginVst3 && ref.format <= kPluginClap && !ref.reserved[0] && !ref.reserved[1] &&
           !ref.reserved[2] && textWithin(ref.id, sizeof ref.id, false) &&
           textWithin(ref.name, sizeof ref.name, false) && textWithin(ref.vendor, sizeof ref.vendor, true) &&
           textWithin(ref.version, sizeof ref.version, true);
}

bool PluginRef::matches(const PluginRef& a, const PluginRef& b) {
    return a.format == b.format && std::memcmp(a.id, b.id, sizeof a.id) == 0;
}

bool PluginRef::sameNameAndVendor(const PluginRef& a, const PluginRef& b) {
    if (!equalIgnoringCase(a.name, b.name, sizeof a.name)) return false;
    if (!a.vendor[0] || !b.vendor[0]) return true;
    return equalIgnoringCase(a.vendor, b.vendor, sizeof a.vendor);
}

const char* pluginFormatName(uint8_t format) { return format <= kPluginClap ? kFormatNames[format] : ""; }

const char* pluginFormatLabel(uint8_t format) {
    switch (format) {
        case kPluginVst3: return "VST3";
        case kPluginAudioUnit: return tr<"Audio Unit">();
        case kPluginClap: return "CLAP";
        default: return "";
    }
}

uint8_t pluginFormatByName(const char* name) {
    if (!name) return 0;
    for (uint8_t f = kPluginVst3; f <= kPluginClap; ++f)
        if (std::strcmp(kFormatNames[f], name) == 0) return f;
    return 0;
}

void makePluginRef(PluginRef* out, uint8_t format, const char* id, const char* name, const char* vendor,
                   const char* version) {
    std::memset(out, 0, sizeof *out);
    out->format = format;
    setRowText(out->id, id);
    setRowText(out->name, name);
    setRowText(out->vendor, vendor);
    setRowText(out->version, version);
}

}  // namespace kv
