#include "core/io/midi/MidiFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/io/song/PackageTesting.h"
#include "core/model/Document.h"
#include "core/model/DocumentTesting.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// A python3 that has mido (Debian's python3-mido), or empty.
std::string midoPython() {
    for (const char* p : {"/usr/bin/python3", "python3"}) {
        const std::string probe = std::string(p) + " -c 'import mido' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0) return p;
    }
    return {};
}

// Runs a mido script that saves to the path given as argv[1]; the file's bytes.
std::string midoFile(const std::string& script) {
    const std::string python = midoPython();
    if (python.empty()) return {};
    const fs::path dir = fs::temp_directory_path() / ("zarn-midi-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path py = dir / "make.py";
    const fs::path mid = dir / "out.mid";
    std::ofstream(py) << "import sys, mido\nfrom mido import Message, MetaMessage, MidiFile, MidiTrack\n" << script;
    const std::string command = python + " '" + py.string() + "' '" + mid.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(mid, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    fs::remove_all(dir);
    return s.str();
}

struct Read {
    TestDocument doc;
    MidiImportReport report{};
    int32_t result;
    explicit Read(const std::string& bytes) { result = readMidiFile(bytes.data(), bytes.size(), &doc.d, &report); }
    // (song tick, pitch, length) of every note of the track, in time order.
    std::vector<std::tuple<int64_t, int, int64_t>> notes(uint32_t trackIndex) {
        std::vector<std::tuple<int64_t, int, int64_t>> out;
        const uint32_t trackId = doc.d.tracks[trackIndex].id;
        for (const Placement& p : doc.d.placements) {
            const StoredClip* c = doc.d.clipById(p.clip);
            if (!c || c->trackId != trackId) continue;
            for (uint64_t h : c->notes) {
                EntitySnapshot e;
                doc.d.entities.get(h, &e);
                int pitch = e.noteCore.pitch;
                const Track& t = doc.d.tracks[trackIndex];
                if (t.kind == kTrackStrings) pitch = t.tuning[e.stringFret.string] + t.capo + e.stringFret.fret;
                out.emplace_back(p.start + e.noteCore.start, pitch, e.noteCore.length);
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> lyrics() {
        std::vector<std::pair<int64_t, std::string>> out;
        for (const Placement& p : doc.d.placements) {
            const StoredClip* c = doc.d.clipById(p.clip);
            for (uint64_t h : c->notes) {
                EntitySnapshot e;
                doc.d.entities.get(h, &e);
                if (e.mask & ComponentBit::kLyric)
                    out.push_back({p.start + e.noteCore.start, std::string(e.lyric.text) + (e.lyric.hyphen ? "-" : "")});
            }
        }
        std::sort(out.begin(), out.end());
        std::vector<std::string> texts;
        for (auto& o : out) texts.push_back(o.second);
        return texts;
    }
};

// ---------------------------------------------------------------------------
// Files written by mido, checked against what the script put in them.

TEST(MidiFileImport, FormatOneSongFromMido) {
    const std::string bytes = midoFile(R"(
f = MidiFile(type=1, ticks_per_beat=480)
meta = MidiTrack(); f.tracks.append(meta)
meta.append(MetaMessage('set_tempo', tempo=500000, time=0))
meta.append(MetaMessage('time_signature', numerator=4, denominator=4, time=0))
meta.append(MetaMessage('key_signature', key='D', time=0))
meta.append(MetaMessage('marker', text='Verse', time=0))
meta.append(MetaMessage('set_tempo', tempo=400000, time=1920))
meta.append(MetaMessage('time_signature', numerator=3, denominator=4, time=240))
meta.append(MetaMessage('marker', text='Chorus', time=1680))
gtr = MidiTrack(); f.tracks.append(gtr)
gtr.append(MetaMessage('track_name', name='Lead', time=0))
gtr.append(Message('program_change', program=27, channel=0, time=0))
gtr.append(Message('control_change', control=7, value=100, channel=0, time=0))
for i, n in enumerate([64, 67, 71, 72]):
    gtr.append(Message('note_on', note=n, velocity=90, channel=0, time=0))
    gtr.append(Message('control_change', control=7, value=60 + 10 * i, channel=0, time=0))
    gtr.append(Message('note_off', note=n, velocity=0, channel=0, time=480))
gtr.append(Message('pitchwheel', pitch=4096, channel=0, time=0))
gtr.append(Message('note_on', note=40, velocity=70, channel=0, time=0))
gtr.append(Message('note_on', note=40, velocity=0, channel=0, time=960))
bass = MidiTrack(); f.tracks.append(bass)
bass.append(Message('program_change', program=33, channel=1, time=0))
bass.append(Message('note_on', note=28, velocity=100, channel=1, time=0))
bass.append(Message('note_off', note=28, velocity=0, channel=1, time=3840))
drums = MidiTrack(); f.tracks.append(drums)
for i in range(8):
    drums.append(Message('note_on', note=36 if i % 2 == 0 else 38, velocity=100, channel=9, time=0 if i == 0 else 240))
    drums.append(Message('note_off', note=36 if i % 2 == 0 else 38, velocity=0, channel=9, time=0))
drums.append(MetaMessage('lyrics', text='la-', time=0))
f.save(sys.argv[1])
)");
    if (bytes.empty()) GTEST_SKIP() << "python3-mido is not installed";
    Read r(bytes);
    ASSERT_EQ(r.result, kMidiImported) << midiFileResultText(r.result);
    ASSERT_EQ(r.doc.d.tracks.count, 3u);
    EXPECT_STREQ(r.doc.d.tracks[0].name, "Lead");
    EXPECT_EQ(r.doc.d.tracks[0].kind, kTrackStrings);
    EXPECT_EQ(r.doc.d.tracks[0].program, 27);
    EXPECT_EQ(r.doc.d.tracks[0].volume, 100);
    EXPECT_STREQ(r.doc.d.tracks[1].name, "Channel 2");
    EXPECT_EQ(r.doc.d.tracks[1].count, 4);  // a four-string bass, lowest E1
    EXPECT_EQ(r.doc.d.tracks[1].volume, 90);
    EXPECT_STREQ(r.doc.d.tracks[2].name, "Drums");
    EXPECT_EQ(r.doc.d.tracks[2].kind, kTrackDrums);
    // Notes at 960 per quarter, pitches as played.
    using N = std::tuple<int64_t, int, int64_t>;
    EXPECT_EQ(r.notes(0), (std::vector<N>{{0, 64, 960}, {960, 67, 960}, {1920, 71, 960}, {2880, 72, 960},
                                          {3840, 40, 1920}}));
    EXPECT_EQ(r.notes(1), (std::vector<N>{{0, 28, 7680}}));
    EXPECT_EQ(r.notes(2).size(), 8u);
    EXPECT_EQ(r.report.notesPut, 14u);
    // Tempo 120, then 150 at tick 3840.
    ASSERT_EQ(r.doc.d.tempo.points.count, 2u);
    EXPECT_DOUBLE_EQ(r.doc.d.tempo.points[0].bpm, 120.0);
    EXPECT_EQ(r.doc.d.tempo.points[1].tick, 3840);
    EXPECT_DOUBLE_EQ(r.doc.d.tempo.points[1].bpm, 150.0);
    // 3/4 set inside bar 2 (tick 4320) takes effect at bar 3.
    const Meter* m = r.doc.d.meters.atBar(2);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->numerator, 3);
    EXPECT_EQ(r.doc.d.meters.atBar(1), nullptr);
    // D major: two sharps from the start.
    ASSERT_NE(r.doc.d.keyAt(0), nullptr);
    EXPECT_EQ(r.doc.d.keyAt(0)->fifths, 2);
    // Markers where they were written.
    ASSERT_EQ(r.doc.d.markers.count, 2u);
    EXPECT_STREQ(r.doc.d.markers[0].name, "Verse");
    EXPECT_EQ(r.doc.d.markers[1].tick, (1920 + 240 + 1680) * 2);
    // Volume changes make a volume lane; the bend makes a pitch-bend lane.
    std::vector<int> targets;
    for (const StoredLane& l : r.doc.d.lanes) targets.push_back(l.target);
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<int>{1, 4}));
    // Volume 100 then 60 at tick 0 leave 60; then 70, 80, 90; one bend.
    EXPECT_EQ(r.report.automationPoints, 4u + 1u);
    // The lyric lands on the drum note nearest its tick, hyphen kept apart.
    EXPECT_EQ(r.lyrics(), (std::vector<std::string>{"la-"}));

    // Saved and opened again, the song is the same.
    const std::string saved = packagetest::songFile(r.doc.d);
    packagetest::ReadSong again(saved);
    ASSERT_EQ(again.result, 0);
    EXPECT_EQ(again.doc.contentHash(), r.doc.d.contentHash());
}

TEST(MidiFileImport, FormatZeroChannelsBecomeTracks) {
    const struct {
        const char* what;
        const char* name;
        std::vector<std::string> names;
    } cases[] = {
        {"named", "track_name", {"Band (ch 1)", "Band (ch 2)", "Band (ch 10)"}},
        {"unnamed", "", {"Channel 1", "Channel 2", "Drums"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = midoFile(std::string(R"(
f = MidiFile(type=0, ticks_per_beat=96)
t = MidiTrack(); f.tracks.append(t)
if ')") + c.name + R"(': t.append(MetaMessage('track_name', name='Band', time=0))
for ch, n in [(0, 60), (1, 48), (9, 42)]:
    t.append(Message('note_on', note=n, velocity=80, channel=ch, time=0))
t.append(Message('note_on', note=60, velocity=0, channel=0, time=1))
t.append(Message('note_off', note=48, velocity=0, channel=1, time=47))
t.append(Message('note_off', note=42, velocity=0, channel=9, time=48))
f.save(sys.argv[1])
)");
        if (bytes.empty()) GTEST_SKIP() << "python3-mido is not installed";
        Read r(bytes);
        ASSERT_EQ(r.result, kMidiImported);
        std::vector<std::string> names;
        for (const Track& t : r.doc.d.tracks) names.push_back(t.name);
        EXPECT_EQ(names, c.names);
        // Division 96: file tick 1 is song tick 10, 48 is 480.
        using N = std::tuple<int64_t, int, int64_t>;
        EXPECT_EQ(r.notes(0), (std::vector<N>{{0, 60, 10}}));
        EXPECT_EQ(r.notes(1), (std::vector<N>{{0, 48, 480}}));
    }
}

// ---------------------------------------------------------------------------
// Hand-assembled files: running status and damaged input.

std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

std::string header(uint16_t format, uint16_t tracks, uint16_t division) {
    return std::string("MThd") + be32(6) + char(format >> 8) + char(format) + char(tracks >> 8) + char(tracks) +
           char(division >> 8) + char(division);
}

std::string chunk(const std::string& events, int32_t lengthChange = 0) {
    return std::string("MTrk") + be32(uint32_t(int32_t(events.size()) + lengthChange)) + events;
}

// Three quarter notes under one running status, the last ended by velocity 0.
const std::string kRunning = std::string("\x00\x90\x3C\x40", 4) + std::string("\x83\x60\x3C\x00", 4) +
                             std::string("\x00\x3E\x40", 3) + std::string("\x83\x60\x3E\x00", 4) +
                             std::string("\x00\x40\x40", 3) + std::string("\x83\x60\x40\x00", 4) +
                             std::string("\x00\xFF\x2F\x00", 4);

TEST(MidiFileImport, RunningStatus) {
    Read r(header(0, 1, 480) + chunk(kRunning));
    ASSERT_EQ(r.result, kMidiImported);
    using N = std::tuple<int64_t, int, int64_t>;
    EXPECT_EQ(r.notes(0), (std::vector<N>{{0, 60, 960}, {960, 62, 960}, {1920, 64, 960}}));
}

TEST(MidiFileImport, OverlappingNotesEndOldestFirst) {
    // Two notes on one key, then two offs; a note never ended lasts to the last event.
    const std::string events = std::string("\x00\x90\x3C\x40", 4) + std::string("\x60\x3C\x50", 3) +
                               std::string("\x60\x80\x3C\x00", 4) + std::string("\x60\x3C\x00", 3) +
                               std::string("\x00\x90\x43\x40", 4) + std::string("\x83\x60\xB0\x07\x40", 5) +
                               std::string("\x00\xFF\x2F\x00", 4);
    Read r(header(0, 1, 96) + chunk(events));
    ASSERT_EQ(r.result, kMidiImported);
    using N = std::tuple<int64_t, int, int64_t>;
    EXPECT_EQ(r.notes(0), (std::vector<N>{{0, 60, 1920}, {960, 60, 1920}, {2880, 67, 4800}}));
}

TEST(MidiFileImport, AnswersForBadInput) {
    const std::string good = header(0, 1, 480) + chunk(kRunning);
    const struct {
        const char* what;
        std::string bytes;
        int32_t result;
    } cases[] = {
        {"empty", "", kMidiNotMidi},
        {"short", "MThd", kMidiNotMidi},
        {"not midi", std::string(20, 'x'), kMidiNotMidi},
        {"format 2", header(2, 1, 480) + chunk(kRunning), kMidiUnsupported},
        {"smpte", header(0, 1, 0xE728) + chunk(kRunning), kMidiUnsupported},
        {"division 0", header(0, 1, 0) + chunk(kRunning), kMidiUnsupported},
        {"short header", std::string("MThd") + be32(5) + std::string(6, '\0') + chunk(kRunning), kMidiDamaged},
        {"track runs past its length", header(0, 1, 480) + chunk(kRunning, 100), kMidiDamaged},
        {"data without status", header(0, 1, 480) + chunk(std::string("\x00\x3C\x40", 3)), kMidiDamaged},
        {"cut meta event", header(0, 1, 480) + chunk(std::string("\x00\xFF\x51\x03\x07", 5)), kMidiDamaged},
        {"track ends early", header(0, 1, 480) + chunk(kRunning.substr(0, 10)), kMidiImported},
        {"no notes", header(1, 2, 480) + chunk(std::string("\x00\xFF\x2F\x00", 4)) + chunk(""), kMidiNothingToImport},
        {"huge track count", header(1, 65535, 480) + chunk(kRunning), kMidiImported},
        {"huge sysex length", header(0, 1, 480) + chunk(kRunning.substr(0, 15) + "\x00\xF0\x8F\xFF\xFF\x7F"),
         kMidiImported},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Read r(c.bytes);
        EXPECT_EQ(r.result, c.result);
        EXPECT_STRNE(midiFileResultText(r.result), "");
        if (r.result != kMidiImported) {
            EXPECT_EQ(r.doc.d.tracks.count, 0u);
        }
    }
    // Every cut of a good file answers and leaves nothing allocated.
    const AllocatorStats before = defaultAllocatorStats();
    for (size_t cut = 0; cut <= good.size(); ++cut) {
        TestDocument doc;
        const int32_t result = readMidiFile(good.data(), cut, &doc.d, nullptr);
        EXPECT_GE(result, 0);
        EXPECT_LE(result, 4);
    }
    EXPECT_EQ(defaultAllocatorStats().bytesInUse, before.bytesInUse);
    for (int32_t a = 1; a <= 4; ++a)
        for (int32_t b = a + 1; b <= 4; ++b) EXPECT_STRNE(midiFileResultText(a), midiFileResultText(b));
}

}  // namespace
}  // namespace kv
