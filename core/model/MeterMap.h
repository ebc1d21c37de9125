#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"
#include "core/model/Ticks.h"

namespace kv {

// A time signature from a bar on; also the song's row of that kind (8 bytes,
// key = bar). `pickup` is kept only at bar 0: the first bar is a pickup, and
// its own meter gives its length.
struct Meter {
    uint32_t bar;
    uint8_t numerator;    // 1..99
    uint8_t denominator;  // 1, 2, 4, 8, 16 or 32
    uint8_t pickup;
    uint8_t reserved;
};
static_assert(sizeof(Meter) == 8);

// 0 < numerator < 100 and the denominator a power of two from 1 to 32.
bool isMeterValid(uint32_t numerator, uint32_t denominator);

// The song's time signatures by bar (bars distinct, ascending) and the bar and
// beat arithmetic over them. An empty map reads as 4/4 in its meters and beat
// lengths but has no bars: every tick is in bar 0 and every bar starts at 0.
// Bars before the first meter of a map count as 4/4.
struct MeterMap {
    Array<Meter> meters;

    void init(Allocator* allocator);
    void free();

    bool set(uint32_t bar, uint32_t numerator, uint32_t denominator, bool pickup);
    bool remove(uint32_t bar);

    const Meter* atBar(uint32_t bar) const;
    Meter meterAt(uint32_t bar) const;

    int64_t barStart(uint32_t bar) const;
    uint32_t barOf(int64_t tick) const;
    int64_t barLength(uint32_t bar) const;
    int64_t beatLength(uint32_t bar) const;
    // Beats of the bar and their length: a compound meter (denominator 8 or
    // more, numerator 6, 9, 12 ...) counts dotted beats of three units.
    uint32_t beatsInBar(uint32_t bar, int64_t* beatTicks) const;

    int64_t floorToBar(int64_t tick) const;
    int64_t ceilToBar(int64_t tick) const;
    int64_t nearestBeat(double position) const;
    int64_t nextBeat(double position, bool* startsBar) const;
};

// Bar arithmetic for many ticks or bars asked in ascending order: the walk
// over the meters goes on from where the last answer left it, where barOf
// and barStart walk from the first meter each time. Zero is a fresh walk;
// the answers equal barOf and barStart.
struct MeterWalk {
    uint64_t bar;
    int64_t start;
    Meter meter;
    uint32_t next;
    uint32_t begun;
};
uint32_t walkBarOf(const MeterMap& map, MeterWalk* walk, int64_t tick);
int64_t walkBarStart(const MeterMap& map, MeterWalk* walk, uint64_t bar);

}  // namespace kv
