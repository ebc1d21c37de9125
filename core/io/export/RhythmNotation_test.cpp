#include "core/io/export/RhythmNotation.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kv {
namespace {

// A beat written as its note value (w h q e s t x), "." for a dot, "/n:m"
// for a tuplet ratio, then "r" for a rest or the notes' tags, "~" marking a
// note tied from before; bars separated by " | ".
std::string describe(const RhythmResult& r) {
    static const char kValues[] = "whqestx";
    std::string out;
    for (uint32_t bar = 0; bar < r.bars.count; ++bar) {
        if (bar) out += " | ";
        const RhythmBar& b = r.bars[bar];
        for (uint32_t i = 0; i < b.beatCount; ++i) {
            const NotatedBeat& beat = r.beats[b.firstBeat + i];
            if (i) out += ' ';
            out += kValues[beat.value];
            if (beat.dots) out += '.';
            if (beat.tupletCount)
                out += "/" + std::to_string(beat.tupletCount) + ":" + std::to_string(beat.tupletNormal);
            if (beat.segmentCount == 0) out += 'r';
            for (uint32_t k = 0; k < beat.segmentCount; ++k) {
                const uint64_t s = r.segments[beat.firstSegment + k];
                out += k ? "," : "(";
                if (segmentTied(s)) out += '~';
                out += std::to_string(segmentTag(s));
            }
            if (beat.segmentCount) out += ')';
        }
    }
    return out;
}

struct Voice {
    std::vector<RhythmEvent> events;
    std::vector<int64_t> bars;  // bar starts and the end
    std::vector<uint8_t> meters;
    std::vector<TupletSpan> spans;
    std::vector<int64_t> splits;
};

// Notes given as {start, length}; the tag is the note's index.
Voice notes(std::initializer_list<std::pair<int64_t, int64_t>> list, uint32_t bars = 1, int64_t barLength = 3840) {
    Voice v;
    uint64_t tag = 0;
    for (const auto& [start, length] : list) v.events.push_back({start, start + length, tag++});
    for (uint32_t i = 0; i <= bars; ++i) v.bars.push_back(int64_t(i) * barLength);
    return v;
}

void notate(const Voice& v, bool clean, RhythmResult* r) {
    RhythmSettings s = {};
    s.clean = clean;
    s.legato = 1;
    s.meters = v.meters.empty() ? nullptr : v.meters.data();
    s.tuplets = v.spans.data();
    s.tupletCount = uint32_t(v.spans.size());
    notateRhythm(v.events.data(), uint32_t(v.events.size()), v.bars.data(), uint32_t(v.bars.size() - 1),
                 v.splits.data(), uint32_t(v.splits.size()), s, r);
}

struct Case {
    const char* why;
    Voice voice;
    const char* played;  // as played
    const char* clean;    // cleaned for reading
};

TEST(RhythmNotation, CasesAsPlayedAndCleaned) {
    Voice swung;
    for (int64_t beat = 0; beat < 4; ++beat) {
        swung.events.push_back({beat * 960, beat * 960 + 640, uint64_t(2 * beat)});
        swung.events.push_back({beat * 960 + 640, beat * 960 + 960, uint64_t(2 * beat + 1)});
    }
    swung.bars = {0, 3840};
    Voice sixEight = notes({{0, 1440}, {1440, 960}, {2400, 480}}, 1, 2880);
    sixEight.meters = {6, 8};
    Voice threeFour = notes({{480, 1440}, {1920, 960}}, 1, 2880);
    threeFour.meters = {3, 4};
    Voice bracket = notes({{0, 1280}, {1280, 640}});
    bracket.spans = {{0, 1920, 3, 2, 2}};  // three quarters in the time of two, over a half
    Voice nested = notes({{0, 320}, {320, 320}, {640, 640}, {1280, 640}});
    nested.spans = {{0, 1920, 3, 2, 2}};  // eighth triplets inside quarter triplets
    Voice sextuplet = notes({{0, 320}, {320, 320}, {640, 320}, {960, 320}, {1280, 320}, {1600, 320}});
    sextuplet.spans = {{0, 1920, 6, 4, 3}};
    Voice split = notes({{0, 1920}});
    split.splits = {960};

    const Case cases[] = {
        {"a quarter then rests: played as one dotted half, cleaned on the beat and half-bar lines",
         notes({{0, 960}}), "q(0) h.r", "q(0) qr hr"},
        {"straight eighths", notes({{0, 480}, {480, 480}, {960, 480}, {1440, 480}, {1920, 480}, {2400, 480},
                                    {2880, 480}, {3360, 480}}),
         "e(0) e(1) e(2) e(3) e(4) e(5) e(6) e(7)", "e(0) e(1) e(2) e(3) e(4) e(5) e(6) e(7)"},
        {"swung eighths: two thirds and one third of each beat", swung,
         "q/3:2(0) e/3:2(1) q/3:2(2) e/3:2(3) q/3:2(4) e/3:2(5) q/3:2(6) e/3:2(7)",
         "q/3:2(0) e/3:2(1) q/3:2(2) e/3:2(3) q/3:2(4) e/3:2(5) q/3:2(6) e/3:2(7)"},
        {"syncopation across beats: cleaned, each beat shows", notes({{0, 480}, {480, 960}, {1440, 960}, {2400, 960},
                                                                      {3360, 480}}),
         "e(0) q(1) q(2) q(3) e(4)", "e(0) e(1) e(~1) e(2) e(~2) e(3) e(~3) e(4)"},
        {"syncopation across the bar line", notes({{2880, 1920}}, 2), "h.r q(0) | q(~0) h.r",
         "h.r q(0) | q(~0) qr hr"},
        {"dotted quarter, eighth, half", notes({{0, 1440}, {1440, 480}, {1920, 1920}}), "q.(0) e(1) h(2)",
         "q.(0) e(1) h(2)"},
        {"a whole note tied over the bar line", notes({{1920, 3840}}, 2), "hr h(0) | h(~0) hr",
         "hr h(0) | h(~0) hr"},
        {"eighth triplets", notes({{0, 320}, {320, 320}, {640, 320}}), "e/3:2(0) e/3:2(1) e/3:2(2) h.r",
         "e/3:2(0) e/3:2(1) e/3:2(2) qr hr"},
        {"quintuplet sixteenths", notes({{0, 192}, {192, 192}, {384, 192}, {576, 192}, {768, 192}}),
         "s/5:4(0) s/5:4(1) s/5:4(2) s/5:4(3) s/5:4(4) h.r", "s/5:4(0) s/5:4(1) s/5:4(2) s/5:4(3) s/5:4(4) qr hr"},
        {"septuplet", notes({{0, 137}, {137, 137}, {274, 138}, {412, 137}, {549, 137}, {686, 137}, {823, 137}}),
         "s/7:4(0) s/7:4(1) s/7:4(2) s/7:4(3) s/7:4(4) s/7:4(5) s/7:4(6) h.r",
         "s/7:4(0) s/7:4(1) s/7:4(2) s/7:4(3) s/7:4(4) s/7:4(5) s/7:4(6) qr hr"},
        {"a written bracket of quarters holding a half and a quarter", bracket, "h/3:2(0) q/3:2(1) hr",
         "h/3:2(0) q/3:2(1) hr"},
        {"nested: eighth triplets inside a quarter-triplet bracket go to its divisions, one bracket deep", nested,
         "q/3:2(0) q/3:2(1,2) q/3:2(3) hr", "q/3:2(0) q/3:2(1,2) q/3:2(3) hr"},
        {"a written sextuplet of eighths", sextuplet, "e/6:4(0) e/6:4(1) e/6:4(2) e/6:4(3) e/6:4(4) e/6:4(5) hr",
         "e/6:4(0) e/6:4(1) e/6:4(2) e/6:4(3) e/6:4(4) e/6:4(5) hr"},
        {"rests fill the gaps", notes({{0, 240}, {2400, 240}}), "s(0) hr sr s(1) qr sr", "s(0) e.r qr er s(1) sr qr"},
        {"6/8: dotted quarters and a quarter-eighth, no triplets", sixEight, "q.(0) q(1) e(2)", "q.(0) q(1) e(2)"},
        {"3/4: an off-beat dotted quarter", threeFour, "er q.(0) q(1)", "er e(0) q(~0) q(1)"},
        {"a split tick starts a new beat", split, "q(0) q(~0) hr", "q(0) q(~0) hr"},
    };
    for (const Case& c : cases) {
        RhythmResult r;
        initRhythmResult(&r, nullptr);
        notate(c.voice, false, &r);
        EXPECT_EQ(describe(r), c.played) << c.why << " (as played)";
        notate(c.voice, true, &r);
        EXPECT_EQ(describe(r), c.clean) << c.why << " (clean)";
        freeRhythmResult(&r);
    }
}

TEST(RhythmNotation, CleanRhythmStaccatoAndStandardLengths) {
    // Times of the first note: a short note before silence becomes a
    // staccato eighth; one near the standard sixteenth keeps its length.
    struct Row {
        const char* why;
        Voice voice;
        int64_t end;
        uint8_t staccato;
    } rows[] = {
        {"120 ticks then silence up to 480", notes({{0, 120}, {480, 480}}), 480, 1},
        {"a sixteenth keeps its length", notes({{0, 240}, {480, 480}}), 240, 0},
        {"a small gap closes", notes({{0, 900}, {960, 960}}), 960, 0},
        {"a played quarter a little short reads as a quarter", notes({{0, 930}, {1920, 960}}), 960, 0},
    };
    for (const Row& row : rows) {
        RhythmResult r;
        initRhythmResult(&r, nullptr);
        notate(row.voice, true, &r);
        ASSERT_EQ(r.eventTimes.count, row.voice.events.size());
        EXPECT_EQ(r.eventTimes[0].start, 0) << row.why;
        EXPECT_EQ(r.eventTimes[0].end, row.end) << row.why;
        EXPECT_EQ(r.eventTimes[0].staccato, row.staccato) << row.why;
        EXPECT_EQ(r.eventTimes[0].lengthShift, (row.voice.events[0].end - row.voice.events[0].start) - row.end)
            << row.why;
        freeRhythmResult(&r);
    }
}

TEST(RhythmNotation, StrummedChordBecomesOneOnset) {
    // A chord played as a strum (10, 30, 50) beside a note on the beat.
    Voice v = notes({{0, 480}, {10, 470}, {30, 450}, {50, 430}, {480, 480}});
    RhythmResult r;
    initRhythmResult(&r, nullptr);
    notate(v, true, &r);
    EXPECT_EQ(r.eventTimes[0].start, 0);
    EXPECT_EQ(r.eventTimes[0].startShift, 0);
    for (uint32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(r.eventTimes[i].start, r.eventTimes[1].start) << i;
        EXPECT_EQ(r.eventTimes[i].end, 480) << i;
    }
    EXPECT_EQ(r.eventTimes[1].start, 0);
    EXPECT_EQ(describe(r).substr(0, 15), "e(0,1,2,3) e(4)");
    // As played, the notes keep their own sixteenth-grid places.
    notate(v, false, &r);
    EXPECT_EQ(r.eventTimes[3].start, 60);
    freeRhythmResult(&r);
}

TEST(RhythmNotation, EventsOutsideTheBarsAndNoBars) {
    Voice v = notes({{-960, 480}, {0, 960}, {3840, 960}});
    RhythmResult r;
    initRhythmResult(&r, nullptr);
    notate(v, false, &r);
    EXPECT_EQ(r.eventTimes[0].valid, 0);
    EXPECT_EQ(r.eventTimes[0].start, 0);
    EXPECT_EQ(r.eventTimes[0].end, 0);
    EXPECT_EQ(r.eventTimes[2].valid, 0);
    EXPECT_EQ(r.eventTimes[1].valid, 1);
    EXPECT_EQ(describe(r), "q(1) h.r");
    EXPECT_EQ(r.adjusted, 0);

    const int64_t none[] = {0};
    notateRhythm(v.events.data(), 3, none, 0, nullptr, 0, RhythmSettings{}, &r);
    EXPECT_EQ(r.eventTimes.count, 3u);
    EXPECT_EQ(r.bars.count, 0u);
    EXPECT_EQ(r.beats.count, 0u);
    EXPECT_EQ(r.eventTimes[1].valid, 0);
    freeRhythmResult(&r);
}

TEST(RhythmNotation, SortTupletSpansDropsOverlaps) {
    Array<TupletSpan> spans;
    spans.init(nullptr);
    spans.push({1920, 960, 3, 2, 3});
    spans.push({0, 960, 5, 4, 4});
    spans.push({480, 960, 3, 2, 3});  // starts inside the first kept span
    spans.push({960, 960, 7, 4, 4});
    sortTupletSpans(&spans);
    ASSERT_EQ(spans.count, 3u);
    EXPECT_EQ(spans[0].start, 0);
    EXPECT_EQ(spans[1].start, 960);
    EXPECT_EQ(spans[2].start, 1920);
    spans.free();
}

// Every bar is covered by its beats end to end, and every note by a run of
// consecutive beats that starts where it is notated, is tied after its
// first beat and adds up to exactly its notated length; in played rhythm,
// notes on the sixteenth grid are notated exactly as given.
void checkCovers(const Voice& v, const RhythmResult& r, bool clean, const std::string& where) {
    ASSERT_EQ(r.bars.count, v.bars.size() - 1) << where;
    for (uint32_t bar = 0; bar < r.bars.count; ++bar) {
        int64_t at = v.bars[bar];
        for (uint32_t i = 0; i < r.bars[bar].beatCount; ++i) {
            const NotatedBeat& b = r.beats[r.bars[bar].firstBeat + i];
            ASSERT_EQ(b.start, at) << where << " bar " << bar;
            ASSERT_GT(b.length, 0) << where;
            at += b.length;
        }
        ASSERT_EQ(at, v.bars[bar + 1]) << where << " bar " << bar;
    }
    std::vector<int64_t> covered(v.events.size(), 0);
    std::vector<int64_t> firstAt(v.events.size(), -1), lastEnd(v.events.size(), -1);
    for (const NotatedBeat& b : r.beats) {
        for (uint32_t k = 0; k < b.segmentCount; ++k) {
            const uint64_t s = r.segments[b.firstSegment + k];
            const uint32_t e = segmentTag(s);
            ASSERT_LT(e, v.events.size()) << where;
            if (firstAt[e] < 0) {
                firstAt[e] = b.start;
                ASSERT_FALSE(segmentTied(s)) << where << " note " << e;
            } else {
                ASSERT_TRUE(segmentTied(s)) << where << " note " << e;
                ASSERT_EQ(lastEnd[e], b.start) << where << " note " << e << " skips a beat";
            }
            lastEnd[e] = b.start + b.length;
            covered[e] += b.length;
        }
    }
    for (uint32_t e = 0; e < v.events.size(); ++e) {
        const EventTiming& t = r.eventTimes[e];
        if (!t.valid) {
            ASSERT_EQ(covered[e], 0) << where;
            continue;
        }
        ASSERT_EQ(firstAt[e], t.start) << where << " note " << e;
        ASSERT_EQ(covered[e], t.end - t.start) << where << " note " << e;
        ASSERT_EQ(t.start + t.startShift, v.events[e].start) << where;
        ASSERT_EQ((t.end - t.start) + t.lengthShift, v.events[e].end - v.events[e].start) << where;
        const bool onGrid = v.events[e].start % 240 == 0 && v.events[e].end % 240 == 0;
        if (!clean && onGrid && v.spans.empty() && v.events[e].end <= v.bars.back()) {
            ASSERT_EQ(t.start, v.events[e].start) << where << " note " << e;
            ASSERT_EQ(covered[e], v.events[e].end - v.events[e].start) << where << " note " << e;
        }
    }
}

TEST(RhythmNotation, EverySplitSumsToTheNotatedLength) {
    std::mt19937 random(1234);
    const uint8_t meters[][2] = {{4, 4}, {3, 4}, {6, 8}, {7, 8}, {2, 2}, {5, 4}, {12, 16}, {3, 8}};
    for (int round = 0; round < 400; ++round) {
        Voice v;
        const uint32_t bars = 1 + random() % 6;
        int64_t at = 0;
        for (uint32_t b = 0; b < bars; ++b) {
            const auto& m = meters[random() % 8];
            v.meters.push_back(m[0]);
            v.meters.push_back(m[1]);
            v.bars.push_back(at);
            at += int64_t(m[0]) * 3840 / m[1];
        }
        v.bars.push_back(at);
        const bool onGrid = round % 2 == 0;
        const uint32_t count = random() % 24;
        for (uint32_t i = 0; i < count; ++i) {
            int64_t start, length;
            if (onGrid) {
                start = int64_t(random() % uint32_t(at / 240)) * 240;
                length = int64_t(1 + random() % 16) * 240;
            } else {
                start = int64_t(random() % uint32_t(at + 200)) - 100;
                length = int64_t(random() % 3000);
            }
            v.events.push_back({start, start + length, i});
        }
        if (round % 3 == 0) {
            // A written bracket somewhere in the voice.
            const int64_t start = int64_t(random() % uint32_t(at / 960)) * 960;
            v.spans.push_back({start, 960, uint8_t(3 + random() % 5), 2, 3});
        }
        if (round % 4 == 1) v.splits.push_back(int64_t(random() % uint32_t(at)));
        for (bool clean : {false, true}) {
            RhythmResult r;
            initRhythmResult(&r, nullptr);
            notate(v, clean, &r);
            checkCovers(v, r, clean, "round " + std::to_string(round) + (clean ? " clean" : " played"));
            freeRhythmResult(&r);
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace
}  // namespace kv
