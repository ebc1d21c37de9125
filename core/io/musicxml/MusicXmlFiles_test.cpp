// Every MusicXML file of the shared test data, read and checked against an
// independent count of the same file made by a small python3 script.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/io/musicxml/MusicXml.h"
#include "core/io/song/PackageTesting.h"
#include "core/model/DocumentTesting.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Counts {
    int parts = -1, measures = -1, notes = -1;
    bool timewise = false;
};

// One line of counts per file, in the order given.
std::vector<Counts> pythonCounts(const std::vector<fs::path>& files) {
    std::string command = "python3 '" ZARN_SOURCE_DIR "/core/io/musicxml/musicxml_counts.py'";
    for (const fs::path& f : files) command += " '" + f.string() + "'";
    command += " 2>/dev/null";
    std::vector<Counts> out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char line[64];
    while (std::fgets(line, sizeof line, p)) {
        Counts c;
        if (std::strncmp(line, "timewise", 8) == 0) c.timewise = true;
        else if (std::sscanf(line, "%d %d %d", &c.parts, &c.measures, &c.notes) != 3) c = Counts{};
        out.push_back(c);
    }
    pclose(p);
    return out;
}

std::vector<fs::path> musicXmlFiles() {
    std::vector<fs::path> files;
    for (const char* folder : {"musicxml-testsuite", "musicxml-samples", "musicxml3", "musicxml4"}) {
        const fs::path dir = fs::path(ZARN_TESTDATA_DIR) / folder;
        if (!fs::exists(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string ext = e.path().extension().string();
            if (ext == ".xml" || ext == ".musicxml" || ext == ".mxl") files.push_back(e.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(MusicXmlFiles, EveryFileOpensWithTheCountsOfItsXml) {
    const std::vector<fs::path> files = musicXmlFiles();
    ASSERT_GT(files.size(), 0u) << "no test data under " ZARN_TESTDATA_DIR;
    const std::vector<Counts> counts = pythonCounts(files);
    ASSERT_EQ(counts.size(), files.size()) << "python3 did not answer for every file";
    for (size_t f = 0; f < files.size(); ++f) {
        const fs::path& path = files[f];
        SCOPED_TRACE(path.string());
        const std::string bytes = fileBytes(path);
        const Counts& expected = counts[f];
        if (expected.timewise) {
            // Time-wise scores are refused with their own answer and text.
            TestDocument doc;
            EXPECT_EQ(readMusicXml(bytes.data(), bytes.size(), &doc.d, nullptr), kMusicXmlBadPackage);
            EXPECT_STRNE(musicXmlResultText(kMusicXmlBadPackage), "");
            continue;
        }
        EXPECT_GE(expected.parts, 0) << "python3 could not read the file";
        if (expected.parts < 0) continue;

        ImportScore model{};
        initImportScore(&model, nullptr);
        MusicXmlImportReport modelReport{};
        ASSERT_EQ(readMusicXmlModel(bytes.data(), bytes.size(), nullptr, &model, &modelReport), kMusicXmlImported);
        EXPECT_EQ(int(model.tracks.count), expected.parts);
        EXPECT_EQ(int(model.bars.count), expected.measures);
        EXPECT_EQ(int(model.notes.count) + modelReport.notesDropped, expected.notes);
        freeImportScore(&model);

        TestDocument doc;
        MusicXmlImportReport report{};
        const int32_t result = readMusicXml(bytes.data(), bytes.size(), &doc.d, &report);
        if (result != kMusicXmlImported) {
            // Only a file without any note may fail, and then with its text.
            EXPECT_EQ(result, kMusicXmlNothingBuilt) << musicXmlResultText(result);
            EXPECT_EQ(expected.notes, 0);
            continue;
        }
        EXPECT_EQ(report.parts, expected.parts);
        EXPECT_EQ(int(doc.d.tracks.count), expected.parts);
        EXPECT_GT(report.notesPut, 0);

        // The imported song survives the song file: it reopens with the
        // content hash it was imported with, and writes back the same file.
        const std::string saved = packagetest::songFile(doc.d);
        ASSERT_FALSE(saved.empty());
        packagetest::ReadSong again(saved);
        ASSERT_EQ(again.result, 0);
        EXPECT_EQ(again.doc.contentHash(), doc.d.contentHash());
        const std::string resaved = packagetest::songFile(again.doc);
        EXPECT_TRUE(packagetest::entriesOf(resaved) == packagetest::entriesOf(saved));
        packagetest::ReadSong third(resaved);
        EXPECT_EQ(third.doc.contentHash(), again.doc.contentHash());
    }
}

}  // namespace
}  // namespace kv
