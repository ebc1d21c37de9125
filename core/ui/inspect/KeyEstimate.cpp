#include "core/ui/inspect/KeyEstimate.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/model/ChordParse.h"
#include "core/model/Document.h"
#include "core/ui/inspect/LineOfFifths.h"

namespace kv {

namespace {

// Krumhansl-Kessler profiles, index 0 at the tonic, rising in semitones.
constexpr double kProfiles[2][12] = {
    {6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88},
    {6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17},
};

constexpr uint32_t kMaxSections = 64;
constexpr double kChordWeight = 1920;    // a half note per pitch class
constexpr double kOwnSectionKey = 3840;  // a whole note's worth of weight
constexpr double kTrusted = 0.5;

// Weights per section and over the song, with what the key needs to be told.
struct Tally {
    int64_t starts[kMaxSections];
    uint32_t sectionCount;
    double section[kMaxSections][12];
    double song[12];
    uint64_t occurrences;
    uint32_t sharpRoots;
    uint32_t flatRoots;
};

void collectSections(const Document& doc, Tally* t) {
    t->starts[0] = 0;
    t->sectionCount = 1;
    for (const Marker& m : doc.markers) {
        if (t->sectionCount == kMaxSections) break;
        if (m.tick > 0) t->starts[t->sectionCount++] = m.tick;
    }
    // The table is kept by tick already; sort anyway so the search never depends on it.
    for (uint32_t i = 1; i < t->sectionCount; ++i) {
        int64_t v = t->starts[i];
        uint32_t j = i;
        for (; j > 0 && t->starts[j - 1] > v; --j) t->starts[j] = t->starts[j - 1];
        t->starts[j] = v;
    }
}

// The last section starting at or before the tick; ticks before 0 go to the first.
uint32_t sectionOf(const Tally& t, int64_t tick) {
    uint32_t lo = 0, hi = t.sectionCount;  // starts[lo] <= tick < starts[hi]
    while (hi - lo > 1) {
        uint32_t mid = (lo + hi) / 2;
        if (t.starts[mid] <= tick) lo = mid;
        else hi = mid;
    }
    return lo;
}

int64_t ceilDiv(int64_t a, int64_t b) { return a / b + (a % b > 0 ? 1 : 0); }

// A note at `first`, `first + period`, ... `count` times: added section by
// section in closed form, so a long loop of a short clip costs no more than
// the sections it crosses.
void addRepeats(Tally* t, int64_t first, int64_t period, int64_t count, uint32_t pc, double weight) {
    uint32_t sec = sectionOf(*t, first);
    int64_t done = 0;
    while (done < count && sec < t->sectionCount) {
        int64_t upTo = count;
        if (sec + 1 < t->sectionCount) {
            int64_t next = ceilDiv(t->starts[sec + 1] - first, period);
            if (next < upTo) upTo = next;
        }
        if (upTo > done) {
            t->section[sec][pc] += weight * double(upTo - done);
            done = upTo;
        }
        ++sec;
    }
    t->song[pc] += weight * double(count);
    t->occurrences += uint64_t(count);
}

void tallyNotes(const Document& doc, Tally* t) {
    for (const Placement& p : doc.placements) {
        const Voice* voice = doc.voiceById(p.voice);
        const Track* track = voice ? doc.trackById(voice->trackId) : nullptr;
        const StoredClip* clip = doc.clipById(p.clip);
        if (!track || track->kind == kTrackDrums || !clip || clip->length <= 0) continue;
        int64_t length = doc.placementLength(p);
        for (uint64_t h : clip->notes) {
            if (!(doc.entities.mask(h) & NoteCore::kBit)) continue;
            const NoteCore& n = doc.entities.component<NoteCore>(h);
            if (n.start >= clip->length || n.start >= length) continue;
            int64_t repeats = (length - n.start - 1) / clip->length + 1;
            double weight = n.length > 0 ? double(n.length) : 1.0;
            addRepeats(t, p.start + n.start, clip->length, repeats, n.pitch % 12, weight);
        }
    }
}

void tallyChords(const Document& doc, Tally* t) {
    for (const Placement& p : doc.placements) {
        const StoredClip* clip = doc.clipById(p.clip);
        if (!clip || clip->length <= 0) continue;
        for (uint64_t h : clip->chords) {
            if (!(doc.entities.mask(h) & Chord::kBit)) continue;
            const Chord& c = doc.entities.component<Chord>(h);
            char name[Chord::kNameBytes + 1];
            std::memcpy(name, c.name, Chord::kNameBytes);
            name[Chord::kNameBytes] = 0;
            uint32_t set = chordPitchClasses(name) & 0xfff;
            if (!set) continue;
            uint32_t sec = sectionOf(*t, c.start + p.start);
            for (uint32_t pc = 0; pc < 12; ++pc) {
                if (!(set >> pc & 1)) continue;
                t->section[sec][pc] += kChordWeight;
                t->song[pc] += kChordWeight;
            }
            int32_t root;
            if (fifthsOfNoteName(name, &root)) {
                if (root >= 6) ++t->sharpRoots;
                else if (root < -1) ++t->flatRoots;
            }
        }
    }
}

// The enharmonic twin of a key of five or more accidentals, taken when the
// chord symbols are spelled that way (or, with `nearOverall`, when they are
// evenly split and the twin lies nearer the song's key).
int32_t respell(int32_t fifths, const Tally& t, bool nearOverall, int32_t overall) {
    if (fifths < 5 && fifths > -5) return fifths;
    int32_t twin = fifths >= 5 ? fifths - 12 : fifths + 12;
    if (twin > 7 || twin < -7) return fifths;
    bool lean = fifths > 0 ? t.flatRoots > t.sharpRoots : t.sharpRoots > t.flatRoots;
    if (lean) return twin;
    if (nearOverall && t.sharpRoots == t.flatRoots && std::abs(twin - overall) < std::abs(fifths - overall)) {
        return twin;
    }
    return fifths;
}

void resetBars(Array<uint8_t>* bytes, uint32_t barCount) {
    bytes->clear();
    bytes->pushZeroed(barCount);
}

}  // namespace

KeyEstimate matchKeyProfiles(const double weights[12]) {
    double mean = 0;
    for (int i = 0; i < 12; ++i) mean += weights[i];
    mean /= 12;
    double x[12];
    double xx = 0;
    for (int i = 0; i < 12; ++i) {
        x[i] = weights[i] - mean;
        xx += x[i] * x[i];
    }

    double best = -2;
    int32_t bestMode = 0, bestTonic = 0;
    for (int32_t mode = 0; mode < 2; ++mode) {
        const double* profile = kProfiles[mode];
        double pMean = 0;
        for (int i = 0; i < 12; ++i) pMean += profile[i];
        pMean /= 12;
        for (int32_t tonic = 0; tonic < 12; ++tonic) {
            double xp = 0, pp = 0;
            for (int32_t pc = 0; pc < 12; ++pc) {
                double p = profile[(pc - tonic + 12) % 12] - pMean;
                xp += x[pc] * p;
                pp += p * p;
            }
            double r = (xx > 0 && pp > 0) ? xp / std::sqrt(xx * pp) : 0;
            if (r > best + 1e-9) {
                best = r;
                bestMode = mode;
                bestTonic = tonic;
            }
        }
    }

    int32_t place = 7 * bestTonic % 12;
    int32_t fifths = place < 6 ? place : place - 12;
    if (bestMode == 1) {
        fifths -= 3;
        if (fifths < -6) fifths += 12;
    }
    KeyEstimate out = {};
    out.fifths = int8_t(fifths);
    out.mode = uint8_t(bestMode);
    out.score = float(best > 0 ? best : 0);
    return out;
}

bool estimateKeys(const Document& doc, uint32_t barCount, Array<uint8_t>* keys, Array<uint8_t>* modes,
                  KeyEstimate* overall) {
    resetBars(keys, barCount);
    resetBars(modes, barCount);

    Tally t;
    std::memset(&t, 0, sizeof t);
    collectSections(doc, &t);
    tallyNotes(doc, &t);
    tallyChords(doc, &t);

    uint32_t heard = 0;
    for (double w : t.song) heard += w != 0;
    KeyEstimate song = matchKeyProfiles(t.song);
    if (t.occurrences < 8 || heard < 4 || song.score < kTrusted) return false;

    int32_t songFifths = respell(song.fifths, t, false, 0);
    if (overall) {
        *overall = song;
        overall->fifths = int8_t(songFifths);
    }

    for (uint32_t i = 0; i < t.sectionCount; ++i) {
        double sum = 0;
        for (double w : t.section[i]) sum += w;
        KeyEstimate est = sum >= kOwnSectionKey ? matchKeyProfiles(t.section[i]) : song;
        if (est.score < kTrusted) est = song;
        int32_t fifths = respell(est.fifths, t, true, songFifths);

        const MeterMap& meters = doc.meters;
        uint32_t from = meters.barOf(t.starts[i]);
        uint32_t to = i + 1 < t.sectionCount ? meters.barOf(t.starts[i + 1]) : barCount;
        if (to > barCount) to = barCount;
        for (uint32_t bar = from; bar < to; ++bar) {
            keys->at(bar) = uint8_t(int8_t(fifths));
            modes->at(bar) = est.mode;
        }
    }
    return true;
}

bool estimateKeysPerBar(const Document& doc, uint32_t barCount, Array<uint8_t>* keys, Array<uint8_t>* modes) {
    return estimateKeys(doc, barCount, keys, modes, nullptr);
}

bool estimateSongKey(const Document& doc, KeyEstimate* out) {
    *out = KeyEstimate{};
    Array<uint8_t> keys, modes;
    keys.init(doc.allocator);
    modes.init(doc.allocator);
    bool ok = estimateKeys(doc, 1, &keys, &modes, out);
    keys.free();
    modes.free();
    return ok;
}

}  // namespace kv
