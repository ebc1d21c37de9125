#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "core/edit/Refret.h"

namespace {

using kv::FretCandidate;
using kv::FretContext;
using kv::FretNote;

FretContext instrument(std::vector<uint8_t> tuning, uint8_t maxFret = 24, uint8_t capo = 0) {
    FretContext c;
    std::memset(&c, 0, sizeof c);
    c.stringCount = uint8_t(tuning.size());
    for (size_t i = 0; i < tuning.size(); ++i) c.tuning[i] = tuning[i];
    c.capo = capo;
    c.maxFret = maxFret;
    return c;
}

const std::vector<uint8_t> kStandard = {64, 59, 55, 50, 45, 40};
const std::vector<uint8_t> kDropD = {64, 59, 55, 50, 45, 38};
const std::vector<uint8_t> kSevenString = {64, 59, 55, 50, 45, 40, 35};
const std::vector<uint8_t> kBass = {43, 38, 33, 28};

// Groups written as lists of pitches, one group every 480 ticks.
std::vector<FretNote> passage(const std::vector<std::vector<int>>& groups, int64_t length = 0) {
    std::vector<FretNote> notes;
    for (size_t g = 0; g < groups.size(); ++g)
        for (int p : groups[g]) notes.push_back({int64_t(g) * 480, uint8_t(p), length});
    return notes;
}

using Placement = std::vector<std::pair<int, int>>;  // (string, fret) a note

bool place(const FretContext& c, const std::vector<FretNote>& notes, Placement* got) {
    std::vector<uint8_t> out(notes.size() * 2, 0xEE);
    bool ok = kv::assignFrets(c, notes.data(), uint32_t(notes.size()), out.data(), nullptr);
    got->clear();
    for (size_t i = 0; i < notes.size(); ++i) got->push_back({out[i * 2], out[i * 2 + 1]});
    return ok;
}

struct PlaceCase {
    const char* name;
    FretContext context;
    std::vector<std::vector<int>> groups;
    bool ok;
    Placement expected;  // checked when ok
};

TEST(AssignFrets, PlacesNotesOnTheCheapestStrings) {
    FretContext capo2 = instrument(kStandard, 24, 2);
    FretContext fretsTo12 = instrument(kStandard, 12);
    FretContext openOnly = instrument(kStandard, 0);
    FretContext unison = instrument({60, 60});
    FretContext pricyOpen = instrument(kStandard);
    pricyOpen.openStringCost = 1.0f;
    const PlaceCase cases[] = {
        {"open E beats every fretted E", instrument(kStandard), {{64}}, true, {{0, 0}}},
        {"capo makes F# an open string", capo2, {{66}}, true, {{0, 0}}},
        {"A on the top string, hand low", instrument(kStandard), {{69}}, true, {{0, 5}}},
        {"chromatic run stays on one string",
         instrument(kStandard),
         {{64}, {65}, {66}, {67}},
         true,
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
        {"open C chord", instrument(kStandard), {{48, 52, 55, 60, 64}}, true,
         {{4, 3}, {3, 2}, {2, 0}, {1, 1}, {0, 0}}},
        {"drop D power chord on open strings", instrument(kDropD), {{38, 45, 50}}, true,
         {{5, 0}, {4, 0}, {3, 0}}},
        {"seventh string low B", instrument(kSevenString), {{35}}, true, {{6, 0}}},
        {"bass low E and open A", instrument(kBass), {{28}, {33}}, true, {{3, 0}, {2, 0}}},
        {"fret limit keeps E5 on fret 12", fretsTo12, {{76}}, true, {{0, 12}}},
        {"unison strings tie to the lower string", unison, {{62}, {62, 64}}, true,
         {{0, 2}, {0, 2}, {1, 4}}},
        {"priced open strings give way to frets", pricyOpen, {{64}}, true, {{1, 5}}},
        {"open strings only", openOnly, {{64}, {59}}, true, {{0, 0}, {1, 0}}},
        {"empty passage", instrument(kStandard), {}, true, {}},
        {"below every string", instrument(kStandard), {{39}}, false, {}},
        {"below the seventh string too", instrument(kSevenString), {{34}}, false, {}},
        {"past the fret limit", fretsTo12, {{88}}, false, {}},
        {"fretted note on open strings only", openOnly, {{65}}, false, {}},
        {"seven notes on six strings", instrument(kStandard), {{40, 45, 50, 55, 59, 64, 69}}, false,
         {}},
        {"two notes that both need the top string", instrument(kStandard), {{87, 88}}, false, {}},
        {"one bad group fails the passage", instrument(kStandard), {{64}, {30}, {65}}, false, {}},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        Placement got;
        ASSERT_EQ(place(c.context, passage(c.groups), &got), c.ok);
        if (c.ok) {
            EXPECT_EQ(got, c.expected);
        } else {
            for (auto& sf : got) EXPECT_EQ(sf, std::make_pair(0xEE, 0xEE)) << "output written on failure";
        }
    }
}

TEST(AssignFrets, HandStartPullsTheFingeringUpTheNeck) {
    FretContext c = instrument(kStandard);
    Placement got;
    c.handStart = 12.4f;
    ASSERT_TRUE(place(c, passage({{69}}), &got));
    EXPECT_EQ(got, (Placement{{2, 14}}));
    c.handStart = 0.5f;  // below 1: no preference
    ASSERT_TRUE(place(c, passage({{69}}), &got));
    EXPECT_EQ(got, (Placement{{0, 5}}));
}

// An E held while the next note starts moves that note off the ringing string,
// until the gap reaches seven eighths of the E's length.
TEST(AssignFrets, RingingNoteKeepsItsString) {
    struct Case {
        int64_t gap;
        int64_t length;
        Placement expected;
    };
    const Case cases[] = {
        {480, 960, {{0, 0}, {1, 6}}},
        {839, 960, {{0, 0}, {1, 6}}},
        {840, 960, {{0, 0}, {0, 1}}},
        {480, 0, {{0, 0}, {0, 1}}},
    };
    FretContext c = instrument(kStandard);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.gap);
        std::vector<FretNote> notes = {{0, 64, k.length}, {k.gap, 65, 0}};
        Placement got;
        ASSERT_TRUE(place(c, notes, &got));
        EXPECT_EQ(got, k.expected);
    }
    FretContext unison = instrument({60, 60});
    std::vector<FretNote> notes = {{0, 62, 960}, {480, 64, 0}};
    Placement got;
    ASSERT_TRUE(place(unison, notes, &got));
    // Both ways cost the same; the last note's lower string wins the tie.
    EXPECT_EQ(got, (Placement{{1, 2}, {0, 4}}));
}

TEST(FretCandidates, CheapestFirstWithStringOrderOnTies) {
    FretContext c = instrument(kStandard);
    std::vector<FretNote> chord = passage({{48, 52, 55, 60, 64}});
    FretCandidate out[kv::kFretCandidatesKept];
    uint32_t n = kv::fretCandidates(c, chord.data(), uint32_t(chord.size()), out);
    ASSERT_GT(n, 1u);
    ASSERT_LE(n, kv::kFretCandidatesKept);
    const uint8_t openC[5] = {4, 3, 2, 1, 0};
    EXPECT_EQ(std::memcmp(out[0].strings, openC, 5), 0);
    EXPECT_FLOAT_EQ(out[0].cost, -0.7f + 0.8f * 2);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t used = 0;
        for (uint32_t k = 0; k < chord.size(); ++k) {
            uint32_t s = out[i].strings[k];
            EXPECT_EQ(used & (1u << s), 0u) << "string shared in candidate " << i;
            used |= 1u << s;
            EXPECT_EQ(int(chord[k].pitch), c.tuning[s] + out[i].frets[k]);
        }
        if (i == 0) continue;
        const FretCandidate& a = out[i - 1];
        const FretCandidate& b = out[i];
        EXPECT_TRUE(a.cost < b.cost ||
                    (a.cost == b.cost && std::memcmp(a.strings, b.strings, 16) < 0))
            << "order broken at " << i;
    }
}

TEST(FretCandidates, SpanCosts) {
    // A two-string instrument two octaves apart: F2 and B4 can only be played
    // at frets 1 and 7.
    FretContext wide = instrument({64, 40});
    std::vector<FretNote> chord = passage({{41, 71}});
    FretCandidate out[kv::kFretCandidatesKept];
    ASSERT_EQ(kv::fretCandidates(wide, chord.data(), 2, out), 1u);
    EXPECT_FLOAT_EQ(out[0].cost, 0.8f * 6 + 6.0f * 3 + 200.0f);
    Placement got;
    ASSERT_TRUE(place(wide, chord, &got));  // expensive, but the only way
    EXPECT_EQ(got, (Placement{{1, 1}, {0, 7}}));

    struct Case {
        std::vector<int> pitches;  // on a unison instrument at 40
        float cost;
    };
    const Case cases[] = {
        {{43, 46}, 0.8f * 3},
        {{43, 47}, 0.8f * 4 + 6.0f},
        {{43, 48}, 0.8f * 5 + 12.0f},
        {{43, 49}, 0.8f * 6 + 18.0f + 200.0f},
        {{40, 40, 45}, -0.7f},  // a lone fretted note spans nothing
    };
    FretContext unison = instrument({40, 40, 40});
    for (const Case& k : cases) {
        std::vector<FretNote> notes = passage({k.pitches});
        ASSERT_GT(kv::fretCandidates(unison, notes.data(), uint32_t(notes.size()), out), 0u);
        EXPECT_FLOAT_EQ(out[0].cost, k.cost);
    }
}

// Sixteen strings, the two lowest-numbered ones tuned high: the two high notes
// need them, but a plain walk gives them to the first notes and would wander
// through every arrangement of the others before finding out.
TEST(FretCandidates, NeverWandersIntoDeadEnds) {
    std::vector<uint8_t> tuning(16, 40);
    tuning[0] = tuning[1] = 60;
    FretContext c = instrument(tuning);
    std::vector<int> chord(14, 62);
    chord.push_back(84);
    chord.push_back(84);
    std::vector<FretNote> notes = passage({chord});
    FretCandidate out[kv::kFretCandidatesKept];
    ASSERT_EQ(kv::fretCandidates(c, notes.data(), 16, out), kv::kFretCandidatesKept);
    EXPECT_EQ(out[0].strings[14], 0);
    EXPECT_EQ(out[0].strings[15], 1);
    Placement got;
    ASSERT_TRUE(place(c, notes, &got));
    EXPECT_EQ(got[15], std::make_pair(1, 24));
}

TEST(AssignFrets, WildArgumentsAreRefused) {
    std::vector<FretNote> one = passage({{64}});
    uint8_t out[2];
    FretContext none = instrument({});
    EXPECT_FALSE(kv::assignFrets(none, one.data(), 1, out, nullptr));
    FretContext tooMany = instrument(kStandard);
    tooMany.stringCount = 17;
    EXPECT_FALSE(kv::assignFrets(tooMany, one.data(), 1, out, nullptr));
    FretContext c = instrument(kStandard);
    EXPECT_FALSE(kv::assignFrets(c, nullptr, 1, out, nullptr));
    EXPECT_FALSE(kv::assignFrets(c, one.data(), 1, nullptr, nullptr));
    c.openStringCost = std::numeric_limits<float>::quiet_NaN();
    c.handStart = 1e30f;
    ASSERT_TRUE(kv::assignFrets(c, one.data(), 1, out, nullptr));
    EXPECT_EQ(out[0], 0);  // no NaN ordering: the open string still wins
}

// ---- Exhaustive reference over every fingering and hand position ----

struct RefFingering {
    std::vector<int> strings, frets;
    double cost;
};

std::vector<RefFingering> allFingerings(const FretContext& c, const std::vector<FretNote>& group) {
    std::vector<RefFingering> all;
    RefFingering f;
    std::function<void(size_t, unsigned)> walk = [&](size_t i, unsigned used) {
        if (i == group.size()) {
            all.push_back(f);
            return;
        }
        for (int s = 0; s < c.stringCount; ++s) {
            int fret = group[i].pitch - c.capo - c.tuning[s];
            if ((used >> s & 1) || fret < 0 || fret > c.maxFret) continue;
            f.strings.push_back(s);
            f.frets.push_back(fret);
            walk(i + 1, used | 1u << s);
            f.strings.pop_back();
            f.frets.pop_back();
        }
    };
    walk(0, 0);
    for (RefFingering& g : all) {
        int lo = 99, hi = -1;
        g.cost = 0;
        for (int fr : g.frets) {
            if (fr == 0) g.cost += c.openStringCost - 0.35;
            else lo = std::min(lo, fr), hi = std::max(hi, fr);
        }
        int span = hi < 0 ? 0 : hi - lo;
        g.cost += 0.8 * span + (span >= 4 ? 6.0 * (span - 3) : 0) + (span >= 6 ? 200 : 0);
    }
    return all;
}

std::vector<int> positionsOf(const RefFingering& f, int r) {
    int lo = 99, hi = -1;
    for (int fr : f.frets)
        if (fr) lo = std::min(lo, fr), hi = std::max(hi, fr);
    std::vector<int> ps;
    if (hi < 0) {
        for (int p = 1; p <= r; ++p) ps.push_back(p);
        return ps;
    }
    int first = hi < 6 ? 1 : hi - 4;
    if (lo + 1 >= first) {
        for (int p = first; p <= std::min(lo + 1, r); ++p) ps.push_back(p);
    } else if (lo <= r) {
        ps.push_back(lo);
    }
    return ps;
}

double refMove(int q, int p) { return q == p ? 0 : 1.5 * std::abs(q - p) + 2; }

// Least total effort over the given choices of fingering per group.
double leastEffort(const FretContext& c, const std::vector<std::vector<FretNote>>& groups,
                   const std::vector<std::vector<RefFingering>>& choices) {
    int r = std::clamp<int>(c.maxFret, 1, 24);
    double best = std::numeric_limits<double>::infinity();
    std::function<void(size_t, const RefFingering*, int, double)> go =
        [&](size_t t, const RefFingering* before, int q, double sum) {
            if (t == groups.size()) {
                best = std::min(best, sum);
                return;
            }
            for (const RefFingering& f : choices[t]) {
                for (int p : positionsOf(f, r)) {
                    double v = 0.03 * p + (p > 7 ? 0.2 * (p - 7) : 0) + f.cost;
                    for (int fr : f.frets)
                        if (fr && (fr < p || fr > p + 3)) v += 0.6;
                    if (t == 0) {
                        if (c.handStart >= 1) v += refMove(int(c.handStart + 0.5f), p);
                    } else {
                        v += refMove(q, p);
                        for (size_t a = 0; a < groups[t - 1].size(); ++a) {
                            const FretNote& n = groups[t - 1][a];
                            if (n.length <= 0 || groups[t][0].start + n.length / 8 >= n.start + n.length)
                                continue;
                            for (int s : f.strings)
                                if (s == before->strings[a]) v += 4;
                        }
                    }
                    go(t + 1, &f, p, sum + v);
                }
            }
        };
    go(0, nullptr, 0, 0);
    return best;
}

TEST(AssignFrets, MatchesAnExhaustiveSearch) {
    std::mt19937 rng(7);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int placed = 0;
    for (int trial = 0; trial < 400; ++trial) {
        std::vector<uint8_t> tuning;
        int strings = pick(2, 4);
        for (int s = 0; s < strings; ++s) tuning.push_back(uint8_t(pick(40, 60)));
        FretContext c = instrument(tuning, uint8_t(pick(0, 9)), uint8_t(pick(0, 2)));
        c.handStart = pick(0, 1) ? float(pick(1, 10)) : 0.0f;
        c.openStringCost = pick(0, 3) == 0 ? 0.5f : 0.0f;
        std::vector<std::vector<FretNote>> groups(size_t(pick(1, 3)));
        std::vector<FretNote> notes;
        int64_t start = 0;
        for (auto& g : groups) {
            int size = pick(1, 2);
            int64_t length = pick(0, 1) ? pick(100, 2000) : 0;
            for (int i = 0; i < size; ++i) {
                // Mostly notes the instrument has, now and then one it may not.
                int pitch = pick(0, 7) == 0 ? pick(36, 80)
                                            : tuning[size_t(pick(0, strings - 1))] + c.capo + pick(0, c.maxFret);
                g.push_back({start, uint8_t(pitch), length});
            }
            notes.insert(notes.end(), g.begin(), g.end());
            start += pick(60, 960);
        }
        std::vector<std::vector<RefFingering>> every;
        for (auto& g : groups) every.push_back(allFingerings(c, g));
        double least = leastEffort(c, groups, every);

        Placement got;
        bool ok = place(c, notes, &got);
        ASSERT_EQ(ok, std::isfinite(least)) << "trial " << trial;
        if (!ok) continue;
        ++placed;
        std::vector<std::vector<RefFingering>> chosen;
        size_t at = 0;
        for (auto& g : groups) {
            RefFingering f;
            for (size_t i = 0; i < g.size(); ++i, ++at) {
                f.strings.push_back(got[at].first);
                f.frets.push_back(got[at].second);
                EXPECT_EQ(g[i].pitch, c.tuning[got[at].first] + c.capo + got[at].second);
            }
            auto all = allFingerings(c, g);
            auto same = std::find_if(all.begin(), all.end(),
                                     [&](const RefFingering& x) { return x.strings == f.strings; });
            ASSERT_NE(same, all.end()) << "not a fingering, trial " << trial;
            chosen.push_back({*same});
        }
        EXPECT_NEAR(leastEffort(c, groups, chosen), least, 1e-3) << "trial " << trial;
    }
    EXPECT_GT(placed, 200);
}

}  // namespace
