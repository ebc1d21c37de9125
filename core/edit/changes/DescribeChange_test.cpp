#include "core/edit/changes/DescribeChange.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/edit/EditTesting.h"
#include "core/edit/changes/ChangeSet.h"
#include "core/l10n/L10nTesting.h"
#include "core/net/SongImage.h"

namespace kv {
namespace {

// A guitar clip with two notes and a keys clip with one, kept as the before
// version; the edit makes the after version.
struct Described : EditFixture {
    Document before;
    uint32_t guitar = 0, keysClip = 0;
    uint64_t fretted = 0, keysNote = 0;

    Described() {
        guitar = guitarClip(3840 * 4, 0);
        fretted = note(guitar, 0, 1, 3);
        Track k;
        d.makeKeysTrack(&k, "Piano", 0, 21, 108);
        d.put(kRecordTrack, k.id, &k, nullptr, nullptr, UINT32_MAX);
        const uint32_t v = d.addVoice(k.id);
        keysClip = d.addClip(k.id, 3840);
        d.addPlacement(v, keysClip, 0);
        EntitySnapshot s;
        s.clear();
        s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip;
        s.noteCore.length = 480;
        s.noteCore.velocity = 80;
        s.noteCore.pitch = 60;
        s.noteClip.clip = int32_t(keysClip);
        d.newEntityId(&keysNote);
        d.putEntity(keysNote, &s, nullptr);
        EXPECT_TRUE(SongImage::copySong(d, nullptr, &before));
    }
    ~Described() { before.free(); }

    // The texts of every change, "object | how", joined by "; ".
    std::string describe() {
        ChangeSet set;
        set.init(nullptr);
        Document::diff(before, d, nullptr, &set);
        std::string out;
        for (const Change& c : set.changes) {
            char object[96], how[96];
            describeChange(set, c, before, d, object, sizeof object, how, sizeof how);
            if (!out.empty()) out += "; ";
            out += std::string(object) + " | " + how;
        }
        set.free();
        return out;
    }
};

struct EditCase {
    const char* why;
    std::function<void(Described&)> edit;
    const char* expected;
};

class DescribeChange : public L10nTest {};

TEST_F(DescribeChange, NamesEachKindOfChange) {
    const EditCase cases[] = {
        {"fret moved on its string", [](Described& f) { f.e.setFret(f.fretted, 5); }, "Note | fret 3 → 5"},
        {"keys note one semitone up: another place", [](Described& f) { f.e.setPitch(f.keysNote, 61); },
         "Note | added · C♯4; Note | removed · C4"},
        {"added fretted note",
         [](Described& f) {
             uint64_t out;
             f.e.addFrettedNote(f.guitar, 960, 240, 0, 7, 90, &out);
         },
         "Note | added · string 1, fret 7"},
        {"removed keys note", [](Described& f) { f.e.deleteNote(f.keysNote); }, "Note | removed · C4"},
        {"only longer", [](Described& f) { f.e.setNoteLength(f.fretted, 480); }, "Note | longer"},
        {"longer and softer: length first",
         [](Described& f) {
             f.e.setNoteLength(f.fretted, 120);
             f.e.setVelocity(f.fretted, 20);
         },
         "Note | shorter"},
        {"velocity", [](Described& f) { f.e.setVelocity(f.fretted, 64); }, "Note | velocity 100 → 64"},
        {"renamed and louder: the rename wins",
         [](Described& f) {
             f.e.renameTrack(f.d.tracks[0].id, "Lead");
             f.e.setTrackVolume(f.d.tracks[0].id, 20);
         },
         "Track “Lead” | renamed from “Guitar”"},
        {"solo only", [](Described& f) { f.e.setTrackSolo(f.d.tracks[0].id, true); },
         "Track “Guitar” | mute or solo changed"},
        {"capo", [](Described& f) { f.e.setCapo(f.d.tracks[0].id, 2); }, "Track “Guitar” | capo 0 → 2; Note | changed"},
        {"placement moved and longer",
         [](Described& f) {
             f.e.movePlacement(f.d.placements[0].id, 3840 * 2, 0);
             f.e.setPlacementSpan(f.d.placements[0].id, 3840 * 8);
         },
         "Clip | moved"},
        {"tempo changed", [](Described& f) { f.e.setTempo(0, 96.0); }, "Tempo | 120 → 96 BPM"},
        {"tempo rounded", [](Described& f) { f.e.setTempo(0, 97.6); }, "Tempo | 120 → 98 BPM"},
        {"meter changed", [](Described& f) { f.e.setTimeSignature(0, 3, 4); }, "Time signature | 4/4 → 3/4"},
        {"meter added", [](Described& f) { f.e.setTimeSignature(2, 6, 8); }, "Time signature | added · 6/8"},
        {"marker added",
         [](Described& f) {
             uint32_t out;
             f.e.addMarker(0, "Chorus", 0, &out);
         },
         "Marker “Chorus” | added"},
    };
    for (const EditCase& c : cases) {
        Described f;
        c.edit(f);
        EXPECT_EQ(f.describe(), c.expected) << c.why;
    }
}

TEST_F(DescribeChange, TempoRemovedAndLongNamesCut) {
    {
        Described f;
        f.e.setTempo(3840, 120.0);
        f.before.free();
        ASSERT_TRUE(SongImage::copySong(f.d, nullptr, &f.before));
        f.e.removeTempoChange(3840);
        EXPECT_EQ(f.describe(), "Tempo | removed · 120 BPM");
    }
    {
        Described f;
        const std::string longName = "A very long track name that goes on and on and on";
        f.e.renameTrack(f.d.tracks[0].id, longName.c_str());
        EXPECT_EQ(f.describe(), "Track “" + longName.substr(0, 40) + "” | renamed from “Guitar”");
    }
}

TEST_F(DescribeChange, FollowsTheCatalogue) {
    ASSERT_TRUE(loadTestCatalog("fr-FR", R"json(
        "Note": {"source": "Note", "text": "Note (fr)"},
        "added": {"source": "added", "text": "ajoutée"},
        "string %u, fret %d": {"source": "string %u, fret %d", "text": "corde %u, case %d"},
        "fret {a} → {b}": {"source": "fret {a} → {b}", "text": "case {a} → {b}"},
        "velocity {a} → {b}": {"source": "velocity {a} → {b}", "text": "vélocité %s {a} → {b}"})json"));
    {
        Described f;
        uint64_t out;
        f.e.addFrettedNote(f.guitar, 960, 240, 0, 7, 90, &out);
        EXPECT_EQ(f.describe(), "Note (fr) | ajoutée · corde 1, case 7");
    }
    {
        Described f;
        f.e.setFret(f.fretted, 5);
        EXPECT_EQ(f.describe(), "Note (fr) | case 3 → 5");
    }
}

TEST_F(DescribeChange, NamesANewPitchOfAChangedKeysNote) {
    // Versions compared elsewhere may pair a keys note with a new pitch.
    ChangeSet set;
    set.init(nullptr);
    EntitySnapshot was;
    was.clear();
    was.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip;
    was.noteCore.pitch = 60;
    EntitySnapshot now = was;
    now.noteCore.pitch = 61;
    set.beforeEntities.push(was);
    set.afterEntities.push(now);
    const Change c{kChangeChanged, kChangeNote, 0, 0, 0, 0, 0, 0, 0};
    Document d;
    d.init(nullptr);
    char object[32], how[8], narrow[10];
    describeChange(set, c, d, d, object, sizeof object, how, sizeof how);
    EXPECT_STREQ(object, "Note");
    EXPECT_STREQ(how, "C4 → ") << "cut to the buffer at a character boundary";
    describeChange(set, c, d, d, object, sizeof object, narrow, sizeof narrow);
    EXPECT_STREQ(narrow, "C4 → C") << "never half of the sharp sign";
    char wide[32];
    describeChange(set, c, d, d, object, sizeof object, wide, sizeof wide);
    EXPECT_STREQ(wide, "C4 → C♯4");
    d.free();
    set.free();
}

TEST(PitchClassName, SpellsForTheKey) {
    EXPECT_STREQ(pitchClassName(1, 2), "C♯");
    EXPECT_STREQ(pitchClassName(1, 3), "C♯");
    EXPECT_STREQ(pitchClassName(1, -4), "D♭");
    EXPECT_STREQ(pitchClassName(3, 0), "E♭");
    EXPECT_STREQ(pitchClassName(3, 4), "D♯");
    EXPECT_STREQ(pitchClassName(13, 0), "C♯") << "taken modulo 12";
    EXPECT_STREQ(pitchClassName(-1, 0), "B");
}

}  // namespace
}  // namespace kv
