#include "core/model/ChordNotes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/model/Document.h"

namespace kv {
namespace {

// A song with a standard-tuned guitar and a drum kit, one clip each.
class ChordNotes : public ::testing::Test {
protected:
    Document doc;
    uint32_t guitarClip = 0;
    uint32_t drumClip = 0;

    void SetUp() override {
        doc.init(nullptr);
        uint32_t guitar = doc.addStringTrack("Guitar", 0);
        uint32_t drums = doc.addDrumTrack("Drums", 0);
        doc.addVoice(guitar);
        doc.addVoice(drums);
        guitarClip = doc.addClip(guitar, 3840);
        drumClip = doc.addClip(drums, 3840);
    }
    void TearDown() override { doc.free(); }

    uint64_t note(uint32_t clip, uint8_t string, int8_t fret, int64_t start = 0, int64_t length = 960,
                  bool dead = false) {
        EntitySnapshot s;
        s.clear();
        s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip | ComponentBit::kStringFret;
        s.noteCore.start = start;
        s.noteCore.length = length;
        s.noteCore.velocity = 100;
        s.noteClip.clip = int32_t(clip);
        s.stringFret.string = string;
        s.stringFret.fret = fret;
        if (dead) {
            s.mask |= ComponentBit::kArticulations;
            s.articulations.bits = ArticulationBit::kDeadNote;
        }
        uint64_t id;
        doc.newEntityId(&id);
        doc.putEntity(id, &s, nullptr);
        return id;
    }

    std::string name(const std::vector<uint64_t>& notes, int32_t key = 0) {
        char out[32];
        std::memset(out, 'x', sizeof out);
        uint32_t n = nameChordOfNotes(doc, notes.data(), uint32_t(notes.size()), key, out, sizeof out);
        EXPECT_EQ(n, std::strlen(out));
        return out;
    }
};

TEST_F(ChordNotes, NamesTheNotesOverTheLowest) {
    // Open G7: 3 2 0 0 0 1 from the 6th string.
    std::vector<uint64_t> g7 = {note(guitarClip, 5, 3), note(guitarClip, 4, 2), note(guitarClip, 3, 0),
                                note(guitarClip, 2, 0), note(guitarClip, 1, 0), note(guitarClip, 0, 1)};
    EXPECT_EQ(name(g7), "G7");
    // Open C with the low E under it.
    std::vector<uint64_t> cOverE = {note(guitarClip, 4, 3), note(guitarClip, 3, 2), note(guitarClip, 2, 0),
                                    note(guitarClip, 5, 0)};
    EXPECT_EQ(name(cOverE), "C/E");
    // Spelled in the key.
    std::vector<uint64_t> dFlat = {note(guitarClip, 4, 4), note(guitarClip, 3, 3), note(guitarClip, 2, 1)};
    EXPECT_EQ(name(dFlat, 0), "C♯");
    EXPECT_EQ(name(dFlat, -4), "D♭");
}

TEST_F(ChordNotes, LeavesOutDeadNotesDrumsAndDeletedNotes) {
    std::vector<uint64_t> g = {note(guitarClip, 5, 3), note(guitarClip, 4, 2), note(guitarClip, 3, 0),
                               note(guitarClip, 2, 0), note(guitarClip, 1, 0)};
    g.push_back(note(guitarClip, 0, 1, 0, 960, true));  // a dead F
    EXPECT_EQ(name(g), "G");
    g.push_back(note(drumClip, 0, 0));  // a drum hit below the chord
    EXPECT_EQ(name(g), "G");
    uint64_t gone = note(guitarClip, 0, 1);
    doc.putEntity(gone, nullptr, nullptr);
    g.push_back(gone);
    g.push_back(0);
    g.push_back(0xFFFFFFFFFFFFull);
    EXPECT_EQ(name(g), "G");
}

TEST_F(ChordNotes, TakesAtMost64Notes) {
    uint64_t c = note(guitarClip, 4, 3);
    std::vector<uint64_t> notes(64, c);
    notes.push_back(note(guitarClip, 3, 2));
    notes.push_back(note(guitarClip, 2, 0));
    EXPECT_EQ(name(notes), "");  // only the C counts
    notes.erase(notes.begin(), notes.begin() + 2);  // now the G is the 64th
    EXPECT_EQ(name(notes), "C");
}

TEST_F(ChordNotes, NothingToName) {
    EXPECT_EQ(name({}), "");
    EXPECT_EQ(name({note(guitarClip, 4, 3)}), "");
    char out[4] = "abc";
    EXPECT_EQ(nameChordOfNotes(doc, nullptr, 3, 0, out, sizeof out), 0u);
    EXPECT_STREQ(out, "");
}

TEST_F(ChordNotes, ChordSoundingAtATick) {
    note(guitarClip, 5, 0, 0, 1920);  // low E held through both chords
    note(guitarClip, 4, 3, 0, 960);   // C
    note(guitarClip, 3, 2, 0, 960);   // E
    note(guitarClip, 2, 0, 0, 960);   // G
    note(guitarClip, 3, 5, 960, 960);  // G
    note(guitarClip, 2, 4, 960, 960);  // B
    note(guitarClip, 1, 3, 960, 960);  // D
    struct Case {
        int64_t tick;
        const char* name;
    } cases[] = {{0, "C/E"}, {959, "C/E"}, {960, "Em7"}, {1919, "Em7"}, {1920, ""}, {-1, ""}};
    for (const Case& c : cases) {
        char out[32];
        uint32_t n = nameChordAt(doc, guitarClip, c.tick, 0, out, sizeof out);
        EXPECT_STREQ(out, c.name) << c.tick;
        EXPECT_EQ(n, std::strlen(c.name)) << c.tick;
    }
    char out[8] = "x";
    EXPECT_EQ(nameChordAt(doc, 999999, 0, 0, out, sizeof out), 0u);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(nameChordAt(doc, drumClip, 0, 0, out, sizeof out), 0u);
}

}  // namespace
}  // namespace kv
