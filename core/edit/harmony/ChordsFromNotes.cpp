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

int64_t overlap(const SoundingNote& n, int64_t from, int64_t to) {
    const int64_t a = n.start > from ? n.start : from;
    const int64_t b = n.end < to ? n.end : to;
    return b > a ? b - a : 0;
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
        const int64_t barStart = doc.meters.barStart(bar);
        const int64_t barLength = doc.meters.barLength(bar);
        const uint32_t numerator = doc.meters.meterAt(bar).numerator;
        const int64_t segments = (numerator < 4 || numerator % 2) ? 1 : 2;
        const KeySignature* signature = doc.keyAt(bar);
        const int32_t nameKey = signature ? signature->fifths : spellingKey;
        bool named = false;
        for (int64_t k = 0; k < segments; ++k) {
            const int64_t s = barStart + k * barLength / segments;
            const int64_t length = barLength / segments;
            int32_t pitches[32];
            uint32_t n = 0;
            for (const SoundingNote& note : notes) {
                if (n == 32) break;
                if (note.start >= s + length || note.end <= s) continue;
                if (note.start > s && note.start >= s + length / 2) continue;
                pitches[n++] = note.pitch;
            }
            if (!n) continue;
            char name[24];
            if (!nameChordOfPitches(pitches, n, -1, nameKey, name, sizeof name)) continue;
            named = true;
            emit(s, name);
        }
        if (named || !notes.count) return;

        double weight[12] = {};
        double total = 0.0;
        for (const SoundingNote& note : notes) {
            const int64_t o = overlap(note, barStart, barStart + barLength);
            weight[mod12(note.pitch)] += double(o);
            total += double(o);
        }
        if (!(total > 0.0)) return;
        uint32_t set = 0;
        int32_t root = 0;
        bestDiatonicTriad(weight, signature ? signature->fifths : fallbackKey, &set, &root);
        char name[24];
        if (nameChordFromPitchClasses(set, root, nameKey, name, sizeof name)) emit(barStart, name);
    };

    // Only bars that some note sounds in can name a chord: visit those, so
    // that a far-off placement does not make every empty bar before it count.
    Array<BarRange> ranges;
    ranges.init(doc.allocator);
    for (const SoundingNote& n : notes)
        if (n.end > n.start) ranges.push({doc.meters.barOf(n.start), doc.meters.barOf(n.end - 1)});
    std::sort(ranges.begin(), ranges.end(), [](const BarRange& a, const BarRange& b) { return a.first < b.first; });
    uint64_t next = 0;
    for (const BarRange& r : ranges) {
        const uint64_t lastBar = r.last < bars ? r.last : bars - 1;
        for (uint64_t bar = r.first > next ? r.first : next; bar <= lastBar && bar < bars; ++bar)
            visitBar(uint32_t(bar));
        if (lastBar + 1 > next) next = lastBar + 1;
    }
    ranges.free();
    notes.free();
}

}  // namespace

void noteSpansByBar(const Document& doc, const uint32_t* trackIndices, uint32_t count, Array<NoteSpan>* out) {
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
                s.pass = int32_t(doc.loopsBefore(p.voice, p.clip, s.start));
                out->push(s);
            }
        }
    }
}

void chordsOfSpans(const Document& doc, const NoteSpan* spans, uint32_t count, SmartChordArray* out) {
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
            addChordSpan(out, c);
        }
    }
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
            for (ChordSpan& c : *out) {
                if (c.hasShape) continue;
                for (const ChordSpan& w : written) {
                    if (w.start != c.start || !w.hasShape || w.track == c.track || std::strcmp(w.symbol, c.symbol) != 0)
                        continue;
                    c.hasShape = 1;
                    c.baseFret = w.baseFret;
                    std::memcpy(c.frets, w.frets, sizeof c.frets);
                    c.track = w.track;
                    break;
                }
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
