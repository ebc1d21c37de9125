#include "core/smart/SmartFretting.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/Check.h"
#include "core/model/ChordNaming.h"
#include "core/model/ChordParse.h"
#include "core/model/ChordShapes.h"
#include "core/model/TrackRecords.h"
#include "core/model/Tuning.h"

namespace kv {

namespace {

struct FretCacheEntry {
    bool used;
    bool ok;
    uint8_t stringCount, capo, maxFret;
    uint8_t tuning[16];
    uint32_t count;
    uint64_t key;
    int64_t* ticks;
    uint8_t* pitches;
    uint8_t* pairs;
};

constexpr uint32_t kFretCacheSize = 64;
FretCacheEntry gFretCache[kFretCacheSize];
uint32_t gFretCacheNext = 0;
std::atomic_flag gFretCacheLock = ATOMIC_FLAG_INIT;

void lockCache() {
    while (gFretCacheLock.test_and_set(std::memory_order_acquire)) {
    }
}
void unlockCache() { gFretCacheLock.clear(std::memory_order_release); }

uint64_t mix(uint64_t h, uint64_t v) { return (h ^ v) * 0x100000001b3ull; }

uint64_t fretKey(const FretContext& c, const FretNote* notes, uint32_t n) {
    uint64_t h = 0xcbf29ce484222325ull;
    h = mix(h, c.stringCount);
    h = mix(h, c.capo);
    h = mix(h, c.maxFret);
    h = mix(h, n);
    for (uint32_t i = 0; i < c.stringCount && i < 16; ++i) h = mix(h, c.tuning[i]);
    for (uint32_t i = 0; i < n; ++i) {
        h = mix(h, uint64_t(notes[i].start));
        h = mix(h, notes[i].pitch);
    }
    return h;
}

bool entryMatches(const FretCacheEntry& e, uint64_t key, const FretContext& c, const FretNote* notes, uint32_t n) {
    if (!e.used || e.key != key || e.count != n || e.stringCount != c.stringCount || e.capo != c.capo ||
        e.maxFret != c.maxFret || std::memcmp(e.tuning, c.tuning, 16) != 0)
        return false;
    for (uint32_t i = 0; i < n; ++i)
        if (e.ticks[i] != notes[i].start || e.pitches[i] != notes[i].pitch) return false;
    return true;
}

// The suffix of the basic shape a chord's intervals come closest to.
const char* basicSuffix(uint32_t iv) {
    const bool minor3 = iv & (1u << 3), major3 = iv & (1u << 4);
    if ((iv & (1u << 5)) && !minor3 && !major3) return "sus4";
    if ((iv & (1u << 2)) && !minor3 && !major3) return "sus2";
    if (minor3) return (iv & (1u << 10)) ? "m7" : "m";
    if (iv & (1u << 11)) return "maj7";
    if (iv & (1u << 10)) return "7";
    return "";
}

}  // namespace

FretContext fretContextOf(const Track& track) {
    FretContext c{};
    c.stringCount = track.count;
    std::memcpy(c.tuning, track.tuning, 16);
    c.capo = track.capo;
    c.maxFret = track.maxFret ? track.maxFret : 24;
    return c;
}

bool assignFretsCached(const FretContext& context, const FretNote* notes, uint32_t n, uint8_t* out,
                       Allocator* allocator) {
    const uint64_t key = fretKey(context, notes, n);
    lockCache();
    for (const FretCacheEntry& e : gFretCache) {
        if (!entryMatches(e, key, context, notes, n)) continue;
        const bool ok = e.ok;
        if (ok && n) std::memcpy(out, e.pairs, 2 * size_t(n));
        unlockCache();
        return ok;
    }
    unlockCache();
    const bool ok = assignFrets(context, notes, n, out, allocator);
    const size_t count = n ? n : 1;
    int64_t* ticks = static_cast<int64_t*>(std::malloc(sizeof(int64_t) * count));
    uint8_t* pitches = static_cast<uint8_t*>(std::malloc(count));
    uint8_t* pairs = static_cast<uint8_t*>(std::malloc(2 * count));
    if (!ticks || !pitches || !pairs) {
        std::free(ticks);
        std::free(pitches);
        std::free(pairs);
        return ok;
    }
    for (uint32_t i = 0; i < n; ++i) {
        ticks[i] = notes[i].start;
        pitches[i] = notes[i].pitch;
    }
    if (ok && n) std::memcpy(pairs, out, 2 * size_t(n));
    lockCache();
    FretCacheEntry& e = gFretCache[gFretCacheNext++ % kFretCacheSize];
    if (e.used) {
        std::free(e.ticks);
        std::free(e.pitches);
        std::free(e.pairs);
    }
    e.used = true;
    e.ok = ok;
    e.stringCount = context.stringCount;
    e.capo = context.capo;
    e.maxFret = context.maxFret;
    std::memcpy(e.tuning, context.tuning, 16);
    e.count = n;
    e.key = key;
    e.ticks = ticks;
    e.pitches = pitches;
    e.pairs = pairs;
    unlockCache();
    return ok;
}

void voiceChord(const Track& track, const ChordSpan& span, bool power, Allocator* allocator, ChordVoicing* out) {
    std::memset(out, 0, sizeof *out);
    int32_t root, bass;
    uint32_t iv;
    if (!parseChord(span.symbol, &root, &bass, &iv)) return;
    Tuning standard;
    tuningPreset(&standard, 0);
    int32_t pitches[6];
    uint32_t n = 0;
    if (power) {
        const int32_t onE = (root - 4 + 12) % 12;
        const int32_t r = onE < 8 ? 40 + onE : 45 + (root - 9 + 12) % 12;
        pitches[0] = r;
        pitches[1] = r + 7;
        pitches[2] = r + 12;
        n = 3;
    } else {
        int8_t frets[6];
        if (span.hasShape) {
            std::memcpy(frets, span.frets, 6);
        } else {
            char name[24];
            std::snprintf(name, sizeof name, "%s%s", pitchClassNameInKey(root, 0), basicSuffix(iv));
            uint8_t shape[kBasicShapeStrings];
            uint8_t base = 1;
            if (!chordBasicShape(name, shape, &base)) return;
            for (uint32_t i = 0; i < 6; ++i) frets[i] = shape[i] == kStringNotPlayed ? -1 : int8_t(shape[i]);
        }
        for (int32_t s = 5; s >= 0; --s)  // low E first
            if (frets[s] >= 0 && standard.pitches[s] + frets[s] <= 127) pitches[n++] = standard.pitches[s] + frets[s];
        if (n == 0) return;
    }
    const FretContext context = fretContextOf(track);
    FretNote notes[6];
    for (uint32_t i = 0; i < n; ++i) notes[i] = FretNote{0, uint8_t(pitches[i]), 0};
    uint8_t pairs[12];
    for (uint32_t k = n; k >= 1; --k) {
        if (!assignFretsCached(context, notes, k, pairs, allocator)) continue;
        out->count = k;
        for (uint32_t i = 0; i < k; ++i) {
            out->strings[i] = pairs[2 * i];
            out->frets[i] = int8_t(pairs[2 * i + 1]);
            out->pitches[i] = notes[i].pitch;
        }
        return;
    }
}

uint32_t chordVoicingForTrack(const Track& track, const ChordSpan& span, bool power, Allocator* allocator,
                              uint8_t* strings, int8_t* frets, uint8_t* pitches) {
    ChordVoicing v;
    voiceChord(track, span, power, allocator, &v);
    std::memcpy(strings, v.strings, 6);
    std::memcpy(frets, v.frets, 6);
    std::memcpy(pitches, v.pitches, 6);
    return v.count;
}

void fretSmartNotes(const Track& track, SmartNote* notes, uint32_t n, Allocator* allocator) {
    if (n == 0) return;
    Allocator* a = allocatorOrDefault(allocator);
    const FretContext context = fretContextOf(track);
    FretNote* fn = static_cast<FretNote*>(a->alloc(a->user, sizeof(FretNote) * n, alignof(FretNote)));
    uint8_t* pairs = static_cast<uint8_t*>(a->alloc(a->user, 2 * size_t(n), 1));
    KV_CHECK_MSG(fn && pairs, "grown");
    for (uint32_t i = 0; i < n; ++i) fn[i] = FretNote{notes[i].tick, notes[i].pitch, 0};
    if (assignFretsCached(context, fn, n, pairs, a)) {
        for (uint32_t i = 0; i < n; ++i) {
            notes[i].string = pairs[2 * i];
            notes[i].fret = int8_t(pairs[2 * i + 1]);
        }
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            int32_t bestString = -1, bestFret = 0;
            for (uint32_t s = 0; s < context.stringCount && s < 16; ++s) {
                const int32_t fret = int32_t(notes[i].pitch) - context.capo - context.tuning[s];
                if (fret < 0 || fret > context.maxFret) continue;
                if (bestString < 0 || fret < bestFret) {
                    bestString = int32_t(s);
                    bestFret = fret;
                }
            }
            notes[i].string = uint8_t(bestString < 0 ? 0 : bestString);
            notes[i].fret = int8_t(bestString < 0 ? 0 : bestFret);
        }
    }
    a->free(a->user, fn, sizeof(FretNote) * n);
    a->free(a->user, pairs, 2 * size_t(n));
}

}  // namespace kv
