#include "core/edit/History.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/edit/EditTesting.h"
#include "core/net/Permissions.h"

namespace kv {
namespace {

Marker marker(uint32_t id, int64_t tick, const char* name) {
    Marker m;
    std::memset(&m, 0, sizeof m);
    m.id = id;
    m.tick = tick;
    std::strncpy(m.name, name, sizeof m.name - 1);
    return m;
}

struct HistoryTest : ::testing::Test, EditFixture {
    History& h = e.history;
    uint32_t clip = guitarClip();

    // Voices of the first track put straight into the Document, appended.
    void addVoices(uint32_t* ids, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            Voice v{d.takeNextId(), d.tracks[0].id};
            d.put(kRecordVoice, v.id, &v, nullptr, nullptr, UINT32_MAX);
            ids[i] = v.id;
        }
    }
};

TEST_F(HistoryTest, CommittedStepsGetRevisionsAndClearRedo) {
    uint64_t n = note(clip, 0, 0, 3);
    h.begin("First");
    EXPECT_EQ(e.setVelocity(n, 50), kEditDone);
    h.end();
    h.begin("Second");
    EXPECT_EQ(e.setVelocity(n, 60), kEditDone);
    h.end();
    ASSERT_EQ(h.undoStack.count, 2u);
    EXPECT_EQ(h.undoStack[0].revision, 1u);
    EXPECT_EQ(h.undoStack[1].revision, 2u);
    EXPECT_STREQ(h.undoName(), "Second");

    EXPECT_TRUE(h.undo(&d));
    EXPECT_EQ(get(n).noteCore.velocity, 50);
    EXPECT_TRUE(h.isRedoable(2));
    EXPECT_TRUE(h.isUndone(2));
    EXPECT_FALSE(h.isUndone(1));

    h.begin("Third");
    e.setVelocity(n, 70);
    h.end();
    EXPECT_EQ(h.redoStack.count, 0u);
    EXPECT_EQ(h.undoStack[1].revision, 3u);
    EXPECT_FALSE(h.isRedoable(2));
}

TEST_F(HistoryTest, StepThatCancelsOutIsDroppedAndRedoSurvives) {
    uint64_t n = note(clip, 0, 0, 3);
    e.setVelocity(n, 50);  // a lone change: its own unnamed step
    ASSERT_EQ(h.undoStack.count, 1u);
    EXPECT_STREQ(h.undoName(), "");
    ASSERT_TRUE(h.undo(&d));

    h.begin("Nothing");
    e.setNoteStart(n, 480);
    e.setNoteStart(n, 0);
    uint64_t added = 0;
    e.addFrettedNote(clip, 960, 240, 1, 2, 90, &added);
    e.deleteNote(added);
    Marker m = marker(d.takeNextId(), 100, "Intro");
    h.setRow(&d, kRecordMarker, int32_t(m.id), &m);
    h.setRow(&d, kRecordMarker, int32_t(m.id), nullptr);
    h.end();

    EXPECT_EQ(h.revision, 1u);
    EXPECT_EQ(h.undoStack.count, 0u);
    EXPECT_EQ(h.redoStack.count, 1u);
    EXPECT_EQ(h.openStep.changes.count, 0u);
}

TEST_F(HistoryTest, RowChangesMergeOnlyWithTheLastChange) {
    Marker a = marker(d.takeNextId(), 0, "A"), b = marker(d.takeNextId(), 10, "B");
    h.begin("Rows");
    h.setRow(&d, kRecordMarker, int32_t(a.id), &a);
    h.setRow(&d, kRecordMarker, int32_t(b.id), &b);
    a.tick = 5;
    h.setRow(&d, kRecordMarker, int32_t(a.id), &a);
    a.tick = 6;
    h.setRow(&d, kRecordMarker, int32_t(a.id), &a);  // merges with the one before
    h.end();
    const HistoryStep& s = h.undoStack[0];
    ASSERT_EQ(s.changes.count, 3u);
    EXPECT_EQ(s.changes[0].rowKey, int32_t(a.id));
    EXPECT_FALSE(s.changes[2].existedBefore == 0);
    Marker after;
    std::memcpy(&after, s.changes[2].after, sizeof after);
    EXPECT_EQ(after.tick, 6);
}

TEST_F(HistoryTest, EntityChangesMergeAcrossOtherEntitiesButNotRows) {
    uint64_t n = note(clip, 0, 0, 3), m = note(clip, 480, 1, 3);
    h.begin("Entities");
    e.setVelocity(n, 10);
    e.setVelocity(m, 20);
    e.setVelocity(n, 30);  // one change for n
    h.end();
    ASSERT_EQ(h.undoStack[0].changes.count, 2u);
    EntitySnapshot after;
    std::memcpy(&after, h.undoStack[0].changes[0].after, sizeof after);
    EXPECT_EQ(after.noteCore.velocity, 30);

    Marker a = marker(d.takeNextId(), 0, "A");
    h.begin("Split by a row");
    e.setVelocity(n, 40);
    h.setRow(&d, kRecordMarker, int32_t(a.id), &a);
    e.setVelocity(n, 50);
    h.end();
    EXPECT_EQ(h.undoStack[1].changes.count, 3u);
}

TEST_F(HistoryTest, ChangeThatDiesInTheMiddleIsNotMergedWithAgain) {
    // n goes to 10 and back (its change dies in the middle of the step); its
    // next change starts afresh after m's.
    uint64_t n = note(clip, 0, 0, 3), m = note(clip, 480, 1, 3);
    h.begin("Back and forth");
    e.setVelocity(n, 10);
    e.setVelocity(m, 20);
    e.setVelocity(n, 100);
    e.setVelocity(n, 70);
    h.end();
    const HistoryStep& s = h.undoStack[0];
    ASSERT_EQ(s.changes.count, 2u);
    EXPECT_EQ(s.changes[0].entityId, m);
    EXPECT_EQ(s.changes[1].entityId, n);
    EntitySnapshot before;
    std::memcpy(&before, s.changes[1].before, sizeof before);
    EXPECT_EQ(before.noteCore.velocity, 100);
}

TEST_F(HistoryTest, NamesAreCutAtCharacterBoundaries) {
    char field[32];
    HistoryStep::setName(field, "0123456789012345678901234567890123456789");
    EXPECT_STREQ(field, "0123456789012345678901234567890");
    // Byte 31 starts a two-byte character: the 31 bytes before it stay.
    std::string text(31, 'a');
    text += "\xC3\xA9xyz";
    HistoryStep::setName(field, text.c_str());
    EXPECT_EQ(std::string(field), std::string(31, 'a'));
    // Byte 31 continues a character that began at byte 30.
    text = std::string(30, 'a') + "\xC3\xA9xyz";
    HistoryStep::setName(field, text.c_str());
    EXPECT_EQ(std::string(field), std::string(30, 'a'));
    HistoryStep::setName(field, nullptr);
    EXPECT_STREQ(field, "");
}

TEST_F(HistoryTest, NestedBeginKeepsTheOuterName) {
    uint64_t n = note(clip, 0, 0, 3);
    h.begin("Outer");
    h.begin("Inner");
    e.setVelocity(n, 10);
    h.end();
    EXPECT_EQ(h.undoStack.count, 0u);  // only the outermost end commits
    h.end();
    ASSERT_EQ(h.undoStack.count, 1u);
    EXPECT_STREQ(h.undoName(), "Outer");
}

TEST_F(HistoryTest, ValidatorRefusalRollsTheStepBack) {
    uint64_t n = note(clip, 0, 0, 3);
    e.setVelocity(n, 90);
    SongState start = captureSong(d);
    const uint32_t nextId = d.nextId;

    Permissions player;
    player.init(kRolePlayer);
    player.trackCount = 1;
    player.tracks[0] = int32_t(d.tracks[0].id);
    h.validatorA = &player;

    h.begin("Add Track");
    Track t;
    d.makeStringTrack(&t, "Bass", 3);
    h.setRow(&d, kRecordTrack, int32_t(t.id), &t);
    Voice v{d.takeNextId(), t.id};
    h.setRow(&d, kRecordVoice, int32_t(v.id), &v);
    e.setVelocity(n, 20);
    h.end();

    EXPECT_EQ(captureSong(d), start);
    EXPECT_EQ(d.nextId, nextId + 2);  // refused rows still used their ids
    EXPECT_EQ(h.undoStack.count, 1u);
    EXPECT_STREQ(h.undoName(), "");
    EXPECT_EQ(h.refusalCount, 1u);
    EXPECT_EQ(h.refusedArea, kAreaArrangement);
    EXPECT_EQ(h.refusedTrack, int32_t(t.id));
    EXPECT_STREQ(h.refusedName, "Add Track");
    EXPECT_EQ(h.revision, 1u);
    EXPECT_EQ(h.depth, 0u);

    // Notes of the player's own track pass.
    e.setVelocity(n, 20);
    EXPECT_EQ(h.undoStack.count, 2u);
}

struct OwnerLog {
    std::vector<uint32_t> codes;
    bool answer = true;
    static bool hook(void* user, HistoryStep*, uint32_t code) {
        OwnerLog* log = static_cast<OwnerLog*>(user);
        log->codes.push_back(code);
        return log->answer;
    }
};

TEST_F(HistoryTest, OwnerHookIsToldAndMayRefuse) {
    uint64_t n = note(clip, 0, 0, 3);
    OwnerLog log;
    h.owner = &OwnerLog::hook;
    h.ownerUser = &log;

    e.setVelocity(n, 10);
    EXPECT_EQ(log.codes, (std::vector<uint32_t>{2, 0}));

    Permissions reader, student;
    reader.init(kRoleReader);
    student.init(kRoleStudent);
    h.validatorB = &student;
    log.codes.clear();
    e.setVelocity(n, 20);  // notes are not a student's area
    EXPECT_EQ(log.codes, (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(get(n).noteCore.velocity, 10);
    EXPECT_EQ(h.refusalCount, 1u);
    h.validatorB = nullptr;

    log.codes.clear();
    log.answer = false;
    e.setVelocity(n, 30);
    EXPECT_EQ(log.codes, (std::vector<uint32_t>{2, 0}));
    EXPECT_EQ(get(n).noteCore.velocity, 10);
    EXPECT_EQ(h.ownerRefusalCount, 1u);
    EXPECT_EQ(h.undoStack.count, 1u);

    log.codes.clear();
    EXPECT_FALSE(h.mayEdit());
    EXPECT_EQ(log.codes, (std::vector<uint32_t>{2, 1}));
    log.answer = true;
    EXPECT_TRUE(h.mayEdit());
    h.validatorB = &reader;
    EXPECT_FALSE(h.mayEdit());
    EXPECT_TRUE(h.isReadOnly());
    log.codes.clear();
    EXPECT_FALSE(h.undo(&d));  // a listen-only validator stops undo
    EXPECT_EQ(log.codes, (std::vector<uint32_t>{2}));
    EXPECT_EQ(get(n).noteCore.velocity, 10);
}

TEST_F(HistoryTest, UndoOfADeletedRowPutsItBackInPlace) {
    uint32_t ids[3];
    addVoices(ids, 3);
    const SongState start = captureSong(d);
    h.setRow(&d, kRecordVoice, int32_t(ids[1]), nullptr);
    EXPECT_EQ(h.undoStack[0].changes[0].oldIndex, 2);  // behind the fixture's voice
    EXPECT_FALSE(d.voiceById(ids[1]));
    ASSERT_TRUE(h.undo(&d));
    EXPECT_EQ(captureSong(d), start);
    ASSERT_TRUE(h.redo(&d));
    EXPECT_FALSE(d.voiceById(ids[1]));
    ASSERT_TRUE(h.undo(&d));
    EXPECT_EQ(captureSong(d), start);
}

TEST_F(HistoryTest, InvertedStepReplaysAsUndo) {
    uint32_t ids[3];
    addVoices(ids, 3);
    uint64_t n = note(clip, 0, 0, 3);
    const SongState start = captureSong(d);
    h.begin("Mixed");
    h.setRow(&d, kRecordVoice, int32_t(ids[0]), nullptr);
    e.setVelocity(n, 5);
    e.deleteNote(n);
    h.end();

    HistoryStep inverse;
    HistoryStep::inverted(h.undoStack[0], nullptr, &inverse);
    EXPECT_STREQ(inverse.name, "Mixed");
    ASSERT_EQ(inverse.changes.count, 2u);
    EXPECT_EQ(inverse.changes[1].newIndex, 1);
    applyStepForward(&d, inverse);
    EXPECT_EQ(captureSong(d), start);
    inverse.free();
}

TEST_F(HistoryTest, MergeLastFoldsStepsInOrder) {
    uint64_t n = note(clip, 0, 0, 3);
    for (int v : {10, 20, 30}) {
        h.begin("Set");
        e.setVelocity(n, v);
        h.end();
    }
    EXPECT_FALSE(h.mergeLast(0, nullptr));
    EXPECT_FALSE(h.mergeLast(4, nullptr));
    EXPECT_TRUE(h.mergeLast(1, "Renamed"));
    EXPECT_STREQ(h.undoName(), "Renamed");
    EXPECT_EQ(h.undoStack.count, 3u);

    EXPECT_TRUE(h.mergeLast(2, "Both"));
    ASSERT_EQ(h.undoStack.count, 2u);
    EXPECT_EQ(h.undoStack[1].changes.count, 2u);  // appended, not coalesced
    EXPECT_EQ(h.undoStack[1].revision, 2u);
    EXPECT_STREQ(h.undoName(), "Both");

    ASSERT_TRUE(h.undo(&d));
    EXPECT_EQ(get(n).noteCore.velocity, 10);
    h.begin("Open");
    EXPECT_FALSE(h.mergeLast(1, nullptr));
    h.end();
}

TEST_F(HistoryTest, MergeLastOfMoreStepsThanThereAreChangesNothing) {
    uint64_t n = note(clip, 0, 0, 3);
    e.setVelocity(n, 10);
    e.setVelocity(n, 20);
    EXPECT_FALSE(h.mergeLast(3, nullptr));
    EXPECT_EQ(h.undoStack.count, 2u);
}

TEST_F(HistoryTest, ClearForgetsStepsAndTheirRevisions) {
    uint64_t n = note(clip, 0, 0, 3);
    e.setVelocity(n, 10);
    e.setVelocity(n, 20);
    ASSERT_TRUE(h.undo(&d));
    h.clear();
    EXPECT_EQ(h.undoStack.count + h.redoStack.count, 0u);
    EXPECT_EQ(h.clearedRevision, 2u);
    EXPECT_FALSE(h.isUndone(2));
    EXPECT_FALSE(h.isRedoable(2));
    EXPECT_FALSE(h.undo(&d));
    e.setVelocity(n, 30);
    EXPECT_EQ(h.undoStack[0].revision, 3u);
}

TEST_F(HistoryTest, RollbackRestoresEverythingAndEndsEveryLevel) {
    uint64_t n = note(clip, 0, 0, 3);
    const SongState start = captureSong(d);
    h.begin("Drag");
    h.begin("Inner");
    e.setNoteStart(n, 960);
    uint64_t added = 0;
    e.addFrettedNote(clip, 0, 120, 2, 2, 80, &added);
    Marker m = marker(d.takeNextId(), 0, "M");
    h.setRow(&d, kRecordMarker, int32_t(m.id), &m);
    h.rollback(&d);
    EXPECT_EQ(h.depth, 0u);
    EXPECT_EQ(captureSong(d), start);
    EXPECT_EQ(h.undoStack.count, 0u);
    EXPECT_FALSE(d.entities.isAlive(added));
}

TEST_F(HistoryTest, DeletingASlurredNoteMovesOrRemovesTheSlur) {
    uint64_t a = note(clip, 0, 0, 1), b = note(clip, 480, 0, 2), c = note(clip, 960, 0, 3),
             x = note(clip, 1440, 0, 4);
    Slur s1{d.takeNextId(), clip, a, c, 0, 0, {}};
    Slur s2{d.takeNextId(), clip, b, x, 0, 0, {}};
    Slur s3{d.takeNextId(), clip, c, x, 0, 0, {}};
    for (Slur* s : {&s1, &s2, &s3}) d.put(kRecordSlur, s->id, s, nullptr, nullptr, UINT32_MAX);
    const SongState start = captureSong(d);

    h.begin("Delete");
    e.deleteNote(c);
    h.end();
    // s1 ends on c: its end moves back towards a, to b.
    ASSERT_TRUE(d.slurById(s1.id));
    EXPECT_EQ(d.slurById(s1.id)->from, a);
    EXPECT_EQ(d.slurById(s1.id)->to, b);
    // s3 starts on c: towards x there is nothing before x's start.
    EXPECT_FALSE(d.slurById(s3.id));
    EXPECT_TRUE(d.slurById(s2.id));

    // Deleting b: s1 (a..b) has no note between; s2 (b..x) neither.
    e.deleteNote(b);
    EXPECT_FALSE(d.slurById(s1.id));
    EXPECT_FALSE(d.slurById(s2.id));

    ASSERT_TRUE(h.undo(&d));
    ASSERT_TRUE(h.undo(&d));
    EXPECT_EQ(captureSong(d), start);
}

TEST_F(HistoryTest, SlurEndSkipsTheOtherEndsOnset) {
    // The nearest note towards the other end sits at the other end's start:
    // the slur is deleted rather than shrunk to nothing.
    uint64_t a = note(clip, 0, 0, 1), b = note(clip, 480, 1, 1), c = note(clip, 480, 0, 2);
    Slur s{d.takeNextId(), clip, a, b, 0, 0, {}};
    d.put(kRecordSlur, s.id, &s, nullptr, nullptr, UINT32_MAX);
    e.deleteNote(a);
    EXPECT_FALSE(d.slurById(s.id));
    (void)c;
}

TEST_F(HistoryTest, MovingASlurredNoteWithinItsClipKeepsTheSlur) {
    uint64_t a = note(clip, 0, 0, 1), b = note(clip, 480, 0, 2);
    Slur s{d.takeNextId(), clip, a, b, 0, 0, {}};
    d.put(kRecordSlur, s.id, &s, nullptr, nullptr, UINT32_MAX);
    EXPECT_EQ(e.setNoteStart(b, 960), kEditDone);
    ASSERT_TRUE(d.slurById(s.id));
    EXPECT_EQ(d.slurById(s.id)->to, b);
}

TEST_F(HistoryTest, SheetChangesAreAppliedKeptAndUndone) {
    const uint32_t sheet = addPdfSheet(&d.sheets, "Score", "%PDF", 4, 1, 0, 0);
    Sheet* s = sheetById(&d.sheets, sheet);
    s->bars.push(SheetBar{3, 0, 1, 0, 10, 20, 30, 40, 0.5f});

    SheetChange c;
    std::memset(&c, 0, sizeof c);
    c.sheet = sheet;
    c.kind = kSheetChangeBar;
    c.key = 3;
    c.x0 = 10;
    c.y0 = 20;
    c.stateBefore = 1;
    c.stateAfter = 0;
    c.valueBefore = 0.5f;
    c.valueAfter = 1.0f;
    h.recordSheetChange(&d, c);
    EXPECT_EQ(s->bars[0].state, 0);
    EXPECT_EQ(s->bars[0].confidence, 1.0f);
    ASSERT_EQ(h.undoStack.count, 1u);

    SheetChange missing = c;
    missing.x0 = 11;  // no such item: nothing applied, nothing kept
    h.recordSheetChange(&d, missing);
    EXPECT_EQ(h.undoStack.count, 1u);

    ASSERT_TRUE(h.undo(&d));
    EXPECT_EQ(s->bars[0].state, 1);
    EXPECT_EQ(s->bars[0].confidence, 0.5f);
    ASSERT_TRUE(h.redo(&d));
    EXPECT_EQ(s->bars[0].state, 0);
}

TEST_F(HistoryTest, CommittedNoteEditsMarkTheirBarsInEveryPass) {
    // A one-bar clip played three times from bar 2.
    const uint32_t looped = d.addClip(d.tracks[0].id, 3840);
    Placement p{d.takeNextId(), d.voices[0].id, looped, 0, 2 * 3840, 3 * 3840};
    d.put(kRecordPlacement, p.id, &p, nullptr, nullptr, UINT32_MAX);
    uint64_t n = note(looped, 960, 0, 3);

    const uint32_t sheet = addPdfSheet(&d.sheets, "Score", "%PDF", 4, 1, 0, 0);
    Sheet* s = sheetById(&d.sheets, sheet);
    for (int32_t bar = 0; bar < 7; ++bar) s->bars.push(SheetBar{bar, 0, 1, 0, 0, 0, 1, 1, 0.25f});
    s->symbols.push(SheetSymbol{1, 64, 0, 0, 3 * 3840 + 10, 0, 0, 1, 1, 0.5f, 0});

    e.setVelocity(n, 5);  // not a move: no marks
    for (const SheetBar& b : s->bars) EXPECT_EQ(b.state, 1);

    h.begin("Read Music");
    h.fromReadMusic = 1;
    e.setNoteStart(n, 480);
    h.end();
    for (const SheetBar& b : s->bars) EXPECT_EQ(b.state, 1);

    const uint32_t revision = d.sheets.revision;
    e.setNoteStart(n, 960);
    for (const SheetBar& b : s->bars) {
        const bool marked = b.bar >= 2 && b.bar <= 4;
        EXPECT_EQ(b.state, marked ? 0 : 1) << b.bar;
        EXPECT_EQ(b.confidence, marked ? 1.0f : 0.25f) << b.bar;
    }
    EXPECT_EQ(s->symbols[0].confidence, 1.0f);
    EXPECT_GT(d.sheets.revision, revision);
}

TEST_F(HistoryTest, FatalMisuse) {
    EXPECT_DEATH(h.end(), "assertion failed: depth > 0");
    EXPECT_DEATH(h.rollback(&d), "assertion failed: depth > 0");
    h.begin("Open");
    EXPECT_DEATH(h.undo(&d), "assertion failed: depth == 0");
    EXPECT_DEATH(h.redo(&d), "assertion failed: depth == 0");
    EXPECT_DEATH(h.clear(), "assertion failed: depth == 0");
    h.end();
}

}  // namespace
}  // namespace kv
