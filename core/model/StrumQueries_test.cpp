#include <gtest/gtest.h>

#include <vector>

#include "core/model/Document.h"
#include "core/model/DocumentTesting.h"

namespace kv {
namespace {

struct Strums {
    TestDocument doc;
    uint32_t track = 0, clip = 0;

    explicit Strums(bool keys = false) {
        if (keys) {
            Track t;
            doc->makeKeysTrack(&t, "Keys", 0, 21, 108);
            putRow(&doc.d, kRecordTrack, t);
            track = t.id;
        } else {
            track = doc->addStringTrack("Gtr", 0);
        }
        clip = doc->addClip(track, 7680);
    }

    // A note on a string (or, on keys, at a pitch) with an optional ornament.
    uint64_t note(int64_t start, uint32_t stringOrPitch, int8_t fret, uint8_t strum = 0, uint16_t span = 0,
                  uint8_t rasgueado = 0) {
        EntitySnapshot s;
        s.clear();
        s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip;
        s.noteCore.start = start;
        s.noteCore.length = 240;
        s.noteCore.velocity = 90;
        s.noteClip.clip = int32_t(clip);
        if (doc->trackById(track)->kind == kTrackStrings) {
            s.mask |= ComponentBit::kStringFret;
            s.stringFret.string = uint8_t(stringOrPitch);
            s.stringFret.fret = fret;
        } else {
            s.noteCore.pitch = uint8_t(stringOrPitch);
        }
        if (strum || rasgueado) {
            s.mask |= ComponentBit::kOrnament;
            s.ornament.strum = strum;
            s.ornament.strumSpan = span;
            s.ornament.rasgueado = rasgueado;
        }
        EXPECT_TRUE(isRecordValid(doc.d, s));
        uint64_t h;
        doc->newEntityId(&h);
        doc->putEntity(h, &s, nullptr);
        return h;
    }

    uint32_t indexOf(uint64_t h) const {
        const StoredClip* c = doc.d.clipById(clip);
        for (uint32_t i = 0; i < c->notes.count; ++i)
            if (c->notes[i] == h) return i;
        return UINT32_MAX;
    }

    uint32_t slur(uint64_t from, uint64_t to, uint8_t kind = 0) {
        Slur s{doc->takeNextId(), clip, from, to, kind, 0, {}};
        putRow(&doc.d, kRecordSlur, s);
        return s.id;
    }
};

TEST(StrumQueries, ThreeNoteDownStrumSpreadsOverItsSpan) {
    Strums s;
    uint64_t high = s.note(960, 0, 0, 1, 240);
    uint64_t middle = s.note(960, 1, 1, 1, 240);
    uint64_t low = s.note(960, 2, 2, 3, 240);  // an arpeggio down strums with a down strum
    s.note(0, 1, 1, 1, 240);                  // another chord
    StrumRank r;
    ASSERT_TRUE(s.doc->strumRank(s.clip, s.indexOf(middle), &r));
    EXPECT_EQ(r.rank, 1u);
    EXPECT_EQ(r.count, 3u);
    EXPECT_EQ(r.lowest, -2);
    EXPECT_EQ(r.highest, 0);
    EXPECT_EQ(s.doc->strumOffset(s.clip, s.indexOf(low)), 0);  // down: the lowest string first
    EXPECT_EQ(s.doc->strumOffset(s.clip, s.indexOf(middle)), 120);
    EXPECT_EQ(s.doc->strumOffset(s.clip, s.indexOf(high)), 240);
}

TEST(StrumQueries, RanksByDirectionClass) {
    struct Case {
        const char* name;
        std::vector<uint8_t> strums;  // per string 0.. of one chord
        uint32_t note;                // string asked about
        bool found;
        uint32_t rank, count;
    };
    const std::vector<Case> cases = {
        {"up: the highest string first", {2, 2, 2}, 0, true, 0, 3},
        {"up: the lowest string last", {2, 4, 2}, 2, true, 2, 3},
        {"other class left out", {1, 2, 1}, 0, true, 1, 2},
        {"alone in its class", {1, 2, 1}, 1, true, 0, 1},
        {"no strum", {1, 0, 1}, 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Strums s;
        std::vector<uint64_t> notes;
        for (uint32_t string = 0; string < c.strums.size(); ++string)
            notes.push_back(s.note(480, string, 0, c.strums[string], c.strums[string] ? 300 : 0));
        StrumRank r{};
        EXPECT_EQ(s.doc->strumRank(s.clip, s.indexOf(notes[c.note]), &r), c.found);
        if (!c.found) continue;
        EXPECT_EQ(r.rank, c.rank);
        EXPECT_EQ(r.count, c.count);
    }
    // A lone strummed note has no spread; an index past the list none either.
    Strums s;
    uint64_t lone = s.note(0, 0, 0, 1, 240);
    EXPECT_EQ(s.doc->strumOffset(s.clip, s.indexOf(lone)), 0);
    StrumRank r;
    EXPECT_FALSE(s.doc->strumRank(s.clip, 5, &r));
    EXPECT_FALSE(s.doc->strumRank(9999, 0, &r));
}

TEST(StrumQueries, KeysRankByPitchWithTiesInListOrder) {
    Strums s(true);
    uint64_t c4 = s.note(0, 60, 0, 1, 100);
    uint64_t g3 = s.note(0, 55, 0, 1, 100);
    uint64_t e4 = s.note(0, 64, 0, 1, 100);
    StrumRank r;
    ASSERT_TRUE(s.doc->strumRank(s.clip, s.indexOf(g3), &r));
    EXPECT_EQ(r.rank, 0u);
    EXPECT_EQ(r.lowest, 55);
    EXPECT_EQ(r.highest, 64);
    EXPECT_EQ(s.doc->strumOffset(s.clip, s.indexOf(c4)), 50);
    EXPECT_EQ(s.doc->strumOffset(s.clip, s.indexOf(e4)), 100);
}

TEST(StrumQueries, RasgueadoRank) {
    Strums s;
    uint64_t a = s.note(0, 0, 0, 0, 0, 3);
    uint64_t b = s.note(0, 1, 0, 0, 0, 5);
    s.note(0, 2, 0);  // no rasgueado: not counted
    uint64_t c = s.note(0, 3, 0, 0, 0, 3);
    uint32_t rank = 9, count = 9;
    ASSERT_TRUE(s.doc->rasgueadoRank(s.clip, s.indexOf(b), &rank, &count));
    EXPECT_EQ(rank, 1u);  // after string 3 (key -3), before string 0
    EXPECT_EQ(count, 3u);
    ASSERT_TRUE(s.doc->rasgueadoRank(s.clip, s.indexOf(c), &rank, &count));
    EXPECT_EQ(rank, 0u);
    ASSERT_TRUE(s.doc->rasgueadoRank(s.clip, s.indexOf(a), &rank, &count));
    EXPECT_EQ(rank, 2u);
    EXPECT_FALSE(s.doc->rasgueadoRank(s.clip, 2, &rank, &count));
}

TEST(StrumQueries, SlurEnds) {
    Strums s;
    uint64_t early = s.note(0, 0, 3), late = s.note(960, 0, 5), together = s.note(0, 1, 3);
    Slur slur{1, s.clip, late, early, 0, 0, {}};
    uint64_t first, last;
    int64_t firstStart, lastStart;
    ASSERT_TRUE(s.doc->slurEnds(slur, &first, &last, &firstStart, &lastStart));
    EXPECT_EQ(first, early);
    EXPECT_EQ(last, late);
    EXPECT_EQ(firstStart, 0);
    EXPECT_EQ(lastStart, 960);
    Slur same{1, s.clip, early, together, 0, 0, {}};
    EXPECT_FALSE(s.doc->slurEnds(same, &first, &last, &firstStart, &lastStart));
    Slur elsewhere{1, s.clip + 1, early, late, 0, 0, {}};
    EXPECT_FALSE(s.doc->slurEnds(elsewhere, &first, &last, &firstStart, &lastStart));
    Slur dead{1, s.clip, early, late + 1, 0, 0, {}};
    EXPECT_FALSE(s.doc->slurEnds(dead, &first, &last, &firstStart, &lastStart));
}

TEST(StrumQueries, SlurLegato) {
    Strums s;
    // Notes on string 0 at 0, 480 (fret 5 -> 7 rising), 960 (7 -> 4 falling),
    // a chord note on string 1 at 480, and a note after the slur.
    uint64_t n0 = s.note(0, 0, 5);
    uint64_t n1 = s.note(480, 0, 7);
    uint64_t n1b = s.note(480, 1, 2);
    uint64_t n2 = s.note(960, 0, 4);
    uint64_t n3 = s.note(1440, 0, 4);
    Array<SlurLegato> out;
    out.init(nullptr);
    EXPECT_FALSE(s.doc->slurLegato(s.clip, &out));  // no slur
    EXPECT_EQ(out.count, 0u);
    s.slur(n0, n2);
    ASSERT_TRUE(s.doc->slurLegato(s.clip, &out));
    ASSERT_EQ(out.count, 5u);
    struct Want {
        uint64_t note;
        uint32_t flags, direction;
        int64_t nextStart;
    };
    for (Want w : {Want{n0, kLegatoToNext, 0, 480}, Want{n1, kLegatoInside | kLegatoToNext, 1, 960},
                   Want{n1b, kLegatoInside | kLegatoToNext, 0, 960}, Want{n2, kLegatoInside | kLegatoLast, 2, 0},
                   Want{n3, 0, 0, 0}}) {
        const SlurLegato& l = out[s.indexOf(w.note)];
        EXPECT_EQ(l.flags, w.flags) << s.indexOf(w.note);
        EXPECT_EQ(l.direction, w.direction) << s.indexOf(w.note);
        EXPECT_EQ(l.nextStart, w.nextStart) << s.indexOf(w.note);
    }
    // A second slur from n2 to n3: n2 now leads on, so it is no longer a last note.
    s.slur(n2, n3);
    ASSERT_TRUE(s.doc->slurLegato(s.clip, &out));
    EXPECT_EQ(out[s.indexOf(n2)].flags, kLegatoInside | kLegatoToNext);
    EXPECT_EQ(out[s.indexOf(n2)].nextStart, 1440);
    EXPECT_EQ(out[s.indexOf(n3)].flags, kLegatoInside | kLegatoLast);
    EXPECT_EQ(out[s.indexOf(n3)].direction, 0u);  // same fret
    out.free();
}

TEST(StrumQueries, PhrasingSlursMarkOnlyTheirEnd) {
    Strums s;
    uint64_t a = s.note(0, 0, 5), b = s.note(480, 0, 7), c = s.note(960, 0, 9);
    s.slur(a, c, 1);
    Array<SlurLegato> out;
    out.init(nullptr);
    ASSERT_TRUE(s.doc->slurLegato(s.clip, &out));
    EXPECT_EQ(out[s.indexOf(a)].flags, 0u);
    EXPECT_EQ(out[s.indexOf(b)].flags, 0u);
    EXPECT_EQ(out[s.indexOf(c)].flags, kLegatoLast);
    out.free();
}

TEST(StrumQueries, NoLegatoOnDrumsAndAudio) {
    TestDocument doc;
    uint32_t drums = doc->addDrumTrack("Drums", 0);
    uint32_t clip = doc->addClip(drums, 3840);
    Slur slur{doc->takeNextId(), clip, 1, 2, 0, 0, {}};
    putRow(&doc.d, kRecordSlur, slur);
    Array<SlurLegato> out;
    out.init(nullptr);
    out.pushZeroed(3);
    EXPECT_FALSE(doc->slurLegato(clip, &out));
    EXPECT_EQ(out.count, 0u);
    EXPECT_FALSE(doc->slurLegato(9999, &out));
    out.free();
}

TEST(StrumQueries, SlurReleaseGap) {
    struct Case {
        int64_t length, gap;
    };
    for (Case c : {Case{4, 0}, Case{8, 1}, Case{480, 60}, Case{960, 120}, Case{9600, 120}, Case{0, 0},
                   Case{-100, 0}, Case{INT64_MAX, 120}})
        EXPECT_EQ(Document::slurReleaseGap(c.length), c.gap) << c.length;
}

}  // namespace
}  // namespace kv
