#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/io/gp/GpifReader.h"
#include "core/io/gp/GpxContainer.h"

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
        Arena work;
        work.init(nullptr, kGpifSmallWorkBlock);
        GpifText text{};
        s.version = -1;
        extracted = extractGpif(bytes.data(), bytes.size(), &work, &text, &s.version);
        gpif.assign(reinterpret_cast<const char*>(text.bytes), text.length);
        work.freeAll();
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
    std::map<std::string, int> features;
    std::vector<std::vector<int>> bars;    // see the script's bar_line
    std::vector<std::vector<int>> tunings;  // capo, then the tuning from the highest string
    double tempo = 0;
    int tempoChanges = -1;
    std::vector<int> drums;  // pitches of drum notes, sorted
};

using AB = ArticulationBit;

// The same names counted over the model's notes.
std::map<std::string, int> modelFeatures(const ImportScore& s) {
    const uint32_t harmonics =
        AB::kHarmonic | AB::kPinchHarmonic | AB::kSemiHarmonic | AB::kArtificialHarmonic | AB::kTappedHarmonic;
    const uint32_t slides =
        AB::kSlideIn | AB::kSlideOut | AB::kSlideToNext | AB::kShiftSlide | AB::kSlideInAbove | AB::kSlideOutUp;
    const struct {
        const char* name;
        uint32_t bits;
    } flags[] = {{"palmMute", AB::kPalmMute}, {"deadNote", AB::kDeadNote}, {"tap", AB::kTap},
                 {"letRing", AB::kLetRing},   {"ghost", AB::kGhost},       {"staccato", AB::kStaccato},
                 {"accent", AB::kAccent},     {"harmonic", harmonics},     {"slide", slides},
                 {"vibrato", AB::kVibrato},   {"pickStroke", AB::kPickDown | AB::kPickUp}};
    std::map<std::string, int> counts;
    for (const ImportNote& n : s.notes) {
        for (const auto& f : flags)
            if (n.articulations & f.bits) ++counts[f.name];
        if (n.bend.count) ++counts["bend"];
        if (n.isGrace) ++counts["grace"];
        if (n.tremolo) ++counts["tremolo"];
        if (n.strum) ++counts["strum"];
        if (n.lyric[0]) ++counts["lyric"];
        if (n.text[0]) ++counts["text"];
    }
    return counts;
}

// Runs the script once over every text given.
std::vector<Evidence> evidenceOf(const std::vector<const std::string*>& texts) {
    std::vector<Evidence> all(texts.size());
    std::vector<fs::path> paths;
    std::string command = "python3 " + (kSource / "core/io/gp/gpif_evidence.py").string();
    for (size_t i = 0; i < texts.size(); ++i) {
        paths.push_back(fs::temp_directory_path() /
                        ("gpif_evidence_" + std::to_string(::getpid()) + "_" + std::to_string(i) + ".xml"));
        std::ofstream(paths.back(), std::ios::binary) << *texts[i];
        command += " " + paths.back().string();
    }
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    for (const fs::path& p : paths) fs::remove(p);
    std::istringstream lines(out);
    std::string line;
    int index = -1;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "file") ++index;
        if (index < 0 || index >= int(all.size())) continue;
        Evidence& e = all[size_t(index)];
        if (key == "tracks") words >> e.tracks;
        if (key == "staves") words >> e.staves;
        if (key == "masterbars") words >> e.masterbars;
        if (key == "onsets") words >> e.onsets;
        if (key == "beats") words >> e.beats;
        if (key == "lengths")
            for (double v; words >> v;) e.lengths.push_back(v);
        if (key == "bar" || key == "track") {
            std::vector<int> values;
            for (int v; words >> v;) values.push_back(v);
            (key == "bar" ? e.bars : e.tunings).push_back(values);
        }
        if (key == "tempo") words >> e.tempo >> e.tempoChanges;
        if (key == "drums")
            for (int v; words >> v;) e.drums.push_back(v);
        if (key == "feature") {
            std::string name;
            int count = 0;
            words >> name >> count;
            if (count) e.features[name] = count;
        }
    }
    return all;
}

bool havePython() { return std::system("python3 -c 'import xml.etree.ElementTree' 2>/dev/null") == 0; }

TEST(GpifFiles, EveryFileMatchesTheCountsOfItsOwnXml) {
    if (!havePython()) GTEST_SKIP() << "no python3";
    const auto files = guitarProFiles();
    ASSERT_GT(files.size(), 50u);
    std::vector<std::unique_ptr<Model>> models;
    std::vector<const std::string*> texts;
    for (const fs::path& path : files) {
        models.push_back(std::make_unique<Model>(fileBytes(path)));
        texts.push_back(&models.back()->gpif);
    }
    const std::vector<Evidence> evidence = evidenceOf(texts);
    for (size_t f = 0; f < files.size(); ++f) {
        const fs::path& path = files[f];
        SCOPED_TRACE(path.string());
        const Model& m = *models[f];
        ASSERT_TRUE(m.extracted);
        EXPECT_EQ(m.s.version, path.extension() == ".gpx" ? 600 : 700);
        ASSERT_TRUE(m.read);
        const Evidence& e = evidence[f];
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
        // Meters, keys, repeats, endings, directions and sections bar by bar.
        ASSERT_EQ(e.bars.size(), m.s.bars.count);
        for (uint32_t b = 0; b < m.s.bars.count; ++b) {
            const ImportBar& x = m.s.bars[b];
            std::vector<int> ours = {x.numerator, x.denominator, x.hasKey, x.keyFifths, x.keyMinor, x.repeatStart,
                                     x.repeatCount, x.endings, x.marks, x.jump, x.jumpTarget, x.toCoda, x.sectionStart};
            // A pickup bar takes the meter of what it holds.
            if (b == 0 && m.s.pickup) ours[0] = e.bars[0][0], ours[1] = e.bars[0][1];
            EXPECT_EQ(ours, e.bars[b]) << "bar " << b;
        }
        int sections = 0;
        for (const auto& bar : e.bars) sections += bar.back();
        EXPECT_EQ(int(m.s.markers.count), sections);
        EXPECT_NEAR(m.s.tempo, e.tempo, 1e-3);
        EXPECT_EQ(int(m.s.tempos.count), e.tempoChanges);
        // Tunings and capos, where each track has one staff.
        if (e.tunings.size() == m.s.tracks.count)
            for (uint32_t t = 0; t < m.s.tracks.count; ++t) {
                const ImportTrack& x = m.s.tracks[t];
                std::vector<int> ours = {x.capo};
                for (int i = 0; i < x.stringCount; ++i) ours.push_back(x.tuning[i]);
                EXPECT_EQ(ours, e.tunings[t]) << "track " << t;
            }
        // Drum notes through their kit's articulation map.
        std::vector<int> drums;
        for (const ImportNote& n : m.s.notes)
            if (m.s.tracks[n.track].isDrums && !n.isGrace) {
                drums.push_back(n.fret);
                EXPECT_EQ(n.hasDrumPiece, 1);
            }
        std::sort(drums.begin(), drums.end());
        EXPECT_EQ(drums, e.drums);
        // Techniques, graces, strums, lyrics and texts on as many notes as the file marks.
        EXPECT_EQ(modelFeatures(m.s), e.features);
        ASSERT_EQ(e.lengths.size(), m.s.bars.count);
        for (uint32_t b = 0; b < m.s.bars.count; ++b)
            EXPECT_NEAR(m.s.bars[b].contentLength, e.lengths[b], 0.01) << "bar " << b;
    }
}

// What a note means to a player, in the model's terms.
using NoteKey = std::tuple<uint32_t, long, long, int, int, int, uint32_t, long, uint32_t, int, uint64_t, int, int>;

int bendAt(const Bend& b, int x) {
    if (x <= b.points[0].position) return b.points[0].cents;
    for (int i = 1; i < b.count; ++i) {
        const BendPoint p = b.points[i - 1], q = b.points[i];
        if (x <= q.position && q.position > p.position)
            return int(std::lround(p.cents + double(q.cents - p.cents) * (x - p.position) / (q.position - p.position)));
    }
    return b.points[b.count - 1].cents;
}

std::vector<NoteKey> noteKeys(const ImportScore& s) {
    std::vector<NoteKey> keys;
    for (const ImportNote& n : s.notes) {
        // The curve as heard (sampled), not as drawn: one file may add a point on the line.
        uint64_t bend = 0;
        for (int x = 0; x <= 1000 && n.bend.count; x += 50) bend = bend * 31 + uint64_t(bendAt(n.bend, x) + 2400);
        keys.push_back({n.startBar, std::lround(n.start), std::lround(n.length), n.track, n.string, n.fret,
                        n.endBar, std::lround(n.endOffset), n.articulations, n.isGrace, bend, n.tremolo,
                        n.whammy.pointCount});
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The same feature saved by Guitar Pro 6, 7 and 8 reads to the same notes
// wherever the files hold the same music (their XML counts agree).
TEST(GpifFiles, TwinsOfOneFeatureReadAlike) {
    if (!havePython()) GTEST_SKIP() << "no python3";
    std::map<std::string, std::vector<fs::path>> twins;
    for (const fs::path& path : guitarProFiles()) twins[path.stem().string()].push_back(path);
    std::map<fs::path, std::unique_ptr<Model>> models;
    std::vector<fs::path> order;
    std::vector<const std::string*> texts;
    for (const auto& [stem, paths] : twins)
        for (const fs::path& p : paths)
            if (paths.size() > 1) {
                models[p] = std::make_unique<Model>(fileBytes(p));
                order.push_back(p);
                texts.push_back(&models[p]->gpif);
            }
    const std::vector<Evidence> all = evidenceOf(texts);
    std::map<fs::path, Evidence> evidence;
    for (size_t i = 0; i < order.size(); ++i) evidence[order[i]] = all[i];
    int compared = 0;
    for (const auto& [stem, paths] : twins) {
        if (paths.size() < 2) continue;
        const Model& first = *models[paths[0]];
        const Evidence& e0 = evidence[paths[0]];
        for (size_t i = 1; i < paths.size(); ++i) {
            SCOPED_TRACE(paths[0].string() + " and " + paths[i].string());
            const Model& other = *models[paths[i]];
            const Evidence& e = evidence[paths[i]];
            if (e.masterbars != e0.masterbars || e.onsets != e0.onsets || e.lengths != e0.lengths) {
                printf("[ differs ] %s: the files hold different music\n", stem.c_str());
                continue;
            }
            ++compared;
            EXPECT_TRUE(noteKeys(first.s) == noteKeys(other.s));
        }
    }
    EXPECT_GT(compared, 5);
}

Model modelOf(const char* file) { return Model(fileBytes(kTestData / file)); }

// Values read by hand from the files' XML.
TEST(GpifFiles, ChordDiagramsAsTheFileDrawsThem) {
    Model m = modelOf("guitarpro7/chords.gp");
    ASSERT_TRUE(m.read);
    struct Case {
        uint32_t index, bar;
        double offset;
        const char* name;
        int baseFret;
        uint8_t frets[6];  // highest string first
    } cases[] = {
        {0, 0, 0, "C", 1, {0, 1, 0, 2, 3, 255}},
        {1, 0, 960, "Cm", 1, {255, 255, 0, 1, 3, 255}},
        {6, 1, 1920, "D", 5, {5, 7, 7, 7, 5, 255}},
        {7, 1, 2880, "Dm", 5, {5, 6, 7, 7, 5, 255}},
    };
    ASSERT_EQ(m.s.chords.count, 8u);
    for (const Case& c : cases) {
        const ImportChord& k = m.s.chords[c.index];
        EXPECT_EQ(k.bar, c.bar) << c.index;
        EXPECT_DOUBLE_EQ(k.offset, c.offset) << c.index;
        EXPECT_STREQ(k.name, c.name) << c.index;
        EXPECT_EQ(k.hasDiagram, 1) << c.index;
        EXPECT_EQ(k.baseFret, c.baseFret) << c.index;
        EXPECT_EQ(std::vector<uint8_t>(k.frets, k.frets + 6), std::vector<uint8_t>(c.frets, c.frets + 6)) << c.index;
    }
}

TEST(GpifFiles, LyricsProgramsTupletsAndTranspositionsAsTheFilesHoldThem) {
    Model lyrics = modelOf("guitarpro7/beat-lyrics.gp");
    ASSERT_TRUE(lyrics.read);
    std::vector<std::string> words;
    for (const ImportNote& n : lyrics.s.notes)
        if (n.lyric[0]) words.push_back(n.lyric);
    ASSERT_GE(words.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(words.begin(), words.begin() + 5),
              (std::vector<std::string>{"This", "is", "a", "test", "for"}));

    Model programs = modelOf("guitarpro7/program-change.gp");
    ASSERT_TRUE(programs.read);
    std::vector<std::pair<uint32_t, int32_t>> changes;
    for (const ImportAutomation& a : programs.s.automations)
        if (a.target == 3) changes.push_back({a.bar, a.value});
    EXPECT_EQ(changes, (std::vector<std::pair<uint32_t, int32_t>>{{0, 25}, {2, 29}}));

    // Five quintuplet quarters fill bar 2; the triplets of bar 1 are left to the notation.
    Model tuplets = modelOf("guitarpro7/tuplets.gp");
    ASSERT_TRUE(tuplets.read);
    ASSERT_EQ(tuplets.s.tuplets.count, 1u);
    EXPECT_EQ(tuplets.s.tuplets[0].bar, 1u);
    EXPECT_EQ(tuplets.s.tuplets[0].count, 5);
    EXPECT_EQ(tuplets.s.tuplets[0].normal, 4);
    EXPECT_DOUBLE_EQ(tuplets.s.tuplets[0].length, 3840);

    // Twelve guitars written 0 to 11 semitones up sound as written minus that.
    for (const char* file : {"guitarpro8/transposition-tonality-d.gp", "guitarpro8/transposition-tonality-bb.gp"}) {
        Model t = modelOf(file);
        ASSERT_TRUE(t.read) << file;
        ASSERT_EQ(t.s.tracks.count, 12u) << file;
        for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(t.s.tracks[i].transpose, -int(i)) << file << " track " << i;
    }
    Model d = modelOf("guitarpro8/transposition-tonality-d.gp");
    EXPECT_EQ(d.s.bars[0].keyFifths, 2);
    Model bb = modelOf("guitarpro8/transposition-tonality-bb.gp");
    EXPECT_EQ(bb.s.bars[0].keyFifths, -2);
}

}  // namespace
}  // namespace kv
