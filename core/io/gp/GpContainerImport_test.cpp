#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/gp/GpTesting.h"
#include "core/io/gp/GpifTesting.h"
#include "core/io/gp/GuitarProImport.h"
#include "core/io/song/PackageTesting.h"
#include "core/model/Records.h"
#include "tests/support/PeakAllocator.h"

// .gp packages and .gpx containers through the one Guitar Pro entry: the
// answer and version for every way a container can fail, and one score
// reaching the song alike from both containers.

namespace kv {
namespace {

using gpiftest::Doc;

std::string gpPackage(const std::string& name, const std::string& score) {
    return packagetest::zipOf({{"VERSION", "7.0"}, {name, score}});
}

std::string gpxStored(const std::string& score) {
    const gpiftest::Bytes b = gpiftest::stored(gpiftest::sectorArea("score.gpif", score));
    return std::string(b.begin(), b.end());
}

struct Imported {
    Document doc;
    ImportReport report{};
    int32_t result;
    explicit Imported(const std::string& bytes, Allocator* a = nullptr) {
        doc.init(a);
        std::memset(&report, 0x55, sizeof report);  // the entry fills it whole
        result = readGuitarPro(bytes.data(), bytes.size(), &doc, &report);
    }
    ~Imported() { doc.free(); }
};

TEST(GpContainerImport, AnswersAndVersionsOfEveryRoad) {
    Doc rests;
    rests.beats = "<Beat id=\"0\"><Rhythm ref=\"0\"/></Beat>";
    const std::string score = Doc().text();
    struct Case {
        const char* why;
        std::string bytes;
        int32_t result;
        int32_t version;
    } cases[] = {
        {".gp package", gpPackage("Content/score.gpif", score), kGuitarProImported, 700},
        {"the entry's name in other letter case", gpPackage("content/SCORE.gpif", score), kGuitarProImported, 700},
        {".gpx stored", gpxStored(score), kGuitarProImported, 600},
        {"PK but no zip", "PK\x03\x04 this is no archive", kGuitarProUnreadable, 0},
        {"a zip without the score", gpPackage("Content/other.gpif", score), kGuitarProUnreadable, 700},
        {"an empty score", gpPackage("Content/score.gpif", ""), kGuitarProUnreadable, 700},
        {"a score that is no GPIF", gpPackage("Content/score.gpif", "<html></html>"), kGuitarProUnreadable, 700},
        {"a score that is no XML", gpPackage("Content/score.gpif", "GPIF GPIF"), kGuitarProUnreadable, 700},
        {"a score of rests", gpPackage("Content/score.gpif", rests.text()), kGuitarProNothingToBuild, 700},
        {"a GPX score of rests", gpxStored(rests.text()), kGuitarProNothingToBuild, 600},
        {"BCFZ cut short", std::string("BCFZ\x10\x00\x00", 7), kGuitarProUnreadable, 600},
        {"BCFZ declaring too much", std::string("BCFZ\x01\x00\x00\x10\xff", 9), kGuitarProUnreadable, 600},
        {"BCFS without the score", gpxStored("").substr(0, 4000), kGuitarProUnreadable, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PeakAllocator counter;
        {
            Imported im(c.bytes, &counter.record);
            EXPECT_EQ(im.result, c.result);
            EXPECT_EQ(im.report.version, c.version);
            if (c.result != kGuitarProImported) {
                EXPECT_EQ(im.doc.tracks.count, 0u);  // nothing half-made
                EXPECT_EQ(im.doc.rowCount(kRecordMarker), 0u);
                EXPECT_STRNE(guitarProResultText(c.result), "");
            } else {
                EXPECT_EQ(im.report.notesPut, 1);
                EXPECT_STREQ(im.report.title, "T");
            }
            // A null report is fine on every road.
            Document d;
            d.init(nullptr);
            EXPECT_EQ(readGuitarPro(c.bytes.data(), c.bytes.size(), &d, nullptr), c.result);
            d.free();
        }
        // Everything the import made but the Document is given back.
        EXPECT_EQ(counter.live, 0u);
    }
}

// One score in both containers: the same song, down to the content hash.
TEST(GpContainerImport, OneScoreInBothContainersIsOneSong) {
    Doc d;
    d.beatIds = "0 1";
    d.beats = "<Beat id=\"0\"><Rhythm ref=\"0\"/><Notes>0</Notes></Beat><Beat id=\"1\"><Rhythm ref=\"1\"/><Notes>1</Notes></Beat>";
    d.notes = "<Note id=\"0\">" + Doc::stringFret(0, 3) + "</Note><Note id=\"1\">" + Doc::stringFret(5, 7) + "</Note>";
    d.rhythms = "<Rhythm id=\"0\"><NoteValue>Quarter</NoteValue></Rhythm><Rhythm id=\"1\"><NoteValue>Half</NoteValue>"
                "<AugmentationDot count=\"1\"/></Rhythm>";
    Imported gp(gpPackage("Content/score.gpif", d.text()));
    Imported gpx(gpxStored(d.text()));
    ASSERT_EQ(gp.result, kGuitarProImported);
    ASSERT_EQ(gpx.result, kGuitarProImported);
    EXPECT_EQ(gp.doc.contentHash(), gpx.doc.contentHash());
    const std::vector<gptest::PlayedNote> notes = gptest::playedNotes(gp.doc);
    ASSERT_EQ(notes.size(), 2u);
    // GPIF counts strings from the lowest, the song from the highest.
    EXPECT_EQ(notes[0].string, 5u);
    EXPECT_EQ(notes[0].fret, 3);
    EXPECT_EQ(notes[0].pitch, 43u);
    EXPECT_EQ(notes[1].tick, 960);
    EXPECT_EQ(notes[1].length, 2880);
    EXPECT_EQ(notes[1].string, 0u);
    EXPECT_EQ(notes[1].pitch, 71u);
}

}  // namespace
}  // namespace kv
