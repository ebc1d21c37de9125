#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/edit/EditTesting.h"

namespace kv {
namespace {

using CB = ComponentBit;

struct NoteEditsTest : ::testing::Test, EditFixture {
    uint32_t clip = guitarClip();
    uint64_t n = note(clip, 0, 0, 3);  // E string, fret 3

    uint64_t chord() {
        EntitySnapshot s;
        std::memset(&s, 0, sizeof s);
        s.mask = CB::kChord | CB::kChordClip;
        s.chord.setName("Am");
        s.chordClip.clip = int32_t(clip);
        uint64_t id = 0;
        d.newEntityId(&id);
        d.putEntity(id, &s, nullptr);
        return id;
    }
    // Runs an edit and checks that it changed nothing at all.
    void expectUnchanged(EditResult expected, const std::function<EditResult()>& edit, const char* what) {
        const SongState before = captureSong(d);
        const uint32_t steps = e.history.undoStack.count;
        EXPECT_EQ(edit(), expected) << what;
        EXPECT_EQ(e.history.undoStack.count, steps) << what;
        EXPECT_TRUE(captureSong(d) == before) << what;
    }
};

using NoteEdit = std::function<EditResult(Editor&, uint64_t)>;

struct NamedEdit {
    const char* name;
    NoteEdit edit;
};

std::vector<NamedEdit> everyNoteEdit() {
    static const Bend bend{1, {}, {{0, 100}}};
    static const Graces graces{};
    static const ModCurve curve{};
    static const Ornament ornament{8, 0, 0, 0, 0, 0, 0};
    static const uint8_t fingers[3] = {1, 0, 0};
    return {
        {"deleteNote", [](Editor& e, uint64_t h) { return e.deleteNote(h); }},
        {"setNoteStart", [](Editor& e, uint64_t h) { return e.setNoteStart(h, 10); }},
        {"setNoteLength", [](Editor& e, uint64_t h) { return e.setNoteLength(h, 10); }},
        {"setVelocity", [](Editor& e, uint64_t h) { return e.setVelocity(h, 10); }},
        {"setDetune", [](Editor& e, uint64_t h) { return e.setDetune(h, 10); }},
        {"setNoteFlags", [](Editor& e, uint64_t h) { return e.setNoteFlags(h, 1); }},
        {"setNoteTechniqueChoice", [](Editor& e, uint64_t h) { return e.setNoteTechniqueChoice(h, 1); }},
        {"setFingering", [](Editor& e, uint64_t h) { return e.setFingering(h, fingers); }},
        {"setNoteElementOffset", [](Editor& e, uint64_t h) { return e.setNoteElementOffset(h, 1, 3, 3); }},
        {"setNoteText", [](Editor& e, uint64_t h) { return e.setNoteText(h, "x"); }},
        {"setLyric", [](Editor& e, uint64_t h) { return e.setLyric(h, "la", false); }},
        {"setVerseLyric", [](Editor& e, uint64_t h) { return e.setVerseLyric(h, 2, "la", false); }},
        {"setNoteHints", [](Editor& e, uint64_t h) { return e.setNoteHints(h, 1, 0, 0, 0); }},
        {"setNoteSpell", [](Editor& e, uint64_t h) { return e.setNoteSpell(h, 1); }},
        {"setFret", [](Editor& e, uint64_t h) { return e.setFret(h, 5); }},
        {"setString", [](Editor& e, uint64_t h) { return e.setString(h, 1, false); }},
        {"setBend", [](Editor& e, uint64_t h) { return e.setBend(h, &bend); }},
        {"setGraces", [](Editor& e, uint64_t h) { return e.setGraces(h, &graces); }},
        {"setNoteMod", [](Editor& e, uint64_t h) { return e.setNoteMod(h, 0, 0, &curve); }},
        {"setOrnament", [](Editor& e, uint64_t h) { return e.setOrnament(h, &ornament); }},
    };
}

TEST_F(NoteEditsTest, DeadHandlesAndOtherEntitiesAreNoNotes) {
    const uint64_t dead = note(clip, 960, 1, 1);
    d.putEntity(dead, nullptr, nullptr);
    const uint64_t c = chord();
    for (const NamedEdit& op : everyNoteEdit()) {
        for (uint64_t h : {dead, c, uint64_t(0), uint64_t(0xFFFFFFFF00000007ull)})
            expectUnchanged(kEditNoSuchThing, [&] { return op.edit(e, h); }, op.name);
    }
}

TEST_F(NoteEditsTest, RangeChecksThatComeBeforeTheNote) {
    const uint64_t dead = 0;
    expectUnchanged(kEditBadArgument, [&] { return e.setVerseLyric(dead, 5, "la", false); }, "verse 5");
    expectUnchanged(kEditBadArgument, [&] { return e.setNoteElementOffset(dead, 4, 0, 0); }, "element 4");
    expectUnchanged(kEditBadArgument, [&] { return e.setNoteSpell(dead, 2); }, "spell 2");
}

TEST_F(NoteEditsTest, BadArgumentsChangeNothing) {
    Bend tooMany{9, {}, {}};
    Bend farPosition{1, {}, {{1001, 0}}};
    Bend deepBend{1, {}, {{0, -1201}}};
    Bend backwards{2, {}, {{500, 100}, {499, 100}}};
    Graces nine{};
    nine.count = 9;
    const struct {
        const char* name;
        std::function<EditResult()> edit;
    } cases[] = {
        {"negative start", [&] { return e.setNoteStart(n, -1); }},
        {"zero length", [&] { return e.setNoteLength(n, 0); }},
        {"spell -2", [&] { return e.setNoteHints(n, -2, 0, 0, 0); }},
        {"stem 3", [&] { return e.setNoteHints(n, 0, 3, 0, 0); }},
        {"beam 3", [&] { return e.setNoteHints(n, 0, 0, 3, 0); }},
        {"staff 4", [&] { return e.setNoteHints(n, 0, 0, 0, 4); }},
        {"nine bend points", [&] { return e.setBend(n, &tooMany); }},
        {"bend position", [&] { return e.setBend(n, &farPosition); }},
        {"bend cents", [&] { return e.setBend(n, &deepBend); }},
        {"bend order", [&] { return e.setBend(n, &backwards); }},
        {"nine graces", [&] { return e.setGraces(n, &nine); }},
        {"velocity 0", [&] { return e.addFrettedNote(clip, 0, 240, 0, 0, 0, nullptr); }},
        {"velocity 128", [&] { return e.addFrettedNote(clip, 0, 240, 0, 0, 128, nullptr); }},
        {"length 0", [&] { return e.addFrettedNote(clip, 0, 0, 0, 0, 100, nullptr); }},
        {"start -1", [&] { return e.addFrettedNote(clip, -1, 240, 0, 0, 100, nullptr); }},
        {"no clip", [&] { return e.addFrettedNote(9999, 0, 240, 0, 0, 100, nullptr); }},
    };
    for (const auto& c : cases) expectUnchanged(kEditBadArgument, c.edit, c.name);
}

TEST_F(NoteEditsTest, RefusalsChangeNothing) {
    uint64_t out = 77;
    Graces unplayable{};
    unplayable.count = 1;
    unplayable.notes[0] = GraceNote{-120, 120, 0, 99, 80, 0};  // past the 24th fret
    const uint8_t badFinger[3] = {9, 0, 0};
    ModCurve curve{};
    curve.pointCount = 1;
    const struct {
        const char* name;
        std::function<EditResult()> edit;
    } cases[] = {
        {"fret past the neck", [&] { return e.addFrettedNote(clip, 0, 240, 0, 25, 100, &out); }},
        {"seventh string", [&] { return e.addFrettedNote(clip, 0, 240, 6, 0, 100, &out); }},
        {"negative string", [&] { return e.addFrettedNote(clip, 0, 240, -1, 0, 100, &out); }},
        {"grace off the neck", [&] { return e.setGraces(n, &unplayable); }},
        {"finger 9", [&] { return e.setFingering(n, badFinger); }},
        {"fret 25", [&] { return e.setFret(n, 25); }},
        {"string 6", [&] { return e.setString(n, 6, true); }},
        {"string -1", [&] { return e.setString(n, -1, true); }},
        {"mod target 9", [&] { return e.setNoteMod(n, 9, 0, &curve); }},
    };
    for (const auto& c : cases) {
        expectUnchanged(kEditRefused, c.edit, c.name);
    }
    // addFrettedNote clears its out at entry.
    for (int string : {6, -1}) {
        out = 77;
        e.addFrettedNote(clip, 0, 240, string, 0, 100, &out);
        EXPECT_EQ(out, 0u);
    }
}

TEST_F(NoteEditsTest, AddedNoteIsUndoable) {
    uint64_t out = 0;
    ASSERT_EQ(e.addFrettedNote(clip, 480, 240, 1, 5, 90, &out), kEditDone);
    ASSERT_TRUE(d.entities.isAlive(out));
    EntitySnapshot s = get(out);
    EXPECT_EQ(s.mask, CB::kNoteCore | CB::kStringFret | CB::kNoteClip);
    EXPECT_EQ(s.noteCore.pitch, 59 + 5);
    EXPECT_EQ(s.noteCore.velocity, 90);
    EXPECT_STREQ(e.history.undoName(), "");  // an unnamed step of its own
    ASSERT_TRUE(e.history.undo(&d));
    EXPECT_FALSE(d.entities.isAlive(out));
    ASSERT_TRUE(e.history.redo(&d));
    const EntitySnapshot again = get(out);
    EXPECT_EQ(std::memcmp(&s, &again, sizeof s), 0);
}

TEST_F(NoteEditsTest, VelocityAndDetuneClampAndRepeatWithoutASteps) {
    EXPECT_EQ(e.setVelocity(n, 0), kEditDone);
    EXPECT_EQ(get(n).noteCore.velocity, 1);
    EXPECT_EQ(e.setVelocity(n, 300), kEditDone);
    EXPECT_EQ(get(n).noteCore.velocity, 127);
    EXPECT_EQ(e.history.undoStack.count, 2u);
    expectUnchanged(kEditDone, [&] { return e.setVelocity(n, 127); }, "same velocity");
    EXPECT_EQ(e.setDetune(n, -500), kEditDone);
    EXPECT_EQ(get(n).noteCore.detune, -100);
    expectUnchanged(kEditDone, [&] { return e.setDetune(n, -101); }, "same detune");
}

TEST_F(NoteEditsTest, ValuesAlreadySetLeaveNoStep) {
    const uint8_t fingers[3] = {1, 2, 0};
    ASSERT_EQ(e.setFingering(n, fingers), kEditDone);
    ASSERT_EQ(e.setNoteText(n, "let ring"), kEditDone);
    ASSERT_EQ(e.setVerseLyric(n, 3, "la", true), kEditDone);
    ASSERT_EQ(e.setNoteElementOffset(n, 2, 4, -4), kEditDone);
    ASSERT_EQ(e.setNoteTechniqueChoice(n, 2), kEditDone);
    ASSERT_EQ(e.setNoteFlags(n, ArticulationBit::kPalmMute), kEditDone);
    const struct {
        const char* name;
        std::function<EditResult()> edit;
    } cases[] = {
        {"start", [&] { return e.setNoteStart(n, 0); }},
        {"length", [&] { return e.setNoteLength(n, 240); }},
        {"fingering", [&] { return e.setFingering(n, fingers); }},
        {"text", [&] { return e.setNoteText(n, " let ring "); }},
        {"verse", [&] { return e.setVerseLyric(n, 3, "la", true); }},
        {"offset", [&] { return e.setNoteElementOffset(n, 2, 4, -4); }},
        {"technique", [&] { return e.setNoteTechniqueChoice(n, 2); }},
        {"technique 3", [&] { return e.setNoteTechniqueChoice(n, 3); }},
        {"flags", [&] { return e.setNoteFlags(n, ArticulationBit::kPalmMute); }},
        {"fret", [&] { return e.setFret(n, 3); }},
        {"string", [&] { return e.setString(n, 0, false); }},
        {"no hints", [&] { return e.setNoteHints(n, 0, 0, 0, 0); }},
        {"no bend", [&] { return e.setBend(n, nullptr); }},
        {"no ornament", [&] { return e.setOrnament(n, nullptr); }},
        {"no lyric", [&] { return e.setLyric(n, "", false); }},
        {"no mod", [&] { return e.setNoteMod(n, 0, 0, nullptr); }},
    };
    for (const auto& c : cases) expectUnchanged(kEditDone, c.edit, c.name);
}

TEST_F(NoteEditsTest, NoteTextIsTrimmedAndCut) {
    ASSERT_EQ(e.setNoteText(n, "  ab  "), kEditDone);
    EXPECT_STREQ(get(n).noteText.text, "ab");
    ASSERT_EQ(e.setNoteText(n, "   "), kEditDone);
    EXPECT_FALSE(get(n).mask & CB::kNoteText);
    // 30 letters and a three-byte character: the character does not fit.
    std::string longText = std::string(30, 'x') + "\xE2\x82\xAC" + "yy";
    ASSERT_EQ(e.setNoteText(n, longText.c_str()), kEditDone);
    EXPECT_EQ(std::string(get(n).noteText.text), std::string(30, 'x'));
}

TEST_F(NoteEditsTest, LyricsAndVerses) {
    ASSERT_EQ(e.setLyric(n, "sing", true), kEditDone);
    EXPECT_STREQ(get(n).lyric.text, "sing");
    EXPECT_EQ(get(n).lyric.hyphen, 1);
    ASSERT_EQ(e.setVerseLyric(n, 0, nullptr, false), kEditDone);
    EXPECT_FALSE(get(n).mask & CB::kLyric);

    ASSERT_EQ(e.setVerseLyric(n, 2, "two", true), kEditDone);
    ASSERT_EQ(e.setVerseLyric(n, 4, nullptr, true), kEditDone);  // no text: no hyphen
    EntitySnapshot s = get(n);
    EXPECT_STREQ(s.verses.text[1], "two");
    EXPECT_EQ(s.verses.hyphen[1], 1);
    EXPECT_EQ(s.verses.hyphen[3], 0);
    ASSERT_EQ(e.setVerseLyric(n, 2, "", true), kEditDone);
    EXPECT_FALSE(get(n).mask & CB::kVerses);

    std::string longSyllable = std::string(21, 'a') + "\xC3\xA9";  // 23 bytes
    ASSERT_EQ(e.setVerseLyric(n, 1, longSyllable.c_str(), false), kEditDone);
    EXPECT_EQ(std::string(get(n).verses.text[0]), std::string(21, 'a'));
}

TEST_F(NoteEditsTest, HintsAndSpelling) {
    ASSERT_EQ(e.setNoteHints(n, 0, 2, 1, 3), kEditDone);
    ASSERT_EQ(e.setNoteSpell(n, -1), kEditDone);
    NoteHints h = get(n).noteHints;
    EXPECT_EQ(h.spell, -1);
    EXPECT_EQ(h.stem, 2);
    EXPECT_EQ(h.beam, 1);
    EXPECT_EQ(h.staff, 3);
    ASSERT_EQ(e.setNoteHints(n, 0, 0, 0, 0), kEditDone);
    EXPECT_FALSE(get(n).mask & CB::kNoteHints);
    ASSERT_EQ(e.setNoteSpell(n, 1), kEditDone);
    EXPECT_EQ(get(n).noteHints.spell, 1);
}

TEST_F(NoteEditsTest, ElementOffsetsClampAndEmptyRemoves) {
    ASSERT_EQ(e.setNoteElementOffset(n, 3, 500, -500), kEditDone);
    EXPECT_EQ(get(n).nudge.x[3], 127);
    EXPECT_EQ(get(n).nudge.y[3], -127);
    ASSERT_EQ(e.setNoteElementOffset(n, 3, 0, 0), kEditDone);
    EXPECT_FALSE(get(n).mask & CB::kNudge);
}

TEST_F(NoteEditsTest, TechniqueChoiceAndFingering) {
    ASSERT_EQ(e.setNoteTechniqueChoice(n, 1), kEditDone);
    EXPECT_EQ(get(n).techniqueChoice.technique, 1);
    ASSERT_EQ(e.setNoteTechniqueChoice(n, 0), kEditDone);
    EXPECT_FALSE(get(n).mask & CB::kTechniqueChoice);

    const uint8_t fingers[3] = {2, 0, 1};
    ASSERT_EQ(e.setFingering(n, fingers), kEditDone);
    EXPECT_EQ(get(n).fingering.hand, 1);
    const uint8_t none[3] = {0, 0, 0};
    ASSERT_EQ(e.setFingering(n, none), kEditDone);
    EXPECT_FALSE(get(n).mask & CB::kFingering);
}

TEST_F(NoteEditsTest, StringChangesKeepThePitch) {
    // From the string tuned 64 to the one tuned 59: the fret rises by 5.
    ASSERT_EQ(e.setString(n, 1, false), kEditDone);
    EXPECT_EQ(get(n).stringFret.string, 1);
    EXPECT_EQ(get(n).stringFret.fret, 8);
    EXPECT_EQ(get(n).noteCore.pitch, 67);
    ASSERT_EQ(e.setString(n, 2, true), kEditDone);  // keep the fret: the pitch follows
    EXPECT_EQ(get(n).stringFret.fret, 8);
    EXPECT_EQ(get(n).noteCore.pitch, 55 + 8);
    // From fret 3 on the 64 string up to the 40 string needs fret 27: unplayable.
    uint64_t m = note(clip, 480, 0, 3);
    expectUnchanged(kEditRefused, [&] { return e.setString(m, 5, false); }, "fret 27");
}

TEST_F(NoteEditsTest, FretsOutOfReachMayOnlyComeNearer) {
    uint64_t far = note(clip, 480, 5, 30);  // beyond the 24th fret, still a pitch
    ASSERT_EQ(e.setFret(far, 27), kEditDone);
    EXPECT_EQ(get(far).stringFret.fret, 27);
    EXPECT_EQ(get(far).noteCore.pitch, 40 + 27);
    expectUnchanged(kEditRefused, [&] { return e.setFret(far, 31); }, "further away");
    expectUnchanged(kEditRefused, [&] { return e.setFret(far, 27); }, "not nearer");
    ASSERT_EQ(e.setFret(far, 12), kEditDone);
    expectUnchanged(kEditRefused, [&] { return e.setFret(far, -1); }, "below the nut");
}

TEST_F(NoteEditsTest, DrumNotesChangeLanesByTechnique) {
    const uint32_t drums = d.addDrumTrack("Drums", 0);
    const uint32_t voice = d.addVoice(drums);
    const uint32_t drumClip = d.addClip(drums, 3840);
    d.addPlacement(voice, drumClip, 0);
    uint64_t hit = 0;
    ASSERT_EQ(e.addFrettedNote(drumClip, 0, 120, 0, 0, 100, &hit), kEditDone);
    const Track& t = *d.trackById(drums);
    ASSERT_GE(t.count, 2);
    const int32_t technique = Document::drumTechniqueOnLane(t, 0, 0, 1);
    if (technique >= 0) {
        ASSERT_EQ(e.setString(hit, 1, false), kEditDone);
        EXPECT_EQ(get(hit).stringFret.fret, technique);
    }
    // Frets out of reach are never allowed on drums.
    expectUnchanged(kEditRefused, [&] { return e.setFret(hit, 60); }, "drum technique 60");
}

TEST_F(NoteEditsTest, ModulationCurves) {
    ModCurve c{};
    c.pointCount = 9;  // cut to 6
    for (int i = 0; i < 6; ++i) c.points[i] = ModPoint{uint16_t(100 * i), int16_t(10 * i)};
    ASSERT_EQ(e.setNoteMod(n, ModTarget::kCc, 1, &c), kEditDone);
    ASSERT_EQ(e.setNoteMod(n, ModTarget::kCc, 2, &c), kEditDone);
    ASSERT_EQ(e.setNoteMod(n, ModTarget::kCc, 3, &c), kEditDone);
    EXPECT_EQ(get(n).mods.count, 3);
    EXPECT_EQ(get(n).mods.curves[0].pointCount, 6);
    expectUnchanged(kEditRefused, [&] { return e.setNoteMod(n, ModTarget::kCc, 4, &c); }, "fourth curve");

    c.points[0].value = 99;
    ASSERT_EQ(e.setNoteMod(n, ModTarget::kCc, 2, &c), kEditDone);  // replaced in place
    EXPECT_EQ(get(n).mods.curves[1].points[0].value, 99);
    ASSERT_EQ(e.setNoteMod(n, ModTarget::kCc, 1, nullptr), kEditDone);
    EXPECT_EQ(get(n).mods.count, 2);
    EXPECT_EQ(get(n).mods.curves[0].number, 2);
    EXPECT_EQ(get(n).mods.curves[2].pointCount, 0);  // freed places are zero
    e.setNoteMod(n, ModTarget::kCc, 2, nullptr);
    e.setNoteMod(n, ModTarget::kCc, 3, nullptr);
    EXPECT_FALSE(get(n).mask & CB::kMods);
}

TEST_F(NoteEditsTest, OrnamentsKeepOnlyWhatTheirMarksUse) {
    Ornament o{16, 0, 5, 0, 100, 0, 0};  // a trill step and strum span with no trill or strum
    ASSERT_EQ(e.setOrnament(n, &o), kEditDone);
    Ornament stored = get(n).ornament;
    EXPECT_EQ(stored.tremolo, 16);
    EXPECT_EQ(stored.trillStep, 0);
    EXPECT_EQ(stored.strumSpan, 0);
    Ornament trill{0, 8, 2, 0, 0, 0, 0};
    ASSERT_EQ(e.setOrnament(n, &trill), kEditDone);
    EXPECT_EQ(get(n).ornament.trillStep, 2);
    Ornament empty{0, 0, 3, 0, 40, 0, 0};
    ASSERT_EQ(e.setOrnament(n, &empty), kEditDone);
    EXPECT_FALSE(get(n).mask & CB::kOrnament);
}

TEST_F(NoteEditsTest, BendsAndGracesAreStoredClean) {
    Bend b{};
    b.count = 2;
    b.reserved[1] = 7;  // not stored
    b.points[0] = BendPoint{0, 0};
    b.points[1] = BendPoint{600, 200};
    b.points[5] = BendPoint{9, 9};  // past the count: not stored
    ASSERT_EQ(e.setBend(n, &b), kEditDone);
    Bend stored = get(n).bend;
    EXPECT_EQ(stored.count, 2);
    EXPECT_EQ(stored.reserved[1], 0);
    EXPECT_EQ(stored.points[1].cents, 200);
    EXPECT_EQ(stored.points[5].position, 0);

    Graces g{};
    g.count = 1;
    g.notes[0] = GraceNote{-120, 120, 0, 1, 80, 0};
    g.notes[3] = GraceNote{1, 1, 1, 1, 1, 1};
    ASSERT_EQ(e.setGraces(n, &g), kEditDone);
    EXPECT_EQ(get(n).graces.count, 1);
    EXPECT_EQ(get(n).graces.notes[3].length, 0);
    ASSERT_EQ(e.setGraces(n, nullptr), kEditDone);
    EXPECT_FALSE(get(n).mask & CB::kGraces);
}

TEST_F(NoteEditsTest, EditsJoinTheCallersStep) {
    e.history.begin("Touch Up");
    e.setVelocity(n, 20);
    e.setNoteText(n, "x");
    uint64_t added = 0;
    e.addFrettedNote(clip, 960, 120, 1, 1, 70, &added);
    e.history.end();
    ASSERT_EQ(e.history.undoStack.count, 1u);
    EXPECT_STREQ(e.history.undoName(), "Touch Up");
    EXPECT_EQ(e.history.undoStack[0].changes.count, 2u);
}

// The graces of a note follow it when its fret or string changes: each keeps
// its pitch distance from the main note, on the string the main note moved
// by (or the main note's own), or goes when no fret up to the 24th holds it.
// Standard tuning, high string first: 64 59 55 50 45 40; the note sits on
// string 0 at fret 3 (67).
TEST_F(NoteEditsTest, GracesFollowFretAndStringChanges) {
    struct Case {
        const char* what;
        uint8_t graceFret;  // the grace on string 0
        std::function<EditResult(Editor&, uint64_t)> edit;
        bool kept;
        uint8_t string, fret;  // where the grace ends
    };
    const Case cases[] = {
        {"setFret 3 -> 5: the grace rises two frets", 1,
         [](Editor& e, uint64_t h) { return e.setFret(h, 5); }, true, 0, 3},
        {"setFret 3 -> 2: the grace falls a fret", 1,
         [](Editor& e, uint64_t h) { return e.setFret(h, 2); }, true, 0, 0},
        {"setFret 3 -> 24: a grace pushed past fret 24 goes", 5,
         [](Editor& e, uint64_t h) { return e.setFret(h, 24); }, false, 0, 0},
        {"setString 0 -> 1 keeping the pitch: same grace pitch a string lower", 1,
         [](Editor& e, uint64_t h) { return e.setString(h, 1, false); }, true, 1, 6},
        {"setString 0 -> 1 keeping the fret: the grace falls five semitones", 1,
         [](Editor& e, uint64_t h) { return e.setString(h, 1, true); }, true, 1, 1},
        {"setString 0 -> 2 keeping the pitch", 0,
         [](Editor& e, uint64_t h) { return e.setString(h, 2, false); }, true, 2, 9},
    };
    for (const Case& c : cases) {
        const uint64_t h = note(clip, 960, 0, 3);
        Graces g{};
        g.count = 1;
        g.notes[0] = GraceNote{-120, 120, 0, c.graceFret, 80, 0};
        ASSERT_EQ(e.setGraces(h, &g), kEditDone) << c.what;
        ASSERT_EQ(c.edit(e, h), kEditDone) << c.what;
        const EntitySnapshot after = get(h);
        ASSERT_EQ((after.mask & CB::kGraces) != 0, c.kept) << c.what;
        if (!c.kept) {
            EXPECT_EQ(after.graces.count, 0) << c.what;
            continue;
        }
        ASSERT_EQ(after.graces.count, 1) << c.what;
        EXPECT_EQ(after.graces.notes[0].string, c.string) << c.what;
        EXPECT_EQ(after.graces.notes[0].fret, c.fret) << c.what;
        // Offset, length and velocity stay.
        EXPECT_EQ(after.graces.notes[0].offset, -120) << c.what;
        EXPECT_EQ(after.graces.notes[0].length, 120) << c.what;
        EXPECT_EQ(after.graces.notes[0].velocity, 80) << c.what;
    }
}

}  // namespace
}  // namespace kv
