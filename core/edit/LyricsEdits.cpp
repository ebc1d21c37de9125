#include <cstring>

#include "core/edit/Editor.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"
#include "core/model/RowText.h"

// Lyrics as one text: syllables separated by white space, a hyphen joining a
// syllable to the next, a lone hyphen for an onset without a syllable.

namespace kv {

namespace {

constexpr uint32_t kMaxTargets = 1024;
constexpr uint32_t kMaxCleared = 4096;
constexpr uint32_t kSyllableBytes = 22;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int64_t noteStart(const Document& d, uint64_t h) {
    return static_cast<const NoteCore*>(d.entities.column<NoteCore>().slot(Handle::of(h).index))->start;
}

}  // namespace

EditResult Editor::setLyrics(uint32_t clip, int64_t fromTick, const char* text, uint32_t* outCount, uint32_t verse) {
    if (outCount) *outCount = 0;
    const StoredClip* stored = doc->clipById(clip);
    if (verse > 4 || !stored || fromTick < 0) return kEditBadArgument;

    // One note per onset, from the tick to the clip's end.
    Array<uint64_t> targets, cleared;
    targets.init(doc->allocator);
    cleared.init(doc->allocator);
    const uint32_t component = verse == 0 ? ComponentBit::kLyric : ComponentBit::kVerses;
    bool any = false;
    int64_t last = 0;
    for (uint64_t h : stored->notes) {
        const int64_t start = noteStart(*doc, h);
        if (start < fromTick) continue;
        if (start < stored->length && (!any || start != last) && targets.count < kMaxTargets) {
            targets.push(h);
            any = true;
            last = start;
        }
        if ((doc->entities.mask(h) & component) && cleared.count < kMaxCleared) cleared.push(h);
    }

    history.begin(tr<"Set Lyrics">());
    for (uint64_t h : cleared) setVerseLyric(h, verse, nullptr, false);

    uint32_t used = 0;
    const char* p = text ? text : "";
    while (*p && used < targets.count) {
        while (isBlank(*p)) ++p;
        if (!*p) break;
        if (*p == '-') {  // no syllable before it: an onset left out
            ++p;
            ++used;
            continue;
        }
        const char* begin = p;
        while (*p && !isBlank(*p) && *p != '-') ++p;
        const bool hyphen = *p == '-';
        if (hyphen) ++p;
        // At most 22 bytes, never ending inside a character.
        char syllable[kSyllableBytes + 1];
        setRowText(syllable, sizeof syllable, begin, uint64_t(p - begin) - (hyphen ? 1 : 0));
        setVerseLyric(targets.data[used++], verse, syllable, hyphen);
    }
    history.end();

    targets.free();
    cleared.free();
    if (outCount) *outCount = used;
    return kEditDone;
}

uint32_t lyricsText(const Document& doc, uint32_t clip, int64_t fromTick, char* buffer, uint32_t capacity,
                    uint32_t verse) {
    if (capacity == 0) return 0;
    buffer[0] = 0;
    const StoredClip* stored = doc.clipById(clip);
    if (!stored) return 0;

    uint32_t length = 0;
    uint32_t skipped = 0;  // onsets without text since the last syllable
    const Array<uint64_t>& notes = stored->notes;
    uint32_t i = 0;
    while (i < notes.count) {
        const int64_t onset = noteStart(doc, notes.data[i]);
        uint32_t next = i + 1;
        while (next < notes.count && noteStart(doc, notes.data[next]) == onset) ++next;
        if (onset < fromTick || onset >= stored->length) {
            i = next;
            continue;
        }
        const char* syllable = nullptr;  // points into s
        bool hyphen = false;
        EntitySnapshot s;
        for (uint32_t k = i; k < next && !syllable; ++k) {
            doc.entities.get(notes.data[k], &s);
            syllable = s.lyricText(verse, &hyphen);
        }
        i = next;
        if (!syllable) {
            ++skipped;
            continue;
        }
        // Each left-out onset is a hyphen; after a hyphen it needs no space.
        const bool joined = length && buffer[length - 1] == '-';
        const uint32_t marks = skipped * (joined ? 1 : 2);
        const uint32_t n = uint32_t(std::strlen(syllable));
        if (uint64_t(length) + marks + n + 2 > capacity) break;
        for (uint32_t k = 0; k < skipped; ++k) {
            buffer[length++] = '-';
            if (!joined) buffer[length++] = ' ';
        }
        skipped = 0;
        std::memcpy(buffer + length, syllable, n);
        length += n;
        buffer[length++] = hyphen ? '-' : ' ';
    }
    if (length && buffer[length - 1] == ' ') --length;
    buffer[length] = 0;
    return length;
}

}  // namespace kv
