#include "platform/linux/text/TextSystem.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace kv {

namespace {

bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct FolderFamily {
    const char* folder;
    const char* family;
    const char* files[3];  // regular, bold, italic (one file: used for all)
};
const FolderFamily kFolderFamilies[5] = {
    {"Edwin", "Edwin", {"Edwin-Roman.otf", "Edwin-Bold.otf", "Edwin-Italic.otf"}},
    {"SourceSans", "Source Sans 3", {"SourceSans3-Regular.otf", "SourceSans3-Bold.otf", "SourceSans3-It.otf"}},
    {"LiberationSerif", "Liberation Serif",
     {"LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf", "LiberationSerif-Italic.ttf"}},
    {"PetalumaScript", "Petaluma Script", {"PetalumaScript.otf", nullptr, nullptr}},
    {"MuseJazz", "MuseJazz Text", {"MuseJazzText.otf", nullptr, nullptr}},
};

enum Role { kInterface, kSerif, kSans, kClassicSerif, kHandwritten, kJazz };

struct FixedFormat {
    uint8_t role;
    uint16_t weight;
    bool italic;
    float size;
    bool tabular;
};
const FixedFormat kFixedFormats[kFirstSongFontId] = {
    {kInterface, 400, false, 11, false},    {kInterface, 600, false, 11, false},
    {kInterface, 600, false, 11, true},     {kInterface, 400, false, 9.5f, false},
    {kInterface, 600, false, 20, false},    {kInterface, 400, false, 11, false},
    {kInterface, 400, false, 11, false},    {kInterface, 400, false, 11, false},
    {kSerif, 400, false, 10, false},        {kSerif, 700, false, 10, false},
    {kSerif, 400, true, 10, false},         {kInterface, 600, false, 10, true},
    {kSans, 400, false, 10, false},         {kSans, 600, false, 10, false},
    {kSans, 400, true, 10, false},          {kClassicSerif, 400, false, 10, false},
    {kClassicSerif, 700, false, 10, false}, {kClassicSerif, 400, true, 10, false},
    {kHandwritten, 400, false, 10, false},  {kHandwritten, 700, false, 10, false},
    {kHandwritten, 400, true, 10, false},   {kJazz, 400, false, 10, false},
    {kJazz, 700, false, 10, false},         {kJazz, 400, true, 10, false},
};

const char* const kMusicNames[3] = {"Bravura", "Leland", "Petaluma"};

// The file and face index fontconfig picks for a family at a weight and slant.
bool matchFile(const std::string& family, uint16_t weight, bool italic, std::string* file, uint32_t* index) {
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(p, FC_WEIGHT, int(FcWeightFromOpenTypeDouble(weight)));
    FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(p, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result;
    FcPattern* m = FcFontMatch(nullptr, p, &result);
    bool ok = false;
    FcChar8* path = nullptr;
    int i = 0;
    if (m && FcPatternGetString(m, FC_FILE, 0, &path) == FcResultMatch) {
        FcPatternGetInteger(m, FC_INDEX, 0, &i);
        *file = reinterpret_cast<const char*>(path);
        *index = uint32_t(i);
        ok = true;
    }
    if (m) FcPatternDestroy(m);
    FcPatternDestroy(p);
    return ok;
}

}  // namespace

std::string findFontsFolder() {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string path(buffer, size_t(n));
    for (int i = 0; i < 5; ++i) {
        const size_t cut = path.find_last_of('/');
        if (cut == std::string::npos) return {};
        path.resize(cut);
        if (fileExists(path + "/fonts/Bravura/Bravura.otf")) return path + "/fonts";
    }
    return {};
}

bool familyInstalled(const char* family) {
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result;
    FcPattern* m = FcFontMatch(nullptr, p, &result);
    bool found = false;
    FcChar8* name = nullptr;
    for (int i = 0; m && !found && FcPatternGetString(m, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        found = strcasecmp(reinterpret_cast<const char*>(name), family) == 0;
    if (m) FcPatternDestroy(m);
    FcPatternDestroy(p);
    return found;
}

std::string fontFamilyName(FT_Library library, const uint8_t* bytes, uint32_t length) {
    FT_Face face = nullptr;
    if (!bytes || !length || FT_New_Memory_Face(library, bytes, FT_Long(length), 0, &face)) return {};
    std::string name = face->family_name ? face->family_name : "";
    if (face->num_glyphs <= 0) name.clear();
    FT_Done_Face(face);
    return name;
}

void TextSystem::construct(TextCore c) {
    languageCode.clear();
    library = nullptr;
    core = c;
    for (TextFormat& f : formats) f = {};
    for (FontFace*& f : musicFaces) f = nullptr;
    fontsFolder.clear();
    for (bool& b : folderFlags) b = false;
    for (uint32_t s = 0; s < kSongFontSlots; ++s) {
        songFaces[s] = songObliqueFaces[s] = nullptr;
        songFontBytes[s].clear();
        songSlotSeen[s] = false;
    }
    songFontsSeen = 0;
    songFormatsMade = false;
    facesNumbered = 0;
    defaultSerif.clear();
    defaultSerifFromFolder = false;
    layouts = 0;
}

FontFace* TextSystem::loadFileFace(const std::string& file, uint32_t index) {
    for (FontFace* f : faces)
        if (!f->oblique && f->bytes.empty() && f->file == file && f->index == index) return f;
    FT_Face ft = nullptr;
    if (FT_New_Face(library, file.c_str(), FT_Long(index), &ft)) return nullptr;
    FontFace* face = new FontFace{ft, nullptr, float(ft->units_per_EM ? ft->units_per_EM : 1000),
                                  FT_HAS_COLOR(ft) != 0, false, file, index, {}};
    face->hb = hb_font_create(hb_ft_face_create_referenced(ft));
    hb_face_destroy(hb_font_get_face(face->hb));  // the font keeps its own reference
    // Bitmap-only faces (colour emoji) have no em in FreeType's eyes; the head table has it.
    face->unitsPerEm = float(hb_face_get_upem(hb_font_get_face(face->hb)));
    faces.push_back(face);
    return face;
}

FontFace* TextSystem::loadMemoryFace(const uint8_t* bytes, uint32_t length, bool oblique) {
    FontFace* face = new FontFace{nullptr, nullptr, 1000, false, oblique, {}, 0,
                                  std::vector<uint8_t>(bytes, bytes + length)};
    if (FT_New_Memory_Face(library, face->bytes.data(), FT_Long(length), 0, &face->ft) || face->ft->num_glyphs <= 0) {
        if (face->ft) FT_Done_Face(face->ft);
        delete face;
        return nullptr;
    }
    face->unitsPerEm = float(face->ft->units_per_EM ? face->ft->units_per_EM : 1000);
    face->colour = FT_HAS_COLOR(face->ft) != 0;
    face->hb = hb_font_create(hb_ft_face_create_referenced(face->ft));
    hb_face_destroy(hb_font_get_face(face->hb));
    face->unitsPerEm = float(hb_face_get_upem(hb_font_get_face(face->hb)));
    faces.push_back(face);
    return face;
}

void TextSystem::freeFace(FontFace* face) {
    if (!face) return;
    hb_font_destroy(face->hb);
    FT_Done_Face(face->ft);
    delete face;
}

void TextSystem::retireFace(FontFace* face) {
    if (!face) return;
    for (size_t i = 0; i < faces.size(); ++i)
        if (faces[i] == face) {
            faces.erase(faces.begin() + long(i));
            break;
        }
    faceNumbers.erase(uint64_t(uintptr_t(face)));
    freeFace(face);
}

bool TextSystem::makeFormat(uint32_t id, const std::string& family, uint16_t weight, bool italic, float size,
                            bool tabular) {
    TextFormat& f = formats[id];
    f = {nullptr, size, weight, italic, tabular, family};
    // A family of the fonts folder names its own files; others go through fontconfig.
    for (uint32_t i = 0; i < 5; ++i) {
        if (!folderFlags[i] || family != kFolderFamilies[i].family) continue;
        const FolderFamily& ff = kFolderFamilies[i];
        const char* name = ff.files[italic ? 2 : weight >= 600 ? 1 : 0];
        if (!name) name = ff.files[0];
        f.face = loadFileFace(fontsFolder + "/" + ff.folder + "/" + name, 0);
        return f.face != nullptr;
    }
    std::string file;
    uint32_t index = 0;
    if (matchFile(family, weight, italic, &file, &index)) f.face = loadFileFace(file, index);
    return f.face != nullptr;
}

bool TextSystem::init() {
    if (!library && FT_Init_FreeType(&library)) {
        library = nullptr;
        return false;
    }
    if (!FcInit()) return false;
    fontsFolder = findFontsFolder();
    for (uint32_t i = 0; i < 5 && !fontsFolder.empty(); ++i) {
        bool all = true;
        for (const char* name : kFolderFamilies[i].files)
            if (name) all = all && fileExists(fontsFolder + "/" + kFolderFamilies[i].folder + "/" + name);
        folderFlags[i] = all;
    }
    roles[kInterface] = "Noto Sans";
    roles[kSerif] = folderFlags[0] ? "Edwin" : "Noto Serif";
    roles[kSans] = folderFlags[1] ? "Source Sans 3" : roles[kInterface];
    roles[kClassicSerif] = folderFlags[2] || familyInstalled("Liberation Serif") ? "Liberation Serif" : roles[kSerif];
    roles[kHandwritten] = folderFlags[3] ? "Petaluma Script" : roles[kSerif];
    roles[kJazz] = folderFlags[4] ? "MuseJazz Text" : roles[kHandwritten];
    defaultSerif = roles[kSerif];
    defaultSerifFromFolder = folderFlags[0];
    for (uint32_t id = 0; id < kFirstSongFontId; ++id) {
        const FixedFormat& ff = kFixedFormats[id];
        if (!makeFormat(id, roles[ff.role], ff.weight, ff.italic, ff.size, ff.tabular)) return false;
    }
    songFontsSeen = 0;
    songFormatsMade = false;
    syncSongFonts();
    for (uint32_t i = 0; i < 3 && !fontsFolder.empty(); ++i) {
        const std::string file = fontsFolder + "/" + kMusicNames[i] + "/" + kMusicNames[i] + ".otf";
        if (fileExists(file)) musicFaces[i] = loadFileFace(file, 0);
    }
    return true;
}

void TextSystem::destroy() {
    for (FontFace* f : faces) freeFace(f);
    faces.clear();
    faceNumbers.clear();
    fallbacks.clear();
    widthCache.clear();
    std::vector<uint8_t>().swap(glyphPixels);
    for (std::vector<uint8_t>& b : songFontBytes) std::vector<uint8_t>().swap(b);
    if (library) FT_Done_FreeType(library);
    construct(core);
}

void TextSystem::syncSongFonts() {
    const uint32_t generation = core.songFontsGeneration ? core.songFontsGeneration(core.user) : 0;
    if (songFormatsMade && generation == songFontsSeen) return;
    songFontsSeen = generation;
    widthCache.clear();
    for (uint32_t s = 0; s < kSongFontSlots; ++s) {
        const uint8_t* bytes = nullptr;
        uint32_t length = 0;
        if (!core.songFont || !core.songFont(core.user, s, &bytes, &length) || !bytes) length = 0;
        const uint32_t id = kFirstSongFontId + 3 * s;
        if (songSlotSeen[s] && formats[id].face && songFontBytes[s].size() == length &&
            (length == 0 || std::memcmp(songFontBytes[s].data(), bytes, length) == 0))
            continue;
        songSlotSeen[s] = true;
        songFontBytes[s].assign(bytes, bytes + length);
        // Replaced song fonts are let go, so that a session of many songs (or
        // a stream of bad fonts) keeps only the fonts in the slots.
        retireFace(songFaces[s]);
        retireFace(songObliqueFaces[s]);
        songFaces[s] = songObliqueFaces[s] = nullptr;
        if (length) {
            FontFace* face = loadMemoryFace(bytes, length, false);
            if (face && face->ft->family_name && face->ft->family_name[0]) {
                songFaces[s] = face;
                songObliqueFaces[s] = loadMemoryFace(bytes, length, true);
            } else {
                retireFace(face);
            }
        }
        if (songFaces[s]) {
            const std::string family = songFaces[s]->ft->family_name;
            formats[id] = {songFaces[s], 10, 400, false, false, family};
            formats[id + 1] = {songFaces[s], 10, 400, false, false, family};
            formats[id + 2] = {songObliqueFaces[s], 10, 400, true, false, family};
        } else {
            makeFormat(id, defaultSerif, 400, false, 10, false);
            makeFormat(id + 1, defaultSerif, 700, false, 10, false);
            makeFormat(id + 2, defaultSerif, 400, true, 10, false);
        }
    }
    songFormatsMade = true;
}

const char* TextSystem::layoutLocale() {
    const char* code = core.localeCode ? core.localeCode(core.user) : nullptr;
    if (!code) code = "";
    if (languageCode != code) {
        languageCode = code;
        widthCache.clear();
    }
    if (code[0] == 'j' && code[1] == 'a') return "ja-jp";
    if (code[0] == 'k' && code[1] == 'o') return "ko-kr";
    if (code[0] == 'z' && code[1] == 'h') return "zh-cn";
    return nullptr;
}

float TextSystem::measure(uint32_t font, const char* bytes, uint32_t length) {
    if (font >= kFirstSongFontId) syncSongFonts();
    layoutLocale();
    std::string key;
    key.reserve(size_t(length) + 1);
    key.push_back(char(font >= 254 ? 255 : font + 1));
    key.append(bytes ? bytes : "", bytes ? length : 0);
    auto hit = widthCache.find(key);
    if (hit != widthCache.end()) return hit->second;
    Array<ShapedGlyph> scratch;
    scratch.init(nullptr);
    // Widest line: one line is what the core measures; a text with breaks
    // measures as its widest line.
    float width = 0;
    uint32_t start = 0;
    for (uint32_t i = 0; bytes && i <= length; ++i) {
        if (i < length && bytes[i] != '\n' && bytes[i] != '\r') continue;
        scratch.clear();
        const float w = textGlyphs(font, bytes + start, i - start, &scratch);
        if (w > width) width = w;
        start = i + 1;
    }
    scratch.free();
    if (widthCache.size() > kWidthCacheLimit) widthCache.clear();
    widthCache.emplace(std::move(key), width);
    return width;
}

float measureCallback(void* user, uint32_t font, const char* bytes, uint32_t length) {
    return static_cast<TextSystem*>(user)->measure(font, bytes, length);
}

TextMeasure TextSystem::textMeasure() { return {this, measureCallback}; }

uint64_t TextSystem::faceKey(FontFace* face) {
    const uint64_t key = uint64_t(uintptr_t(face));
    if (!faceNumbers.count(key)) faceNumbers.emplace(key, ++facesNumbered);
    return key;
}

uint32_t TextSystem::faceNumber(uint64_t key) const {
    auto it = faceNumbers.find(key);
    return it == faceNumbers.end() ? 0 : it->second;
}

}  // namespace kv
