#include "core/model/ScoreRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/model/PracticeRecords.h"
#include "core/model/ReadRecords.h"
#include "core/model/RowText.h"
#include "core/model/SoundRecords.h"

namespace kv {
namespace {

template <class Row>
struct Change {
    const char* what;
    std::function<void(Row&)> apply;
    bool valid;
};

template <class Row>
void expectCases(const Row& base, bool (*isValid)(const Row&), std::initializer_list<Change<Row>> cases) {
    ASSERT_TRUE(isValid(base));
    for (const Change<Row>& c : cases) {
        Row r = base;
        c.apply(r);
        EXPECT_EQ(isValid(r), c.valid) << c.what;
    }
}

ScoreStyle defaults() {
    ScoreStyle s;
    ScoreStyle::initDefaults(s);
    return s;
}

TEST(ScoreStyleRow, Validity) {
    expectCases<ScoreStyle>(defaults(), ScoreStyle::isValid,
                            {
                                {"id 0", [](ScoreStyle& s) { s.id = 0; }, false},
                                {"played 6", [](ScoreStyle& s) { s.playedShortest = 6; }, false},
                                {"spacing 49", [](ScoreStyle& s) { s.spacing = 49; }, false},
                                {"spacing 300", [](ScoreStyle& s) { s.spacing = 300; }, true},
                                {"min above staff", [](ScoreStyle& s) { s.minStaffSize = 501; }, false},
                                {"text size 30", [](ScoreStyle& s) { s.textSizes[2] = 30; }, false},
                                {"text size 0", [](ScoreStyle& s) { s.textSizes[2] = 0; }, true},
                                {"text size 200", [](ScoreStyle& s) { s.textSizes[2] = 200; }, true},
                                {"custom font without id", [](ScoreStyle& s) { s.fonts[0] = 6; }, false},
                                {"custom font with id",
                                 [](ScoreStyle& s) {
                                     s.fonts[0] = 6;
                                     s.customFonts[1] = 9;
                                 },
                                 true},
                                {"font 9", [](ScoreStyle& s) { s.fonts[5] = 9; }, false},
                                {"face 4", [](ScoreStyle& s) { s.textFaces[0] = 4; }, false},
                                {"margin 2001", [](ScoreStyle& s) { s.margins[3] = 2001; }, false},
                                {"repeats 16", [](ScoreStyle& s) { s.repeats = 16; }, false},
                                {"reserved", [](ScoreStyle& s) { s.reserved = 1; }, false},
                                {"staff 1201", [](ScoreStyle& s) { s.staffSize = 1201; }, false},
                            });
}

TEST(ScoreStyleRow, OverlayCopiesGroupsAndKeepsMinStaff) {
    ScoreStyle s = defaults();
    ScoreStyle from = defaults();
    from.staffSize = 200;
    from.minStaffSize = 150;
    from.fonts[1] = 5;
    from.customFonts[0] = 4;
    from.playedFill = 2;
    ScoreStyle::overlay(s, from, 1u << kStyleStaffSize | 1u << kStyleFonts);
    EXPECT_EQ(s.staffSize, 200);
    EXPECT_EQ(s.minStaffSize, 200);  // lowered to the staff size, the group itself not copied
    EXPECT_EQ(s.fonts[1], 5);
    EXPECT_EQ(s.customFonts[0], 4u);
    EXPECT_EQ(s.playedFill, 0);
}

Presentation presentation() {
    Presentation p{};
    p.id = 5;
    setRowText(p.name, "Print");
    ScoreStyle::initDefaults(p.style);
    p.count = 2;
    p.tracks[0] = 1;
    p.tracks[1] = 4;
    p.systemBreaks[1] = 1;  // after bar 8
    return p;
}

TEST(PresentationRow, ValidityAndBreaks) {
    Presentation p = presentation();
    EXPECT_EQ(Presentation::breakAt(p, 8), 1u);
    EXPECT_EQ(Presentation::breakAt(p, 0), 0u);
    EXPECT_EQ(Presentation::breakAt(p, 512), 0u);
    p.pageBreaks[2] = 4;  // after bar 18
    EXPECT_EQ(Presentation::breakAt(p, 18), 2u);
    expectCases<Presentation>(presentation(), Presentation::isValid,
                              {
                                  {"empty name", [](Presentation& r) { std::memset(r.name, 0, 48); }, false},
                                  {"byte after name", [](Presentation& r) { r.name[20] = 'x'; }, false},
                                  {"no terminator", [](Presentation& r) { std::memset(r.name, 'a', 48); }, false},
                                  {"both breaks", [](Presentation& r) { r.pageBreaks[1] = 1; }, false},
                                  {"bar 0 break", [](Presentation& r) { r.systemBreaks[0] = 1; }, false},
                                  {"gap in tracks", [](Presentation& r) { r.tracks[1] = 0; }, false},
                                  {"track past count", [](Presentation& r) { r.tracks[2] = 9; }, false},
                                  {"count 65", [](Presentation& r) { r.count = 65; }, false},
                                  {"style id 2", [](Presentation& r) { r.style.id = 2; }, false},
                                  {"mask too wide", [](Presentation& r) { r.styleMask = 0x2000000; }, false},
                                  {"all groups", [](Presentation& r) { r.styleMask = kStyleAllGroups; }, true},
                                  {"flags 8", [](Presentation& r) { r.flags = 8; }, false},
                                  {"theme 64", [](Presentation& r) { r.theme = 64; }, false},
                                  {"reserved", [](Presentation& r) { r.reserved[1] = 1; }, false},
                              });
}

TEST(PracticeRows, PlaylistAndSteps) {
    Playlist pl{};
    pl.id = 7;
    setRowText(pl.name, "Warm-up");
    expectCases<Playlist>(pl, Playlist::isValid,
                          {
                              {"repeat", [](Playlist& r) { r.flags = 1; }, true},
                              {"flags 2", [](Playlist& r) { r.flags = 2; }, false},
                              {"empty name", [](Playlist& r) { r.name[0] = 0; }, false},
                              {"byte after name", [](Playlist& r) { r.name[47] = 'x'; }, false},
                              {"reserved", [](Playlist& r) { r.reserved[0] = 1; }, false},
                              {"id 0", [](Playlist& r) { r.id = 0; }, false},
                          });
    PlaylistStep s{};
    s.id = 8;
    s.playlist = 7;
    s.end = 3840;
    s.speed = 1000;
    expectCases<PlaylistStep>(s, PlaylistStep::isValid,
                              {
                                  {"both clicks", [](PlaylistStep& r) { r.flags = kStepClickOn | kStepClickOff; }, false},
                                  {"wait and listen", [](PlaylistStep& r) { r.flags = kStepWait | kStepListen; }, false},
                                  {"listen and follow", [](PlaylistStep& r) { r.flags = kStepListen | kStepFollow; }, false},
                                  {"follow, count-in, clean",
                                   [](PlaylistStep& r) { r.flags = kStepFollow | kStepCountIn | kStepUntilClean; }, true},
                                  {"speed 249", [](PlaylistStep& r) { r.speed = 249; }, false},
                                  {"speed 2000", [](PlaylistStep& r) { r.speed = 2000; }, true},
                                  {"repeats 100", [](PlaylistStep& r) { r.repeats = 100; }, false},
                                  {"end at start", [](PlaylistStep& r) { r.end = 0; }, false},
                                  {"negative start", [](PlaylistStep& r) { r.start = -1; }, false},
                                  {"no playlist", [](PlaylistStep& r) { r.playlist = 0; }, false},
                                  {"reserved", [](PlaylistStep& r) { r.reserved = 1; }, false},
                              });
}

TEST(SongInfoRow, Validity) {
    SongInfo s{};
    s.id = 1;
    setRowText(s.artist, "Someone");
    expectCases<SongInfo>(s, SongInfo::isValid,
                          {
                              {"id 2", [](SongInfo& r) { r.id = 2; }, false},
                              {"byte after artist", [](SongInfo& r) { r.artist[40] = 'x'; }, false},
                              {"unterminated composer", [](SongInfo& r) { std::memset(r.composer, 'c', 64); }, false},
                              {"63-byte arranger", [](SongInfo& r) { std::memset(r.arranger, 'a', 63); }, true},
                          });
}

TEST(LayerRow, ValidityAndLevels) {
    Layer l{};
    l.id = 3;
    l.order = 1;
    Layer::setName(l, "Verse");
    l.count = 2;
    l.tracks[0] = 5;
    l.tracks[1] = 6;
    l.levels[0] = 1000;
    l.levels[1] = 500;
    EXPECT_DOUBLE_EQ(Layer::trackLevel(l, 6), 0.5);
    EXPECT_DOUBLE_EQ(Layer::trackLevel(l, 7), 0.0);
    expectCases<Layer>(l, Layer::isValid,
                       {
                           {"same track twice", [](Layer& r) { r.tracks[1] = 5; }, false},
                           {"level 2001", [](Layer& r) { r.levels[0] = 2001; }, false},
                           {"level 2000", [](Layer& r) { r.levels[0] = 2000; }, true},
                           {"level beyond count", [](Layer& r) { r.levels[2] = 1; }, false},
                           {"track beyond count", [](Layer& r) { r.tracks[2] = 1; }, false},
                           {"count 33", [](Layer& r) { r.count = 33; }, false},
                           {"order 0", [](Layer& r) { r.order = 0; }, false},
                           {"fade 60001", [](Layer& r) { r.fade = 60001; }, false},
                           {"byte after name", [](Layer& r) { r.name[30] = 'x'; }, false},
                       });
}

TEST(SmallRows, IgnoreZoneAndMaster) {
    IgnoreZone z{};
    z.id = 1;
    z.sheet = 2;
    z.x1 = 1.0f;
    z.y1 = 0.5f;
    expectCases<IgnoreZone>(z, IgnoreZone::isValid,
                            {
                                {"empty box", [](IgnoreZone& r) { r.x1 = 0.0f; }, false},
                                {"past the page", [](IgnoreZone& r) { r.y1 = 1.01f; }, false},
                                {"nan", [](IgnoreZone& r) { r.x0 = __builtin_nanf(""); }, false},
                                {"no sheet", [](IgnoreZone& r) { r.sheet = 0; }, false},
                                {"reserved", [](IgnoreZone& r) { r.reserved[0] = 1; }, false},
                            });
    Master m{1, 127, {}};
    expectCases<Master>(m, Master::isValid,
                        {
                            {"volume 128", [](Master& r) { r.volume = 128; }, false},
                            {"key 2", [](Master& r) { r.id = 2; }, false},
                            {"reserved", [](Master& r) { r.reserved[2] = 1; }, false},
                        });
}

}  // namespace
}  // namespace kv
