#include "core/model/Components.h"
#include "core/model/RowText.h"

namespace kv {

namespace {

// A line's text when it is there: not empty and terminated inside its field.
const char* lineText(const char* field, uint32_t width) {
    uint32_t n = rowTextLength(field, width);
    return n > 0 && n < width ? field : nullptr;
}

const char* baseLyric(const EntitySnapshot& s) {
    return (s.mask & ComponentBit::kLyric) ? lineText(s.lyric.text, sizeof s.lyric.text) : nullptr;
}

const char* verseText(const EntitySnapshot& s, uint32_t verse) {
    if (!(s.mask & ComponentBit::kVerses) || verse < 1 || verse > 4) return nullptr;
    return lineText(s.verses.text[verse - 1], sizeof s.verses.text[verse - 1]);
}

}  // namespace

int32_t EntitySnapshot::resolveVerse(uint32_t verse) const {
    if (verseText(*this, verse)) return int32_t(verse);
    bool base = baseLyric(*this) != nullptr;
    if (verse == 0 && base) return 0;
    bool anyVerse = false;
    for (uint32_t v = 1; v <= 4; ++v) anyVerse = anyVerse || verseText(*this, v);
    // A song without verses shows its one lyric line on every pass.
    return anyVerse || !base ? -1 : 0;
}

const char* EntitySnapshot::lyricText(uint32_t verse, bool* hyphen) const {
    const char* text = verse == 0 ? baseLyric(*this) : verseText(*this, verse);
    if (hyphen) *hyphen = text && (verse == 0 ? lyric.hyphen : verses.hyphen[verse - 1]) != 0;
    return text;
}

}  // namespace kv
