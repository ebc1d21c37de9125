#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/io/export/ExportNotes.h"
#include "core/io/gp/GpTesting.h"
#include "core/io/gp/GpWriteTesting.h"
#include "core/model/DrumPieces.h"

// Every Guitar Pro file of the shared test data, imported, written as .gp
// and read back through our own reader, gives the same notes wherever the
// .gp writer can hold them. What it cannot hold is the table of losses
// below: a difference in any other field fails the test.

namespace kv {
namespace {

using AB = ArticulationBit;
using gptest::PlayedNote;

// What the .gp writer does not carry, with the reason.
struct Loss {
    const char* field;
    const char* why;
};
const Loss kKnownLosses[] = {
    {"fingering", "finger and pluck marks are not written (nor read by our GPIF reader)"},
    {"mods", "pitch curves and whammy bars on beats are not written"},
    {"bend shape", "a bend of more than four points keeps its start, its highest middle point and its end"},
    {"rhythm grid", "a start or end off its beat's grid moves to the nearest grid point (as played, no tuplet found)"},
    {"velocity", "written as one of eight dynamics, read back as that dynamic's velocity"},
    {"voices past four", "a track's voices after the fourth are not written (a GPIF bar holds four)"},
    {"detune", "no note property carries it"},
    {"fermata", "not written on notes"},
    {"trill speed", "only the trill's other pitch is written; it reads back as sixteenths"},
    {"tremolo speed", "written as 1/2, 1/4 or 1/8: sixty-fourths read back as thirty-seconds"},
};

bool isKnownLoss(const std::string& field) {
    for (const Loss& l : kKnownLosses)
        if (field == l.field) return true;
    return false;
}

// The dynamic index a velocity is written as.
int dynamicOf(int v) {
    const int i = (v + 1 + 8) / 16;
    return i < 1 ? 1 : i > 8 ? 8 : i;
}

struct Key {
    uint32_t track;
    int64_t tick;
    int32_t place;  // string, or the pitch on keys and drum tracks
    bool operator<(const Key& o) const {
        if (track != o.track) return track < o.track;
        if (tick != o.tick) return tick < o.tick;
        return place < o.place;
    }
};

int32_t drumMidi(const Track& t, const PlayedNote& n) {
    const DrumPiece* piece = Track::lanePiece(t, n.string);
    if (!piece || n.fret < 0 || n.fret >= piece->techniqueCount) return -1;
    return piece->techniques[n.fret].note;
}

std::map<Key, PlayedNote> notesByKey(const Document& d) {
    std::map<Key, PlayedNote> out;
    for (const PlayedNote& n : gptest::playedNotes(d)) {
        const Track& t = d.tracks[n.track];
        int32_t place = int32_t(n.string);
        if (t.kind == kTrackKeys) place = int32_t(n.pitch);
        if (t.kind == kTrackDrums) place = 1000 + drumMidi(t, n);
        out.emplace(Key{n.track, n.tick, place}, n);
    }
    return out;
}

const char* articulationName(uint32_t bit) {
    static const char* const kNames[26] = {
        "hammer-on",   "pull-off",   "slide in",   "slide out",     "slide to next", "palm mute",  "let ring",
        "dead note",   "harmonic",   "vibrato",    "tap",           "ghost",         "accent",     "staccato",
        "pick stroke", "pick stroke", "pinch harmonic", "tenuto",   "marcato",       "fermata",    "shift slide",
        "slide in above", "slide out up", "artificial harmonic", "tapped harmonic", "semi harmonic"};
    return bit < 26 ? kNames[bit] : "harmonic fret";
}

// Fields in which two notes at one place differ.
void compareNotes(const PlayedNote& a, const PlayedNote& b, bool drums, std::set<std::string>* out) {
    if (a.length != b.length) out->insert("length");
    if (!drums && a.fret != b.fret) out->insert("fret");
    if (dynamicOf(a.e.noteCore.velocity) != dynamicOf(b.e.noteCore.velocity))
        out->insert("dynamic");
    else if (a.e.noteCore.velocity != b.e.noteCore.velocity)
        out->insert("velocity");
    if (a.e.noteCore.detune != b.e.noteCore.detune) out->insert("detune");
    const uint32_t x = a.e.has(ComponentBit::kArticulations) ? a.e.articulations.bits : 0;
    const uint32_t y = b.e.has(ComponentBit::kArticulations) ? b.e.articulations.bits : 0;
    for (uint32_t bit = 0; bit < 32; ++bit) {
        if (((x ^ y) >> bit) & 1) {
            // A harmonic's fret bits.
            out->insert(bit >= 26 ? (x & (AB::kSemiHarmonic | AB::kPinchHarmonic) ? "semi and pinch harmonic fret"
                                                                                   : "harmonic fret")
                                  : articulationName(bit));
        }
    }
    const Bend none{};
    const Bend& ba = a.e.has(ComponentBit::kBend) ? a.e.bend : none;
    const Bend& bb = b.e.has(ComponentBit::kBend) ? b.e.bend : none;
    if (!Bend::equals(ba, bb)) out->insert("bend");
    const Graces noGraces{};
    const Graces& ga = a.e.has(ComponentBit::kGraces) ? a.e.graces : noGraces;
    const Graces& gb = b.e.has(ComponentBit::kGraces) ? b.e.graces : noGraces;
    if (ga.count != gb.count) {
        out->insert("grace count");
    } else {
        for (uint32_t i = 0; i < ga.count; ++i) {
            const GraceNote& p = ga.notes[i];
            const GraceNote& q = gb.notes[i];
            if (p.string != q.string || p.fret != q.fret) out->insert("grace note");
            if (p.offset != q.offset || p.length != q.length) out->insert("grace timing");
            if (dynamicOf(p.velocity) != dynamicOf(q.velocity)) out->insert("grace velocity");
            if (p.flags != q.flags) out->insert("grace flags");
        }
    }
    const Ornament noOrnament{};
    const Ornament& oa = a.e.has(ComponentBit::kOrnament) ? a.e.ornament : noOrnament;
    const Ornament& ob = b.e.has(ComponentBit::kOrnament) ? b.e.ornament : noOrnament;
    if ((oa.tremolo != 0) != (ob.tremolo != 0)) out->insert("tremolo");
    else if (oa.tremolo != ob.tremolo) out->insert("tremolo speed");
    if ((oa.trill != 0) != (ob.trill != 0) || oa.trillStep != ob.trillStep) out->insert("trill");
    else if (oa.trill != ob.trill) out->insert("trill speed");
    if (oa.strum != ob.strum) out->insert("strum");
    else if (oa.strumSpan != ob.strumSpan) out->insert("strum span");
    if (oa.rasgueado != ob.rasgueado) out->insert("rasgueado");
    auto text = [](const EntitySnapshot& e, uint32_t bit, const char* field) {
        return e.has(bit) ? std::string(field) : std::string();
    };
    if (text(a.e, ComponentBit::kNoteText, a.e.noteText.text) != text(b.e, ComponentBit::kNoteText, b.e.noteText.text))
        out->insert("text");
    if (text(a.e, ComponentBit::kLyric, a.e.lyric.text) != text(b.e, ComponentBit::kLyric, b.e.lyric.text))
        out->insert("lyric");
    if (a.e.has(ComponentBit::kFingering) != b.e.has(ComponentBit::kFingering)) out->insert("fingering");
    if (a.e.has(ComponentBit::kMods) != b.e.has(ComponentBit::kMods)) out->insert("mods");
    const uint8_t ta = a.e.has(ComponentBit::kTechniqueChoice) ? a.e.techniqueChoice.technique : 0;
    const uint8_t tb = b.e.has(ComponentBit::kTechniqueChoice) ? b.e.techniqueChoice.technique : 0;
    if (ta != tb) out->insert("technique");
}

// Differences the writer makes on purpose, renamed to their loss; each
// needs the report's count of it.
void classify(const PlayedNote& a, const PlayedNote& b, const ExportReport& report,
              std::set<std::string>* fields) {
    auto rename = [fields](const char* from, const char* to) {
        if (fields->erase(from)) fields->insert(to);
    };
    const int64_t lengthShift = a.length > b.length ? a.length - b.length : b.length - a.length;
    if (report.rhythmAdjusted > 0 && lengthShift <= 40) rename("length", "rhythm grid");
    const bool simplified = a.e.has(ComponentBit::kBend) &&
                            (a.e.bend.count > 4 || (a.e.bend.count == 4 && a.e.bend.points[1].cents != a.e.bend.points[2].cents));
    if (simplified && report.bendsSimplified > 0) rename("bend", "bend shape");
}

// Chord symbols as placed: track, song tick, name and diagram.
std::multiset<std::string> chordsOf(const Document& d) {
    std::multiset<std::string> out;
    for (const Placement& p : d.placements) {
        const StoredClip* c = d.clipById(p.clip);
        const Voice* v = d.voiceById(p.voice);
        uint32_t track = 0;
        for (uint32_t i = 0; i < d.tracks.count; ++i)
            if (d.tracks[i].id == v->trackId) track = i;
        for (uint64_t h : c->chords) {
            EntitySnapshot e;
            d.entities.get(h, &e);
            std::string s = std::to_string(track) + "@" + std::to_string(p.start + e.chord.start) + " " +
                            std::string(e.chord.name, strnlen(e.chord.name, sizeof e.chord.name));
            if (e.chord.hasFrets) {
                s += " base " + std::to_string(e.chord.fret) + ":";
                for (uint32_t i = 0; i < d.tracks[track].count && i < 8; ++i) s += " " + std::to_string(e.chord.frets[i]);
            }
            out.insert(s);
        }
    }
    return out;
}

// Meters of every bar, markers and tempo points, as one text per song.
std::vector<std::string> timelineOf(const Document& d) {
    std::vector<std::string> out;
    const uint32_t bars = d.meters.barOf(d.songEndTick() > 0 ? d.songEndTick() - 1 : 0) + 1;
    for (uint32_t b = 0; b < bars; ++b) {
        const Meter m = d.meters.meterAt(b);
        out.push_back("bar " + std::to_string(b) + " " + std::to_string(m.numerator) + "/" + std::to_string(m.denominator));
    }
    for (const Marker& m : d.markers)
        out.push_back("marker " + std::to_string(m.tick) + " " + std::string(m.name, strnlen(m.name, sizeof m.name)));
    for (const TempoPoint& p : d.tempo.points)
        out.push_back("tempo " + std::to_string(p.tick) + " " + std::to_string(p.bpm) + (p.ramp ? " ramp" : ""));
    return out;
}

std::string describe(const PlayedNote& n) {
    std::string s = "length " + std::to_string(n.length) + " fret " + std::to_string(n.fret) + " bits " +
                    std::to_string(n.e.has(ComponentBit::kArticulations) ? n.e.articulations.bits : 0);
    if (n.e.has(ComponentBit::kBend)) {
        s += " bend";
        for (uint32_t i = 0; i < n.e.bend.count; ++i)
            s += " (" + std::to_string(n.e.bend.points[i].position) + "," + std::to_string(n.e.bend.points[i].cents) + ")";
    }
    return s;
}

std::string gpOf(const Document& doc, ExportReport* report, uint32_t clean = 0) {
    Array<uint8_t> out;
    out.init(nullptr);
    const bool ok = writeGuitarPro7(doc, "Round trip", nullptr, &out, report, clean);
    std::string bytes = ok ? std::string(reinterpret_cast<const char*>(out.data), out.count) : std::string();
    out.free();
    return bytes;
}

TEST(GpRoundTrip, EveryTestFileReadsBackWithTheSameNotes) {
    const std::vector<std::string> files = gptest::allGuitarProFiles();
    ASSERT_GT(files.size(), 150u);
    std::map<std::string, int> lossCounts;
    int compared = 0;
    int chordsCompared = 0;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        gptest::GpSong original(path);
        if (original.result != kGuitarProImported) continue;
        ExportReport report{};
        const std::string bytes = gpOf(original.doc, &report);
        ASSERT_FALSE(bytes.empty());
        Document back;
        back.init(nullptr);
        ImportReport backReport{};
        const int32_t result = readGuitarPro(bytes.data(), bytes.size(), &back, &backReport);
        ASSERT_EQ(result, kGuitarProImported) << guitarProResultText(result);
        EXPECT_EQ(backReport.version, 700);
        EXPECT_EQ(back.firstBrokenReference(), nullptr);
        EXPECT_EQ(backReport.notesPut, report.notesWritten);
        ASSERT_EQ(back.tracks.count, original.doc.tracks.count);
        for (uint32_t t = 0; t < back.tracks.count; ++t) {
            const Track& a = original.doc.tracks[t];
            const Track& b = back.tracks[t];
            EXPECT_EQ(a.kind, b.kind) << t;
            EXPECT_STREQ(a.name, b.name) << t;
            EXPECT_EQ(a.volume, b.volume) << t;
            EXPECT_EQ(a.pan, b.pan) << t;
            EXPECT_EQ(a.flags & (kTrackMuted | kTrackSolo), b.flags & (kTrackMuted | kTrackSolo)) << t;
            EXPECT_EQ(a.written, b.written) << t;
            if (a.kind != kTrackDrums) {
                EXPECT_EQ(a.program, b.program) << t;
            }
            if (a.kind != kTrackStrings) continue;
            EXPECT_EQ(a.maxFret, b.maxFret) << t;
            EXPECT_EQ(a.count, b.count) << t;
            EXPECT_EQ(std::memcmp(a.tuning, b.tuning, a.count), 0) << t;
            EXPECT_EQ(a.capo, b.capo) << t;
        }
        if (report.voicesDropped) ++lossCounts["voices past four"];
        EXPECT_EQ(timelineOf(original.doc), timelineOf(back));
        const auto chords = chordsOf(original.doc);
        EXPECT_EQ(chords, chordsOf(back));
        chordsCompared += int(chords.size());
        std::set<Key> moved;
        const auto before = notesByKey(original.doc);
        const auto after = notesByKey(back);
        for (const auto& [key, n] : before) {
            auto it = after.find(key);
            // A start between grid points comes back on the nearest one.
            for (int64_t d = -40; it == after.end() && report.rhythmAdjusted > 0 && d <= 40; ++d)
                if (d) it = after.find(Key{key.track, key.tick + d, key.place});
            if (it != after.end() && it->first.tick != key.tick) {
                ++lossCounts["rhythm grid"];
                moved.insert(it->first);
            }
            if (it == after.end()) {
                ADD_FAILURE() << "note lost: track " << key.track << " tick " << key.tick << " place " << key.place;
                continue;
            }
            std::set<std::string> fields;
            const bool drums = original.doc.tracks[key.track].kind == kTrackDrums;
            compareNotes(n, it->second, drums, &fields);
            classify(n, it->second, report, &fields);
            for (const std::string& f : fields) {
                if (isKnownLoss(f)) {
                    ++lossCounts[f];
                } else {
                    ADD_FAILURE() << f << " differs: track " << key.track << " tick " << key.tick << " place "
                                  << key.place << ": " << describe(n) << " became " << describe(it->second);
                }
            }
            ++compared;
        }
        for (const auto& [key, n] : after)
            if (!before.count(key) && !moved.count(key))
                ADD_FAILURE() << "note added: track " << key.track << " tick " << key.tick << " place " << key.place;
        back.free();
    }
    EXPECT_GT(compared, 1000);
    EXPECT_GT(chordsCompared, 20);
    std::printf("[ round trip ] %d notes and %d chord symbols compared\n", compared, chordsCompared);
    // The losses met, for the record of what .gp cannot carry.
    for (const Loss& l : kKnownLosses) {
        const auto it = lossCounts.find(l.field);
        std::printf("[ loss ] %-28s %5d notes  %s\n", l.field, it == lossCounts.end() ? 0 : it->second, l.why);
    }
}

// The losses no test file shows, on a note made for them: velocity,
// detune, fermata, fingering and trill and tremolo speeds do not come back;
// string, fret and time do.
TEST(GpRoundTrip, LossesOfAHandMadeNote) {
    gpwrite::Song s;
    EntitySnapshot n = s.note(0, 960, 1, 5, 100);
    n.noteCore.detune = 20;
    n.mask |= ComponentBit::kArticulations | ComponentBit::kFingering;
    n.articulations.bits = AB::kFermata;
    n.fingering.finger = 2;
    n.mask |= ComponentBit::kOrnament;
    n.ornament.trill = 32;
    n.ornament.trillStep = 2;
    n.ornament.tremolo = 64;
    s.put(n);
    for (int i = 0; i < 5; ++i) s.d()->addVoice(s.track);  // six voices in all
    ExportReport report{};
    const std::string bytes = gpOf(*s.d(), &report);
    EXPECT_EQ(report.voicesDropped, 2);
    Document back;
    back.init(nullptr);
    ImportReport r{};
    ASSERT_EQ(readGuitarPro(bytes.data(), bytes.size(), &back, &r), kGuitarProImported);
    const auto notes = gptest::playedNotes(back);
    ASSERT_EQ(notes.size(), 1u);
    const PlayedNote& b = notes[0];
    EXPECT_EQ(b.tick, 0);
    EXPECT_EQ(b.length, 960);
    EXPECT_EQ(b.string, 1u);
    EXPECT_EQ(b.fret, 5);
    EXPECT_NE(b.e.noteCore.velocity, 100);
    EXPECT_EQ(dynamicOf(b.e.noteCore.velocity), dynamicOf(100));
    EXPECT_EQ(b.e.noteCore.detune, 0);
    EXPECT_FALSE(b.e.has(ComponentBit::kArticulations) && (b.e.articulations.bits & AB::kFermata));
    EXPECT_FALSE(b.e.has(ComponentBit::kFingering));
    ASSERT_TRUE(b.e.has(ComponentBit::kOrnament));
    EXPECT_EQ(b.e.ornament.trillStep, 2);
    EXPECT_EQ(b.e.ornament.trill, 16);
    EXPECT_EQ(b.e.ornament.tremolo, 32);
    back.free();
}

// Clean rhythm moves times for reading; the file still opens with as many
// notes as were written.
TEST(GpRoundTrip, CleanRhythmFilesOpenToo) {
    for (const std::string& path : gptest::allGuitarProFiles()) {
        SCOPED_TRACE(path);
        gptest::GpSong original(path);
        if (original.result != kGuitarProImported) continue;
        ExportReport report{};
        const std::string bytes = gpOf(original.doc, &report, 1);
        ASSERT_FALSE(bytes.empty());
        Document back;
        back.init(nullptr);
        ImportReport backReport{};
        EXPECT_EQ(readGuitarPro(bytes.data(), bytes.size(), &back, &backReport), kGuitarProImported);
        EXPECT_EQ(back.firstBrokenReference(), nullptr);
        EXPECT_EQ(backReport.notesPut, report.notesWritten);
        back.free();
    }
}

}  // namespace
}  // namespace kv
