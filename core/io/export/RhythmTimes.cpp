// When each note is notated: its start and end on the grid and, in clean
// rhythm, lengths snapped to standard values, gaps closed and short notes
// before silence turned into staccato notes of a readable value.

#include <algorithm>

#include "core/io/export/RhythmState.h"

namespace kv {

namespace {

struct Near {
    int64_t value;
    int64_t tolerance;
};
constexpr Near kLongValues[] = {{3840, 384}, {2880, 288}, {1920, 192}, {1440, 144}};
constexpr Near kShortValues[] = {{960, 96}, {720, 72}, {480, 48}, {360, 36}, {240, 24}, {640, 64}, {320, 32}};

// Played lengths of off-grid notes and the value each range reads as; first match.
struct Range {
    int64_t low;
    int64_t high;
    int64_t value;
};
constexpr Range kOffGridLengths[] = {{2880, 4224, 3840}, {2160, 3168, 2880}, {1440, 2112, 1920}, {1080, 1584, 1440},
                                     {720, 1056, 960},   {540, 792, 720},    {360, 528, 480},    {270, 396, 360},
                                     {180, 264, 240},    {480, 704, 640},    {240, 352, 320}};

bool isNear(const Near* table, uint32_t n, int64_t length, int64_t* value) {
    for (uint32_t i = 0; i < n; ++i) {
        const int64_t d = length > table[i].value ? length - table[i].value : table[i].value - length;
        if (d <= table[i].tolerance) {
            if (value) *value = table[i].value;
            return true;
        }
    }
    return false;
}

bool nearLong(int64_t length) { return isNear(kLongValues, 4, length, nullptr); }
bool nearShort(int64_t length) { return isNear(kShortValues, 7, length, nullptr); }

// The standard length a played length reads as, 0 for none.
int64_t standardLength(int64_t length, bool offGrid) {
    if (offGrid) {
        for (const Range& r : kOffGridLengths)
            if (length >= r.low && length <= r.high) return r.value;
        return 0;
    }
    int64_t value = 0;
    if (isNear(kLongValues, 4, length, &value)) return value;
    if (isNear(kShortValues, 5, length, &value)) return value;  // 960 .. 240
    if (isNear(kShortValues + 5, 2, length, &value)) return value;  // 640, then 320
    return 0;
}

// A standard length may end inside a bracket off its divisions; such an end
// goes to the nearest division so that the beats of the bracket cover it.
int64_t settleEnd(const RhythmWork& w, int64_t end) {
    if (end <= w.songStart || end >= w.songEnd) return end;
    const GridBeat& b = w.grid[gridBeatAt(w, end)];
    if (!b.tupletCount || end == b.start) return end;
    return divisionTick(b, divisionAt(b, end));
}

}  // namespace

void notateEventTimes(RhythmWork* w, const RhythmEvent* events, uint32_t eventCount) {
    const RhythmSettings& s = *w->settings;
    Array<int64_t> onsets;
    onsets.init(w->grid.allocator);
    for (uint32_t i = 0; i < eventCount; ++i) {
        if (!w->inside[i]) continue;
        w->starts[i] = snapTick(*w, w->starts[i]);
        w->ends[i] = snapTick(*w, events[i].end);
        onsets.push(w->starts[i]);
    }
    std::sort(onsets.begin(), onsets.end());
    const int64_t quantum = s.quantum < 1 ? 96 : s.quantum;
    for (uint32_t i = 0; i < eventCount; ++i) {
        if (!w->inside[i]) continue;
        int64_t start = w->starts[i];
        int64_t end = w->ends[i];
        const GridBeat& beat = w->grid[gridBeatAt(*w, start)];
        if (s.clean) {
            const int64_t played = events[i].end - events[i].start;
            const bool offGrid = w->offGrid[i] != 0;
            if (!beat.tupletCount) {
                const int64_t value = standardLength(played, offGrid);
                if (value && start + value <= w->songEnd) end = settleEnd(*w, start + value);
            }
            const int64_t* after = std::upper_bound(onsets.begin(), onsets.end(), start);
            bool hasNext = after != onsets.end();
            int64_t next = hasNext ? *after : 0;
            const uint32_t bar = rhythmBarAt(*w, start);
            const int64_t unit = rhythmBeatUnit(*w, bar);
            if (offGrid && s.legato != 1) {
                if (!hasNext) {
                    next = w->barStarts[bar + 1];
                    hasNext = true;
                }
                const int64_t reach = s.legato == 2 ? w->barStarts[bar + 1] - w->barStarts[bar] : unit;
                if (end >= next || next - end < reach) end = next;
            } else if (hasNext) {
                if (end >= next || 4 * (next - end) <= next - start || next - end <= quantum) {
                    end = next;
                } else if (next - start >= 2 * played && next - start <= 960 && !nearLong(played) &&
                           !nearShort(played)) {
                    end = next;
                    w->staccato[i] = 1;
                }
            } else if (beat.end - start >= 2 * played && beat.end - start <= 960 && !nearLong(played) &&
                       !nearShort(played)) {
                end = beat.end;
                w->staccato[i] = 1;
            }
            if (s.roundEnds && offGrid) {
                const int64_t barStart = w->barStarts[bar];
                int64_t boundary = barStart + ((start - barStart) / unit + 1) * unit;
                if (hasNext) boundary = std::min(boundary, next);
                boundary = std::min(boundary, w->songEnd);
                end = std::max(end, boundary);
            }
        }
        if (end <= start) {
            // Too short to show: one grid step, or one division of a bracket.
            end = beat.tupletCount ? divisionTick(beat, divisionAt(beat, start) + 1) : start + beat.step;
            if (end > w->songEnd) {
                const GridBeat& last = w->grid[w->grid.count - 1];
                end = w->songEnd;
                start = last.tupletCount ? divisionTick(last, last.tupletCount - 1)
                                         : std::max(last.start, last.end - last.step);
            }
        }
        w->starts[i] = start;
        w->ends[i] = end;
    }
    onsets.free();
}

}  // namespace kv
