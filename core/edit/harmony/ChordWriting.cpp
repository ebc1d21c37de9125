#include <cstring>

#include "core/edit/Editor.h"
#include "core/edit/harmony/ChordDiagram.h"
#include "core/edit/harmony/ChordsTrack.h"
#include "core/l10n/LocalText.h"
#include "core/model/ChordNotes.h"
#include "core/model/Document.h"
#include "core/model/RowText.h"

// Chord symbols written onto the chords track: one at a tick, bars of chord
// boxes, clearing a range, and naming the chord that notes sound.

namespace kv {

namespace {

using CB = ComponentBit;

constexpr uint32_t kMaxClearedChords = 512;
constexpr uint32_t kMaxWrittenBars = 256;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

const char* skipBlank(const char* p) {
    while (*p && isBlank(*p)) ++p;
    return p;
}

// Reads the tokens of one bar [p, end); answers whether it held any.
bool readBar(const char* p, const char* end, ChordBar* bar) {
    bool any = false;
    while (p < end) {
        while (p < end && isBlank(*p)) ++p;
        if (p >= end) break;
        const char* q = p;
        while (q < end && !isBlank(*q)) ++q;
        const size_t n = size_t(q - p);
        any = true;
        if (n == 1 && *p == '-') {
        } else if (n == 1 && *p == '%') {
            if (bar) bar->repeat = 1;
        } else if (bar && bar->count < 8) {
            if (n == 1 && (*p == '.' || *p == '/'))
                bar->slots[bar->count][0] = 0;
            else
                setRowText(bar->slots[bar->count], 24, p, n);
            ++bar->count;
        }
        p = q;
    }
    return any;
}

}  // namespace

uint32_t readChordBoxes(const char* text, ChordBar* out, uint32_t capacity) {
    if (!text) return 0;
    if (!out) capacity = 0;
    const char* p = skipBlank(text);
    if (*p == '|') ++p;
    uint32_t bars = 0;
    for (;;) {
        const char* end = std::strchr(p, '|');
        const bool closed = end != nullptr;
        if (!end) end = p + std::strlen(p);
        const bool more = closed && *skipBlank(end + 1) != 0;
        ChordBar bar;
        std::memset(&bar, 0, sizeof bar);
        const bool any = readBar(p, end, &bar);
        if (any || more) {
            if (bars < capacity) out[bars] = bar;
            ++bars;
        }
        if (!more) break;
        p = end + 1;
    }
    return bars;
}

EditResult Editor::writeChord(int64_t tick, const char* text, uint64_t* outChord) {
    if (outChord) *outChord = 0;
    if (tick < 0) return kEditBadArgument;
    if (!text) text = "";
    if (!text[0]) {
        const uint64_t there = chordAt(*doc, tick);
        return there ? deleteChord(there) : kEditDone;
    }
    history.begin(tr<"Write Chord">());
    EditResult r = kEditDone;
    if (doc->chordsTrackIndex() < 0) r = addChordsTrackForSong();
    uint32_t track = 0;
    if (r == kEditDone) r = chordsTrack(&track, nullptr);
    uint32_t clip = 0;
    int64_t inner = 0;
    if (r == kEditDone && !placementAt(track, tick, true, &clip, &inner)) r = kEditBadArgument;
    uint64_t chord = 0;
    if (r == kEditDone) {
        const StoredClip* c = doc->clipById(clip);
        for (uint64_t h : c->chords)
            if (doc->entities.isAlive(h) && doc->entities.component<Chord>(h).start == inner) chord = h;
        if (chord) {
            Chord value = doc->entities.component<Chord>(chord);
            Chord renamed = value;
            renamed.setName(text);
            if (std::strcmp(renamed.name, value.name) != 0) {
                clearChordDiagram(&renamed);
                r = editChord(chord, renamed);
            }
        } else {
            r = addChord(clip, inner, text, &chord);
        }
    }
    history.end();
    if (r == kEditDone && outChord && doc->entities.isAlive(chord)) *outChord = chord;
    return r;
}

EditResult Editor::clearChords(int64_t from, int64_t to) {
    const int32_t index = doc->chordsTrackIndex();
    if (from >= to || index < 0) return kEditDone;
    const uint32_t trackId = doc->tracks[uint32_t(index)].id;
    uint64_t found[kMaxClearedChords];
    uint32_t count = 0;
    for (const Placement& p : doc->placements) {
        const Voice* v = doc->voiceById(p.voice);
        const StoredClip* c = doc->clipById(p.clip);
        if (!v || v->trackId != trackId || !c || c->length <= 0) continue;
        const int64_t length = doc->placementLength(p);
        for (uint64_t h : c->chords) {
            if (count == kMaxClearedChords) break;
            if (!doc->entities.isAlive(h)) continue;
            const int64_t at = doc->entities.component<Chord>(h).start;
            if (at >= length) continue;
            // The first pass heard at or after `from`, counted without overflow.
            const int64_t first = p.start + at;
            int64_t k = 0;
            if (first < from) k = (from - first - 1) / c->length + 1;
            if (k > (length - 1 - at) / c->length) continue;
            const int64_t offset = at + k * c->length;
            if (p.start + offset >= to) continue;
            bool seen = false;
            for (uint32_t i = 0; i < count && !seen; ++i) seen = found[i] == h;
            if (!seen) found[count++] = h;
        }
    }
    if (!count) return kEditDone;
    history.begin(tr<"Clear Chords">());
    for (uint32_t i = 0; i < count; ++i)
        if (doc->entities.isAlive(found[i])) deleteChord(found[i]);
    history.end();
    return kEditDone;
}

EditResult Editor::writeChords(uint32_t firstBar, const char* text, uint32_t* outBars) {
    if (outBars) *outBars = 0;
    Array<ChordBar> bars;
    bars.init(doc->allocator);
    bars.pushZeroed(kMaxWrittenBars);
    uint32_t count = readChordBoxes(text, bars.data, kMaxWrittenBars);
    if (!count) {
        bars.free();
        return kEditBadArgument;
    }
    if (count > kMaxWrittenBars) count = kMaxWrittenBars;

    const MeterMap& m = doc->meters;
    history.begin(tr<"Write Chords">());
    chordWriteEnd = m.barStart(firstBar + uint64_t(count) > UINT32_MAX ? UINT32_MAX : firstBar + count);
    EditResult r = kEditDone;
    uint32_t source = 0;
    for (uint32_t i = 0; i < count && r == kEditDone; ++i) {
        const uint32_t bar = firstBar + i < firstBar ? UINT32_MAX : firstBar + i;
        const int64_t start = m.barStart(bar);
        const int64_t length = m.barLength(bar);
        clearChords(start, start + length);
        if (!bars[i].repeat || i == 0) source = i;
        const ChordBar& boxes = bars[source];
        for (uint32_t j = 0; j < boxes.count && r == kEditDone; ++j)
            if (boxes.slots[j][0]) r = writeChord(start + int64_t(j) * length / boxes.count, boxes.slots[j], nullptr);
    }
    chordWriteEnd = 0;
    history.end();
    bars.free();
    if (r == kEditDone && outBars) *outBars = count;
    return r;
}

EditResult Editor::nameChord(const uint64_t* notes, uint32_t count, int32_t keyFifths, uint64_t* outChord) {
    if (outChord) *outChord = 0;
    if (!notes || !count) return kEditBadArgument;
    char name[Chord::kNameBytes];
    if (!nameChordOfNotes(*doc, notes, count, keyFifths, name, sizeof name)) return kEditBadArgument;
    uint64_t first = 0;
    int64_t firstStart = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t h = notes[i];
        if (!doc->entities.isAlive(h) || !(doc->entities.mask(h) & CB::kNoteCore) ||
            !(doc->entities.mask(h) & CB::kNoteClip))
            continue;
        const Track* t = doc->trackOfClip(uint32_t(doc->entities.component<NoteClip>(h).clip));
        if (t && t->kind == kTrackDrums) continue;
        const int64_t start = doc->entities.component<NoteCore>(h).start;
        if (!first || start < firstStart) {
            first = h;
            firstStart = start;
        }
    }
    if (!first) return kEditBadArgument;
    const uint32_t clip = uint32_t(doc->entities.component<NoteClip>(first).clip);
    if (!doc->clipById(clip)) return kEditBadArgument;

    history.begin(tr<"Name Chord">());
    uint32_t slotClip = 0;
    int64_t slotTick = 0;
    uint64_t chord = 0;
    EditResult r = kEditDone;
    if (!chordSlotFor(clip, firstStart, &slotClip, &slotTick, &chord)) {
        r = kEditBadArgument;
    } else if (chord) {
        Chord value = doc->entities.component<Chord>(chord);
        value.setName(name);
        r = editChord(chord, value);
    } else {
        r = addChord(slotClip, slotTick, name, &chord);
    }
    history.end();
    if (r == kEditDone && outChord && doc->entities.isAlive(chord)) *outChord = chord;
    return r;
}

}  // namespace kv
