#include "core/edit/changes/ChangeSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/edit/ArrangementOpsTesting.h"
#include "core/edit/TimeOpsTesting.h"
#include "core/model/Document.h"
#include "core/model/Tuning.h"
#include "core/net/SongImage.h"

namespace kv {
namespace {

// A random song kept as its before version, then edited at random.
struct TwoVersions {
    WholeSong s;
    Document before;

    TwoVersions(uint32_t seed, int edits) : s(seed) {
        EXPECT_TRUE(SongImage::copySong(s.d, nullptr, &before));
        s.e.history.clear();
        for (int i = 0; i < edits; ++i) {
            const uint32_t table = s.pick(3);
            if (table == 0)
                kNoteOps[s.pick(uint32_t(std::size(kNoteOps)))].run(s);
            else if (table == 1)
                kArrangementOps[s.pick(uint32_t(std::size(kArrangementOps)))].run(s);
            else
                kTimeOps[s.pick(uint32_t(std::size(kTimeOps)))].run(s);
        }
    }
    ~TwoVersions() { before.free(); }
};

std::string bytesOf(const EntitySnapshot& s) { return std::string(reinterpret_cast<const char*>(&s), sizeof s); }

// What a person edits, without the entity handles and table positions that
// the content hash also covers: changes taken back come back under fresh
// handles. Entities as a sorted list of snapshots, rows sorted by key, slurs
// by the starts and strings of their notes.
std::string fingerprint(const Document& d) {
    std::vector<std::string> entities;
    const HandlePool& pool = d.entities.pool;
    for (uint32_t i = 0; i < pool.slotCount(); ++i)
        if (pool.alive[i]) {
            EntitySnapshot s;
            d.entities.get(Handle{i, pool.generations[i]}.id(), &s);
            entities.push_back(bytesOf(s));
        }
    std::sort(entities.begin(), entities.end());
    std::string out;
    for (const std::string& e : entities) out += e;
    auto noteText = [&](uint64_t h) {
        if (!d.entities.isAlive(h)) return std::string("gone");
        EntitySnapshot s;
        d.entities.get(h, &s);
        // A slur's end is known by its start and place: the string of a
        // fretted note or drum lane, else the pitch.
        const uint32_t place = s.has(ComponentBit::kStringFret) ? s.stringFret.string + 1000u : s.noteCore.pitch;
        return std::to_string(s.noteCore.start) + "/" + std::to_string(place);
    };
    for (uint32_t kind = 1; kind <= kRecordKindCount; ++kind) {
        std::map<int32_t, std::string> rows;
        for (uint32_t i = 0; i < d.rowCount(kind); ++i) {
            const int32_t key = d.rowKeyAt(kind, i);
            alignas(8) unsigned char row[kMaxRowSize] = {};
            d.get(kind, uint32_t(key), row);
            if (kind == kRecordSlur) {
                Slur slur;
                std::memcpy(&slur, row, sizeof slur);
                rows[key] = std::to_string(slur.clip) + ":" + noteText(slur.from) + "-" + noteText(slur.to) + ":" +
                            std::to_string(slur.kind) + std::to_string(slur.placement);
            } else {
                rows[key] = std::string(reinterpret_cast<const char*>(row), recordSize(kind));
            }
        }
        out += "|" + std::to_string(kind);
        for (const auto& [key, text] : rows) out += std::to_string(key) + text;
    }
    return out;
}

TEST(ChangeSet, AVersionAgainstItselfHasNoChanges) {
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        WholeSong s(seed);
        ChangeSet set;
        set.init(nullptr);
        Document::diff(s.d, s.d, nullptr, &set);
        EXPECT_EQ(set.changes.count, 0u);
        EXPECT_EQ(set.afterEntities.count, s.d.entities.pool.aliveCount);
        EXPECT_EQ(set.beforeEntities.count, s.d.entities.pool.aliveCount);
        set.free();
    }
}

// The History's steps say which rows were touched; those whose image differs
// at the end must each be listed once, and nothing else.
TEST(ChangeSet, RandomEditsListEachChangedRowAndEntityOnce) {
    for (uint32_t seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE(seed);
        TwoVersions v(seed, 40);
        const Document& after = v.s.d;
        ChangeSet set;
        set.init(nullptr);
        Document::diff(v.before, after, nullptr, &set);

        std::set<std::pair<uint32_t, int32_t>> touched;
        for (const HistoryStep& step : v.s.e.history.undoStack)
            for (const HistoryChange& c : step.changes)
                if (c.isRow && c.kind != kRecordSlur) touched.insert({c.kind, c.rowKey});
        std::set<std::pair<uint32_t, int32_t>> expected;
        for (const auto& [kind, key] : touched) {
            alignas(8) unsigned char a[kMaxRowSize] = {}, b[kMaxRowSize] = {};
            const bool inA = after.get(kind, uint32_t(key), a);
            const bool inB = v.before.get(kind, uint32_t(key), b);
            if (inA != inB || (inA && std::memcmp(a, b, recordSize(kind)) != 0)) expected.insert({kind, key});
        }
        std::set<std::pair<uint32_t, int32_t>> listed;
        std::vector<int> afterSeen(set.afterEntities.count), beforeSeen(set.beforeEntities.count);
        bool entitiesBegun = false;
        for (const Change& c : set.changes) {
            if (c.what == kChangeRow) {
                EXPECT_FALSE(entitiesBegun) << "rows come before entities";
                EXPECT_TRUE(listed.insert({c.kind, c.key}).second) << "row listed twice";
                if (c.kind != kRecordSlur) {
                    EXPECT_TRUE(expected.count({c.kind, c.key})) << "kind " << int(c.kind);
                }
                continue;
            }
            entitiesBegun = true;
            if (c.afterIndex >= 0) ++afterSeen[uint32_t(c.afterIndex)];
            if (c.beforeIndex >= 0) ++beforeSeen[uint32_t(c.beforeIndex)];
            EXPECT_EQ(c.verb == kChangeChanged, c.afterIndex >= 0 && c.beforeIndex >= 0);
        }
        for (const auto& row : expected) EXPECT_TRUE(listed.count(row)) << "missing kind " << row.first;
        // Every entity is in at most one change, and the ones in none are the
        // same on both sides.
        std::multiset<std::string> unchangedAfter, unchangedBefore;
        for (uint32_t i = 0; i < afterSeen.size(); ++i) {
            EXPECT_LE(afterSeen[i], 1);
            if (!afterSeen[i]) unchangedAfter.insert(bytesOf(set.afterEntities[i]));
        }
        for (uint32_t i = 0; i < beforeSeen.size(); ++i) {
            EXPECT_LE(beforeSeen[i], 1);
            if (!beforeSeen[i]) unchangedBefore.insert(bytesOf(set.beforeEntities[i]));
        }
        EXPECT_TRUE(unchangedAfter == unchangedBefore);
        // Entity changes ordered by bar, then track.
        for (uint32_t i = 1; i < set.changes.count; ++i) {
            const Change& a = set.changes[i - 1];
            const Change& b = set.changes[i];
            if (a.what == kChangeRow || b.what == kChangeRow) continue;
            EXPECT_TRUE(a.bar < b.bar || (a.bar == b.bar && a.track <= b.track));
        }
        set.free();
    }
}

// Every change of a full diff taken back brings the before version back.
// The entities come back under fresh handles, so the versions are compared
// by their fingerprints, and by a second diff that must find nothing.
TEST(ChangeSet, TakingBackEverythingRestoresTheBeforeVersion) {
    for (uint32_t seed = 1; seed <= 64; ++seed) {
        SCOPED_TRACE(seed);
        TwoVersions v(seed, 25);
        Document& song = v.s.d;
        const uint64_t afterHash = song.contentHash();
        ChangeSet set;
        set.init(nullptr);
        Document::diff(v.before, song, nullptr, &set);
        std::vector<uint8_t> all(set.changes.count, 1), none(set.changes.count, 0);

        const uint32_t steps = v.s.e.history.undoStack.count;
        EXPECT_TRUE(takeBackChanges(&song, &v.s.e.history, v.before, set, none.data(), nullptr, "Take Back"));
        EXPECT_EQ(song.contentHash(), afterHash) << "taking back nothing changed the song";
        EXPECT_EQ(v.s.e.history.undoStack.count, steps);

        ASSERT_TRUE(takeBackChanges(&song, &v.s.e.history, v.before, set, all.data(), nullptr, "Take Back"));
        EXPECT_TRUE(fingerprint(song) == fingerprint(v.before)) << "the before version is back";
        EXPECT_EQ(song.firstBrokenReference(), nullptr);
        ChangeSet again;
        again.init(nullptr);
        Document::diff(v.before, song, nullptr, &again);
        EXPECT_EQ(again.changes.count, 0u) << "nothing left between the versions";
        again.free();
        ASSERT_TRUE(v.s.e.history.undo(&song));
        EXPECT_EQ(song.contentHash(), afterHash) << "one undo brings the edits back";
        set.free();
    }
}

// A chosen part of the changes taken back: either the song comes out whole
// with each chosen row as the before version has it, or it is refused and
// the song is left alone.
TEST(ChangeSet, TakingBackSomeChangesIsWholeOrNothing) {
    int taken = 0;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        TwoVersions v(seed, 25);
        Document& song = v.s.d;
        const uint64_t afterHash = song.contentHash();
        ChangeSet set;
        set.init(nullptr);
        Document::diff(v.before, song, nullptr, &set);
        std::vector<uint8_t> some(set.changes.count);
        for (uint8_t& c : some) c = v.s.chance(50);
        if (takeBackChanges(&song, &v.s.e.history, v.before, set, some.data(), nullptr, "Take Back")) {
            ++taken;
            EXPECT_EQ(song.firstBrokenReference(), nullptr);
            for (uint32_t i = 0; i < set.changes.count; ++i) {
                const Change& c = set.changes[i];
                if (!some[i] || c.what != kChangeRow || c.kind == kRecordSlur) continue;
                alignas(8) unsigned char now[kMaxRowSize] = {}, was[kMaxRowSize] = {};
                const bool inNow = song.get(c.kind, uint32_t(c.key), now);
                const bool inWas = v.before.get(c.kind, uint32_t(c.key), was);
                EXPECT_EQ(inNow, inWas) << "kind " << int(c.kind) << " key " << c.key;
                if (inNow && inWas) {
                    EXPECT_EQ(std::memcmp(now, was, recordSize(c.kind)), 0) << "kind " << int(c.kind);
                }
            }
            ASSERT_TRUE(v.s.e.history.undo(&song));
        }
        EXPECT_EQ(song.contentHash(), afterHash);
        set.free();
    }
    EXPECT_GT(taken, 0) << "no choice was ever taken back";
}

// Small hand-made versions: what each kind of edit looks like as changes.
struct Pair : EditFixture {
    Document before;
    uint32_t clip = 0;
    uint64_t a = 0, b = 0;
    Pair() {
        clip = guitarClip(3840 * 8);
        a = note(clip, 0, 0, 3);
        b = note(clip, 480, 1, 5);
        EXPECT_TRUE(SongImage::copySong(d, nullptr, &before));
    }
    ~Pair() { before.free(); }
    std::vector<Change> changes() {
        ChangeSet set;
        set.init(nullptr);
        Document::diff(before, d, nullptr, &set);
        std::vector<Change> out(set.changes.begin(), set.changes.end());
        set.free();
        return out;
    }
};

TEST(ChangeSet, ShowsEachKindOfEditAsItsChanges) {
    {
        Pair p;
        ASSERT_EQ(p.e.setVelocity(p.a, 50), kEditDone);
        const auto c = p.changes();
        ASSERT_EQ(c.size(), 1u);
        EXPECT_EQ(c[0].verb, kChangeChanged);
        EXPECT_EQ(c[0].what, kChangeNote);
    }
    {
        Pair p;
        ASSERT_EQ(p.e.setNoteStart(p.a, 960), kEditDone);
        const auto c = p.changes();
        ASSERT_EQ(c.size(), 2u) << "a moved note is one removal and one addition";
        EXPECT_EQ(c[0].verb + c[1].verb, kChangeAdded + kChangeRemoved);
    }
    {
        Pair p;
        ASSERT_EQ(p.e.setFret(p.b, 7), kEditDone);
        const auto c = p.changes();
        ASSERT_EQ(c.size(), 1u) << "a new fret on the same string is one change";
        EXPECT_EQ(c[0].verb, kChangeChanged);
    }
    {
        Pair p;
        const uint32_t placement = p.d.placements[0].id;
        ASSERT_EQ(p.e.movePlacement(placement, 3840 * 7, 0), kEditDone);
        const auto c = p.changes();
        ASSERT_GE(c.size(), 1u);
        EXPECT_EQ(c[0].what, kChangeRow);
        EXPECT_EQ(c[0].kind, kRecordPlacement);
        EXPECT_EQ(c[0].bar, 7) << "placed at its new bar";
        // Its notes moved with it in song time: their changes... none, the
        // notes themselves are unchanged inside the clip.
        EXPECT_EQ(c.size(), 1u);
    }
    {
        Pair p;
        ASSERT_EQ(p.e.setTempo(0, 96.0), kEditDone);
        const auto c = p.changes();
        ASSERT_EQ(c.size(), 1u);
        EXPECT_EQ(c[0].kind, kRecordTempoPoint);
        EXPECT_EQ(c[0].verb, kChangeChanged);
    }
}

TEST(ChangeSet, SlursAreComparedByTheirNotesPlaces) {
    Pair p;
    Slur slur{p.d.takeNextId(), p.clip, p.a, p.b, 0, 0, {}};
    ASSERT_TRUE(p.d.isSlurValid(slur));
    p.d.put(kRecordSlur, slur.id, &slur, nullptr, nullptr, UINT32_MAX);
    p.before.free();
    ASSERT_TRUE(SongImage::copySong(p.d, nullptr, &p.before));
    // Both notes deleted and written again under new handles at the same places.
    EntitySnapshot sa = p.get(p.a), sb = p.get(p.b);
    p.d.putEntity(p.a, nullptr, nullptr);
    p.d.putEntity(p.b, nullptr, nullptr);
    uint64_t na = 0, nb = 0;
    p.d.newEntityId(&na);
    p.d.putEntity(na, &sa, nullptr);
    p.d.newEntityId(&nb);
    p.d.putEntity(nb, &sb, nullptr);
    slur.from = na;
    slur.to = nb;
    p.d.put(kRecordSlur, slur.id, &slur, nullptr, nullptr, UINT32_MAX);
    ASSERT_NE(na, p.a);
    EXPECT_TRUE(p.changes().empty());
}

TEST(ChangeSet, ARemovedPlacementKeepsItsBar) {
    Pair p;
    uint32_t copy = 0;
    ASSERT_EQ(p.e.duplicatePlacement(p.d.placements[0].id, 3840 * 3, true, &copy), kEditDone);
    p.before.free();
    ASSERT_TRUE(SongImage::copySong(p.d, nullptr, &p.before));
    ASSERT_EQ(p.e.deletePlacement(copy), kEditDone);
    const auto c = p.changes();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].verb, kChangeRemoved);
    EXPECT_EQ(c[0].bar, 3);
    EXPECT_EQ(c[0].track, int32_t(p.d.tracks[0].id));
}

TEST(ChangeSet, ChoosesByBarsTrackAndItems) {
    Pair p;
    ASSERT_EQ(p.e.setVelocity(p.a, 50), kEditDone);
    uint64_t added = 0;
    ASSERT_EQ(p.e.addFrettedNote(p.clip, 3840 * 4 + 480, 240, 2, 2, 90, &added), kEditDone);
    ASSERT_EQ(p.e.setTimeSignature(4, 3, 4), kEditDone);
    ASSERT_EQ(p.e.renameTrack(p.d.tracks[0].id, "Lead"), kEditDone);
    ChangeSet set;
    set.init(nullptr);
    Document::diff(p.before, p.d, nullptr, &set);
    std::vector<uint8_t> choice(set.changes.count);
    set.chooseBars(4, 4, choice.data());
    uint32_t chosen = 0;
    for (uint32_t i = 0; i < set.changes.count; ++i) {
        if (!choice[i]) continue;
        ++chosen;
        const Change& c = set.changes[i];
        EXPECT_TRUE((c.what == kChangeNote && c.afterIndex >= 0) || c.kind == kRecordMeter);
        EXPECT_NE(c.kind, kRecordTrack) << "a track is never in a bar range";
    }
    EXPECT_EQ(chosen, 2u) << "the note of bar 4 and the meter at bar 4";
    set.chooseTrack(int32_t(p.d.tracks[0].id), choice.data());
    chosen = 0;
    for (uint8_t x : choice) chosen += x;
    EXPECT_EQ(chosen, 3u) << "the track row and its two notes";
    set.chooseItems(&added, 1, choice.data());
    chosen = 0;
    for (uint8_t x : choice) chosen += x;
    EXPECT_EQ(chosen, 1u);
    set.chooseItems(&added, 0, choice.data());
    for (uint8_t x : choice) EXPECT_EQ(x, 0);
    EXPECT_FALSE(set.chosenAddsTrackOrLane(choice.data()));
    set.free();
}

TEST(ChangeSet, TakingBackAPlacementAddedDeletesIt) {
    Pair p;
    uint32_t copy = 0;
    ASSERT_EQ(p.e.duplicatePlacement(p.d.placements[0].id, 3840 * 2, true, &copy), kEditDone);
    ChangeSet set;
    set.init(nullptr);
    Document::diff(p.before, p.d, nullptr, &set);
    ASSERT_EQ(set.changes.count, 1u);
    uint8_t all = 1;
    ASSERT_TRUE(takeBackChanges(&p.d, &p.e.history, p.before, set, &all, nullptr, "Take Back"));
    EXPECT_EQ(p.d.placementById(copy), nullptr);
    EXPECT_EQ(p.d.contentHash(), p.before.contentHash());
    set.free();
}

TEST(ChangeSet, TakingBackAClipWithoutItsTrackChangesNothing) {
    // The before version lacks the track; taking back only the track's
    // addition would leave its clip without it.
    Pair p;
    uint32_t track = 0;
    ASSERT_EQ(p.e.addTrack("Second", 0, &track), kEditDone);
    uint32_t voice = 0;
    ASSERT_EQ(p.e.addVoice(track, &voice), kEditDone);
    uint32_t placement = 0;
    ASSERT_EQ(p.e.addClip(voice, 0, 3840, &placement), kEditDone);
    ChangeSet set;
    set.init(nullptr);
    Document::diff(p.before, p.d, nullptr, &set);
    std::vector<uint8_t> choice(set.changes.count, 0);
    for (uint32_t i = 0; i < set.changes.count; ++i) choice[i] = set.changes[i].kind == kRecordTrack;
    EXPECT_TRUE(set.chosenAddsTrackOrLane(choice.data()));
    const uint64_t now = p.d.contentHash();
    EXPECT_FALSE(takeBackChanges(&p.d, &p.e.history, p.before, set, choice.data(), nullptr, "Take Back"));
    EXPECT_EQ(p.d.contentHash(), now);
    set.free();
}

// Takes back every change between p's before version and its song.
bool takeBackAll(Pair* p) {
    ChangeSet set;
    set.init(nullptr);
    Document::diff(p->before, p->d, nullptr, &set);
    std::vector<uint8_t> all(set.changes.count, 1);
    const bool ok = takeBackChanges(&p->d, &p->e.history, p->before, set, all.data(), nullptr, "Take Back");
    set.free();
    return ok;
}

TEST(ChangeSet, ATuningComesBackOnceTheNotesItCannotHoldAreOut) {
    // The song's seventh string holds a note: the six-string row fits only
    // once that note is taken out.
    Pair p;
    Tuning seven{7, {64, 59, 55, 50, 45, 40, 35}};
    ASSERT_EQ(p.e.setTuning(p.d.tracks[0].id, seven), kEditDone);
    uint64_t low = 0;
    ASSERT_EQ(p.e.addFrettedNote(p.clip, 960, 240, 6, 2, 90, &low), kEditDone);
    ASSERT_TRUE(takeBackAll(&p));
    EXPECT_EQ(p.d.tracks[0].count, 6);
    EXPECT_FALSE(p.d.entities.isAlive(low));
    EXPECT_EQ(fingerprint(p.d), fingerprint(p.before));
}

TEST(ChangeSet, ASlurBetweenTwoNotesOfOnePlaceComesBack) {
    // Two notes on one string at one tick, slurred; both get a new velocity
    // and so come back as new notes: the slur must span two of them again.
    Pair p;
    const uint64_t twin = p.note(p.clip, 0, 0, 3);
    Slur slur{p.d.takeNextId(), p.clip, p.a, twin, 0, 0, {}};
    ASSERT_TRUE(p.d.isSlurValid(slur));
    p.d.put(kRecordSlur, slur.id, &slur, nullptr, nullptr, UINT32_MAX);
    p.before.free();
    ASSERT_TRUE(SongImage::copySong(p.d, nullptr, &p.before));
    ASSERT_EQ(p.e.setVelocity(p.a, 40), kEditDone);
    ASSERT_EQ(p.e.setVelocity(twin, 41), kEditDone);
    ASSERT_TRUE(takeBackAll(&p));
    const Slur* back = p.d.slurById(slur.id);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(p.d.isSlurValid(*back));
    EXPECT_EQ(fingerprint(p.d), fingerprint(p.before));
}

TEST(ChangeSet, TakingBackASlurredNoteTakesItsSlurAlong) {
    // Deleting the note through the History already takes the slur away;
    // the slur's own deletion must not then be refused.
    Pair p;
    uint64_t added = 0;
    // Right after the slur's first note, with no note between to move it to.
    ASSERT_EQ(p.e.addFrettedNote(p.clip, 240, 240, 0, 5, 90, &added), kEditDone);
    Slur slur{p.d.takeNextId(), p.clip, p.a, added, 0, 0, {}};
    ASSERT_TRUE(p.d.isSlurValid(slur));
    p.d.put(kRecordSlur, slur.id, &slur, nullptr, nullptr, UINT32_MAX);
    ASSERT_TRUE(takeBackAll(&p));
    EXPECT_EQ(p.d.slurById(slur.id), nullptr);
    EXPECT_FALSE(p.d.entities.isAlive(added));
    EXPECT_EQ(p.d.contentHash(), p.before.contentHash()) << "nothing came back, so nothing changed handles";
}

}  // namespace
}  // namespace kv
