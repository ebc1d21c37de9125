#include <cstdlib>
#include <cstring>

#include "core/edit/harmony/ChordDiagram.h"
#include "core/edit/harmony/Transpose.h"
#include "core/ui/inspect/LineOfFifths.h"

namespace kv {

namespace {

const char kSharp[] = "\xE2\x99\xAF";  // ♯
const char kFlat[] = "\xE2\x99\xAD";   // ♭

// Bytes of the accidentals after a note letter; `ascii` is set when one is "#" or "b".
size_t accidentalBytes(const char* text, bool* ascii) {
    size_t n = 0;
    for (;;) {
        if (text[n] == '#' || text[n] == 'b') {
            *ascii = true;
            ++n;
        } else if (std::strncmp(text + n, kSharp, 3) == 0 || std::strncmp(text + n, kFlat, 3) == 0) {
            n += 3;
        } else {
            return n;
        }
    }
}

bool isLetter(char c) { return c >= 'A' && c <= 'G'; }

int32_t floorMod(int32_t v, int32_t m) {
    const int32_t r = v % m;
    return r < 0 ? r + m : r;
}

// The place itself when it lies from F♭ to B♯, else the place of the same
// pitch class in that window nearest to the key.
int32_t inWindow(int32_t place, int32_t key) {
    if (place >= -8 && place <= 12) return place;
    int32_t best = 0;
    double distance = 1e9;
    for (int32_t p = -8; p <= 12; ++p) {
        if (floorMod(p - place, 12) != 0) continue;
        const double d = std::abs(double(p) - (double(key) + 0.5));
        if (d < distance) {
            distance = d;
            best = p;
        }
    }
    return best;
}

// Appends the note name of a place; false when the name would pass 15 bytes or the buffer.
bool appendName(int32_t place, bool ascii, char* out, uint32_t size, uint32_t* at) {
    int32_t letter = 0, accidentals = 0;
    noteNameOfFifths(place, &letter, &accidentals);
    const char* sign = accidentals > 0 ? (ascii ? "#" : kSharp) : (ascii ? "b" : kFlat);
    const uint32_t signBytes = uint32_t(std::strlen(sign));
    const uint32_t bytes = 1 + signBytes * uint32_t(std::abs(accidentals));
    if (bytes > 15 || *at + bytes >= size) return false;
    out[(*at)++] = "CDEFGAB"[letter];
    for (int32_t i = 0; i < std::abs(accidentals); ++i) {
        std::memcpy(out + *at, sign, signBytes);
        *at += signBytes;
    }
    return true;
}

bool appendBytes(const char* from, size_t n, char* out, uint32_t size, uint32_t* at) {
    if (*at + n >= size) return false;
    std::memcpy(out + *at, from, n);
    *at += uint32_t(n);
    return true;
}

}  // namespace

int32_t transposeKey(int32_t fifths, int32_t semitones) {
    if (semitones % 12 == 0) return fifths;
    const int32_t r = floorMod(int32_t((int64_t(fifths) + 7 * int64_t(semitones) + 6) % 12), 12);
    if (r != 0) return r - 6;
    return std::abs(fifths - 6) < std::abs(fifths + 6) ? 6 : -6;
}

bool transposeChordText(const char* text, int32_t semitones, int32_t keyFifths, char* out, uint32_t size) {
    if (out && size) out[0] = 0;
    int32_t root = 0;
    if (!text || !out || !size || !fifthsOfNoteName(text, &root)) return false;
    bool ascii = false;
    const size_t rootEnd = 1 + accidentalBytes(text + 1, &ascii);

    const char* slash = nullptr;
    for (const char* p = text + rootEnd; *p; ++p)
        if (*p == '/' && isLetter(p[1])) slash = p;
    int32_t bass = 0;
    size_t bassEnd = 0;
    if (slash) {
        fifthsOfNoteName(slash + 1, &bass);
        bassEnd = size_t(slash + 2 - text) + accidentalBytes(slash + 2, &ascii);
    }

    const int32_t key = transposeKey(keyFifths, semitones);
    const int32_t newRoot = inWindow(root + (key - keyFifths), key);
    uint32_t at = 0;
    if (!appendName(newRoot, ascii, out, size, &at)) return false;
    const char* middleEnd = slash ? slash : text + std::strlen(text);
    if (!appendBytes(text + rootEnd, size_t(middleEnd - text) - rootEnd, out, size, &at)) return false;
    if (slash) {
        if (!appendBytes("/", 1, out, size, &at)) return false;
        if (!appendName(inWindow(newRoot + (bass - root), key), ascii, out, size, &at)) return false;
        if (!appendBytes(text + bassEnd, std::strlen(text + bassEnd), out, size, &at)) return false;
    }
    out[at] = 0;
    return true;
}

void shiftChordDiagram(Chord* chord, int32_t semitones, uint32_t stringCount, int32_t highestFret) {
    if (!chord->hasFrets) return;
    auto remove = [chord] { clearChordDiagram(chord); };
    if (stringCount > 8) stringCount = 8;
    for (uint32_t i = 0; i < stringCount; ++i)
        if (chord->frets[i] == 0) return remove();

    auto fits = [&](int32_t d) {
        if (int32_t(chord->fret) + d <= 0) return false;
        for (uint8_t f : chord->frets) {
            if (f == 0 || f == 255) continue;
            if (int32_t(f) + d < 1 || int32_t(f) + d > highestFret) return false;
        }
        return true;
    };
    bool found = fits(semitones);
    int32_t choice = semitones;
    const int32_t down = semitones - 12, up = semitones + 12;
    if (fits(down) && (!found || std::abs(down) < std::abs(semitones))) {
        choice = down;
        found = true;
    }
    if (fits(up) && (!found || std::abs(up) < std::abs(choice))) {
        choice = up;
        found = true;
    }
    if (!found) return remove();
    chord->fret = uint8_t(chord->fret + choice);
    for (uint8_t& f : chord->frets)
        if (f != 0 && f != 255) f = uint8_t(f + choice);
}

}  // namespace kv
