#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/io/midi/MidiFile.h"
#include "core/model/Document.h"
#include "core/model/DocumentTesting.h"
#include "core/model/DrumPieces.h"
#include "core/model/LaneTargets.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using CB = ComponentBit;

std::string bytesOf(const Document& doc, bool perString) {
    Array<uint8_t> out;
    out.init(nullptr);
    writeMidiFile(doc, &out, perString);
    std::string s(reinterpret_cast<const char*>(out.data), out.count);
    out.free();
    return s;
}

std::string hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (unsigned char c : bytes) {
        if (!s.empty()) s += ' ';
        s += kDigits[c >> 4];
        s += kDigits[c & 15];
    }
    return s;
}

// What mido (Debian's python3-mido) reads from the file: one line per event,
// "track tick what ..." with absolute ticks; empty when mido is missing, and
// "error ..." when mido refuses the file.
std::string midoRead(const std::string& bytes) {
    const char* python = "/usr/bin/python3";
    if (std::system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) return {};
    const fs::path dir = fs::temp_directory_path() / ("zarn-midiout-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path mid = dir / "song.mid", py = dir / "read.py", txt = dir / "out.txt";
    std::ofstream(mid, std::ios::binary) << bytes;
    std::ofstream(py) << R"(import sys, mido
try:
    f = mido.MidiFile(sys.argv[1])
except Exception as e:
    print('error', e); sys.exit(0)
print('header', f.type, f.ticks_per_beat, len(f.tracks))
for i, track in enumerate(f.tracks):
    t = 0
    for m in track:
        t += m.time
        if m.type == 'note_on': print(i, t, 'on', m.channel, m.note, m.velocity)
        elif m.type == 'note_off': print(i, t, 'off', m.channel, m.note)
        elif m.type == 'set_tempo': print(i, t, 'tempo', m.tempo)
        elif m.type == 'time_signature': print(i, t, 'meter', m.numerator, m.denominator)
        elif m.type == 'key_signature': print(i, t, 'key', m.key)
        elif m.type == 'marker': print(i, t, 'marker', m.text)
        elif m.type == 'lyrics': print(i, t, 'lyric', repr(m.text))
        elif m.type == 'track_name': print(i, t, 'name', m.name)
        elif m.type == 'program_change': print(i, t, 'program', m.channel, m.program)
        elif m.type == 'control_change': print(i, t, 'cc', m.channel, m.control, m.value)
        elif m.type == 'pitchwheel': print(i, t, 'bend', m.channel, m.pitch)
        elif m.type == 'end_of_track': print(i, t, 'end')
)";
    const std::string command = std::string(python) + " '" + py.string() + "' '" + mid.string() + "' > '" +
                                txt.string() + "'";
    std::string text;
    if (std::system(command.c_str()) == 0) {
        std::ifstream in(txt);
        std::stringstream s;
        s << in.rdbuf();
        text = s.str();
    }
    fs::remove_all(dir);
    return text;
}

// Lines of mido's listing that contain `what` (" on ", " tempo "...).
std::vector<std::string> linesWith(const std::string& listing, const std::string& what) {
    std::vector<std::string> out;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);)
        if (line.find(what) != std::string::npos) out.push_back(line);
    return out;
}

struct Song {
    TestDocument doc;

    uint32_t track(uint8_t kind, const char* name, uint32_t program = 0) {
        Track t;
        if (kind == kTrackDrums) doc->makeDrumTrack(&t, name, 0);
        else if (kind == kTrackKeys) doc->makeKeysTrack(&t, name, program, 21, 108);
        else doc->makeStringTrack(&t, name, 0);
        t.program = uint8_t(program);
        putRow(&doc.d, kRecordTrack, t);
        return t.id;
    }
    uint32_t clipOn(uint32_t trackId, int64_t length, int64_t at, int64_t span = 0) {
        const uint32_t voice = doc->addVoice(trackId);
        const uint32_t clip = doc->addClip(trackId, length);
        Placement p = *doc->placementById(doc->addPlacement(voice, clip, at));
        p.span = span;
        putRow(&doc.d, kRecordPlacement, p);
        return clip;
    }
    EntitySnapshot note(uint32_t clip, int64_t start, int64_t length, int32_t stringOrPitch, int8_t fret = -1,
                        uint8_t velocity = 100) {
        EntitySnapshot s;
        s.clear();
        s.mask = CB::kNoteCore | CB::kNoteClip;
        s.noteCore.start = start;
        s.noteCore.length = length;
        s.noteCore.velocity = velocity;
        s.noteClip.clip = int32_t(clip);
        if (fret >= 0) {
            s.mask |= CB::kStringFret;
            s.stringFret.string = uint8_t(stringOrPitch);
            s.stringFret.fret = fret;
            s.noteCore.pitch = uint8_t(doc->pitchAt(clip, uint32_t(stringOrPitch), fret));
        } else {
            s.noteCore.pitch = uint8_t(stringOrPitch);
        }
        return s;
    }
    void put(const EntitySnapshot& s) {
        EXPECT_TRUE(isRecordValid(doc.d, s));
        uint64_t h;
        doc->newEntityId(&h);
        doc->putEntity(h, &s, nullptr);
    }
    void tempo(int64_t tick, double bpm) {
        TempoPointRow row{};
        row.tick = tick;
        row.bpm = bpm;
        doc->put(kRecordTempoPoint, uint32_t(tick), &row, nullptr, nullptr, UINT32_MAX);
    }
    void meter(uint32_t bar, uint8_t n, uint8_t d) { putRow(&doc.d, kRecordMeter, Meter{bar, n, d, 0, 0}); }
    void marker(int64_t tick, const char* name) {
        Marker m{};
        m.id = doc->takeNextId();
        m.tick = tick;
        Marker::setName(m, name);
        putRow(&doc.d, kRecordMarker, m);
    }
};

TEST(MidiExport, HeaderAndConductorBytes) {
    // No tracks: a header counting one chunk, then the conductor alone with
    // the song's 120 bpm (500,000 microseconds, 07 A1 20) and its 4/4.
    Song empty;
    EXPECT_EQ(hex(bytesOf(empty.doc.d, false)),
              "4D 54 68 64 00 00 00 06 00 01 00 01 03 C0 "
              "4D 54 72 6B 00 00 00 13 00 FF 51 03 07 A1 20 00 FF 58 04 04 02 18 08 00 FF 2F 00");
    // 3/8 from the first bar: FF 58 04 03 03 18 08 after the tempo.
    Song eighths;
    eighths.meter(0, 3, 8);
    const std::string b = hex(bytesOf(eighths.doc.d, false));
    EXPECT_NE(b.find("00 FF 51 03 07 A1 20 00 FF 58 04 03 03 18 08 00 FF 2F 00"), std::string::npos) << b;
}

// A song of tempo, meter, marker and key changes and three tracks, read by
// mido: every note, tempo, meter, marker and lyric at the tick it belongs at.
struct Reference {
    Song s;
    Reference() {
        s.tempo(3840, 90.0);
        s.meter(1, 3, 4);
        s.marker(0, "Intro");
        s.marker(3840, "Verse");
        putRow(&s.doc.d, kRecordKeySignature, KeySignature{1, 2, 0, {}});
        const uint32_t guitar = s.track(kTrackStrings, "Lead", 27);
        const uint32_t gclip = s.clipOn(guitar, 1920, 0, 4800);  // twice whole, then 960 more
        s.put(s.note(gclip, 0, 480, 1, 0));     // B3 = 59
        s.put(s.note(gclip, 960, 960, 0, 3));   // G4 = 67
        const uint32_t keys = s.track(kTrackKeys, "Piano", 0);
        const uint32_t kclip = s.clipOn(keys, 3840, 3840);
        EntitySnapshot la = s.note(kclip, 0, 960, 60);
        la.mask |= CB::kLyric;
        std::strcpy(la.lyric.text, "Hel");
        la.lyric.hyphen = 1;
        s.put(la);
        EntitySnapshot lo = s.note(kclip, 960, 1920, 64, -1, 80);
        lo.mask |= CB::kLyric;
        std::strcpy(lo.lyric.text, "lo");
        s.put(lo);
        const uint32_t drums = s.track(kTrackDrums, "Drums");
        const uint32_t dclip = s.clipOn(drums, 3840, 0);
        for (int i = 0; i < 4; ++i) s.put(s.note(dclip, i * 960, 120, 0, 0));
    }
};

TEST(MidiExport, MidoReadsNotesTemposMetersMarkersAndLyrics) {
    Reference r;
    const std::string listing = midoRead(bytesOf(r.s.doc.d, false));
    if (listing.empty()) GTEST_SKIP() << "python3-mido is not installed";
    ASSERT_EQ(listing.find("error"), std::string::npos) << listing;
    EXPECT_EQ(linesWith(listing, "header"), (std::vector<std::string>{"header 1 960 4"}));
    EXPECT_EQ(linesWith(listing, " tempo "), (std::vector<std::string>{"0 0 tempo 500000", "0 3840 tempo 666667"}));
    EXPECT_EQ(linesWith(listing, " meter "), (std::vector<std::string>{"0 0 meter 4 4", "0 3840 meter 3 4"}));
    EXPECT_EQ(linesWith(listing, " marker "), (std::vector<std::string>{"0 0 marker Intro", "0 3840 marker Verse"}));
    EXPECT_EQ(linesWith(listing, " key "), (std::vector<std::string>{"0 3840 key D"}));
    EXPECT_EQ(linesWith(listing, " name "),
              (std::vector<std::string>{"1 0 name Lead", "2 0 name Piano", "3 0 name Drums"}));
    // The guitar clip of 1920 ticks over a span of 4800: two whole passes
    // and the first 960 ticks of a third, on channel 0 (track index 0).
    const std::vector<std::string> guitar = {
        "1 0 on 0 59 100",    "1 480 off 0 59",     "1 960 on 0 67 100",  "1 1920 off 0 67",
        "1 1920 on 0 59 100", "1 2400 off 0 59",    "1 2880 on 0 67 100", "1 3840 off 0 67",
        "1 3840 on 0 59 100", "1 4320 off 0 59"};
    std::vector<std::string> notes = linesWith(listing, "1 ");
    notes.erase(std::remove_if(notes.begin(), notes.end(),
                               [](const std::string& l) { return l.rfind("1 ", 0) != 0 || (l.find(" on ") == std::string::npos && l.find(" off ") == std::string::npos); }),
                notes.end());
    EXPECT_EQ(notes, guitar);
    EXPECT_EQ(linesWith(listing, " program "), (std::vector<std::string>{"1 0 program 0 27", "2 0 program 1 0"}));
    // Lyrics at the notes' starts, a hyphen or a space after each syllable.
    EXPECT_EQ(linesWith(listing, " lyric "), (std::vector<std::string>{"2 3840 lyric 'Hel-'", "2 4800 lyric 'lo '"}));
    EXPECT_EQ(linesWith(listing, "2 4800 on 1 64 80").size(), 1u);
    // Drums on channel 9 with the kit's first lane's sound.
    const std::vector<std::string> hits = linesWith(listing, " on 9 ");
    ASSERT_EQ(hits.size(), 4u);
    const Track& dt = r.s.doc.d.tracks[2];
    const std::string key = std::to_string(Track::lanePiece(dt, 0)->techniques[0].note);
    EXPECT_EQ(hits[3], "3 2880 on 9 " + key + " 100");
}

TEST(MidiExport, OurReaderReadsTheSongBack) {
    Reference r;
    const std::string bytes = bytesOf(r.s.doc.d, false);
    TestDocument back;
    MidiImportReport report{};
    ASSERT_EQ(readMidiFile(bytes.data(), bytes.size(), &back.d, &report), kMidiImported);
    EXPECT_EQ(report.notesPut, 5u + 2u + 4u);
    ASSERT_EQ(back.d.tempo.points.count, 2u);
    EXPECT_EQ(back.d.tempo.points[1].tick, 3840);
    EXPECT_NEAR(back.d.tempo.points[1].bpm, 90.0, 1e-3);
    ASSERT_NE(back.d.meters.atBar(1), nullptr);
    EXPECT_EQ(back.d.meters.atBar(1)->numerator, 3);
    ASSERT_EQ(back.d.markers.count, 2u);
    EXPECT_STREQ(back.d.markers[1].name, "Verse");
    EXPECT_EQ(back.d.markers[1].tick, 3840);
    ASSERT_NE(back.d.keyAt(1), nullptr);
    EXPECT_EQ(back.d.keyAt(1)->fifths, 2);
    // Every note at its tick, pitch and length, whatever tracks it landed in.
    auto notesOf = [](const Document& d) {
        std::vector<std::tuple<int64_t, int, int64_t>> out;
        for (const Placement& p : d.placements) {
            const StoredClip* c = d.clipById(p.clip);
            const int64_t span = p.span > 0 ? p.span : c->length;
            const Track* t = d.trackById(c->trackId);
            for (int64_t r = 0; r < span; r += c->length) {
                for (uint64_t h : c->notes) {
                    EntitySnapshot e;
                    d.entities.get(h, &e);
                    if (e.noteCore.start + r >= span) continue;
                    int pitch = e.noteCore.pitch;
                    if (t->kind == kTrackStrings && (e.mask & CB::kStringFret))
                        pitch = t->tuning[e.stringFret.string] + t->capo + e.stringFret.fret;
                    if (t->kind == kTrackDrums && (e.mask & CB::kStringFret))
                        pitch = Track::lanePiece(*t, e.stringFret.string)->techniques[e.stringFret.fret].note;
                    const int64_t length = std::min(e.noteCore.length, span - r - e.noteCore.start);
                    out.emplace_back(p.start + r + e.noteCore.start, pitch, length);
                }
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(notesOf(back.d), notesOf(r.s.doc.d));
    std::vector<std::string> lyrics;
    for (const StoredClip& c : back.d.contents)
        for (uint64_t h : c.notes)
            if (back.d.entities.mask(h) & CB::kLyric) {
                const Lyric& l = back.d.entities.component<Lyric>(h);
                lyrics.push_back(std::string(l.text) + (l.hyphen ? "-" : ""));
            }
    EXPECT_EQ(lyrics, (std::vector<std::string>{"Hel-", "lo"}));
}

TEST(MidiExport, AutomationAndPerStringBends) {
    Song s;
    const uint32_t gtr = s.track(kTrackStrings, "Guitar");
    const uint32_t clip = s.clipOn(gtr, 3840, 0);
    // A bend up a whole tone across the note, on the G string (index 3).
    EntitySnapshot n = s.note(clip, 0, 960, 3, 2);
    n.mask |= CB::kBend;
    n.bend.count = 2;
    n.bend.points[0] = BendPoint{0, 0};
    n.bend.points[1] = BendPoint{1000, 200};
    s.put(n);
    // Volume rising in a straight line from 0 to 120 over an eighth.
    AutomationLane lane{s.doc->takeNextId(), gtr, kTargetVolume, 0, 0, 0, 0};
    putRow(&s.doc.d, kRecordAutomationLane, lane);
    const uint32_t autoClip = s.doc->newAutomation(lane.id, 0, 3840);
    for (auto [tick, value] : {std::pair<int64_t, int32_t>{0, 0}, {480, 120}}) {
        EntitySnapshot p;
        p.clear();
        p.mask = CB::kAutomationPoint | CB::kPointClip;
        p.automationPoint.tick = tick;
        p.automationPoint.value = value;
        p.automationPoint.shape = kShapeLinear;
        p.pointClip.clip = int32_t(autoClip);
        s.put(p);
    }
    const std::string listing = midoRead(bytesOf(s.doc.d, true));
    if (listing.empty()) GTEST_SKIP() << "python3-mido is not installed";
    // Pitch wheel of the note's own channel every 60 ticks: 200 cents of a
    // 24-semitone range at position p / 1000 is 8192 x 200 x p / 1000 / 2400.
    const std::vector<std::string> bends = linesWith(listing, " bend ");
    ASSERT_EQ(bends.size(), 17u);
    EXPECT_EQ(bends[0], "1 0 bend 3 0");
    EXPECT_EQ(bends[8], "1 480 bend 3 341");  // 341.33
    EXPECT_EQ(bends[15], "1 900 bend 3 640");
    EXPECT_EQ(bends[16], "1 960 bend 3 0");  // centred at the note's end
    // Volume on each string channel: 0 at 0, then 15 more every 60 ticks.
    std::vector<std::string> volume;
    for (const std::string& l : linesWith(listing, " cc 0 7 ")) volume.push_back(l);
    ASSERT_EQ(volume.size(), 1u + 9u);  // the track's own volume, then the ramp
    EXPECT_EQ(volume[1], "1 0 cc 0 7 0");
    EXPECT_EQ(volume[2], "1 60 cc 0 7 15");
    EXPECT_EQ(volume[9], "1 480 cc 0 7 120");
    EXPECT_EQ(linesWith(listing, " cc 5 7 ").size(), 10u);
    // Without per-string channels the bend is not written.
    EXPECT_TRUE(linesWith(midoRead(bytesOf(s.doc.d, false)), " bend ").empty());
}

TEST(MidiExport, PlayedNoteEvents) {
    struct Row {
        const char* why;
        EntitySnapshot (*make)(Song&, uint32_t clip);
        const char* want;  // mido's note lines of track 1
    };
    const Row rows[] = {
        {"a staccato note sounds half its length",
         [](Song& s, uint32_t clip) {
             EntitySnapshot n = s.note(clip, 0, 960, 60);
             n.mask |= CB::kArticulations;
             n.articulations.bits = ArticulationBit::kStaccato;
             return n;
         },
         "1 0 on 0 60 100|1 480 off 0 60|"},
        {"a staccato note of length 1 keeps length 1",
         [](Song& s, uint32_t clip) {
             EntitySnapshot n = s.note(clip, 0, 1, 60);
             n.mask |= CB::kArticulations;
             n.articulations.bits = ArticulationBit::kStaccato;
             return n;
         },
         "1 0 on 0 60 100|1 1 off 0 60|"},
        {"tremolo of sixteenths on a quarter: four strokes, the second and fourth softer",
         [](Song& s, uint32_t clip) {
             EntitySnapshot n = s.note(clip, 0, 960, 60);
             n.mask |= CB::kOrnament;
             n.ornament.tremolo = 16;
             return n;
         },
         "1 0 on 0 60 100|1 240 off 0 60|1 240 on 0 60 90|1 480 off 0 60|1 480 on 0 60 100|1 720 off 0 60|"
         "1 720 on 0 60 90|1 960 off 0 60|"},
        {"a trill of eighths two semitones up",
         [](Song& s, uint32_t clip) {
             EntitySnapshot n = s.note(clip, 0, 960, 60);
             n.mask |= CB::kOrnament;
             n.ornament.trill = 8;
             n.ornament.trillStep = 2;
             return n;
         },
         "1 0 on 0 60 100|1 480 off 0 60|1 480 on 0 62 100|1 960 off 0 62|"},
        {"a grace note before the beat, the note on it",
         [](Song& s, uint32_t clip) {
             EntitySnapshot n = s.note(clip, 960, 960, 60);
             n.mask |= CB::kGraces;
             n.graces.count = 1;
             n.graces.notes[0] = GraceNote{-120, 120, 0, 58, 70, 0};
             return n;
         },
         "1 840 on 0 58 70|1 960 off 0 58|1 960 on 0 60 100|1 1920 off 0 60|"},
    };
    for (const Row& row : rows) {
        Song s;
        const uint32_t keys = s.track(kTrackKeys, "Keys");
        const uint32_t clip = s.clipOn(keys, 3840, 0);
        s.put(row.make(s, clip));
        const std::string listing = midoRead(bytesOf(s.doc.d, false));
        if (listing.empty()) GTEST_SKIP() << "python3-mido is not installed";
        std::string got;
        for (const std::string& l : linesWith(listing, "1 "))
            if (l.rfind("1 ", 0) == 0 && (l.find(" on ") != std::string::npos || l.find(" off ") != std::string::npos))
                got += l + "|";
        EXPECT_EQ(got, row.want) << row.why;
    }
}

TEST(MidiExport, OverlappingNotesOfOneKey) {
    Song s;
    const uint32_t keys = s.track(kTrackKeys, "Keys");
    const uint32_t clip = s.clipOn(keys, 3840, 0);
    s.put(s.note(clip, 0, 960, 60));
    s.put(s.note(clip, 480, 960, 60));
    const std::string bytes = bytesOf(s.doc.d, false);
    // Note on at 0; at 480 a note off then the second note on; one note off at 1440.
    const std::string b = hex(bytes);
    EXPECT_NE(b.find("00 90 3C 64 83 60 80 3C 40 00 90 3C 64 87 40 80 3C 40 00 FF 2F 00"), std::string::npos) << b;
}

TEST(MidiExport, ChannelPlans) {
    // Per string: a guitar first takes channels 0 to 5, a bass 6, 7, 8 and 10,
    // drums 9; a second guitar finds too few channels left and takes one.
    Song s;
    const uint32_t gtr = s.track(kTrackStrings, "Guitar");
    Track bass;
    s.doc->makeStringTrack(&bass, "Bass", 0);
    bass.count = 4;
    putRow(&s.doc.d, kRecordTrack, bass);
    s.track(kTrackDrums, "Drums");
    const uint32_t gtr2 = s.track(kTrackStrings, "Guitar 2");
    for (uint32_t id : {gtr, bass.id, gtr2}) {
        const uint32_t clip = s.clipOn(id, 3840, 0);
        const Track* t = s.doc->trackById(id);
        for (uint32_t string = 0; string < t->count; ++string)
            s.put(s.note(clip, string * 240, 240, int32_t(string), 2));
    }
    const std::string listing = midoRead(bytesOf(s.doc.d, true));
    if (listing.empty()) GTEST_SKIP() << "python3-mido is not installed";
    auto channels = [&](int track) {
        std::vector<int> out;
        for (const std::string& l : linesWith(listing, " on ")) {
            int t = 0, tick = 0, ch = 0;
            std::sscanf(l.c_str(), "%d %d on %d", &t, &tick, &ch);
            if (t == track) out.push_back(ch);
        }
        return out;
    };
    EXPECT_EQ(channels(1), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(channels(2), (std::vector<int>{6, 7, 8, 10}));
    EXPECT_EQ(channels(4), (std::vector<int>(6, 11)));
    // Pitch-bend range of 24 semitones on each channel of the plan.
    EXPECT_EQ(linesWith(listing, "1 0 cc 5 6 24").size(), 1u);

    // Without per-string channels: index 9 plays on 10, every index from 14 on on 15.
    Song many;
    for (int i = 0; i < 17; ++i) {
        const uint32_t id = many.track(kTrackKeys, ("K" + std::to_string(i)).c_str());
        many.put(many.note(many.clipOn(id, 960, 0), 0, 240, 60));
    }
    const std::string wide = midoRead(bytesOf(many.doc.d, false));
    std::vector<int> seen;
    for (const std::string& l : linesWith(wide, " on ")) {
        int t = 0, tick = 0, ch = 0;
        std::sscanf(l.c_str(), "%d %d on %d", &t, &tick, &ch);
        seen.push_back(ch);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 15, 15}));
    // Our reader takes such a song whole, however the channels are shared.
    TestDocument back;
    const std::string bytes = bytesOf(many.doc.d, false);
    MidiImportReport report{};
    EXPECT_EQ(readMidiFile(bytes.data(), bytes.size(), &back.d, &report), kMidiImported);
    EXPECT_EQ(report.notesPut, 17u);
}

TEST(MidiExport, WhatTheFormatCannotHold) {
    // A tempo slower than three bytes of microseconds can say, and a rest
    // longer than a delta time's 28 bits.
    Song s;
    s.tempo(0, 1.0);
    const uint32_t keys = s.track(kTrackKeys, "Keys");
    const int64_t far = (int64_t(1) << 28) + 5000;
    const uint32_t clip = s.clipOn(keys, 960, far);
    s.put(s.note(clip, 0, 480, 60));
    const std::string bytes = bytesOf(s.doc.d, false);
    const std::string listing = midoRead(bytes);
    if (!listing.empty()) {
        ASSERT_EQ(listing.find("error"), std::string::npos) << listing;
        EXPECT_EQ(linesWith(listing, " tempo "), (std::vector<std::string>{"0 0 tempo 16777215"}));
        EXPECT_EQ(linesWith(listing, " on "), (std::vector<std::string>{"1 " + std::to_string(far) + " on 0 60 100"}));
    }
    TestDocument back;
    MidiImportReport report{};
    ASSERT_EQ(readMidiFile(bytes.data(), bytes.size(), &back.d, &report), kMidiImported);
    ASSERT_EQ(report.notesPut, 1u);
    const Placement& p = back.d.placements[0];
    const StoredClip* c = back.d.clipById(p.clip);
    EXPECT_EQ(p.start + back.d.entities.component<NoteCore>(c->notes[0]).start, far);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST(MidiExport, MoreTracksThanTheHeaderCounts) {
    // The header counts chunks in 16 bits: the first 65534 tracks are
    // written, and the count says so.
    TestDocument doc;
    std::vector<Track> rows(65536);
    for (Track& t : rows) doc->makeStringTrack(&t, "T", 0);
    doc->putRows(kRecordTrack, rows.data(), uint32_t(rows.size()), nullptr, nullptr);
    const uint32_t kept = doc->tracks[65533].id;
    const uint32_t voice = doc->addVoice(kept);
    const uint32_t clip = doc->addClip(kept, 960);
    doc->addPlacement(voice, clip, 0);
    putFrettedNote(&doc.d, clip, 0, 0, 0);
    Array<uint8_t> out;
    out.init(nullptr);
    writeMidiFile(doc.d, &out, false);
    ASSERT_GT(out.count, 14u);
    EXPECT_EQ(out.data[10], 0xFF);
    EXPECT_EQ(out.data[11], 0xFF);
    uint32_t chunks = 0, lastChunk = 0;
    for (uint32_t at = 14; at + 8 <= out.count; ++chunks) {
        lastChunk = at;
        ASSERT_EQ(std::memcmp(out.data + at, "MTrk", 4), 0);
        at += 8 + (uint32_t(out.data[at + 4]) << 24 | uint32_t(out.data[at + 5]) << 16 |
                   uint32_t(out.data[at + 6]) << 8 | out.data[at + 7]);
    }
    EXPECT_EQ(chunks, 65535u);
    // The last chunk is the last kept track's, with its open high E on channel 15.
    const uint8_t on[] = {0x9F, 64};
    const uint8_t* end = out.data + out.count;
    EXPECT_NE(std::search(static_cast<const uint8_t*>(out.data + lastChunk), end, on, on + 2), end);
    out.free();
}

}  // namespace
}  // namespace kv

#include "core/io/song/SongJsonTesting.h"

namespace kv {
namespace {

// Walks a written file as a reader that knows every event of the format
// would: chunks as counted, every delta of at most four bytes, every data
// byte below 0x80, every track ended. Answers the first fault, or "".
std::string formatFault(const Array<uint8_t>& f) {
    auto be = [&](uint32_t at, uint32_t n) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < n; ++i) v = v << 8 | f.data[at + i];
        return v;
    };
    if (f.count < 14 || std::memcmp(f.data, "MThd", 4) != 0 || be(4, 4) != 6) return "header";
    const uint32_t chunks = be(10, 2);
    uint32_t at = 14;
    for (uint32_t c = 0; c < chunks; ++c) {
        if (at + 8 > f.count || std::memcmp(f.data + at, "MTrk", 4) != 0) return "chunk " + std::to_string(c);
        const uint32_t end = at + 8 + be(at + 4, 4);
        if (end > f.count) return "chunk length " + std::to_string(c);
        uint32_t p = at + 8;
        bool ended = false;
        while (p < end && !ended) {
            uint32_t n = 0;
            while (p < end && (f.data[p] & 0x80)) ++p, ++n;
            if (n > 3) return "delta of more than four bytes";
            ++p;
            if (p >= end) return "cut event";
            const uint8_t status = f.data[p++];
            if (status == 0xFF) {
                const uint8_t type = f.data[p++];
                uint32_t length = 0;
                while (f.data[p] & 0x80) length = length << 7 | (f.data[p++] & 0x7F);
                length = length << 7 | f.data[p++];
                ended = type == 0x2F;
                p += length;
                continue;
            }
            if (status < 0x80 || status >= 0xF0) return "status " + std::to_string(status);
            const uint32_t data = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
            for (uint32_t i = 0; i < data; ++i)
                if (f.data[p++] & 0x80) return "data byte";
        }
        if (!ended || p != end) return "track end " + std::to_string(c);
        at = end;
    }
    return at == f.count ? "" : "bytes after the chunks";
}

TEST(MidiExport, EverySongMakesAFileItsReaderTakes) {
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        TestDocument doc;
        makeSong(&doc.d, seed);
        // A ramp over days of music steps its tempo millions of times; such
        // songs make files too big for a quick test.
        int64_t steps = 0;
        for (uint32_t i = 0; i < doc.d.tempo.points.count; ++i) {
            double next = 0;
            int64_t distance = 0;
            if (doc.d.tempo.rampOf(i, &next, &distance)) steps += distance / 240;
        }
        if (steps > 100000) continue;
        for (bool perString : {false, true}) {
            Array<uint8_t> out;
            out.init(nullptr);
            writeMidiFile(doc.d, &out, perString);
            EXPECT_EQ(formatFault(out), "") << "seed " << seed;
            TestDocument back;
            MidiImportReport report{};
            const int32_t result = readMidiFile(out.data, out.count, &back.d, &report);
            EXPECT_TRUE(result == kMidiImported || result == kMidiNothingToImport) << "seed " << seed << ": " << result;
            if (seed <= 3) {
                const std::string bytes(reinterpret_cast<const char*>(out.data), out.count);
                const std::string listing = midoRead(bytes);
                EXPECT_EQ(listing.find("error"), std::string::npos) << "seed " << seed << ": " << listing.substr(0, 200);
            }
            out.free();
        }
    }
}

}  // namespace
}  // namespace kv
