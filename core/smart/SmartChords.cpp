#include "core/smart/SmartChords.h"

#include <initializer_list>
#include <cstdlib>
#include <cstring>

#include "core/model/ChordParse.h"
#include "core/edit/harmony/ChordsFromNotes.h"
#include "core/model/Document.h"

namespace kv {

namespace {

constexpr uint32_t kMaxChordTracks = 256;

}  // namespace

void reserveChordSpans(SmartChordArray* spans, uint32_t n) { spans->grow(n); }

void addChordSpan(SmartChordArray* spans, const ChordSpan& span) {
    // Walk back from the end: spans mostly arrive in time order.
    uint32_t at = spans->count;
    while (at > 0 && (*spans)[at - 1].start > span.start) --at;
    if (at > 0 && (*spans)[at - 1].start == span.start) return;
    spans->insert(at, span);
}

void chordsFromAllTracks(const Document& doc, SmartChordArray* out) {
    uint32_t indices[kMaxChordTracks];
    const uint32_t n = doc.tracks.count < kMaxChordTracks ? doc.tracks.count : kMaxChordTracks;
    for (uint32_t i = 0; i < n; ++i) indices[i] = i;
    chordsFromNotes(doc, indices, n, true, out);
}

void songChordSpans(Document* doc, SmartChordArray* out) {
    SmartChordSpanCache& cache = doc->chordSpanCache;
    if (cache.valid && cache.revision == doc->revision) {
        out->clear();
        out->grow(cache.count);
        if (cache.count) std::memcpy(static_cast<void*>(out->data), cache.bytes.data, sizeof(ChordSpan) * cache.count);
        out->count = cache.count;
        return;
    }
    chordsFromAllTracks(*doc, out);
    const uint64_t bytes = uint64_t(out->count) * sizeof(ChordSpan);
    cache.bytes.clear();
    cache.bytes.grow(bytes + 1);
    if (bytes) cache.bytes.pushMany(reinterpret_cast<const uint8_t*>(out->data), uint32_t(bytes));
    cache.count = out->count;
    cache.revision = doc->revision;
    cache.valid = 1;
}

const ChordSpan* chordSpanAt(const SmartChordArray& spans, int64_t tick) {
    uint32_t lo = 0, hi = spans.count;  // first span starting after the tick
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (spans.data[mid].start <= tick) lo = mid + 1;
        else hi = mid;
    }
    return lo ? &spans.data[lo - 1] : nullptr;
}

uint32_t voiceSpanClose(const ChordSpan& span, int32_t* centre, int32_t* pitches) {
    int32_t all[8];
    const uint32_t count = chordPitches(span.symbol, all, 8);
    if (count < 2) return 0;
    int32_t root = 0, bass = 0;
    uint32_t intervals = 0;
    int32_t tones[7];
    uint32_t nt = 0;
    if (parseChord(span.symbol, &root, &bass, &intervals)) {
        // The quality's intervals as written: a ninth, eleventh or
        // thirteenth lies above the seventh, so a close voicing keeps root,
        // third, fifth and seventh first. The slash bass is left out.
        const bool third = intervals & 0x18, seventh = intervals & 0xC00, fifth = intervals & 0x80;
        int32_t unfolded[12];
        uint32_t n = 0;
        for (int32_t k = 1; k < 12; ++k) {
            if (!(intervals & (1u << k))) continue;
            int32_t v = k;
            if (((k == 1 || k == 2 || k == 3) && third && (k != 3 || (intervals & 0x10))) || (k == 5 && third) ||
                (k == 9 && seventh) || (k == 6 && fifth))
                v += 12;
            uint32_t at = n++;
            while (at > 0 && unfolded[at - 1] > v) {
                unfolded[at] = unfolded[at - 1];
                --at;
            }
            unfolded[at] = v;
        }
        tones[nt++] = root;
        for (uint32_t i = 0; i < n && nt < 7; ++i) tones[nt++] = pitchClassOf(root + unfolded[i]);
    } else {
        for (uint32_t i = 0; i < count && nt < 7; ++i) tones[nt++] = pitchClassOf(all[i]);
    }
    const uint32_t n = nt < 4 ? nt : 4;
    if (n == 0) return 0;
    int32_t best[4] = {};
    int32_t bestCost = INT32_MAX;
    for (uint32_t r = 0; r < n; ++r) {
        int32_t v[4];
        v[0] = 48 + tones[r];
        for (uint32_t k = 1; k < n; ++k) {
            const int32_t pc = tones[(r + k) % n];
            int32_t p = v[k - 1] + 1;
            while (pitchClassOf(p) != pc) ++p;
            v[k] = p;
        }
        for (int32_t shift : {-12, 0, 12}) {
            int32_t sum = 0;
            for (uint32_t k = 0; k < n; ++k) sum += v[k] + shift;
            const int32_t mean = sum / int32_t(n);
            int32_t cost = std::abs(mean - *centre);
            if (v[0] + shift < 48 || v[n - 1] + shift > 79) cost += 24;
            if (cost < bestCost) {
                bestCost = cost;
                for (uint32_t k = 0; k < n; ++k) best[k] = v[k] + shift;
            }
        }
    }
    int32_t sum = 0;
    for (uint32_t k = 0; k < n; ++k) {
        pitches[k] = best[k];
        sum += best[k];
    }
    *centre = sum / int32_t(n);
    return n;
}

uint32_t voiceChordClose(const char* symbol, int32_t* centre, int32_t* pitches) {
    ChordSpan span{};
    std::strncpy(span.symbol, symbol ? symbol : "", sizeof span.symbol - 1);
    return voiceSpanClose(span, centre, pitches);
}

namespace {

uint32_t majorScaleOf(int32_t tonic) {
    constexpr uint32_t kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
    uint32_t m = 0;
    for (uint32_t s : kMajor) m |= 1u << ((uint32_t(tonic) + s) % 12);
    return m;
}

}  // namespace

uint32_t chordsScaleMask(const SmartChordArray& spans) {
    uint32_t sets[512];
    uint32_t n = 0;
    for (uint32_t i = 0; i < spans.count && n < 512; ++i) {
        int32_t root, bass;
        uint32_t intervals;
        if (!parseChord(spans.data[i].symbol, &root, &bass, &intervals)) continue;
        uint32_t set = 1u << root;
        for (uint32_t k = 0; k < 12; ++k)
            if (intervals & (1u << k)) set |= 1u << ((uint32_t(root) + k) % 12);
        sets[n++] = set;
    }
    if (n == 0) return 0xAB5;
    int32_t bestScore = -1;
    uint32_t best = 0xAB5;
    for (int32_t tonic = 0; tonic < 12; ++tonic) {
        const uint32_t scale = majorScaleOf(tonic);
        int32_t score = 0;
        for (uint32_t i = 0; i < n; ++i)
            score += 3 * __builtin_popcount(sets[i] & scale) - 2 * __builtin_popcount(sets[i]);
        if (score > bestScore) {
            bestScore = score;
            best = scale;
        }
    }
    return best;
}

uint32_t scaleMaskWith(const Document& doc, uint32_t chordsMask, int64_t tick) {
    const uint32_t bar = doc.meters.barOf(tick < 0 ? 0 : tick);
    if (const KeySignature* k = doc.keyAt(bar)) return majorScaleOf(pitchClassOf(k->fifths * 7));
    return chordsMask;
}

uint32_t scaleMaskAt(const Document& doc, const SmartChordArray& spans, int64_t tick) {
    const uint32_t bar = doc.meters.barOf(tick < 0 ? 0 : tick);
    if (const KeySignature* k = doc.keyAt(bar)) return majorScaleOf(pitchClassOf(k->fifths * 7));
    return chordsScaleMask(spans);
}

}  // namespace kv
