#include <algorithm>
#include <cstring>

#include "core/base/KeyOrder.h"
#include "core/io/gp/Gp5Write.h"
#include "core/model/Document.h"

// The lyrics of a .gp5 file: one line of syllables for one track, which the
// reader hands out one per beat that starts a note, from the line's first
// bar on. So the line can only be written when, from its first syllable to
// its last, every onset of the voice has one, and no onset without one comes
// before it in the same bar.

namespace kv {

namespace {

// Passes past the verses all show the same line; a bound keeps the count in range.
constexpr uint64_t kPassesShown = 1000;

struct LyricRecord {
    int64_t tick;
    uint64_t note;
    int32_t line;  // the lyric line this pass shows, -1 none
};

int32_t firstVoiceOf(const Document& doc, uint32_t trackId) {
    for (const Voice& v : doc.voices)
        if (v.trackId == trackId) return int32_t(v.id);
    return -1;
}

// Every note the voice sounds, with the line each pass of it shows.
void voiceRecords(const Document& doc, uint32_t voice, Array<LyricRecord>* out) {
    EntitySnapshot e;
    for (const Placement& p : doc.placements) {
        if (p.voice != voice || (p.flags & kPlacementMuted)) continue;
        const StoredClip* clip = doc.clipById(p.clip);
        if (!clip || clip->length <= 0) continue;
        const int64_t length = doc.placementLength(p);
        if (length <= 0) continue;
        const uint64_t before = doc.loopsBefore(voice, p.clip, p.start);
        for (int64_t r = 0; r < length; r += clip->length) {
            const uint64_t pass = uint64_t(r / clip->length) + before;
            for (uint64_t h : clip->notes) {
                doc.entities.get(h, &e);
                const int64_t s = e.noteCore.start;
                if (s >= clip->length || s + r >= length) continue;
                const int32_t line = e.resolveVerse(uint32_t(std::min<uint64_t>(pass, kPassesShown)));
                out->push(LyricRecord{p.start + r + s, h, line});
            }
        }
    }
}

// By tick, keeping the order of equal ticks; then one record per tick: a
// later one with a line replaces the kept one, one without is dropped.
void sortAndMerge(Allocator* allocator, Array<LyricRecord>* records) {
    const uint32_t n = records->count;
    if (n < 2) return;
    Array<KeyOrder> order;
    order.init(allocator);
    order.grow(n);
    uint64_t most = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t key = uint64_t((*records)[i].tick);
        order.push(KeyOrder{key, 0, i});
        if (key > most) most = key;
    }
    sortKeyOrders(allocatorOrDefault(allocator), order.data, n, bitsFor(most));
    Array<LyricRecord> sorted;
    sorted.init(allocator);
    sorted.grow(n);
    for (const KeyOrder& k : order) {
        const LyricRecord& r = (*records)[k.at];
        if (sorted.count && sorted[sorted.count - 1].tick == r.tick) {
            if (r.line >= 0) sorted[sorted.count - 1] = r;
            continue;
        }
        sorted.push(r);
    }
    order.free();
    records->free();
    *records = sorted;
}

void appendText(Array<char>* text, const char* s) {
    if (s) text->pushMany(s, uint32_t(std::strlen(s)));
}

}  // namespace

void gatherGp5Lyrics(const Document& doc, const int32_t* trackIndices, uint32_t trackCount, Allocator* allocator,
                     Gp5Lyrics* out) {
    out->track = 0;
    out->startBar = 1;
    out->text.init(allocator);
    out->syllables = 0;
    out->dropped = 0;
    Array<LyricRecord> records;
    records.init(allocator);
    for (uint32_t w = 0; w < trackCount; ++w) {
        const int32_t voice = firstVoiceOf(doc, doc.tracks[uint32_t(trackIndices[w])].id);
        if (voice < 0) continue;
        records.clear();
        voiceRecords(doc, uint32_t(voice), &records);
        int64_t first = -1;
        for (uint32_t i = 0; i < records.count && first < 0; ++i)
            if (records[i].line >= 0) first = i;
        if (first < 0) continue;

        sortAndMerge(allocator, &records);
        uint32_t f = records.count, k = 0;
        for (uint32_t i = 0; i < records.count; ++i) {
            if (records[i].line < 0) continue;
            if (f == records.count) f = i;
            k = i;
        }
        bool aligned = f == 0 || doc.meters.barOf(records[f - 1].tick) < doc.meters.barOf(records[f].tick);
        for (uint32_t i = f; i <= k && aligned; ++i) aligned = records[i].line >= 0;
        if (!aligned) {
            out->dropped = 1;
            break;
        }
        EntitySnapshot e;
        for (uint32_t i = f; i <= k; ++i) {
            doc.entities.get(records[i].note, &e);
            bool hyphen = false;
            appendText(&out->text, e.lyricText(uint32_t(records[i].line), &hyphen));
            out->text.push(hyphen ? '-' : ' ');
            ++out->syllables;
        }
        if (out->text.count && out->text[out->text.count - 1] == ' ') --out->text.count;
        out->text.push(0);
        out->track = int32_t(w + 1);
        out->startBar = int32_t(doc.meters.barOf(records[f].tick)) + 1;
        break;
    }
    records.free();
}

void freeGp5Lyrics(Gp5Lyrics* lyrics) { lyrics->text.free(); }

}  // namespace kv
