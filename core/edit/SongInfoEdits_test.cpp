#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/edit/StepTesting.h"

namespace kv {
namespace {

SongInfo info(const char* artist, const char* composer = "") {
    SongInfo s;
    std::memset(&s, 0, sizeof s);
    std::strcpy(s.artist, artist);
    std::strcpy(s.composer, composer);
    return s;
}

ScoreStyle defaultStyle() {
    ScoreStyle s;
    ScoreStyle::initDefaults(s);
    return s;
}

struct SongInfoEditsTest : ::testing::Test, EditFixture {
    std::vector<uint32_t> tracks;
    SongInfoEditsTest() {
        tracks.push_back(d.addStringTrack("Guitar", 0));
        tracks.push_back(d.addDrumTrack("Drums", 0));
        tracks.push_back(d.addStringTrack("", 3));
    }
    uint32_t presentation(const char* name = "Band") {
        uint32_t id = 0;
        EXPECT_EQ(e.newPresentation(name, tracks.data(), uint32_t(tracks.size()), &id), kEditDone);
        return id;
    }
    const Presentation& row(uint32_t id) { return *d.presentationById(id); }
};

TEST_F(SongInfoEditsTest, SongInfoIsWrittenAndEmptyInfoDeletesTheRow) {
    expectNoStep(*this, kEditDone, [&] { return e.setSongInfo(info("")); });
    SongInfo s = info("The Band", "Someone");
    s.id = 7;  // forced to 1
    expectOneStep(*this, "Song Info", [&] { return e.setSongInfo(s); });
    EXPECT_STREQ(d.songInfo()->artist, "The Band");
    EXPECT_EQ(d.songInfos.count, 1u);
    expectNoStep(*this, kEditDone, [&] { return e.setSongInfo(s); });
    expectOneStep(*this, "Song Info", [&] { return e.setSongInfo(info("")); });
    EXPECT_EQ(d.songInfos.count, 0u);
    expectNoStep(*this, kEditDone, [&] { return e.setSongInfo(info("")); });

    SongInfo bad = info("A");
    bad.artist[3] = 'x';  // not zero-filled behind the terminator
    expectNoStep(*this, kEditBadArgument, [&] { return e.setSongInfo(bad); });
}

TEST_F(SongInfoEditsTest, ScoreStyleMakesOneStepOnlyWhenItChanges) {
    ScoreStyle s = defaultStyle();
    s.id = 0;  // forced to 1
    // A song without a style row has the default style already.
    expectNoStep(*this, kEditDone, [&] { return e.setScoreStyle(s); });
    EXPECT_EQ(d.styles.count, 0u);
    s.staffSize = 100;
    expectNoStep(*this, kEditBadArgument, [&] { return e.setScoreStyle(s); });
    s.staffSize = 700;
    expectOneStep(*this, "Score Style", [&] { return e.setScoreStyle(s); });
    expectNoStep(*this, kEditDone, [&] { return e.setScoreStyle(s); });
    EXPECT_EQ(d.style()->staffSize, 700);
    // Back to the default: the row goes, as a song file read back has none.
    expectOneStep(*this, "Score Style", [&] { return e.setScoreStyle(defaultStyle()); });
    EXPECT_EQ(d.styles.count, 0u);
    EXPECT_EQ(d.style()->staffSize, defaultStyle().staffSize);
}

TEST_F(SongInfoEditsTest, NewPresentationChecksNameAndTracks) {
    uint32_t id = 0;
    expectOneStep(*this, "New Presentation", [&] { return e.newPresentation("Band", tracks.data(), 3, &id); });
    const Presentation& p = row(id);
    EXPECT_STREQ(p.name, "Band");
    EXPECT_EQ(p.count, 3u);
    EXPECT_EQ(p.tracks[2], tracks[2]);
    EXPECT_EQ(p.styleMask, 0u);
    const ScoreStyle style = defaultStyle();
    EXPECT_EQ(std::memcmp(&p.style, &style, sizeof p.style), 0);

    const uint32_t twice[] = {tracks[0], tracks[0]};
    const uint32_t missing[] = {tracks[0], 999};
    std::vector<uint32_t> many(65, tracks[0]);
    struct Case {
        const char* name;
        const uint32_t* ids;
        uint32_t count;
    };
    const Case cases[] = {{"", tracks.data(), 1},     {nullptr, tracks.data(), 1}, {"X", twice, 2},
                          {"X", missing, 2},          {"X", many.data(), 65},      {"X", nullptr, 1}};
    const uint32_t nextId = d.nextId;
    for (const Case& c : cases) {
        uint32_t out = 9;
        expectNoStep(*this, kEditBadArgument, [&] { return e.newPresentation(c.name, c.ids, c.count, &out); },
                     c.name ? c.name : "null");
        EXPECT_EQ(out, 0u);
    }
    EXPECT_EQ(d.nextId, nextId);  // refused rows take no id
}

TEST_F(SongInfoEditsTest, PresentationNamesAreCutAtACharacter) {
    const std::string sixty(60, 'a');
    const uint32_t id = presentation(sixty.c_str());
    EXPECT_EQ(std::string(row(id).name), std::string(47, 'a'));
    const std::string split = std::string(46, 'b') + "\xC3\xA9";
    expectOneStep(*this, "Rename Presentation", [&] { return e.renamePresentation(id, split.c_str()); });
    EXPECT_EQ(std::string(row(id).name), std::string(46, 'b'));
    expectNoStep(*this, kEditDone, [&] { return e.renamePresentation(id, (split + "tail").c_str()); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.renamePresentation(id, ""); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.renamePresentation(999, "X"); });
}

TEST_F(SongInfoEditsTest, TracksStyleAndLook) {
    const uint32_t id = presentation();
    const uint32_t two[] = {tracks[2], tracks[0]};
    expectOneStep(*this, "Presentation Tracks", [&] { return e.setPresentationTracks(id, two, 2); });
    EXPECT_EQ(row(id).count, 2u);
    EXPECT_EQ(row(id).tracks[0], tracks[2]);
    EXPECT_EQ(row(id).tracks[2], 0u);
    const uint32_t twice[] = {tracks[1], tracks[1]};
    expectNoStep(*this, kEditBadArgument, [&] { return e.setPresentationTracks(id, twice, 2); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.setPresentationTracks(999, two, 2); });

    ScoreStyle s = defaultStyle();
    s.staffSize = 800;
    s.spacing = 200;
    const uint32_t staffOnly = 1u << kStyleStaffSize;
    expectOneStep(*this, "Presentation Style", [&] { return e.setPresentationStyle(id, s, staffOnly); });
    EXPECT_EQ(row(id).style.staffSize, 800);
    EXPECT_EQ(row(id).style.spacing, 100);  // not in the mask: the default stays
    EXPECT_EQ(row(id).styleMask, staffOnly);
    expectNoStep(*this, kEditDone, [&] { return e.setPresentationStyle(id, s, staffOnly); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.setPresentationStyle(id, s, 0x2000000); });
    s.spacing = 10;
    expectNoStep(*this, kEditBadArgument, [&] { return e.setPresentationStyle(id, s, staffOnly); });

    expectOneStep(*this, "Presentation Look", [&] { return e.setPresentationLook(id, 5, 7); });
    expectNoStep(*this, kEditDone, [&] { return e.setPresentationLook(id, 5, 7); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.setPresentationLook(id, 8, 0); });
    // Eight themes exist; a number past them has no name to be saved under.
    for (uint8_t theme : {8, 40, 63, 64})
        expectNoStep(*this, kEditBadArgument, [&] { return e.setPresentationLook(id, 0, theme); });

    expectNoStep(*this, kEditBadArgument, [&] { return e.deletePresentation(999); });
    expectOneStep(*this, "Delete Presentation", [&] { return e.deletePresentation(id); });
}

TEST_F(SongInfoEditsTest, BreaksReplaceEachOther) {
    const uint32_t id = presentation();
    expectNoStep(*this, kEditBadArgument, [&] { return e.setBreak(id, 0, 1); });
    expectNoStep(*this, kEditRefused, [&] { return e.setBreak(id, 512, 1); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.setBreak(id, 4, 3); });
    expectNoStep(*this, kEditBadArgument, [&] { return e.setBreak(999, 4, 1); });
    expectNoStep(*this, kEditDone, [&] { return e.setBreak(id, 4, 0); });
    expectOneStep(*this, "System Break", [&] { return e.setBreak(id, 4, 1); });
    EXPECT_EQ(Presentation::breakAt(row(id), 4), 1u);
    expectOneStep(*this, "Page Break", [&] { return e.setBreak(id, 4, 2); });
    EXPECT_EQ(Presentation::breakAt(row(id), 4), 2u);
    EXPECT_EQ(row(id).systemBreaks[0], 0);
    expectOneStep(*this, "Page Break", [&] { return e.setBreak(id, 511, 2); });
    expectOneStep(*this, "Remove Break", [&] { return e.setBreak(id, 4, 0); });
    EXPECT_EQ(Presentation::breakAt(row(id), 4), 0u);
}

TEST_F(SongInfoEditsTest, CreateScoreAndPartsMakesAFullScoreAndOnePartATrack) {
    uint32_t keys = 0;
    Track k;
    d.makeKeysTrack(&k, "Piano", 0, 21, 108);
    d.put(kRecordTrack, k.id, &k, nullptr, nullptr, UINT32_MAX);
    keys = k.id;
    uint32_t full = 0;
    expectOneStep(*this, "Create Full Score and Parts", [&] { return e.createScoreAndParts(&full); });
    ASSERT_EQ(d.presentations.count, 5u);
    EXPECT_EQ(d.presentations[0].id, full);
    EXPECT_STREQ(d.presentations[0].name, "Full Score");
    EXPECT_EQ(d.presentations[0].count, 4u);
    const char* names[] = {"Guitar", "Drums", "Part", "Piano"};
    const uint8_t flags[] = {kPresentationTab, 0, kPresentationTab, 0};
    for (uint32_t i = 0; i < 4; ++i) {
        const Presentation& p = d.presentations[1 + i];
        EXPECT_STREQ(p.name, names[i]);
        EXPECT_EQ(p.count, 1u);
        EXPECT_EQ(p.tracks[0], i < 3 ? tracks[i] : keys);
        EXPECT_EQ(p.styleMask, 0x1200u);
        EXPECT_EQ(p.style.partNames, 0);
        EXPECT_EQ(p.style.multiRests, 1);
        EXPECT_EQ(p.flags, flags[i]) << names[i];
    }
}

TEST_F(SongInfoEditsTest, CreateScoreAndPartsTakesTheFirst64Tracks) {
    while (d.tracks.count < 70) d.addStringTrack("T", 0);
    uint32_t full = 0;
    ASSERT_EQ(e.createScoreAndParts(&full), kEditDone);
    EXPECT_EQ(d.presentations.count, 65u);
    EXPECT_EQ(d.presentationById(full)->count, 64u);
    EXPECT_EQ(d.presentations[64].tracks[0], d.tracks[63].id);
}

TEST_F(SongInfoEditsTest, CreateScoreAndPartsNeedsTracks) {
    EditFixture empty;
    uint32_t full = 5;
    expectNoStep(empty, kEditBadArgument, [&] { return empty.e.createScoreAndParts(&full); });
    EXPECT_EQ(full, 0u);
}

TEST_F(SongInfoEditsTest, RefusedStepsRollBack) {
    const uint32_t id = presentation();
    expectRefusedStep(*this, [&] { return e.setSongInfo(info("X")); });
    ScoreStyle wide = defaultStyle();
    wide.staffSize = 900;
    expectRefusedStep(*this, [&] { return e.setScoreStyle(wide); });
    expectRefusedStep(*this, [&] { return e.setBreak(id, 3, 2); });
    expectRefusedStep(*this, [&] { return e.createScoreAndParts(nullptr); });
}

TEST_F(SongInfoEditsTest, RandomEditsUndoAndRedoWhole) {
    std::vector<uint32_t> ids;
    expectRandomEditsRoundTrip(*this, 21, 300, [&](std::mt19937& rng) {
        auto pick = [&] { return ids.empty() ? 0u : ids[rng() % ids.size()]; };
        uint32_t out = 0;
        switch (rng() % 9) {
            case 0: e.setSongInfo(info(rng() % 3 ? "A" : "", rng() % 2 ? "C" : "")); break;
            case 1: {
                ScoreStyle s = defaultStyle();
                s.staffSize = uint16_t(300 + rng() % 500);
                e.setScoreStyle(s);
                break;
            }
            case 2: e.newPresentation("P", tracks.data(), 1 + rng() % 3, &out); break;
            case 3: e.deletePresentation(pick()); break;
            case 4: e.renamePresentation(pick(), rng() % 2 ? "Q" : "R"); break;
            case 5: e.setPresentationTracks(pick(), &tracks[rng() % 3], 1); break;
            case 6: e.setPresentationLook(pick(), uint8_t(rng() % 9), uint8_t(rng() % 65)); break;
            case 7: e.setBreak(pick(), 1 + rng() % 20, rng() % 3); break;
            default: e.createScoreAndParts(&out); break;
        }
        if (out) ids.push_back(out);
    });
}

}  // namespace
}  // namespace kv
