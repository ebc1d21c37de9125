#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/io/gp/GpifReader.h"
#include "core/io/gp/GpxContainer.h"
#include "core/io/import/ImportAssembly.h"
#include "core/io/song/PackageWriter.h"
#include "core/io/song/PackageReader.h"
#include "core/io/song/SongPackage.h"
#include "core/io/zip/ZipReader.h"
#include "core/model/Document.h"
#include "core/model/DocumentTesting.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
const fs::path kTestData = ZARN_TESTDATA_DIR;
const fs::path kSource = ZARN_SOURCE_DIR;

std::vector<uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A Guitar Pro 6-8 file read into the import model.
struct Model {
    ImportScore s{};
    bool extracted = false;
    bool read = false;
    std::string gpif;
    explicit Model(const std::vector<uint8_t>& bytes) {
        initImportScore(&s, nullptr);
        Array<uint8_t> text;
        text.init(nullptr);
        s.version = -1;
        extracted = extractGpif(bytes.data(), bytes.size(), nullptr, &text, &s.version);
        gpif.assign(reinterpret_cast<const char*>(text.data), text.count);
        text.free();
        if (extracted) read = readGpif(reinterpret_cast<const uint8_t*>(gpif.data()), gpif.size(), &s, nullptr);
    }
    ~Model() { freeImportScore(&s); }
};

std::vector<fs::path> guitarProFiles() {
    std::vector<fs::path> files;
    for (const char* folder : {"guitarpro6", "guitarpro7", "guitarpro8"})
        for (const auto& e : fs::directory_iterator(kTestData / folder)) {
            const std::string ext = e.path().extension().string();
            if (ext == ".gp" || ext == ".gpx") files.push_back(e.path());
        }
    std::sort(files.begin(), files.end());
    return files;
}

// What the independent script reads from the XML.
struct Evidence {
    int tracks = -1, staves = -1, masterbars = -1, onsets = -1, beats = -1;
    std::vector<double> lengths;
};

Evidence evidenceOf(const std::string& gpif) {
    const fs::path tmp = fs::temp_directory_path() / ("gpif_evidence_" + std::to_string(::getpid()) + ".xml");
    std::ofstream(tmp, std::ios::binary) << gpif;
    const std::string command = "python3 " + (kSource / "core/io/gp/gpif_evidence.py").string() + " " + tmp.string();
    Evidence e;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return e;
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    fs::remove(tmp);
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "tracks") words >> e.tracks;
        if (key == "staves") words >> e.staves;
        if (key == "masterbars") words >> e.masterbars;
        if (key == "onsets") words >> e.onsets;
        if (key == "beats") words >> e.beats;
        if (key == "lengths")
            for (double v; words >> v;) e.lengths.push_back(v);
    }
    return e;
}

TEST(GpifFiles, EveryFileMatchesTheCountsOfItsOwnXml) {
    if (std::system("python3 -c 'import xml.etree.ElementTree' 2>/dev/null") != 0) GTEST_SKIP() << "no python3";
    const auto files = guitarProFiles();
    ASSERT_GT(files.size(), 50u);
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.string());
        Model m(fileBytes(path));
        ASSERT_TRUE(m.extracted);
        EXPECT_EQ(m.s.version, path.extension() == ".gpx" ? 600 : 700);
        ASSERT_TRUE(m.read);
        const Evidence e = evidenceOf(m.gpif);
        ASSERT_GT(e.masterbars, 0) << "the script read nothing";
        EXPECT_EQ(int(m.s.bars.count), e.masterbars);
        // Staves of one track share an import track when their strings agree.
        EXPECT_GE(int(m.s.tracks.count), e.tracks);
        EXPECT_LE(int(m.s.tracks.count), e.staves);
        EXPECT_EQ(int(m.s.notes.count + m.s.skippedNotes), e.onsets);
        std::set<std::tuple<int, int, uint32_t, long>> beats;
        for (const ImportNote& n : m.s.notes)
            if (!n.isGrace) beats.insert({n.track, n.voice, n.startBar, std::lround(n.start * 100)});
        EXPECT_EQ(int(beats.size()), e.beats);
        ASSERT_EQ(e.lengths.size(), m.s.bars.count);
        for (uint32_t b = 0; b < m.s.bars.count; ++b)
            EXPECT_NEAR(m.s.bars[b].contentLength, e.lengths[b], 0.01) << "bar " << b;
    }
}

// The song file's bytes of a Document, its song.json alone (the archive's
// other entries carry nothing of the import).
std::string songJson(const Document& doc) {
    uint8_t* bytes = nullptr;
    uint64_t length = 0;
    if (writeSong(doc, nullptr, nullptr, nullptr, 0, nullptr, &bytes, &length, 0) != 1) return {};
    Archive archive{};
    std::string json;
    if (archive.openMemory(bytes, length, nullptr)) {
        uint64_t size = 0;
        uint8_t* entry = archive.extractByName("song.json", &size);
        if (entry) json.assign(reinterpret_cast<const char*>(entry), size);
        if (entry) freeSized(archive.allocator, entry);
        archive.close();
    }
    freeSized(defaultAllocator(), bytes);
    return json;
}

bool reopen(const Document& doc, TestDocument* out) {
    uint8_t* bytes = nullptr;
    uint64_t length = 0;
    if (writeSong(doc, nullptr, nullptr, nullptr, 0, nullptr, &bytes, &length, 0) != 1) return false;
    SongPackage package;
    package.init(nullptr);
    const bool ok = readSong(bytes, length, &out->d, &package) == kSongFileRead;
    package.clear();
    freeSized(defaultAllocator(), bytes);
    return ok;
}

// An import hands out entity handles in its own order, a read from the song
// file in file order; so the saved text must match, and from the first reopen
// on the hash holds still.
TEST(GpifFiles, EveryFileBecomesASongThatSavesAndReopensAlike) {
    for (const fs::path& path : guitarProFiles()) {
        SCOPED_TRACE(path.string());
        Model m(fileBytes(path));
        ASSERT_TRUE(m.read);
        TestDocument doc;
        ImportReport report{};
        const int32_t answer = mergeImportedScore(&m.s, &doc.d, &report);
        EXPECT_EQ(answer, m.s.notes.count > 0 ? kImportBuilt : kImportNothingToBuild);
        if (answer != kImportBuilt) continue;
        EXPECT_EQ(report.tracks, int32_t(m.s.tracks.count));
        TestDocument first, second;
        ASSERT_TRUE(reopen(doc.d, &first));
        ASSERT_TRUE(reopen(first.d, &second));
        EXPECT_EQ(second.d.contentHash(), first.d.contentHash());
        const std::string saved = songJson(doc.d);
        EXPECT_GT(saved.size(), 100u);
        EXPECT_EQ(songJson(first.d), saved);
    }
}

TEST(GpifFiles, DISABLED_Dump) {
    const char* only = std::getenv("GPIF_DUMP");
    for (const fs::path& path : guitarProFiles()) {
        if (only && path.string().find(only) == std::string::npos) continue;
        Model m(fileBytes(path));
        printf("== %s read %d tracks %u bars %u notes %u skipped %u tempo %.2f tempos %u markers %u chords %u tuplets %u\n",
               path.string().c_str(), m.read, m.s.tracks.count, m.s.bars.count, m.s.notes.count, m.s.skippedNotes,
               m.s.tempo, m.s.tempos.count, m.s.markers.count, m.s.chords.count, m.s.tuplets.count);
        if (!only) continue;
        for (const ImportTrack& t : m.s.tracks) {
            printf("track '%s' drums %d keys %d strings %d capo %d prog %d vol %d pan %d tr %d:", t.name, t.isDrums,
                   t.isKeys, t.stringCount, t.capo, t.program, t.volume, t.pan, t.transpose);
            for (int i = 0; i < t.stringCount; ++i) printf(" %d", t.tuning[i]);
            printf("\n");
        }
        for (const ImportBar& b : m.s.bars)
            printf("bar %d/%d rs %d rc %d end %x key %d/%d marks %d jump %d/%d coda %d len %.1f\n", b.numerator,
                   b.denominator, b.repeatStart, b.repeatCount, b.endings, b.hasKey, b.keyFifths, b.marks, b.jump,
                   b.jumpTarget, b.toCoda, b.contentLength);
        for (const ImportTempo& t : m.s.tempos) printf("tempo bar %u off %.1f bpm %.2f ramp %d\n", t.bar, t.offset, t.bpm, t.ramp);
        for (const ImportMarker& k : m.s.markers) printf("marker %u %s\n", k.bar, k.name);
        for (const ImportChord& c : m.s.chords)
            printf("chord %u %.0f '%s' diag %d base %d frets %d %d %d %d %d %d\n", c.bar, c.offset, c.name, c.hasDiagram,
                   c.baseFret, c.frets[0], c.frets[1], c.frets[2], c.frets[3], c.frets[4], c.frets[5]);
        for (const ImportTuplet& t : m.s.tuplets)
            printf("tuplet bar %u tr %d %d:%d off %.1f len %.1f\n", t.bar, t.track, t.count, t.normal, t.offset, t.length);
        for (const ImportNote& n : m.s.notes) {
            printf("note t%d v%d bar %u-%u %.1f+%.1f end %.1f s%d f%d vel %d g%d art %x bend %d", n.track, n.voice,
                   n.startBar, n.endBar, n.start, n.length, n.endOffset, n.string, n.fret, n.velocity, n.isGrace,
                   n.articulations, n.bend.count);
            for (int i = 0; i < n.bend.count; ++i) printf(" (%d,%d)", n.bend.points[i].position, n.bend.points[i].cents);
            printf(" wh %d trem %d trill %d/%d strum %d/%d tech %d hp %d lyric '%s' text '%s' drum %d/%d\n",
                   n.whammy.pointCount, n.tremolo, n.trillTo, n.trillSpeed, n.strum, n.strumSpan, n.technique, n.hairpin,
                   n.lyric, n.text, n.drumPiece, n.drumTechnique);
        }
    }
}

TEST(GpifFiles, DISABLED_SaveDiff) {
    const char* only = std::getenv("GPIF_DUMP");
    for (const auto& path : guitarProFiles()) {
        if (!only || path.string().find(only) == std::string::npos) continue;
        Model m(fileBytes(path));
        TestDocument doc;
        ImportReport report{};
        mergeImportedScore(&m.s, &doc.d, &report);
        uint8_t* bytes = nullptr;
        uint64_t length = 0;
        writeSong(doc.d, nullptr, nullptr, nullptr, 0, nullptr, &bytes, &length, 0);
        std::ofstream("/tmp/gp/a.zip", std::ios::binary).write((const char*)bytes, length);
        TestDocument again;
        SongPackage package;
        package.init(nullptr);
        readSong(bytes, length, &again.d, &package);
        uint8_t* b2 = nullptr;
        uint64_t l2 = 0;
        writeSong(again.d, nullptr, nullptr, nullptr, 0, nullptr, &b2, &l2, 0);
        std::ofstream("/tmp/gp/b.zip", std::ios::binary).write((const char*)b2, l2);
    }
}
}  // namespace
}  // namespace kv
