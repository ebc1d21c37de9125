#include "core/io/import/ImportModel.h"

// Repeats, alternate endings and jumps unrolled into the order bars are
// played in. Each jump is taken once; after a jump repeats are not taken
// again and ending groups play their last ending.

namespace kv {

namespace {

bool endingPlays(uint16_t endings, uint32_t e) { return e >= 1 && e <= 16 && (endings & (1u << (e - 1))); }

int64_t firstBarWithMark(const Array<ImportBar>& bars, uint8_t mark) {
    for (uint32_t i = 0; i < bars.count; ++i)
        if (bars[i].marks & mark) return i;
    return -1;
}

}  // namespace

void playOrder(const Array<ImportBar>& bars, Array<uint32_t>* order) {
    const uint32_t n = bars.count;
    if (n == 0) return;
    Allocator* a = allocatorOrDefault(bars.allocator);
    Array<uint16_t> passes;
    Array<uint8_t> taken;
    Array<uint16_t> width;
    passes.init(a);
    taken.init(a);
    width.init(a);
    passes.pushZeroed(n);
    taken.pushZeroed(n);
    width.pushZeroed(n);

    for (uint32_t i = 0; i < n;) {
        if (!bars[i].endings) {
            ++i;
            continue;
        }
        uint32_t end = i + 1;
        while (end < n && bars[end].endings && !bars[end].repeatStart) ++end;
        uint16_t highest = 0;
        for (uint32_t j = i; j < end; ++j)
            for (uint16_t b = 16; b > highest; --b)
                if (bars[j].endings & (1u << (b - 1))) {
                    highest = b;
                    break;
                }
        for (uint32_t j = i; j < end; ++j) width[j] = highest;
        i = end;
    }

    uint32_t p = 0;
    uint32_t s = 0;
    uint32_t k = 1;
    bool backJump = false;
    bool afterJump = false;
    uint8_t t = 0;
    while (p < n) {
        if (order->count >= kMaxPlayedBars) break;
        const ImportBar& b = bars[p];
        if (!backJump && b.repeatStart) {
            k = 1;
            s = p;
        }
        if (b.endings && !endingPlays(b.endings, afterJump ? width[p] : k)) {
            ++p;
            backJump = false;
            continue;
        }
        order->push(p);
        if (!afterJump && b.repeatCount >= 2 && uint32_t(passes[p]) + 1 < b.repeatCount) {
            ++passes[p];
            ++k;
            backJump = true;
            p = s;
            continue;
        }
        if (afterJump && (b.marks & kImportMarkFine) && (t == 0 || t == 3)) break;
        if (b.repeatCount != 0) {
            passes[p] = 0;
            s = p + 1;
            k = 1;
        }
        if (afterJump && b.toCoda) {
            int64_t target = -1;
            if ((t == 0 || t == 1) && (b.toCoda & 1))
                target = firstBarWithMark(bars, kImportMarkCoda);
            else if ((t == 0 || t == 2) && (b.toCoda & 2))
                target = firstBarWithMark(bars, kImportMarkDoubleCoda);
            if (target > int64_t(p)) {
                t = 3;
                k = 1;
                p = uint32_t(target);
                backJump = false;
                continue;
            }
        }
        if (b.jump && !taken[p]) {
            int64_t target = -1;
            if (b.jump == kImportJumpDaCapo) {
                target = 0;
            } else {
                target = firstBarWithMark(bars, b.jump == kImportJumpDalSegno ? kImportMarkSegno : kImportMarkSegnoSegno);
                if (target < 0) target = firstBarWithMark(bars, kImportMarkSegno | kImportMarkSegnoSegno);
            }
            if (target >= 0 && target <= int64_t(p)) {
                taken[p] = 1;
                t = b.jumpTarget;
                k = 1;
                s = uint32_t(target);
                afterJump = true;
                backJump = true;
                p = uint32_t(target);
                continue;
            }
        }
        ++p;
        backJump = false;
    }
    passes.free();
    taken.free();
    width.free();
}

}  // namespace kv
