#include "core/io/ireal/IrealChart.h"

// The order in which a chart's bars are played: repeats with their endings
// first, then the second walk of a D.C. or D.S. jump.

namespace kv {

namespace {

struct Writer {
    uint32_t* out;
    uint32_t capacity;
    uint32_t count;
    bool full() const { return count >= capacity; }
    void play(uint32_t bar) {
        if (count < capacity) out[count++] = bar;
    }
};

// Passes of the section from `start` closed by bar `end`: its repeat count,
// raised to the largest ending up to the end of the endings after it.
uint32_t passesOf(const Array<IrealBar>& bars, uint32_t start, uint32_t end) {
    uint32_t passes = bars[end].repeatCount ? bars[end].repeatCount : 2;
    uint32_t j = start;
    for (; j <= end; ++j)
        if (bars[j].ending > passes) passes = bars[j].ending;
    for (; j < bars.count && bars[j].ending; ++j)
        if (bars[j].ending > passes) passes = bars[j].ending;
    return passes;
}

// The largest ending of the run of bars with endings that begins at `first`.
uint8_t largestEnding(const Array<IrealBar>& bars, uint32_t first) {
    uint8_t largest = 0;
    for (uint32_t k = first; k < bars.count && bars[k].ending; ++k)
        if (bars[k].ending > largest) largest = bars[k].ending;
    return largest;
}

}  // namespace

uint32_t irealPlayOrder(const Array<IrealBar>& bars, uint32_t* out, uint32_t capacity) {
    if (!bars.count || !capacity || !out) return 0;
    Writer w{out, capacity, 0};
    uint32_t pass = 1, start = 0;
    bool lastHadEnding = false;
    int64_t jumpBar = -1;
    for (uint32_t j = 0; j < bars.count && !w.full();) {
        const IrealBar& bar = bars[j];
        if (bar.repeatStart) {
            if (j != start) pass = 1;
            start = j;
        }
        if (!bar.ending && lastHadEnding) {
            pass = 1;
            start = j;
        }
        lastHadEnding = bar.ending != 0;
        if (bar.ending && bar.ending != pass) {
            ++j;
            continue;
        }
        w.play(j);
        if (bar.jump) {
            jumpBar = j;
            break;
        }
        if (bar.repeatEnd) {
            if (pass < passesOf(bars, start, j)) {
                ++pass;
                j = start;
                lastHadEnding = false;  // coming back is no step out of the endings
                continue;
            }
            if (!bar.ending) {
                pass = 1;
                start = j + 1;
            }
        }
        ++j;
    }
    if (jumpBar < 0 || w.full()) return w.count;

    const IrealBar& jump = bars[uint32_t(jumpBar)];
    const bool dalSegno = jump.jump == kIrealJumpDsAlCoda || jump.jump == kIrealJumpDsAlFine;
    const bool alFine = jump.jump == kIrealJumpDcAlFine || jump.jump == kIrealJumpDsAlFine;
    uint32_t from = 0;
    if (dalSegno)
        for (uint32_t j = 0; j < bars.count; ++j)
            if (bars[j].segno) {
                from = j;
                break;
            }
    int64_t codaSign = -1, coda = -1;
    for (uint32_t j = 0; j < bars.count; ++j)
        if (bars[j].coda) {
            if (codaSign < 0) {
                codaSign = j;
            } else {
                coda = j;
                break;
            }
        }
    uint8_t runLargest = 0;
    for (uint32_t j = from; j < bars.count && !w.full(); ++j) {
        if (bars[j].ending && (j == from || !bars[j - 1].ending)) {
            // A run of endings entered here, or the walk began inside one.
            uint32_t first = j;
            while (first > 0 && bars[first - 1].ending) --first;
            runLargest = largestEnding(bars, first);
        }
        if (bars[j].ending && bars[j].ending != runLargest) continue;
        w.play(j);
        if (alFine) {
            if (int64_t(j) == jumpBar || bars[j].fine) break;
            continue;
        }
        if (int64_t(j) == codaSign && coda >= 0) {
            for (uint32_t k = uint32_t(coda); k < bars.count && !w.full(); ++k) w.play(k);
            break;
        }
        if (int64_t(j) == jumpBar) break;
    }
    return w.count;
}

}  // namespace kv
