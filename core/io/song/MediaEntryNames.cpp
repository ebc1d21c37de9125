#include "core/io/song/MediaEntryNames.h"

#include <cstdio>
#include <cstring>

#include "core/io/zip/ZipNames.h"

namespace kv {

void impulseEntryName(char* out, uint32_t id) { std::snprintf(out, kMediaNameBytes, "impulses/%u.f32", id); }
void captureEntryName(char* out, uint32_t id) { std::snprintf(out, kMediaNameBytes, "captures/%u.nam", id); }
void pdfEntryName(char* out, uint32_t sheet) { std::snprintf(out, kMediaNameBytes, "sheets/%u.pdf", sheet); }

void pluginEntryName(char* out, uint32_t id, bool controller) {
    std::snprintf(out, kMediaNameBytes, "plugins/%u.%s", id, controller ? "controller" : "state");
}

void fontEntryName(char* out, uint32_t id, bool glyphs) {
    std::snprintf(out, kMediaNameBytes, "fonts/%u.%s", id, glyphs ? "glyphs" : "font");
}

void pageExtension(const SheetPage& page, char out[9]) {
    uint32_t n = 0;
    if (const char* dot = std::strrchr(page.name, '.')) {
        for (const char* p = dot + 1; *p && n < 8; ++p) {
            char c = *p;
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out[n++] = c;
        }
    }
    out[n] = 0;
    if (n) return;
    switch (imageKind(page.file.data, page.file.count)) {
        case kImagePng: std::memcpy(out, "png", 4); break;
        case kImageJpeg: std::memcpy(out, "jpg", 4); break;
        default: std::memcpy(out, "bin", 4); break;
    }
}

void pagePictureName(char* out, uint32_t sheet, uint32_t page, const char* extension) {
    std::snprintf(out, kMediaNameBytes, "sheets/%u/%u.%s", sheet, page, extension);
}

void readableName(char* out, uint32_t sheet, uint32_t page, bool png) {
    std::snprintf(out, kMediaNameBytes, "sheets/%u/%u-readable.%s", sheet, page, png ? "png" : "jpg");
}

void cleanedName(char* out, uint32_t sheet, uint32_t page) {
    std::snprintf(out, kMediaNameBytes, "sheets/%u/%u-page.png", sheet, page);
}

void readingEntryName(char* out, uint32_t sheet, uint32_t page, const char* what) {
    std::snprintf(out, kMediaNameBytes, "sheets/%u/%u-%s.json", sheet, page, what);
}

bool isSheetEntryName(const char* name) {
    if (!name) return false;
    size_t length = std::strlen(name);
    return length < 256 && std::strncmp(name, "sheets/", 7) == 0 && isSafeEntryName(name, uint32_t(length));
}

}  // namespace kv
