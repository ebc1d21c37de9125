#include <algorithm>

#include "core/io/import/ImportModel.h"

// Crescendos and diminuendos become velocities: a hairpin leads towards the
// next chord that is already louder (or softer), else 16 steps beyond.

namespace kv {

namespace {

struct Group {
    uint32_t first;  // into the sorted index list
    uint32_t count;
    int32_t velocity;
    int8_t hairpin;
    uint8_t track;
    uint8_t voice;
};

constexpr int32_t kHairpinRise = 16;

}  // namespace

void applyHairpins(ImportScore* model, Allocator* allocator) {
    Allocator* a = allocatorOrDefault(allocator);
    Array<uint32_t> sorted;
    Array<Group> groups;
    sorted.init(a);
    groups.init(a);
    const ImportNote* notes = model->notes.data;
    for (uint32_t i = 0; i < model->notes.count; ++i)
        if (!notes[i].isGrace) sorted.push(i);
    std::stable_sort(sorted.begin(), sorted.end(), [notes](uint32_t x, uint32_t y) {
        const ImportNote& p = notes[x];
        const ImportNote& q = notes[y];
        if (p.track != q.track) return p.track < q.track;
        if (p.voice != q.voice) return p.voice < q.voice;
        if (p.startBar != q.startBar) return p.startBar < q.startBar;
        return p.start < q.start;
    });
    for (uint32_t i = 0; i < sorted.count; ++i) {
        const ImportNote& n = notes[sorted[i]];
        if (groups.count) {
            Group& g = groups[groups.count - 1];
            const ImportNote& f = notes[sorted[g.first]];
            if (f.track == n.track && f.voice == n.voice && f.startBar == n.startBar && f.start == n.start) {
                ++g.count;
                if (n.hairpin) g.hairpin = n.hairpin;
                continue;
            }
        }
        groups.push(Group{i, 1, n.velocity, n.hairpin, n.track, n.voice});
    }

    auto setGroup = [&](uint32_t gi, int32_t velocity) {
        const uint8_t v = uint8_t(std::clamp(velocity, 1, 127));
        for (uint32_t j = 0; j < groups[gi].count; ++j) model->notes[sorted[groups[gi].first + j]].velocity = v;
    };

    for (uint32_t e = 0; e < groups.count;) {
        const Group ge = groups[e];
        if (ge.hairpin == 0) {
            ++e;
            continue;
        }
        const int32_t h = ge.hairpin > 0 ? 1 : -1;
        uint32_t z = e + 1;
        while (z < groups.count && groups[z].hairpin == ge.hairpin && groups[z].track == ge.track &&
               groups[z].voice == ge.voice)
            ++z;
        const bool zSame = z < groups.count && groups[z].track == ge.track && groups[z].voice == ge.voice;
        const int32_t v = ge.velocity;
        const uint32_t last = zSame ? z : z - 1;
        uint32_t target = 0;
        for (uint32_t j = e + 1; j <= last && j < groups.count; ++j) {
            if ((groups[j].velocity - v) * h > 0) {
                target = j;
                break;
            }
        }
        if (target) {
            const int32_t d = int32_t(target - e);
            const int32_t tv = groups[target].velocity;
            for (int32_t i = 1; i < d; ++i) setGroup(e + uint32_t(i), v + (tv - v) * i / d);
        } else {
            const int32_t m = int32_t(z - e);
            for (int32_t i = 1; i < m; ++i) setGroup(e + uint32_t(i), v + kHairpinRise * h * i / (m - 1));
        }
        e = z;
    }
    sorted.free();
    groups.free();
}

}  // namespace kv
