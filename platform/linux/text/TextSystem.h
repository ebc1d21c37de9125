#pragma once

// The process's one text object: the 72 font ids as FreeType faces found
// through fontconfig (or the fonts folder beside the program, or fonts that
// songs carry), one-line shaping with HarfBuzz and fallback faces for
// characters the font lacks, the core's width hook with its cache, and the
// glyphs and their pixels for the renderer's atlas.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/Hash.h"
#include "core/ui/frame/TextMeasure.h"
#include "platform/linux/render/GlyphSource.h"

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;
typedef struct hb_font_t hb_font_t;
typedef struct _FcPattern FcPattern;

namespace kv {

constexpr uint32_t kFontIdCount = 72;
constexpr uint32_t kSongFontSlots = 16;
constexpr uint32_t kFirstSongFontId = 24;
constexpr uint32_t kWidthCacheLimit = 20000;

// What the text system reads from the core: the song fonts' slots and their
// generation, and the interface language. Any member may be absent.
struct TextCore {
    void* user;
    uint32_t (*songFontsGeneration)(void* user);
    bool (*songFont)(void* user, uint32_t slot, const uint8_t** bytes, uint32_t* length);
    const char* (*localeCode)(void* user);
};

// One loaded face. Its address is the face key the glyphs carry.
struct FontFace {
    FT_Face ft;
    hb_font_t* hb;
    float unitsPerEm;
    bool colour;            // has colour tables
    bool oblique;           // slanted when drawn (a song font's italic)
    std::string file;       // path, empty for a song font
    uint32_t index;         // face index in the file
    std::vector<uint8_t> bytes;  // a song font's own copy
};

// A stretch of a line shaped as one: one face, one bidi level (odd: right
// to left), a byte range of the text.
struct GlyphRun {
    FontFace* face;
    uint32_t start, end;
    uint8_t bidiLevel;
};

struct TextFormat {
    FontFace* face;  // null: empty format
    float size;
    uint16_t weight;
    bool italic;
    bool tabular;
    std::string family;
};

struct ByteStringHash {
    size_t operator()(const std::string& s) const { return size_t(fnv1a64(s.data(), s.size())); }
};

struct TextSystem {
    std::string languageCode;
    FT_Library library;
    TextCore core;
    TextFormat formats[kFontIdCount];
    FontFace* musicFaces[3];
    std::string fontsFolder;
    bool folderFlags[5];  // Edwin, SourceSans, LiberationSerif, PetalumaScript, MuseJazz
    FontFace* songFaces[kSongFontSlots];
    FontFace* songObliqueFaces[kSongFontSlots];
    std::vector<uint8_t> songFontBytes[kSongFontSlots];
    bool songSlotSeen[kSongFontSlots];
    uint32_t songFontsSeen;
    bool songFormatsMade;
    std::string defaultSerif;
    bool defaultSerifFromFolder;
    std::string roles[6];  // interface, serif, sans, classic serif, handwritten, jazz
    std::vector<FontFace*> faces;                      // every face loaded, owned
    std::unordered_map<uint64_t, uint32_t> faceNumbers;  // face key -> 1, 2, 3 ... in order of first sight
    uint32_t facesNumbered;                              // numbers are never given twice
    std::unordered_map<uint64_t, FontFace*> fallbacks;   // (format family key, code point) -> face, null for none
    std::unordered_map<std::string, float, ByteStringHash> widthCache;
    std::vector<uint8_t> glyphPixels;  // the last rasterised glyph
    uint64_t layouts;             // shapings done, for tests

    // Empty until init; destroy frees whatever init made.
    void construct(TextCore core);
    bool init();
    void destroy();

    TextMeasure textMeasure();
    GlyphSource glyphSource();
    float measure(uint32_t font, const char* bytes, uint32_t length);
    void syncSongFonts();
    // "ja-jp", "ko-kr", "zh-cn" or null.
    const char* layoutLocale();

    // clusters, when given, gets each glyph's first byte in the text.
    float textGlyphs(uint32_t font, const char* bytes, uint32_t length, Array<ShapedGlyph>* out,
                     std::vector<uint32_t>* clusters = nullptr);
    bool musicGlyphs(uint32_t font, const char* bytes, uint32_t length, float size, Array<ShapedGlyph>* out,
                     float* width);
    uint64_t faceKey(FontFace* face);
    uint32_t faceNumber(uint64_t key) const;
    uint8_t rasterize(const ShapedGlyph& glyph, float scale, GlyphImage* out);

    // Internal steps, shared by the files of this folder.
    FontFace* loadFileFace(const std::string& file, uint32_t index);
    FontFace* loadMemoryFace(const uint8_t* bytes, uint32_t length, bool oblique);
    void freeFace(FontFace* face);
    // A song's face its slot no longer holds: freed, and its number forgotten
    // so that a later face at the same address is a new face to the atlas.
    void retireFace(FontFace* face);
    bool makeFormat(uint32_t id, const std::string& family, uint16_t weight, bool italic, float size, bool tabular);
    FontFace* fallbackFace(uint32_t formatId, uint32_t codePoint);
};

float measureCallback(void* user, uint32_t font, const char* bytes, uint32_t length);

// The fonts folder beside the program or up to four folders above it (the
// one holding Bravura/Bravura.otf), empty when there is none.
std::string findFontsFolder();
// A family installed on the system: fontconfig's best match carries its name.
bool familyInstalled(const char* family);
// The first family name of a font file's bytes, empty when FreeType cannot read it.
std::string fontFamilyName(FT_Library library, const uint8_t* bytes, uint32_t length);

}  // namespace kv
