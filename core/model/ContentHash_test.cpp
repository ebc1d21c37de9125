#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "core/base/Hash.h"
#include "core/model/Document.h"
#include "core/model/DocumentTables.h"
#include "core/model/DocumentTesting.h"
#include "core/model/LaneTargets.h"
#include "core/model/RowText.h"

namespace kv {
namespace {

EntitySnapshot snapshotOf(const Document& d, uint64_t id) {
    EntitySnapshot s;
    d.entities.get(id, &s);
    return s;
}

// A small song with a clip of notes; every builder makes the same one.
struct Song {
    TestDocument doc;
    uint32_t track, voice, clip, other;
    std::vector<uint64_t> notes;

    Song() {
        track = doc->addStringTrack("Gtr", 0);
        voice = doc->addVoice(track);
        clip = doc->addClip(track, 7680);
        other = doc->addClip(track, 7680);
        doc->addPlacement(voice, clip, 0);
        notes.push_back(putFrettedNote(&doc.d, clip, 0, 0, 3));
        notes.push_back(putFrettedNote(&doc.d, clip, 480, 1, 5));
        notes.push_back(putFrettedNote(&doc.d, clip, 960, 2, 7));
        notes.push_back(putFrettedNote(&doc.d, clip, 4000, 3, 2));
        Marker a{doc->takeNextId(), 0, 1920, {}, {}};
        Marker b{doc->takeNextId(), 0, 3840, {}, {}};
        Marker::setName(a, "Verse");
        Marker::setName(b, "Chorus");
        putRow(&doc.d, kRecordMarker, a);
        putRow(&doc.d, kRecordMarker, b);
        Layer l{};
        l.id = doc->takeNextId();
        l.order = 1;
        l.count = 1;
        Layer::setName(l, "Band");
        l.tracks[0] = track;
        l.levels[0] = 1000;
        putRow(&doc.d, kRecordLayer, l);
    }
};

TEST(ContentHash, EmptyDocumentHashesTheRowsInitMakes) {
    TestDocument doc;
    // The opening tempo point (tick, bpm) and the opening meter row.
    unsigned char bytes[24] = {};
    double bpm = 120.0;
    std::memcpy(bytes + 8, &bpm, 8);
    std::memcpy(bytes + 16, &doc->meters.meters[0], 8);
    ASSERT_EQ(doc->tempo.points.count, 1u);
    ASSERT_EQ(doc->meters.meters.count, 1u);
    EXPECT_EQ(doc->contentHash(), fnv1a64(bytes, sizeof bytes));
}

// Bytes in the order the hash reads them, little-endian.
struct HashedBytes {
    std::vector<unsigned char> bytes;
    void add(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    template <class T>
    void value(T v) {
        add(&v, sizeof v);
    }
    uint64_t hash() const { return fnv1a64(bytes.data(), bytes.size()); }
};

// A song of one of each: the hash is FNV-1a 64 over entities (slot,
// generation, snapshot), clip lists, tracks, voices, clip rows without
// their audio, placements, tempo (tick, bpm) and the whole rows of the
// other tables, in that order; computed here from the rows themselves.
TEST(ContentHash, HashesTheSongsBytesInTheirOrder) {
    TestDocument doc;
    const uint32_t track = doc->addStringTrack("Gtr", 0);
    const uint32_t voice = doc->addVoice(track);
    const uint32_t clip = doc->addClip(track, 3840);
    const uint32_t placement = doc->addPlacement(voice, clip, 960);
    const uint64_t note = putFrettedNote(&doc.d, clip, 480, 1, 5);
    Marker marker{doc->takeNextId(), 0, 1920, {}, {}};
    Marker::setName(marker, "Verse");
    putRow(&doc.d, kRecordMarker, marker);

    HashedBytes want;
    want.value(uint32_t(note));        // slot index
    want.value(uint32_t(note >> 32));  // generation
    const EntitySnapshot snapshot = snapshotOf(doc.d, note);
    want.add(&snapshot, sizeof snapshot);
    want.value(clip);
    want.value(uint32_t(1));
    want.value(note);
    want.value(uint32_t(0));  // no chords
    want.add(doc->trackById(track), sizeof(Track));
    want.add(doc->voiceById(voice), sizeof(Voice));
    unsigned char row[kMaxRowSize];
    ASSERT_TRUE(doc->get(kRecordClipContent, clip, row));
    want.add(row + 4, 68);  // track, length, mods and name
    want.add(row + offsetof(ClipContent, read), sizeof(ClipRead));
    want.add(doc->placementById(placement), sizeof(Placement));
    want.value(int64_t(0));
    want.value(120.0);
    want.add(&doc->meters.meters[0], sizeof(Meter));
    ASSERT_TRUE(doc->get(kRecordMarker, marker.id, row));
    want.add(row, sizeof(Marker));
    EXPECT_EQ(doc->contentHash(), want.hash());
}

// Two songs made by the same operations hash alike, even when their tables
// sit in blocks of other sizes (the hash reads rows, not memory).
TEST(ContentHash, SameOperationsHashEqually) {
    Song a, b;
    EXPECT_EQ(a.doc->contentHash(), b.doc->contentHash());
    b.doc->markers.grow(1000);
    b.doc->tracks.grow(500);
    b.doc->contents.grow(300);
    EXPECT_EQ(a.doc->contentHash(), b.doc->contentHash());
    // One more operation on one of them tells them apart.
    putFrettedNote(&b.doc.d, b.clip, 5000, 4, 1);
    EXPECT_NE(a.doc->contentHash(), b.doc->contentHash());
}

TEST(ContentHash, EditsThatCountAndEditsThatDoNot) {
    struct Case {
        const char* name;
        std::function<void(Song&)> edit;
        bool changes;
    };
    const std::vector<Case> cases = {
        {"note velocity",
         [](Song& s) {
             EntitySnapshot n = snapshotOf(s.doc.d, s.notes[1]);
             n.noteCore.velocity = 91;
             s.doc->putEntity(s.notes[1], &n, nullptr);
         },
         true},
        {"track name",
         [](Song& s) {
             Track t = *s.doc->trackById(s.track);
             setRowText(t.name, sizeof t.name, "Lead");
             putRow(&s.doc.d, kRecordTrack, t);
         },
         true},
        {"layer level",
         [](Song& s) {
             Layer l = s.doc->layers[0];
             l.levels[0] = 999;
             putRow(&s.doc.d, kRecordLayer, l);
         },
         true},
        {"marker order",
         [](Song& s) {
             Marker a = s.doc->markers[0], b = s.doc->markers[1];
             std::swap(a.tick, b.tick);
             putRow(&s.doc.d, kRecordMarker, a);
             putRow(&s.doc.d, kRecordMarker, b);
         },
         true},
        {"a note deleted", [](Song& s) { s.doc->putEntity(s.notes[3], nullptr, nullptr); }, true},
        {"tempo", [](Song& s) { putRow(&s.doc.d, kRecordTempoPoint, TempoPointRow{0, 121.0, 0, {}}); }, true},
        {"loop", [](Song& s) { s.doc->setLoop(0, 3840, true); }, false},
        {"song id", [](Song& s) { s.doc->songId[3] = 7; }, false},
        {"tempo ramp flag", [](Song& s) { putRow(&s.doc.d, kRecordTempoPoint, TempoPointRow{0, 120.0, 1, {}}); },
         false},
        {"audio source and offset",
         [](Song& s) {
             ClipContent c;
             s.doc->get(kRecordClipContent, s.clip, &c);
             c.source = 12;
             c.offset = 1.5;
             putRow(&s.doc.d, kRecordClipContent, c);
         },
         false},
        {"cover and sync leader",
         [](Song& s) {
             s.doc->cover = 3;
             s.doc->setSyncLeader(kSyncLeaderTab);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Song s;
        uint64_t before = s.doc->contentHash();
        c.edit(s);
        EXPECT_EQ(s.doc->contentHash() != before, c.changes);
    }
}

// Random puts of every row kind and every component. A put that changes what
// the Document stores (in the hashed bytes) changes the hash; putting the old
// bytes back brings the old hash back.
struct HashProperty {
    TestDocument doc;
    std::mt19937 rng;
    uint32_t fretted = 0, keys = 0, clip = 0, clip2 = 0, keysClip = 0, autoClip = 0, autoClip2 = 0;
    std::vector<uint64_t> entities;
    EntitySnapshot rich;  // one of every note component, for adding components
    uint32_t checkedRows[kRecordKindCount + 1] = {};
    uint32_t checkedComponents[kComponentCount] = {};
    uint32_t unchanged = 0;

    explicit HashProperty(uint32_t seed) : rng(seed) {}

    uint32_t pick(uint32_t n) { return uint32_t(rng() % n); }

    void build() {
        Document& d = doc.d;
        fretted = d.addStringTrack("Gtr", 0);
        Track k;
        d.makeKeysTrack(&k, "Keys", 0, 21, 108);
        putRow(&d, kRecordTrack, k);
        keys = k.id;
        uint32_t voice = d.addVoice(fretted);
        clip = d.addClip(fretted, 7680);
        clip2 = d.addClip(fretted, 3840);
        keysClip = d.addClip(keys, 7680);
        d.addPlacement(voice, clip, 0);
        AutomationLane lane{d.takeNextId(), fretted, kTargetVolume, 0, 0, 0, 0};
        putRow(&d, kRecordAutomationLane, lane);
        autoClip = d.newAutomation(lane.id, 0, 3840);
        autoClip2 = d.newAutomation(lane.id, 3840, 1920);
        // One plain row of every other kind; put does not judge contents.
        for (uint32_t kind = 1; kind <= kRecordKindCount; ++kind) {
            if (kind == kRecordTrack || kind == kRecordVoice || kind == kRecordClipContent ||
                kind == kRecordPlacement || kind == kRecordAutomationLane || kind == kRecordAutoContent ||
                kind == kRecordAutoPlacement || kind == kRecordTempoPoint || kind == kRecordMeter)
                continue;
            unsigned char row[kMaxRowSize] = {};
            uint32_t key = isIdKeyedKind(kind) ? d.takeNextId() : kind == kRecordKeySignature ? 4 : 1;
            std::memcpy(row, &key, 4);
            d.put(kind, key, row, nullptr, nullptr, UINT32_MAX);
        }
        putRow(&d, kRecordTempoPoint, TempoPointRow{1920, 90.0, 0, {}});
        putRow(&d, kRecordMeter, Meter{2, 3, 4, 0, 0});

        rich.clear();
        rich.mask = ComponentBit::kAll & ~(ComponentBit::kAutomationPoint | ComponentBit::kPointClip |
                                           ComponentBit::kChord | ComponentBit::kChordClip);
        rich.noteCore = NoteCore{100, 240, 80, 0, 0, {}};
        rich.stringFret.string = 1;
        rich.stringFret.fret = 2;
        rich.articulations.bits = 1;
        rich.noteClip.clip = int32_t(clip);
        setRowText(rich.lyric.text, sizeof rich.lyric.text, "la");
        setRowText(rich.noteText.text, sizeof rich.noteText.text, "x");
        rich.fingering.finger = 1;
        rich.noteHints.stem = 1;
        rich.nudge.x[0] = 1;
        rich.techniqueChoice.technique = 1;
        rich.ornament.tremolo = 8;
        rich.graces.count = 1;
        rich.graces.notes[0] = GraceNote{-60, 60, 1, 3, 90, 0};
        rich.mods.count = 1;
        rich.mods.curves[0].target = ModTarget::kLevel;
        rich.mods.curves[0].pointCount = 1;
        rich.mods.curves[0].points[0] = ModPoint{0, 100};
        setRowText(rich.verses.text[0], sizeof rich.verses.text[0], "one");

        for (int i = 0; i < 12; ++i) {
            EntitySnapshot s;
            s.clear();
            uint32_t what = pick(4);
            if (what == 0) {
                s.mask = ComponentBit::kAutomationPoint | ComponentBit::kPointClip;
                s.automationPoint.tick = pick(3840);
                s.automationPoint.value = 64;
                s.pointClip.clip = int32_t(autoClip);
            } else if (what == 1) {
                s.mask = ComponentBit::kChord | ComponentBit::kChordClip;
                s.chord.start = pick(7680);
                s.chord.setName("Am");
                s.chordClip.clip = int32_t(clip);
            } else {
                s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip | ComponentBit::kStringFret;
                s.noteCore = NoteCore{int64_t(pick(7680)), 120, 90, 0, 0, {}};
                s.noteClip.clip = int32_t(clip);
                s.stringFret.string = uint8_t(pick(6));
                s.stringFret.fret = int8_t(pick(12));
                if (what == 3) {
                    s.mask &= ~ComponentBit::kStringFret;
                    s.stringFret = StringFret{};
                    s.noteClip.clip = int32_t(keysClip);
                    s.noteCore.pitch = uint8_t(40 + pick(40));
                }
            }
            ASSERT_TRUE(isRecordValid(d, s));
            uint64_t h;
            d.newEntityId(&h);
            d.putEntity(h, &s, nullptr);
            entities.push_back(h);
        }
    }

    // The bytes of a stored row the hash reads.
    static bool sameHashedBytes(uint32_t kind, const unsigned char* a, const unsigned char* b) {
        uint32_t size = recordSize(kind);
        for (uint32_t i = 0; i < size; ++i) {
            if (kind == kRecordClipContent && i >= offsetof(ClipContent, source) && i < offsetof(ClipContent, read))
                continue;
            if (kind == kRecordTempoPoint && i >= offsetof(TempoPointRow, ramp)) continue;
            if (a[i] != b[i]) return false;
        }
        return true;
    }

    // Bytes a test may not change in a replaced row: the key, and the owners
    // a stored row must keep.
    bool mayChange(uint32_t kind, uint32_t offset, const unsigned char* row) const {
        if (offset < 4) return false;
        if (kind == kRecordClipContent && offset < 8) {
            const StoredClip* c = doc.d.clipById(rowKey(row));
            return c->notes.count == 0;
        }
        if (kind == kRecordAutomationLane) return offset >= 9;
        if (kind == kRecordAutoContent) return offset >= 8;
        return true;
    }

    // Sets the new row of kinds that are not free bytes; false to skip.
    bool shapeRow(uint32_t kind, unsigned char* row) {
        if (kind == kRecordTempoPoint) {
            TempoPointRow t;
            std::memcpy(&t, row, sizeof t);
            if (pick(2))
                t.bpm = 20.0 + pick(280);
            else
                t.ramp ^= 1;
            std::memcpy(row, &t, sizeof t);
            return true;
        }
        if (kind == kRecordMeter) {
            Meter m;
            std::memcpy(&m, row, sizeof m);
            m.numerator = uint8_t(1 + pick(12));
            m.denominator = uint8_t(1u << pick(6));
            m.pickup = uint8_t(pick(2));
            std::memcpy(row, &m, sizeof m);
            return true;
        }
        uint32_t offset = 4 + pick(recordSize(kind) - 4);
        if (!mayChange(kind, offset, row)) return false;
        row[offset] = uint8_t(rng());
        if (kind == kRecordTrack) {
            Track t;
            std::memcpy(&t, row, sizeof t);
            return isTrackRowValid(doc.d, t);
        }
        return true;
    }

    void rowStep() {
        Document& d = doc.d;
        uint32_t kind = 1 + pick(kRecordKindCount);
        uint32_t count = 0;
        d.find(kind, 0, &count);
        ASSERT_GT(count, 0u);
        uint32_t key;
        if (kind == kRecordTempoPoint)
            key = uint32_t(d.tempo.points[pick(count)].tick);
        else if (kind == kRecordMeter)
            key = d.meters.meters[pick(count)].bar;
        else {
            TableView t;
            ASSERT_TRUE(tableView(d, kind, &t));
            key = rowKey(t.data + uint64_t(pick(count)) * t.stride);
        }
        unsigned char old[kMaxRowSize], row[kMaxRowSize], stored[kMaxRowSize];
        ASSERT_TRUE(d.get(kind, key, old));
        std::memcpy(row, old, kMaxRowSize);
        if (!shapeRow(kind, row)) return;
        uint64_t before = d.contentHash();
        d.put(kind, key, row, nullptr, nullptr, UINT32_MAX);
        ASSERT_TRUE(d.get(kind, key, stored));
        bool same = sameHashedBytes(kind, old, stored);
        EXPECT_EQ(d.contentHash() == before, same) << "kind " << kind;
        unchanged += same;
        checkedRows[kind] += !same;
        d.put(kind, key, old, nullptr, nullptr, UINT32_MAX);
        EXPECT_EQ(d.contentHash(), before) << "kind " << kind;
    }

    void entityStep() {
        Document& d = doc.d;
        uint64_t id = entities[pick(uint32_t(entities.size()))];
        EntitySnapshot old = snapshotOf(d, id), next = old;
        uint32_t c = pick(kComponentCount);
        uint32_t bit = 1u << c;
        unsigned char* bytes = static_cast<unsigned char*>(next.component(c));
        if (!(next.mask & bit) || pick(4) == 0) {
            // Add or drop the whole component.
            next.mask ^= bit;
            if (next.mask & bit)
                std::memcpy(bytes, rich.component(c), kComponentSizes[c]);
            else
                std::memset(bytes, 0, kComponentSizes[c]);
        } else if (c == 4 || c == 7 || c == 11) {
            // A clip reference moves to another clip of the same kind.
            int32_t* ref = reinterpret_cast<int32_t*>(bytes);
            if (c == 7)
                *ref = int32_t(uint32_t(*ref) == autoClip ? autoClip2 : autoClip);
            else
                *ref = int32_t(uint32_t(*ref) == clip ? clip2 : clip);
        } else {
            bytes[pick(kComponentSizes[c])] = uint8_t(rng());
        }
        if (!isRecordValid(d, next)) return;
        uint64_t before = d.contentHash();
        d.putEntity(id, &next, nullptr);
        EntitySnapshot stored = snapshotOf(d, id);
        bool same = std::memcmp(&stored, &old, sizeof old) == 0;
        EXPECT_EQ(d.contentHash() == before, same) << "component " << c;
        unchanged += same;
        checkedComponents[c] += !same;
        d.putEntity(id, &old, nullptr);
        EXPECT_EQ(d.contentHash(), before) << "component " << c;
    }

    // A row or an entity comes and goes.
    void lifeStep() {
        Document& d = doc.d;
        uint64_t before = d.contentHash();
        if (pick(2)) {
            uint64_t id = entities[pick(uint32_t(entities.size()))];
            EntitySnapshot old = snapshotOf(d, id);
            d.putEntity(id, nullptr, nullptr);
            EXPECT_NE(d.contentHash(), before);
            d.putEntity(id, &old, nullptr);
        } else {
            Marker m{d.takeNextId(), 0, int64_t(pick(9000)), {}, {}};
            putRow(&d, kRecordMarker, m);
            EXPECT_NE(d.contentHash(), before);
            d.put(kRecordMarker, m.id, nullptr, nullptr, nullptr, 0);
        }
        EXPECT_EQ(d.contentHash(), before);
    }
};

TEST(ContentHash, EveryStoredChangeChangesTheHash) {
    HashProperty p(20240611);
    ASSERT_NO_FATAL_FAILURE(p.build());
    for (int i = 0; i < 6000 && !::testing::Test::HasFailure(); ++i) {
        uint32_t what = p.pick(10);
        if (what < 5)
            p.rowStep();
        else if (what < 9)
            p.entityStep();
        else
            p.lifeStep();
    }
    if (::testing::Test::HasFailure()) return;
    // Every kind and every component was really changed at least once.
    for (uint32_t kind = 1; kind <= kRecordKindCount; ++kind) EXPECT_GT(p.checkedRows[kind], 0u) << "kind " << kind;
    for (uint32_t c = 0; c < kComponentCount; ++c) EXPECT_GT(p.checkedComponents[c], 0u) << "component " << c;
}

TEST(ClipRangeHash, EmptyRangeAndMissingClip) {
    Song s;
    EXPECT_EQ(s.doc->clipRangeHash(s.clip, 5000, 100), 0x9e3779b97f4a7c15ull);
    EXPECT_EQ(s.doc->clipRangeHash(s.other, 0, 7680), 0x9e3779b97f4a7c15ull);
    EXPECT_EQ(s.doc->clipRangeHash(s.clip, 0, 0), 0x9e3779b97f4a7c15ull);
    EXPECT_EQ(s.doc->clipRangeHash(9999, 0, 7680), 0u);
    // Extreme ranges answer without overflow.
    EXPECT_EQ(s.doc->clipRangeHash(s.clip, INT64_MIN, INT64_MAX), 0x9e3779b97f4a7c15ull);
    EXPECT_EQ(s.doc->clipRangeHash(s.clip, 0, INT64_MAX), s.doc->clipRangeHash(s.clip, 0, 4001));
    EXPECT_EQ(s.doc->clipRangeHash(s.clip, INT64_MAX, INT64_MAX), 0x9e3779b97f4a7c15ull);
}

TEST(ClipRangeHash, OneNoteMatchesItsFormula) {
    Song s;
    EntitySnapshot n = snapshotOf(s.doc.d, s.notes[1]);
    n.noteCore.start -= 400;
    n.noteClip.clip = 0;
    n.noteCore.pitch = 0;
    uint64_t h = fnv1a64Continue(0x14650fb0739d0383ull, &n, sizeof n);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    EXPECT_EQ(s.doc->clipRangeHash(s.clip, 400, 100), 0x9e3779b97f4a7c15ull + h);
}

TEST(ClipRangeHash, IndependentOfPositionOrderAndClip) {
    Song s;
    uint64_t range = s.doc->clipRangeHash(s.clip, 0, 1920);
    EXPECT_NE(range, s.doc->clipRangeHash(s.clip, 0, 960));  // the note at 960 left out
    // The same notes in the other clip, put in the opposite order, 960 later.
    for (int i = 2; i >= 0; --i) {
        EntitySnapshot n = snapshotOf(s.doc.d, s.notes[size_t(i)]);
        n.noteClip.clip = int32_t(s.other);
        n.noteCore.start += 960;
        uint64_t h;
        s.doc->newEntityId(&h);
        s.doc->putEntity(h, &n, nullptr);
    }
    EXPECT_EQ(s.doc->clipRangeHash(s.other, 960, 1920), range);
    // Moving the clip's own notes by 960 and the range with them.
    for (int i = 0; i < 3; ++i) {
        EntitySnapshot n = snapshotOf(s.doc.d, s.notes[size_t(i)]);
        n.noteCore.start += 960;
        s.doc->putEntity(s.notes[size_t(i)], &n, nullptr);
    }
    EXPECT_EQ(s.doc->clipRangeHash(s.clip, 960, 1920), range);
}

TEST(ClipRangeHash, RefrettingToTheSamePitchCounts) {
    Song s;
    EntitySnapshot n = snapshotOf(s.doc.d, s.notes[0]);  // string 0 fret 3
    uint64_t before = s.doc->clipRangeHash(s.clip, 0, 480);
    int32_t pitch = s.doc->pitchAt(s.clip, 0, 3);
    ASSERT_EQ(s.doc->pitchAt(s.clip, 1, 8), pitch);  // B string, fret 8 = high E string, fret 3
    n.stringFret.string = 1;
    n.stringFret.fret = 8;
    s.doc->putEntity(s.notes[0], &n, nullptr);
    EXPECT_EQ(snapshotOf(s.doc.d, s.notes[0]).noteCore.pitch, pitch);
    EXPECT_NE(s.doc->clipRangeHash(s.clip, 0, 480), before);
}

TEST(ClipRangeHash, ReadBarNoticesAHandEdit) {
    Song s;
    ReadBar bar{s.doc->takeNextId(), s.clip, 0, 1920, 0, 1, 0, 0, 0};
    bar.hash = s.doc->clipRangeHash(s.clip, 0, 1920);
    EXPECT_FALSE(ReadBar::isEdited(s.doc.d, bar));
    // A note outside the bar leaves it alone; one inside does not.
    EntitySnapshot n = snapshotOf(s.doc.d, s.notes[3]);
    n.noteCore.velocity = 30;
    s.doc->putEntity(s.notes[3], &n, nullptr);
    EXPECT_FALSE(ReadBar::isEdited(s.doc.d, bar));
    n = snapshotOf(s.doc.d, s.notes[2]);
    n.noteCore.length = 480;
    s.doc->putEntity(s.notes[2], &n, nullptr);
    EXPECT_TRUE(ReadBar::isEdited(s.doc.d, bar));
    bar.clip = 9999;
    EXPECT_TRUE(ReadBar::isEdited(s.doc.d, bar));
}

}  // namespace
}  // namespace kv
