#include "core/edit/harmony/ChordsFromNotes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/model/ChordNaming.h"
#include "core/model/Document.h"
#include "core/model/RowText.h"
#include "core/ui/inspect/KeyEstimate.h"

namespace kv {

namespace {

using CB = ComponentBit;

int32_t trackIndexOf(const Document& doc, uint32_t trackId) {
    for (uint32_t i = 0; i < doc.tracks.count; ++i)
        if (doc.tracks[i].id == trackId) return int32_t(i);
    return -1;
}

void setText(ChordSpan* c, const char* text) { setRowText(c->symbol, text); }

struct BarRange {
    uint32_t first;
    uint32_t last;
};

struct SoundingNote {
    int64_t start;
    int64_t end;
    int32_t pitch;
};

int32_t mod12(int64_t v) {
    const int32_t r = int32_t(v % 12);
    return r < 0 ? r + 12 : r;
}

// The diatonic triad of the key that the bar's note durations fit best,
// as a pitch-class set over its root.
void bestDiatonicTriad(const double weight[12], int32_t key, uint32_t* outSet, int32_t* outRoot) {
    struct Degree {
        int32_t offset;
        int32_t third;
    };
    static const Degree kDegrees[6] = {{0, 4}, {7, 4}, {5, 4}, {9, 3}, {2, 3}, {4, 3}};
    const int32_t tonic = mod12(7 * int64_t(key));
    double best = 0.0;
    for (uint32_t i = 0; i < 6; ++i) {
        const int32_t root = (tonic + kDegrees[i].offset) % 12;
        const int32_t third = (root + kDegrees[i].third) % 12;
        const int32_t fifth = (root + 7) % 12;
        const double score = 1.1 * weight[root] + weight[third] + weight[fifth];
        if (i == 0 || score > best + 1e-9) {
            best = score;
            *outRoot = root;
            *outSet = (1u << root) | (1u << third) | (1u << fifth);
        }
    }
}

// Notes sounding in stretches of time [from, to) asked in ascending order:
// a note joins once it begins before a stretch ends and leaves once it has
// ended by a stretch's start, so every note joins and leaves once. A tree of
// counts over the note indices keeps the sounding ones in the notes' own
// order, and the first few are found without looking at the rest.
struct SoundingSweep {
    const Array<SoundingNote>* notes;
    const uint32_t* byStart;
    const uint32_t* byEnd;
    Array<uint32_t> tree;  // Fenwick tree: 1 at a sounding note's index + 1
    Array<uint8_t> state;
    uint32_t nextStart;
    uint32_t nextEnd;
    uint32_t sounding;
    uint32_t topBit;
};

constexpr uint8_t kJoined = 1;
constexpr uint8_t kLeft = 2;

void initSweep(SoundingSweep* w, const Array<SoundingNote>& notes, const uint32_t* byStart, const uint32_t* byEnd,
               Allocator* allocator) {
    *w = {};
    w->notes = &notes;
    w->byStart = byStart;
    w->byEnd = byEnd;
    w->tree.init(allocator);
    w->state.init(allocator);
    w->tree.pushZeroed(notes.count + 1);
    w->state.pushZeroed(notes.count);
    w->topBit = 1;
    while (w->topBit * 2 <= notes.count) w->topBit *= 2;
}

void freeSweep(SoundingSweep* w) {
    w->tree.free();
    w->state.free();
}

void treeAdd(SoundingSweep* w, uint32_t index, uint32_t delta) {
    for (uint32_t i = index + 1; i < w->tree.count; i += i & (0u - i)) w->tree.data[i] += delta;
}

// Index of the k-th sounding note (k from 1, at most `sounding`).
uint32_t kthSounding(const SoundingSweep& w, uint32_t k) {
    uint32_t at = 0;
    for (uint32_t step = w.topBit; step; step /= 2) {
        if (at + step < w.tree.count && w.tree.data[at + step] < k) {
            at += step;
            k -= w.tree.data[at];
        }
    }
    return at;
}

void moveSweep(SoundingSweep* w, int64_t from, int64_t to) {
    const SoundingNote* n = w->notes->data;
    const uint32_t count = w->notes->count;
    for (; w->nextEnd < count && n[w->byEnd[w->nextEnd]].end <= from; ++w->nextEnd) {
        const uint32_t i = w->byEnd[w->nextEnd];
        if (w->state.data[i] == kJoined) {
            treeAdd(w, i, uint32_t(-1));
            --w->sounding;
        }
        w->state.data[i] |= kLeft;
    }
    for (; w->nextStart < count && n[w->byStart[w->nextStart]].start < to; ++w->nextStart) {
        const uint32_t i = w->byStart[w->nextStart];
        if (!(w->state.data[i] & kLeft)) {
            treeAdd(w, i, 1);
            ++w->sounding;
        }
        w->state.data[i] |= kJoined;
    }
}

// Per pitch class, the ticks notes have sounded before a point, asked for
// points in ascending order; the difference at two points is the time the
// class sounds between them, exact in whole ticks.
struct SoundedTime {
    const Array<SoundingNote>* notes;
    const uint32_t* byStart;
    const uint32_t* byEnd;
    uint32_t nextStart;
    uint32_t nextEnd;
    __int128 ended[12];     // lengths of notes over by the point
    __int128 startSum[12];  // starts of notes begun but not over
    int64_t open[12];       // how many those are
};

void soundedBefore(SoundedTime* t, int64_t at, __int128 out[12]) {
    const SoundingNote* n = t->notes->data;
    const uint32_t count = t->notes->count;
    for (; t->nextStart < count && n[t->byStart[t->nextStart]].start < at; ++t->nextStart) {
        const SoundingNote& note = n[t->byStart[t->nextStart]];
        if (note.end <= note.start) continue;
        ++t->open[mod12(note.pitch)];
        t->startSum[mod12(note.pitch)] += note.start;
    }
    for (; t->nextEnd < count && n[t->byEnd[t->nextEnd]].end <= at; ++t->nextEnd) {
        const SoundingNote& note = n[t->byEnd[t->nextEnd]];
        if (note.end <= note.start) continue;
        --t->open[mod12(note.pitch)];
        t->startSum[mod12(note.pitch)] -= note.start;
        t->ended[mod12(note.pitch)] += note.end - note.start;
    }
    for (int pc = 0; pc < 12; ++pc) out[pc] = t->ended[pc] + __int128(t->open[pc]) * at - t->startSum[pc];
}

// Bars at which a bar can name other chords than the bar before it: the
// first, where a meter or key begins, and the bars around where a note
// begins or ends. A bar past none of them sounds the same notes for its
// whole length as the bar before it, in the same meter and key, and names
// the same chords, which the repeat check drops.
void changeBars(const Document& doc, const Array<SoundingNote>& notes, const uint32_t* byStart,
                const uint32_t* byEnd, Array<uint64_t>* out) {
    out->push(0);
    for (const Meter& m : doc.meters.meters) out->push(m.bar);
    for (const KeySignature& k : doc.keys) out->push(k.bar);
    // Both walks go up, so a bar already pushed is the one just before.
    MeterWalk starts{}, ends{};
    uint64_t lastStart = UINT64_MAX, lastEnd = UINT64_MAX;
    for (uint32_t i = 0; i < notes.count; ++i) {
        const uint64_t a = walkBarOf(doc.meters, &starts, notes[byStart[i]].start);
        const uint64_t b = walkBarOf(doc.meters, &ends, notes[byEnd[i]].end);
        if (a != lastStart) {
            out->push(a);
            out->push(a + 1);
            lastStart = a;
        }
        if (b != lastEnd) {
            out->push(b);
            out->push(b + 1);
            lastEnd = b;
        }
    }
    std::sort(out->begin(), out->end());
    out->count = uint32_t(std::unique(out->begin(), out->end()) - out->begin());
}

void guessChords(const Document& doc, const uint32_t* trackIndices, uint32_t count, const Array<NoteSpan>& spans,
                 SmartChordArray* out) {
    int32_t guessTrack = -1;
    for (uint32_t i = 0; i < count && guessTrack < 0; ++i) {
        if (trackIndices[i] >= doc.tracks.count) continue;
        const uint8_t kind = doc.tracks[trackIndices[i]].kind;
        if (kind != kTrackChords && kind != kTrackDrums) guessTrack = int32_t(trackIndices[i]);
    }

    Array<SoundingNote> notes;
    notes.init(doc.allocator);
    for (const NoteSpan& span : spans) {
        const Track* t = doc.trackById(span.track);
        const StoredClip* clip = doc.clipById(span.clip);
        if (!t || !clip || t->kind == kTrackDrums || t->kind == kTrackChords) continue;
        for (uint64_t h : clip->notes) {
            if (!doc.entities.isAlive(h) || !(doc.entities.mask(h) & CB::kNoteCore)) continue;
            const NoteCore& n = doc.entities.component<NoteCore>(h);
            if (n.start >= clip->length || n.start >= span.length) continue;
            notes.push({span.start + n.start, span.start + n.start + n.length, n.pitch});
        }
    }

    const int64_t songEnd = doc.songEndTick();
    const uint64_t bars = songEnd < 1 ? 0 : uint64_t(doc.meters.barOf(songEnd - 1)) + 1;

    int32_t spellingKey = 0, fallbackKey = 0;
    KeyEstimate song;
    if (doc.keys.count == 0 && estimateSongKey(doc, &song)) {
        spellingKey = fallbackKey = song.fifths;
    } else {
        double durations[12] = {};
        for (const SoundingNote& n : notes) durations[mod12(n.pitch)] += double(n.end - n.start);
        fallbackKey = keyOfPitchClassDurations(durations);
    }

    // Every bar looks only at the notes sounding in it, found through the
    // notes ordered by start and by end.
    Array<uint32_t> byStart, byEnd;
    byStart.init(doc.allocator);
    byEnd.init(doc.allocator);
    for (uint32_t i = 0; i < notes.count; ++i) {
        byStart.push(i);
        byEnd.push(i);
    }
    const SoundingNote* nd = notes.data;
    std::sort(byStart.begin(), byStart.end(), [nd](uint32_t a, uint32_t b) {
        return nd[a].start != nd[b].start ? nd[a].start < nd[b].start : a < b;
    });
    std::sort(byEnd.begin(), byEnd.end(), [nd](uint32_t a, uint32_t b) {
        return nd[a].end != nd[b].end ? nd[a].end < nd[b].end : a < b;
    });
    SoundingSweep sweep;
    initSweep(&sweep, notes, byStart.data, byEnd.data, doc.allocator);
    SoundedTime sounded{};
    sounded.notes = &notes;
    sounded.byStart = byStart.data;
    sounded.byEnd = byEnd.data;
    MeterWalk barStarts{};

    char last[24] = "";
    auto emit = [&](int64_t tick, const char* name) {
        if (std::strcmp(name, last) == 0) return;
        setRowText(last, name);
        ChordSpan c{};
        c.start = tick;
        setText(&c, name);
        c.track = guessTrack;
        addChordSpan(out, c);
    };

    auto visitBar = [&](uint32_t bar) {
        const int64_t barStart = walkBarStart(doc.meters, &barStarts, bar);
        const int64_t barLength = doc.meters.barLength(bar);
        const uint32_t numerator = doc.meters.meterAt(bar).numerator;
        const int64_t segments = (numerator < 4 || numerator % 2) ? 1 : 2;
        const KeySignature* signature = doc.keyAt(bar);
        const int32_t nameKey = signature ? signature->fifths : spellingKey;
        bool named = false;
        for (int64_t k = 0; k < segments; ++k) {
            const int64_t s = barStart + k * barLength / segments;
            const int64_t length = barLength / segments;
            // A note counts when it sounds at the segment's start or begins
            // in its first half (a bar is at least 120 ticks, so the half is
            // never empty).
            moveSweep(&sweep, s, s + length / 2);
            int32_t pitches[32];
            const uint32_t n = sweep.sounding < 32 ? sweep.sounding : 32;
            for (uint32_t i = 0; i < n; ++i) pitches[i] = notes[kthSounding(sweep, i + 1)].pitch;
            if (!n) continue;
            char name[24];
            if (!nameChordOfPitches(pitches, n, -1, nameKey, name, sizeof name)) continue;
            named = true;
            emit(s, name);
        }
        if (named || !notes.count) return;

        __int128 before[12], after[12];
        soundedBefore(&sounded, barStart, before);
        soundedBefore(&sounded, barStart + barLength, after);
        double weight[12] = {};
        double total = 0.0;
        for (int pc = 0; pc < 12; ++pc) {
            weight[pc] = double(int64_t(after[pc] - before[pc]));
            total += weight[pc];
        }
        if (!(total > 0.0)) return;
        uint32_t set = 0;
        int32_t root = 0;
        bestDiatonicTriad(weight, signature ? signature->fifths : fallbackKey, &set, &root);
        char name[24];
        if (nameChordFromPitchClasses(set, root, nameKey, name, sizeof name)) emit(barStart, name);
    };

    // Only bars that some note sounds in can name a chord: visit those, so
    // that a far-off placement does not make every empty bar before it count,
    // and of those only the bars where what sounds can change.
    Array<BarRange> ranges;
    ranges.init(doc.allocator);
    MeterWalk firstBars{}, lastBars{};
    Array<uint32_t> firsts;
    firsts.init(doc.allocator);
    firsts.pushZeroed(notes.count);
    for (uint32_t i = 0; i < notes.count; ++i)
        firsts[byStart[i]] = walkBarOf(doc.meters, &firstBars, nd[byStart[i]].start);
    for (uint32_t i = 0; i < notes.count; ++i) {
        const SoundingNote& n = nd[byEnd[i]];
        if (n.end > n.start) ranges.push({firsts[byEnd[i]], walkBarOf(doc.meters, &lastBars, n.end - 1)});
    }
    firsts.free();
    std::sort(ranges.begin(), ranges.end(), [](const BarRange& a, const BarRange& b) { return a.first < b.first; });
    Array<uint64_t> changes;
    changes.init(doc.allocator);
    changeBars(doc, notes, byStart.data, byEnd.data, &changes);
    uint32_t change = 0;
    uint64_t next = 0;
    for (const BarRange& r : ranges) {
        const uint64_t lastBar = r.last < bars ? r.last : bars - 1;
        const uint64_t from = r.first > next ? r.first : next;
        while (change < changes.count && changes[change] < from) ++change;
        for (; change < changes.count && changes[change] <= lastBar && changes[change] < bars; ++change)
            visitBar(uint32_t(changes[change]));
        if (lastBar + 1 > next) next = lastBar + 1;
    }
    changes.free();
    ranges.free();
    freeSweep(&sweep);
    byEnd.free();
    byStart.free();
    notes.free();
}

// One placement of a voice and clip as the pass count sees it: its passes
// begun before a tick t are min(ceil((t - start) / clip), passes), and all
// of them from t = full on.
struct PassPlacement {
    uint32_t voice;
    uint32_t clip;
    int64_t start;
    __int128 full;
    uint64_t passes;
};

bool groupBefore(uint32_t voiceA, uint32_t clipA, uint32_t voiceB, uint32_t clipB) {
    return voiceA != voiceB ? voiceA < voiceB : clipA < clipB;
}

// Sets the pass of every span from `first` on to the passes of its voice and
// clip begun before it (what Document::loopsBefore answers), in one sweep
// over the spans and placements of each voice and clip in time order.
void fillPasses(const Document& doc, Array<NoteSpan>* spans, uint32_t first) {
    if (first >= spans->count) return;
    Array<PassPlacement> places;
    places.init(doc.allocator);
    for (const Placement& p : doc.placements) {
        const StoredClip* c = doc.clipById(p.clip);
        if (!c || c->length <= 0) continue;
        const int64_t span = doc.placementLength(p);
        const uint64_t clip = uint64_t(c->length);
        const uint64_t whole = span > 0 ? uint64_t(span) / clip + (uint64_t(span) % clip != 0) : 0;
        const uint64_t n = whole ? whole : 1;
        places.push({p.voice, p.clip, p.start, __int128(p.start) + __int128((n - 1) * clip) + 1, n});
    }
    Array<uint32_t> byStart, byFull, queries, open;
    byStart.init(doc.allocator);
    byFull.init(doc.allocator);
    queries.init(doc.allocator);
    open.init(doc.allocator);
    for (uint32_t i = 0; i < places.count; ++i) {
        byStart.push(i);
        byFull.push(i);
    }
    const PassPlacement* pl = places.data;
    const NoteSpan* sp = spans->data;
    // The passes of one placement come in time order: runs of them are put
    // in order by their first span, so that placements that do not overlap
    // need no sort of their passes at all.
    Array<uint32_t> runs;
    runs.init(doc.allocator);
    for (uint32_t i = first; i < spans->count; ++i)
        if (i == first || sp[i].voice != sp[i - 1].voice || sp[i].clip != sp[i - 1].clip ||
            sp[i].start < sp[i - 1].start)
            runs.push(i);
    auto spanBefore = [sp](uint32_t a, uint32_t b) {
        const uint32_t va = uint32_t(sp[a].voice), vb = uint32_t(sp[b].voice);
        if (va != vb || sp[a].clip != sp[b].clip) return groupBefore(va, sp[a].clip, vb, sp[b].clip);
        return sp[a].start < sp[b].start;
    };
    Array<uint32_t> runEnds;
    runEnds.init(doc.allocator);
    for (uint32_t r = 0; r < runs.count; ++r) runEnds.push(r + 1 < runs.count ? runs[r + 1] : spans->count);
    Array<uint32_t> order;
    order.init(doc.allocator);
    for (uint32_t r = 0; r < runs.count; ++r) order.push(r);
    const uint32_t* rs = runs.data;
    std::sort(order.begin(), order.end(), [rs, &spanBefore](uint32_t a, uint32_t b) {
        return spanBefore(rs[a], rs[b]) || (!spanBefore(rs[b], rs[a]) && a < b);
    });
    for (uint32_t r : order)
        for (uint32_t i = runs[r]; i < runEnds[r]; ++i) queries.push(i);
    order.free();
    runEnds.free();
    runs.free();
    if (!std::is_sorted(queries.begin(), queries.end(), spanBefore))
        std::sort(queries.begin(), queries.end(), spanBefore);
    std::sort(byStart.begin(), byStart.end(), [pl](uint32_t a, uint32_t b) {
        if (pl[a].voice != pl[b].voice || pl[a].clip != pl[b].clip)
            return groupBefore(pl[a].voice, pl[a].clip, pl[b].voice, pl[b].clip);
        return pl[a].start < pl[b].start;
    });
    std::sort(byFull.begin(), byFull.end(), [pl](uint32_t a, uint32_t b) {
        if (pl[a].voice != pl[b].voice || pl[a].clip != pl[b].clip)
            return groupBefore(pl[a].voice, pl[a].clip, pl[b].voice, pl[b].clip);
        return pl[a].full < pl[b].full;
    });

    uint32_t s = 0, f = 0, q = 0;
    while (q < queries.count) {
        const uint32_t voice = uint32_t(sp[queries[q]].voice), clipId = sp[queries[q]].clip;
        const uint64_t clip = uint64_t(doc.clipById(clipId)->length);
        auto inGroup = [&](const PassPlacement& p) { return p.voice == voice && p.clip == clipId; };
        auto beforeGroup = [&](const PassPlacement& p) { return groupBefore(p.voice, p.clip, voice, clipId); };
        while (s < byStart.count && beforeGroup(pl[byStart[s]])) ++s;
        while (f < byFull.count && beforeGroup(pl[byFull[f]])) ++f;
        uint64_t whole = 0;  // passes of the placements over by now
        open.clear();        // placements begun and not yet over, by index
        for (; q < queries.count && uint32_t(sp[queries[q]].voice) == voice && sp[queries[q]].clip == clipId; ++q) {
            NoteSpan& span = spans->data[queries[q]];
            const int64_t t = span.start;
            for (; s < byStart.count && inGroup(pl[byStart[s]]) && pl[byStart[s]].start < t; ++s) open.push(byStart[s]);
            for (; f < byFull.count && inGroup(pl[byFull[f]]) && pl[byFull[f]].full <= t; ++f)
                whole += pl[byFull[f]].passes;
            uint64_t total = whole;
            uint32_t kept = 0;
            for (uint32_t k = 0; k < open.count; ++k) {
                const PassPlacement& p = pl[open[k]];
                if (p.full <= t) continue;  // counted whole
                const uint64_t before = uint64_t(t) - uint64_t(p.start);
                total += before / clip + (before % clip != 0);
                open[kept++] = open[k];
            }
            open.count = kept;
            span.pass = int32_t(total);
        }
    }
    open.free();
    queries.free();
    byFull.free();
    byStart.free();
    places.free();
}

}  // namespace

void noteSpansByBar(const Document& doc, const uint32_t* trackIndices, uint32_t count, Array<NoteSpan>* out) {
    const uint32_t first = out->count;
    uint32_t made = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (trackIndices[i] >= doc.tracks.count) continue;
        const uint32_t trackId = doc.tracks[trackIndices[i]].id;
        for (const Placement& p : doc.placements) {
            const Voice* v = doc.voiceById(p.voice);
            const StoredClip* clip = doc.clipById(p.clip);
            if (!v || v->trackId != trackId || !clip || clip->length <= 0) continue;
            const int64_t length = doc.placementLength(p);
            for (int64_t at = 0; at < length && made < kMaxNoteSpans; at += clip->length, ++made) {
                NoteSpan s{};
                s.track = trackId;
                s.clip = p.clip;
                s.start = p.start + at;
                s.length = length - at;
                s.voice = int32_t(p.voice);
                out->push(s);
            }
        }
    }
    fillPasses(doc, out, first);
}

void chordsOfSpans(const Document& doc, const NoteSpan* spans, uint32_t count, SmartChordArray* out) {
    // Added in time order: one by one in table order, placements out of
    // order would each walk back over the chords already in.
    SmartChordArray heard;
    heard.init(doc.allocator);
    for (uint32_t i = 0; i < count; ++i) {
        const StoredClip* clip = doc.clipById(spans[i].clip);
        if (!clip) continue;
        const int32_t track = trackIndexOf(doc, spans[i].track);
        for (uint64_t h : clip->chords) {
            if (!doc.entities.isAlive(h) || !(doc.entities.mask(h) & CB::kChord)) continue;
            const Chord& chord = doc.entities.component<Chord>(h);
            if (!chord.name[0] || chord.start >= clip->length || chord.start >= spans[i].length) continue;
            ChordSpan c{};
            c.start = spans[i].start + chord.start;
            setText(&c, chord.name);
            c.track = track;
            if (chord.hasFrets) {
                c.hasShape = 1;
                c.baseFret = chord.fret ? chord.fret : 1;
                std::memcpy(c.frets, chord.frets, sizeof c.frets);
            }
            heard.push(c);
        }
    }
    // Ties keep the order heard, so that of chords at one tick the first is kept.
    Array<uint32_t> order;
    order.init(doc.allocator);
    for (uint32_t i = 0; i < heard.count; ++i) order.push(i);
    const ChordSpan* h = heard.data;
    std::sort(order.begin(), order.end(),
              [h](uint32_t a, uint32_t b) { return h[a].start != h[b].start ? h[a].start < h[b].start : a < b; });
    for (uint32_t i : order) addChordSpan(out, heard[i]);
    order.free();
    heard.free();
}

int32_t keyOfPitchClassDurations(const double h[12]) {
    double best = -1.0;
    int32_t bestKey = 0;
    for (int32_t i = -6; i <= 6; ++i) {
        const int32_t t = mod12(7 * i);
        const double score = 1.5 * h[t] + 1.25 * h[(t + 7) % 12] + h[(t + 2) % 12] + h[(t + 4) % 12] +
                             h[(t + 5) % 12] + h[(t + 9) % 12] + h[(t + 11) % 12];
        if (score > best + 1e-9 || (std::fabs(score - best) <= 1e-9 && std::abs(i) < std::abs(bestKey))) {
            best = score;
            bestKey = i;
        }
    }
    return bestKey;
}

void chordsFromNotes(const Document& doc, const uint32_t* trackIndices, uint32_t count, bool guess,
                     SmartChordArray* out) {
    out->clear();
    if (!trackIndices) count = 0;
    Array<NoteSpan> spans;
    spans.init(doc.allocator);

    const int32_t chordsTrack = doc.chordsTrackIndex();
    if (chordsTrack >= 0) {
        const uint32_t index = uint32_t(chordsTrack);
        noteSpansByBar(doc, &index, 1, &spans);
        chordsOfSpans(doc, spans.data, spans.count, out);
        spans.clear();
        if (out->count) {
            // Diagrams come over from the same symbols written on the parts.
            SmartChordArray written;
            written.init(doc.allocator);
            noteSpansByBar(doc, trackIndices, count, &spans);
            chordsOfSpans(doc, spans.data, spans.count, &written);
            // Both lists hold one chord a tick, in time order.
            for (ChordSpan& c : *out) {
                if (c.hasShape) continue;
                const ChordSpan* w = std::lower_bound(written.begin(), written.end(), c.start,
                                                      [](const ChordSpan& a, int64_t t) { return a.start < t; });
                if (w == written.end() || w->start != c.start || !w->hasShape || w->track == c.track ||
                    std::strcmp(w->symbol, c.symbol) != 0)
                    continue;
                c.hasShape = 1;
                c.baseFret = w->baseFret;
                std::memcpy(c.frets, w->frets, sizeof c.frets);
                c.track = w->track;
            }
            written.free();
            spans.free();
            return;
        }
    }

    noteSpansByBar(doc, trackIndices, count, &spans);
    chordsOfSpans(doc, spans.data, spans.count, out);
    if (guess && !out->count) guessChords(doc, trackIndices, count, spans, out);
    spans.free();
}

}  // namespace kv
