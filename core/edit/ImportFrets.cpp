#include <algorithm>
#include <cstring>

#include "core/base/Array.h"
#include "core/edit/Refret.h"

namespace kv {

namespace {

// Moves a pitch by whole octaves into low..high where its pitch class allows;
// a result outside MIDI's range leaves the pitch as it was.
int fitPitch(int pitch, int low, int high) {
    int p = pitch;
    if (p < low) p += (low - p + 11) / 12 * 12;
    if (p > high) p -= (p - high + 11) / 12 * 12;
    return p >= 0 && p <= 127 ? p : pitch;
}

// Thins one group (note indices, ascending by pitch) until the instrument can
// play it on its own: the middle note goes first.
void thinGroup(const FretContext& context, const FretNote* notes, uint32_t* order, uint32_t n,
               uint8_t* keep, Allocator* allocator) {
    FretNote alone[16];
    uint8_t placed[32];
    while (n > 0) {
        if (n <= context.stringCount) {
            for (uint32_t i = 0; i < n; ++i) alone[i] = notes[order[i]];
            if (assignFrets(context, alone, n, placed, allocator)) return;
        }
        uint32_t middle = n / 2;
        keep[order[middle]] = 0;
        std::memmove(order + middle, order + middle + 1, sizeof(uint32_t) * (n - middle - 1));
        --n;
    }
}

}  // namespace

bool chooseImportFrets(const FretContext& context, FretNote* notes, uint32_t count, uint8_t* out,
                       uint8_t* keep, uint32_t* moved, Allocator* allocator) {
    if (moved) *moved = 0;
    if (keep && count) std::memset(keep, 0, count);
    uint32_t strings = context.stringCount;
    if (count == 0 || !notes || !out || !keep || strings == 0 || strings > 16) return false;

    int lowestOpen = 255, highestOpen = 0;
    for (uint32_t s = 0; s < strings; ++s) {
        lowestOpen = std::min(lowestOpen, int(context.tuning[s]));
        highestOpen = std::max(highestOpen, int(context.tuning[s]));
    }
    int low = lowestOpen + context.capo;
    int high = highestOpen + context.maxFret;
    for (uint32_t i = 0; i < count; ++i) {
        int p = fitPitch(notes[i].pitch, low, high);
        if (p != notes[i].pitch) {
            notes[i].pitch = uint8_t(p);
            if (moved) ++*moved;
        }
        keep[i] = 1;
    }

    Array<uint32_t> order;
    order.init(allocator);
    for (uint32_t i = 0; i < count;) {
        uint32_t end = i + 1;
        while (end < count && notes[end].start == notes[i].start) ++end;
        order.clear();
        for (uint32_t j = i; j < end; ++j) order.push(j);
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return notes[a].pitch < notes[b].pitch; });
        // A repeated pitch keeps its first note only.
        uint32_t n = 0;
        for (uint32_t j = 0; j < order.count; ++j) {
            if (n > 0 && notes[order[j]].pitch == notes[order[n - 1]].pitch)
                keep[order[j]] = 0;
            else
                order[n++] = order[j];
        }
        thinGroup(context, notes, order.data, n, keep, allocator);
        i = end;
    }
    order.free();

    Array<FretNote> kept;
    kept.init(allocator);
    for (uint32_t i = 0; i < count; ++i) {
        if (keep[i]) kept.push(notes[i]);
    }
    bool ok = kept.count > 0;
    if (ok) {
        Array<uint8_t> placed;
        placed.init(allocator);
        placed.pushZeroed(kept.count * 2);
        ok = assignFrets(context, kept.data, kept.count, placed.data, allocator);
        for (uint32_t i = 0, k = 0; ok && i < count; ++i) {
            if (!keep[i]) continue;
            out[i * 2] = placed[k * 2];
            out[i * 2 + 1] = placed[k * 2 + 1];
            ++k;
        }
        placed.free();
    }
    kept.free();
    if (!ok) std::memset(keep, 0, count);
    return ok;
}

}  // namespace kv
