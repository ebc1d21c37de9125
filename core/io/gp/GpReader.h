#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/io/import/ImportModel.h"
#include "core/model/Components.h"

namespace kv {

constexpr uint32_t kGpLyricLines = 5;
constexpr uint32_t kGpLyricBytes = 2048;
constexpr uint32_t kGpTieTracks = 256;
constexpr uint32_t kGpTieSlots = kGpTieTracks * 2 * 7;

// State of one read of a Guitar Pro 3-5 file, front to back, once. The entry
// allocates it zeroed in one block; the reading allocates nothing else but
// the growth of the model's arrays.
struct GuitarProReader {
    ImportScore score;
    TupletSlots tupletSlots;
    int32_t lyricsTrack;  // 0-based, -1 none
    uint32_t lyricLineCount;
    uint32_t lyricStartBar[kGpLyricLines];
    char lyricText[kGpLyricLines][kGpLyricBytes];
    uint32_t lyricPos[kGpLyricLines];
    ModCurve beatWhammy;
    uint8_t beatStrum;
    int16_t beatStrumSpan;
    uint8_t beatTechnique;
    uint8_t beatRasgueado;
    const uint8_t* cursor;
    const uint8_t* end;
    uint8_t ok;
    Allocator* allocator;
    int32_t tieSlots[kGpTieSlots];  // (track * 2 + voice) * 7 + string: last note begun, -1 none
};

// Version texts behind "FICHIER GUITAR PRO ": the model's version, 0 unknown.
int32_t guitarProVersion(const char* text, uint32_t length);

inline bool gp3(const GuitarProReader& r) { return r.score.version == 300; }
inline bool gp4(const GuitarProReader& r) { return r.score.version == 400 || r.score.version == 406; }
inline bool gp5(const GuitarProReader& r) { return r.score.version >= 500; }
inline bool gp500(const GuitarProReader& r) { return r.score.version == 500; }
inline bool gp510(const GuitarProReader& r) { return r.score.version == 510; }

// Reading primitives, little-endian. A read past the end yields 0 (an empty
// text), clears ok and leaves the cursor at the end; every later read fails alike.
uint8_t gpByte(GuitarProReader* r);
int8_t gpSignedByte(GuitarProReader* r);
int16_t gpShort(GuitarProReader* r);
int32_t gpInt(GuitarProReader* r);
void gpSkip(GuitarProReader* r, uint64_t n);
// Byte-prefixed fixed field of `width` bytes; at most maxChars kept, then
// converted to UTF-8 within `size`.
void gpFixedText(GuitarProReader* r, uint32_t width, char* out, uint32_t size, uint32_t maxChars);
// Int-prefixed text; out may be null to step over it.
void gpIntText(GuitarProReader* r, char* out, uint32_t size, uint32_t maxChars);
void gpSkipIntText(GuitarProReader* r);

// The whole file into r->score; false when it is not such a file or is cut
// short or inconsistent. An unknown version answers true with version 0.
bool readGuitarProBinary(GuitarProReader* r);
// The bars' contents, after the header, bar headers and tracks.
void readGuitarProBars(GuitarProReader* r);

}  // namespace kv
