#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/edit/AmpPresets.h"
#include "core/io/gp/GpReader.h"
#include "core/io/gp/GpTesting.h"
#include "core/io/song/PackageTesting.h"
#include "core/model/DrumPieces.h"

// The Guitar Pro 3-5 files of the shared test data, each named after the
// feature it shows: every one opens (or says why not), twins of one feature
// across versions import alike, and each feature arrives where the file puts it.

namespace kv {
namespace {

using gptest::GpSong;
using gptest::PlayedNote;
using AB = ArticulationBit;

const char* const kFolders[] = {"guitarpro3", "guitarpro4", "guitarpro5"};
const std::vector<std::string> kExtensions = {".gp3", ".gp4", ".gp5"};

std::string featureOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    return path.substr(slash + 1, dot - slash - 1);
}

// Every Guitar Pro file of every guitarpro* folder opens through the one
// entry, or answers why not in words; a file added there is covered as it is.
TEST(GuitarProFiles, EveryFileOpensOrSaysWhy) {
    const std::vector<std::string> files = gptest::allGuitarProFiles();
    ASSERT_GT(files.size(), 150u);
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        GpSong s(path);
        const std::string ext = path.substr(path.find_last_of('.'));
        const int expectedVersion = ext == ".gp"    ? 700
                                    : ext == ".gpx" ? 600
                                    : ext == ".gp3" ? 300
                                    : ext == ".gp4" ? 400
                                                    : 500;
        if (expectedVersion >= 600) {
            EXPECT_EQ(s.report.version, expectedVersion);
        } else {
            EXPECT_GE(s.report.version, expectedVersion);
            EXPECT_LT(s.report.version, expectedVersion + 100);
        }
        if (s.result != kGuitarProImported) {
            // Only rests: nothing was put and the person is told so.
            EXPECT_EQ(s.result, kGuitarProNothingToBuild) << guitarProResultText(s.result);
            EXPECT_EQ(s.doc.tracks.count, 0u);
            EXPECT_STRNE(guitarProResultText(s.result), "");
            continue;
        }
        EXPECT_GT(s.report.notesPut, 0);
        EXPECT_GE(s.report.tracks, 1);

        // The song file keeps everything the import made: the reopened song
        // is the same song, entity for entity.
        const std::string saved = packagetest::songFile(s.doc);
        ASSERT_FALSE(saved.empty());
        packagetest::ReadSong back(saved);
        ASSERT_EQ(back.result, 0);
        EXPECT_EQ(back.doc.contentHash(), s.doc.contentHash());
    }
}

// The note fields every version can express, with the technique bits masked
// to what the older of two files can say.
struct Comparable {
    uint32_t track;
    int64_t tick, length;
    uint32_t string;
    int32_t fret;
    uint32_t pitch, articulations, bend;
    uint32_t graces;
    uint32_t ornament;
    bool operator==(const Comparable&) const = default;
};

uint32_t expressible(int version) {
    const uint32_t gp3 = AB::kHammerOn | AB::kPullOff | AB::kSlideToNext | AB::kLetRing | AB::kDeadNote |
                         AB::kHarmonic | AB::kVibrato | AB::kTap | AB::kGhost;
    // GP4 adds these; accent and marcato, and harmonic node frets, only GP5 tells apart.
    const uint32_t gp4 = gp3 | AB::kSlideIn | AB::kSlideOut | AB::kPalmMute | AB::kStaccato | AB::kPickDown |
                         AB::kPickUp | AB::kPinchHarmonic | AB::kShiftSlide | AB::kSlideInAbove | AB::kSlideOutUp |
                         AB::kArtificialHarmonic | AB::kTappedHarmonic | AB::kSemiHarmonic;
    return version < 400 ? gp3 : gp4;
}

std::vector<Comparable> comparable(const Document& d, uint32_t mask) {
    std::vector<Comparable> out;
    for (const PlayedNote& n : gptest::playedNotes(d)) {
        const EntitySnapshot& e = n.e;
        uint32_t bend = e.bend.count;
        for (uint32_t i = 0; i < e.bend.count; ++i) bend = bend * 31 + e.bend.points[i].position * 7 + uint16_t(e.bend.points[i].cents);
        uint32_t graces = e.graces.count;
        for (uint32_t i = 0; i < e.graces.count; ++i) {
            const GraceNote& g = e.graces.notes[i];
            graces = graces * 31 + uint16_t(g.offset) * 7 + g.length * 5 + g.string * 3 + g.fret;
        }
        const uint32_t ornament = (mask & AB::kPalmMute) ? uint32_t(e.ornament.tremolo) << 8 | e.ornament.trill : 0;
        out.push_back({n.track, n.tick, n.length, n.string, n.fret, n.pitch, e.articulations.bits & mask, bend, graces,
                       ornament});
    }
    return out;
}

TEST(GuitarProFiles, TwinsAcrossVersionsImportAlike) {
    // Every feature with files in more than one version folder.
    std::map<std::string, std::vector<std::string>> byFeature;
    for (const char* folder : kFolders)
        for (const std::string& path : gptest::filesIn(folder, kExtensions)) byFeature[featureOf(path)].push_back(path);
    uint32_t compared = 0;
    for (const auto& [feature, paths] : byFeature) {
        for (size_t i = 0; i + 1 < paths.size(); ++i) {
            GpSong older(paths[i]);
            GpSong newer(paths.back());
            if (older.result != kGuitarProImported && newer.result != kGuitarProImported) {
                EXPECT_EQ(older.result, newer.result) << feature;
                continue;
            }
            ASSERT_EQ(older.result, newer.result) << paths[i];
            const uint32_t mask = expressible(older.report.version);
            EXPECT_EQ(comparable(older.doc, mask), comparable(newer.doc, mask)) << paths[i] << " vs " << paths.back();
            EXPECT_EQ(older.doc.meters.meters.count, newer.doc.meters.meters.count) << feature;
            EXPECT_EQ(older.doc.songEndTick(), newer.doc.songEndTick()) << feature;
            ++compared;
        }
    }
    EXPECT_GT(compared, 0u);
}

// One twin against another, note by note: the names of the fields that
// differ, each with how many notes differ in it.
int bendAt(const Bend& b, int x) {
    if (b.count == 0) return 0;
    if (x <= b.points[0].position) return b.points[0].cents;
    for (int i = 1; i < b.count; ++i) {
        const BendPoint p = b.points[i - 1], q = b.points[i];
        if (x <= q.position && q.position > p.position)
            return int(std::lround(p.cents + double(q.cents - p.cents) * (x - p.position) / (q.position - p.position)));
    }
    return b.points[b.count - 1].cents;
}

std::map<std::string, int> differences(const std::vector<PlayedNote>& a, const std::vector<PlayedNote>& b, uint32_t mask) {
    std::map<std::string, int> out;
    if (a.size() != b.size()) {
        out["notes"] = int(b.size()) - int(a.size());
        return out;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        const PlayedNote& x = a[i];
        const PlayedNote& y = b[i];
        auto differ = [&](const char* field, bool d) {
            if (d) ++out[field];
        };
        differ("track", x.track != y.track);
        differ("start", x.tick != y.tick);
        differ("length", x.length != y.length);
        differ("string", x.string != y.string);
        differ("fret", x.fret != y.fret);
        differ("pitch", x.pitch != y.pitch);
        const uint32_t bits = (x.e.articulations.bits ^ y.e.articulations.bits) & mask;
        for (uint32_t bit = 0; bit < 32; ++bit)
            if (bits & (1u << bit)) ++out["technique bit " + std::to_string(bit)];
        bool bend = false;
        for (int p = 0; p <= 1000; p += 50) bend = bend || bendAt(x.e.bend, p) != bendAt(y.e.bend, p);
        differ("bend", bend);
        bool graces = x.e.graces.count != y.e.graces.count;
        for (uint32_t g = 0; g < x.e.graces.count && !graces; ++g) {
            const GraceNote& p = x.e.graces.notes[g];
            const GraceNote& q = y.e.graces.notes[g];
            graces = p.offset != q.offset || p.length != q.length || p.string != q.string || p.fret != q.fret ||
                     p.flags != q.flags;
        }
        differ("graces", graces);
        differ("tremolo", x.e.ornament.tremolo != y.e.ornament.tremolo);
        differ("trill", x.e.ornament.trill != y.e.ornament.trill || x.e.ornament.trillStep != y.e.ornament.trillStep);
        differ("strum", x.e.ornament.strum != y.e.ornament.strum || x.e.ornament.strumSpan != y.e.ornament.strumSpan);
        differ("whammy", x.e.mods.count != y.e.mods.count);
    }
    return out;
}

// The same feature saved by Guitar Pro 3-5 and by Guitar Pro 6-8: every GPIF
// twin against the newest binary twin (or, without one, the oldest GPIF twin). What differs is listed with its
// reason; anything else that differs, or a listed difference that went away,
// fails.
TEST(GuitarProFiles, TwinsAcrossGenerationsImportAlike) {
    struct Known {
        const char* file;   // the GPIF twin
        const char* field;  // as differences() names it
        int count;
        const char* why;
    };
    const Known known[] = {
        {"guitarpro6/beaming-mode.gpx", "notes", -2, "the GPX file is other music: 5 master bars, not 6"},
        {"guitarpro6/beaming-mode.gpx", "song end", 1, "the GPX file is other music: 5 master bars, not 6"},
        // GPIF keeps a bend as origin, middle and destination; the GP5 file
        // draws the curves: a full bend held after a quarter of the note, a
        // bend-release-bend, and a curve of more points than GPIF holds.
        {"guitarpro6/bends.gpx", "bend", 3, "GPIF bends have at most four points"},
        {"guitarpro7/bends.gp", "bend", 3, "GPIF bends have at most four points"},
        {"guitarpro6/effects.gpx", "bend", 3, "GPIF bends have at most four points"},
        {"guitarpro7/effects.gp", "bend", 3, "GPIF bends have at most four points"},
        // The GP5 file taps a harmonic one fret above its note; the GPIF
        // twins store that note as an artificial harmonic at the 12th fret.
        {"guitarpro6/effects.gpx", "technique bit 23", 1, "artificial in GPIF"},
        {"guitarpro6/effects.gpx", "technique bit 24", 1, "tapped in GP5"},
        {"guitarpro6/effects.gpx", "technique bit 26", 1, "node fret 1 in GP5, 12 in GPIF"},
        {"guitarpro7/effects.gp", "technique bit 23", 1, "artificial in GPIF"},
        {"guitarpro7/effects.gp", "technique bit 24", 1, "tapped in GP5"},
        {"guitarpro7/effects.gp", "technique bit 26", 1, "node fret 1 in GP5, 12 in GPIF"},
        {"guitarpro7/chords.gp", "song end", 1, "the GP7 file has three more bars of rests"},
        {"guitarpro7/slash.gp", "notes", 8, "the GP7 file is other music: 5 master bars, not 1"},
        {"guitarpro7/slash.gp", "song end", 1, "the GP7 file is other music: 5 master bars, not 1"},
    };
    std::map<std::string, std::vector<std::string>> byFeature;
    for (const std::string& path : gptest::allGuitarProFiles()) byFeature[featureOf(path)].push_back(path);
    std::map<std::pair<std::string, std::string>, int> seen;
    int compared = 0;
    for (const auto& [feature, paths] : byFeature) {
        if (paths.size() < 2) continue;
        // The newest binary twin (sorted: last), else the oldest GPIF one.
        std::string binary = paths[0];
        for (const std::string& p : paths)
            if (p.back() >= '3' && p.back() <= '5') binary = p;
        GpSong reference(binary);
        const std::vector<PlayedNote> want = gptest::playedNotes(reference.doc);
        const uint32_t mask = reference.report.version >= 500 ? ~0u : expressible(reference.report.version);
        for (const std::string& path : paths) {
            if ((path.back() != 'p' && path.back() != 'x') || path == binary) continue;
            SCOPED_TRACE(binary + " and " + path);
            const std::string file = path.substr(path.find("guitarpro"));
            GpSong twin(path);
            ++compared;
            EXPECT_EQ(twin.result, reference.result);
            for (const auto& [field, count] : differences(want, gptest::playedNotes(twin.doc), mask))
                seen[{file, field}] = count;
            // Tracks: kind, strings with their tuning, and capo.
            int tracks = 0;
            for (uint32_t t = 0; t < reference.doc.tracks.count || t < twin.doc.tracks.count; ++t) {
                if (t >= reference.doc.tracks.count || t >= twin.doc.tracks.count) {
                    ++tracks;
                    continue;
                }
                const Track& a = reference.doc.tracks[t];
                const Track& b = twin.doc.tracks[t];
                tracks += a.kind != b.kind || a.count != b.count || a.capo != b.capo ||
                          (a.kind == kTrackStrings && std::memcmp(a.tuning, b.tuning, a.count) != 0);
            }
            if (tracks) seen[{file, "tracks"}] = tracks;
            if (reference.doc.meters.meters.count != twin.doc.meters.meters.count) seen[{file, "meters"}] = 1;
            if (reference.doc.songEndTick() != twin.doc.songEndTick()) seen[{file, "song end"}] = 1;
        }
    }
    for (const Known& k : known) {
        const auto it = seen.find({k.file, k.field});
        EXPECT_TRUE(it != seen.end() && it->second == k.count)
            << k.file << " " << k.field << ": listed as " << k.count << " (" << k.why << "), found "
            << (it == seen.end() ? 0 : it->second);
        if (it != seen.end()) seen.erase(it);
    }
    for (const auto& [key, count] : seen) ADD_FAILURE() << key.first << " " << key.second << ": " << count << " unexplained";
    EXPECT_GT(compared, 30);
}

std::vector<PlayedNote> notesOf(const std::string& rel) {
    GpSong s(gptest::testdata(rel));
    EXPECT_EQ(s.result, kGuitarProImported) << rel;
    return gptest::playedNotes(s.doc);
}

std::vector<uint32_t> techniques(const std::vector<PlayedNote>& notes, uint32_t mask) {
    std::vector<uint32_t> out;
    for (const PlayedNote& n : notes) out.push_back(n.e.articulations.bits & mask);
    return out;
}

TEST(GuitarProFiles, TechniquesArriveOnTheirNotes) {
    const uint32_t harmonics = AB::kHarmonic | AB::kArtificialHarmonic | AB::kTappedHarmonic | AB::kSemiHarmonic |
                               AB::kPinchHarmonic;
    const uint32_t slides = AB::kSlideToNext | AB::kShiftSlide | AB::kSlideIn | AB::kSlideInAbove | AB::kSlideOut |
                            AB::kSlideOutUp;
    struct Case {
        const char* file;
        uint32_t mask;
        std::vector<uint32_t> want;  // per note in song order
    } cases[] = {
        {"guitarpro5/dead.gp5", AB::kDeadNote, {AB::kDeadNote, AB::kDeadNote, AB::kDeadNote, AB::kDeadNote}},
        {"guitarpro3/dead.gp3", AB::kDeadNote, {AB::kDeadNote, AB::kDeadNote, AB::kDeadNote, AB::kDeadNote}},
        // Natural, artificial, tapped, semi and pinch harmonics, one per quarter.
        {"guitarpro5/harmonics.gp5", harmonics,
         {AB::kHarmonic, AB::kArtificialHarmonic, AB::kTappedHarmonic, AB::kSemiHarmonic, AB::kPinchHarmonic}},
        {"guitarpro4/harmonics.gp4", harmonics,
         {AB::kHarmonic, AB::kArtificialHarmonic, AB::kTappedHarmonic, AB::kSemiHarmonic, AB::kPinchHarmonic}},
        // Ghost, accent and heavy accent, then a plain note.
        {"guitarpro5/accentuations.gp5", AB::kGhost | AB::kAccent | AB::kMarcato,
         {AB::kGhost, AB::kAccent, AB::kMarcato, 0}},
        // Palm mute over five notes, let ring over four.
        {"guitarpro5/ranges.gp5", AB::kPalmMute | AB::kLetRing,
         {AB::kPalmMute, AB::kPalmMute, AB::kPalmMute, AB::kPalmMute, AB::kPalmMute, AB::kLetRing, AB::kLetRing,
          AB::kLetRing, AB::kLetRing, 0}},
        // Legato to the next note and shift slide, then slides in and out from below and above.
        {"guitarpro5/slides.gp5", slides,
         {AB::kSlideToNext, AB::kSlideToNext, 0, 0, AB::kShiftSlide, 0, AB::kSlideIn, AB::kSlideInAbove, AB::kSlideOut,
          AB::kSlideOutUp}},
        {"guitarpro4/slides.gp4", slides,
         {AB::kSlideToNext, AB::kSlideToNext, 0, 0, AB::kShiftSlide, 0, AB::kSlideIn, AB::kSlideInAbove, AB::kSlideOut,
          AB::kSlideOutUp}},
        {"guitarpro5/vibrato.gp5", AB::kVibrato, {AB::kVibrato, AB::kVibrato, AB::kVibrato, AB::kVibrato}},
        // Palm mute, staccato, tapping; slap and pop come as the technique choice.
        {"guitarpro5/other-effects.gp5", AB::kPalmMute | AB::kStaccato | AB::kTap,
         {AB::kPalmMute, AB::kStaccato, AB::kTap, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const std::vector<PlayedNote> notes = notesOf(c.file);
        EXPECT_EQ(techniques(notes, c.mask), c.want) << c.file;
    }
    // Hammer-ons resolve against the next note on the string: up the neck a
    // hammer-on, down it a pull-off.
    const std::vector<PlayedNote> hammer = notesOf("guitarpro3/hammer.gp3");
    uint32_t hammers = 0;
    for (size_t i = 0; i < hammer.size(); ++i) {
        if (!(hammer[i].e.articulations.bits & (AB::kHammerOn | AB::kPullOff))) continue;
        for (size_t j = i + 1; j < hammer.size(); ++j) {
            if (hammer[j].string != hammer[i].string) continue;
            const uint32_t want = hammer[j].fret < hammer[i].fret ? AB::kPullOff : AB::kHammerOn;
            EXPECT_EQ(hammer[i].e.articulations.bits & (AB::kHammerOn | AB::kPullOff), want) << hammer[i].tick;
            ++hammers;
            break;
        }
    }
    EXPECT_GE(hammers, 8u);
}

TEST(GuitarProFiles, BendsWhammyGracesAndOrnaments) {
    // Bends: a full-step bend held, bend and release twice, and a curve of
    // more points than a bend keeps (thinned to 8, first and last kept).
    const std::vector<PlayedNote> bends = notesOf("guitarpro5/bends.gp5");
    ASSERT_EQ(bends.size(), 3u);
    EXPECT_EQ(bends[0].e.bend.count, 3);
    EXPECT_EQ(bends[0].e.bend.points[1].cents, 200);
    EXPECT_EQ(bends[0].e.bend.points[2].position, 1000);
    EXPECT_EQ(bends[1].e.bend.count, 7);
    EXPECT_EQ(bends[2].e.bend.count, 8);
    EXPECT_EQ(bends[2].e.bend.points[0].position, 0);
    EXPECT_EQ(bends[2].e.bend.points[7].position, 1000);

    // The tremolo bar file: dips and dives as pitch curves of the whammy bar.
    const std::vector<PlayedNote> bar = notesOf("guitarpro5/tremolo.gp5");
    ASSERT_EQ(bar.size(), 4u);
    for (const PlayedNote& n : bar) {
        ASSERT_EQ(n.e.mods.count, 1) << n.tick;
        EXPECT_EQ(n.e.mods.curves[0].flags, ModFlag::kWhammy);
    }
    EXPECT_EQ(bar[0].e.mods.curves[0].points[1].value, -200);  // a dip of a whole step

    // Grace notes: one before each beat; the second slides into its note.
    for (const char* file : {"guitarpro3/grace.gp3", "guitarpro4/grace.gp4", "guitarpro5/grace.gp5"}) {
        const std::vector<PlayedNote> g = notesOf(file);
        ASSERT_EQ(g.size(), 2u) << file;
        for (const PlayedNote& n : g) {
            ASSERT_EQ(n.e.graces.count, 1) << file;
            EXPECT_EQ(n.e.graces.notes[0].offset, -120) << file;
            EXPECT_EQ(n.e.graces.notes[0].string, n.string) << file;
        }
        EXPECT_EQ(g[0].e.graces.notes[0].fret, 3) << file;
        EXPECT_EQ(g[1].e.graces.notes[0].flags & GraceFlag::kSlide, GraceFlag::kSlide) << file;
    }

    // Tremolo picking in eighths to thirty-seconds; the trill onto its own
    // fret plays as tremolo picking at the trill's speed.
    for (const char* file : {"guitarpro4/trills.gp4", "guitarpro5/trills.gp5"}) {
        const std::vector<PlayedNote> t = notesOf(file);
        ASSERT_EQ(t.size(), 4u) << file;
        const uint8_t speeds[] = {16, 32, 16, 8};
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(t[i].e.ornament.tremolo, speeds[i]) << file << " " << i;
    }

    // Strokes: down then up over a four-note chord, 60 ticks each.
    const std::vector<PlayedNote> strokes = notesOf("guitarpro3/strokes.gp3");
    ASSERT_GE(strokes.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(strokes[i].e.ornament.strum, i < 4 ? 1 : 2) << i;
        EXPECT_EQ(strokes[i].e.ornament.strumSpan, 60) << i;
    }

    // Quarter-note triplets: three notes of 640 ticks filling two beats.
    for (const char* file : {"guitarpro4/effects.gp4", "guitarpro5/effects.gp5"}) {
        std::vector<int64_t> starts;
        for (const PlayedNote& n : notesOf(file))
            if (n.length == 640) starts.push_back(n.tick);
        EXPECT_EQ(starts, (std::vector<int64_t>{103680, 104320, 104960})) << file;
    }

    // Fingering: left hand thumb and 1 to 4, then right hand p i m a c.
    const std::vector<PlayedNote> fingers = notesOf("guitarpro5/fingering.gp5");
    ASSERT_EQ(fingers.size(), 10u);
    const uint8_t left[] = {5, 1, 2, 3, 4, 0, 0, 0, 0, 0};
    const uint8_t right[] = {0, 0, 0, 0, 0, 1, 2, 3, 4, 5};
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(fingers[i].e.fingering.finger, left[i]) << i;
        EXPECT_EQ(fingers[i].e.fingering.pluck, right[i]) << i;
    }
}

TEST(GuitarProFiles, ChordsTextsRepeatsAndDrums) {
    // Chord diagrams and names as drawn in the file.
    GpSong chords(gptest::testdata("guitarpro5/chords.gp5"));
    ASSERT_EQ(chords.result, kGuitarProImported);
    EXPECT_EQ(chords.report.chordSymbols, 8);
    std::vector<std::string> names;
    for (const StoredClip& c : chords.doc.contents)
        for (uint64_t h : c.chords) {
            EntitySnapshot e;
            chords.doc.entities.get(h, &e);
            names.push_back(e.chord.name);
            if (names.size() == 1) {
                const uint8_t open[] = {0, 1, 0, 2, 3, 255};  // C, x32010 from the high string down
                EXPECT_EQ(std::memcmp(e.chord.frets, open, 6), 0);
            }
        }
    EXPECT_EQ(names, (std::vector<std::string>{"C", "Cm", "C", "Cm", "D", "Dm", "D", "Dm"}));

    // Beat texts stand on their notes; the bar is in 6/8 at 69.
    GpSong texts(gptest::testdata("guitarpro5/beat-text-lyrics.gp5"));
    ASSERT_EQ(texts.result, kGuitarProImported);
    EXPECT_DOUBLE_EQ(texts.doc.tempo.bpmAt(0), 69);
    EXPECT_EQ(texts.doc.meters.meterAt(0).numerator, 6);
    EXPECT_EQ(texts.doc.meters.meterAt(0).denominator, 8);
    std::vector<std::string> words;
    for (const PlayedNote& n : gptest::playedNotes(texts.doc))
        if (n.e.mask & ComponentBit::kNoteText) words.push_back(n.e.noteText.text);
    ASSERT_GE(words.size(), 3u);
    EXPECT_EQ(words[0], "no");
    EXPECT_EQ(words[1], "mat - ter");

    // Repeats: the closing bar plays its section twice; alternate endings
    // pick their pass.
    struct Repeat {
        const char* file;
        int32_t bars, played;
    } repeats[] = {
        {"guitarpro5/repeat-close.gp5", 3, 5},
        {"guitarpro5/repeat-close-without-start-at-beginning.gp5", 2, 4},
        {"guitarpro5/repeat-close-alternate-endings.gp5", 5, 12},
    };
    for (const Repeat& r : repeats) {
        GpSong s(gptest::testdata(r.file));
        ASSERT_EQ(s.result, kGuitarProImported) << r.file;
        EXPECT_EQ(s.report.bars, r.bars) << r.file;
        EXPECT_EQ(s.report.barsPlayed, r.played) << r.file;
        EXPECT_EQ(s.doc.songEndTick(), s.doc.meters.barStart(uint32_t(r.played))) << r.file;
    }

    // Percussion: a drum track whose notes sound their General MIDI drums.
    GpSong drums(gptest::testdata("guitarpro5/percussion-all.gp5"));
    ASSERT_EQ(drums.result, kGuitarProImported);
    ASSERT_EQ(drums.doc.tracks.count, 1u);
    EXPECT_EQ(drums.doc.tracks[0].kind, kTrackDrums);
    EXPECT_EQ(drums.doc.tracks[0].count, 16);
    // Each drum note lands on the lane of the drum piece that plays the
    // General MIDI note the file gives it.
    {
        const std::string bytes = gptest::fileBytes(gptest::testdata("guitarpro5/percussion-all.gp5"));
        GuitarProReader* r = new GuitarProReader{};
        r->cursor = reinterpret_cast<const uint8_t*>(bytes.data());
        r->end = r->cursor + bytes.size();
        r->ok = 1;
        initImportScore(&r->score, nullptr);
        ASSERT_TRUE(readGuitarProBinary(r));
        std::map<int64_t, uint32_t> fileNote;
        for (const ImportNote& n : r->score.notes) fileNote[int64_t(r->score.barStarts[n.startBar] + n.start)] = n.fret;
        freeImportScore(&r->score);
        delete r;
        for (const PlayedNote& n : gptest::playedNotes(drums.doc)) {
            ASSERT_EQ(fileNote.count(n.tick), 1u) << n.tick;
            uint32_t piece = 0, technique = 0;
            drumPieceOfNote(fileNote[n.tick], &piece, &technique);
            EXPECT_EQ(Track::lanePiece(drums.doc.tracks[0], n.string), drumPiece(piece)) << n.tick;
            EXPECT_EQ(uint32_t(n.fret), technique) << n.tick;
        }
    }
    // The file strikes more pieces than a track has lanes: the rest are counted.
    EXPECT_EQ(drums.report.notesPut + drums.report.notesSkipped, drums.report.notesRead);
    EXPECT_GT(drums.report.notesSkipped, 0);
}

// Amps as the files' sounds name them: GP5 sound effect names, the effect
// chain of a GP7 track's sound, the RSE effect chain of a GP6 track.
TEST(GuitarProFiles, AmpsAsTheFilesNameThem) {
    struct Case {
        const char* file;
        std::vector<const char*> presets;  // per track; null: no amp
    } cases[] = {
        // "British Vintage - Screamer Overdrive": family 5, overdrive column.
        {"guitarpro5/alternate-endings-section-error.gp5", {"Blues Lead"}},
        {"guitarpro5/effects.gp5", {nullptr}},  // "Acoustic - Default"
        // A01_ComboTop30 behind no gain effect: family 1, clean.
        {"guitarpro7/anacrusis.gp", {"Chime"}},
        // E03_OverdriveScreamer in front of A05_StackBritishVintage.
        {"guitarpro7/bends-advanced.gp", {"Blues Lead"}},
        {"guitarpro7/fermata.gp", {"Blues Lead", "Blues Lead"}},
        // A10_StackClassic on a bass without gain: no amp.
        {"guitarpro7/lyrics-null.gp", {nullptr}},
        // A steel guitar without an amp, an electric on A01.
        {"guitarpro7/lyrics-template.gp", {nullptr, "Chime"}},
        // Starts on the steel sound; the overdriven one comes in bar 3.
        {"guitarpro7/program-change.gp", {nullptr}},
        {"guitarpro6/lyrics-template.gpx", {nullptr, "Chime"}},
        {"guitarpro6/slash.gpx", {nullptr, "Chime"}},
    };
    for (const Case& c : cases) {
        GpSong s(gptest::testdata(c.file));
        ASSERT_EQ(s.result, kGuitarProImported) << c.file;
        ASSERT_EQ(s.doc.tracks.count, c.presets.size()) << c.file;
        for (uint32_t t = 0; t < s.doc.tracks.count; ++t) {
            const int32_t want = c.presets[t] ? ampPresetByName(c.presets[t]) : -1;
            EXPECT_EQ(s.doc.trackAmpPreset(s.doc.tracks[t].id), want) << c.file << " track " << t;
        }
    }
}

// Tempo changes, repeats and whammy curves of the GPIF files as their XML
// writes them, computed by hand.
TEST(GuitarProFiles, TempoRepeatsAndWhammyOfTheGpifFiles) {
    // Master track automations: "120 2" at bar 0, "60 2" at half of bar 0,
    // 100 at bar 1, 120 at 0.6375 of it, and so on; 4/4 bars of 3840 ticks.
    struct Tempo {
        int64_t tick;
        double bpm;
        uint8_t ramp;
    };
    auto temposOf = [](const Document& d) {
        std::vector<std::tuple<int64_t, double, uint8_t>> out;
        for (const TempoPoint& p : d.tempo.points) out.push_back({p.tick, p.bpm, p.ramp});
        return out;
    };
    auto want = [](const std::vector<Tempo>& t) {
        std::vector<std::tuple<int64_t, double, uint8_t>> out;
        for (const Tempo& p : t) out.push_back({p.tick, p.bpm, p.ramp});
        return out;
    };
    GpSong beats(gptest::testdata("guitarpro8/beat-tempo-change.gp"));
    ASSERT_EQ(beats.result, kGuitarProImported);
    EXPECT_EQ(temposOf(beats.doc), want({{0, 120, 0},
                                         {1920, 60, 0},
                                         {3840, 100, 0},
                                         {3840 + 2448, 120, 0},
                                         {7680, 121, 0},
                                         {7680 + 1440, 120, 0},
                                         {11520, 121, 0},
                                         {11520 + 1440, 120, 0},
                                         {11520 + 3600, 121, 0}}));
    // 94 from the start; at bar 77 a linear change from 94 to 88 at
    // 0.833333 of the 6/8 bar.
    for (const char* file : {"guitarpro6/serenade.gpx", "guitarpro7/serenade.gp"}) {
        GpSong s(gptest::testdata(file));
        ASSERT_EQ(s.result, kGuitarProImported) << file;
        const int64_t bar77 = s.doc.meters.barStart(76);
        EXPECT_EQ(s.doc.meters.meterAt(bar77).numerator, 6) << file;
        EXPECT_EQ(temposOf(s.doc), want({{0, 94, 0}, {bar77, 94, 1}, {bar77 + 2400, 88, 0}})) << file;
    }

    // Repeats: "start" on bar 1 and "end" with count 4 on bar 2 play those
    // two bars four times before bar 3.
    for (const char* file : {"guitarpro6/repeat-close-multi.gpx", "guitarpro7/repeat-close-multi.gp"}) {
        GpSong s(gptest::testdata(file));
        ASSERT_EQ(s.result, kGuitarProImported) << file;
        EXPECT_EQ(s.report.bars, 3) << file;
        EXPECT_EQ(s.report.barsPlayed, 9) << file;
        EXPECT_EQ(s.doc.songEndTick(), 9 * 3840) << file;
    }

    // Whammy: each beat's "Whammy" element, offsets in percent of the note
    // (positions in thousandths), values doubled into cents.
    GpSong w(gptest::testdata("guitarpro7/whammy-advanced.gp"));
    ASSERT_EQ(w.result, kGuitarProImported);
    const std::vector<PlayedNote> notes = gptest::playedNotes(w.doc);
    ASSERT_EQ(notes.size(), 24u);  // 25 beats, one a rest
    struct Whammy {
        size_t note;
        std::vector<std::pair<int, int>> points;  // empty: no curve
    } cases[] = {
        {0, {{0, 0}, {350, -100}, {750, -200}}},
        {1, {}},
        {2, {{0, -200}, {350, -500}, {1000, -800}}},
        {4, {{0, 0}, {250, -800}, {500, 0}}},
        {6, {{0, 0}, {240, -600}, {530, -600}, {890, 0}}},
        {12, {{0, -400}, {500, -400}, {1000, -400}}},  // a held dive
        {21, {{0, -600}, {350, -100}, {740, 400}}},
        {22, {{0, 400}, {250, 600}, {500, 0}}},
        {23, {{0, 0}, {250, -200}, {500, 0}}},
    };
    for (const Whammy& c : cases) {
        const EntitySnapshot& e = notes[c.note].e;
        std::vector<std::pair<int, int>> got;
        for (uint32_t i = 0; i < e.mods.count; ++i) {
            EXPECT_EQ(e.mods.curves[i].flags, ModFlag::kWhammy) << c.note;
            for (uint32_t k = 0; k < e.mods.curves[i].pointCount; ++k)
                got.push_back({e.mods.curves[i].points[k].position, e.mods.curves[i].points[k].value});
        }
        EXPECT_EQ(got, c.points) << "note " << c.note;
    }
}

// Sections as markers of the song: the effects file names one section per
// feature in every generation (red in the binary files; GPIF sections carry
// no colour), and GPIF texts come without the white space around them.
TEST(GuitarProFiles, SectionsBecomeMarkers) {
    const std::vector<std::pair<int64_t, std::string>> effects = {
        {0, "Dead Notes"},     {3840, "Grace"},      {7680, "Accentuations"}, {11520, "Harmonics"},
        {16320, "Hammer"},     {24960, "Bends"},     {32640, "Tremolo"},      {51840, "Slides"},
        {59520, "Vibrato"},    {63360, "Trills"},    {67200, "Others"},       {90240, "Fingering"},
        {99840, "Stroke"},     {111360, "Titles"},   {119040, "Ranges"}};
    struct Case {
        const char* file;
        std::vector<std::pair<int64_t, std::string>> markers;
        uint32_t color;
    } cases[] = {
        {"guitarpro4/effects.gp4", effects, 0xff0000},
        {"guitarpro5/effects.gp5", effects, 0xff0000},
        {"guitarpro6/effects.gpx", effects, 0},
        {"guitarpro7/effects.gp", effects, 0},
        // Sections on master bars 1, 6, 11, 16, 21 (4/4) and 26 (3/4).
        {"guitarpro8/custom-beaming.gp",
         {{0, "quarters"},
          {5 * 3840, "half-half"},
          {10 * 3840, "quarter-half-quarter"},
          {15 * 3840, "whole"},
          {20 * 3840, "8th-8th-half"},
          {25 * 3840, "8th-half"}},
         0},
    };
    for (const Case& c : cases) {
        GpSong s(gptest::testdata(c.file));
        ASSERT_EQ(s.result, kGuitarProImported) << c.file;
        std::vector<std::pair<int64_t, std::string>> got;
        for (const Marker& m : s.doc.markers) {
            got.push_back({m.tick, m.name});
            EXPECT_EQ(m.color, c.color) << c.file << " " << m.name;
        }
        EXPECT_EQ(got, c.markers) << c.file;
    }
}

// Files with only rests still read: their bars carry the feature.
TEST(GuitarProFiles, RestOnlyFilesReadTheirBars) {
    struct Case {
        const char* file;
        std::vector<int> meters;  // numerator * 100 + denominator per bar
        std::vector<int> keys;    // fifths per bar, 99 none
    } cases[] = {
        {"guitarpro5/time-signatures.gp5", {404, 304, 204, 104, 2032, 2032}, {0, 99, 99, 99, 99, 99}},
        {"guitarpro4/time-signatures.gp4", {404, 304, 204, 104, 2032, 2032}, {}},
        {"guitarpro3/time-signatures.gp3", {404, 304, 204, 104, 2032, 2032}, {}},
        {"guitarpro5/key-signatures.gp5", {}, {0, -1, -2, -3, -4, -5, -6, -7, 0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        const std::string bytes = gptest::fileBytes(gptest::testdata(c.file));
        GuitarProReader* r = new GuitarProReader{};
        r->cursor = reinterpret_cast<const uint8_t*>(bytes.data());
        r->end = r->cursor + bytes.size();
        r->ok = 1;
        initImportScore(&r->score, nullptr);
        ASSERT_TRUE(readGuitarProBinary(r)) << c.file;
        EXPECT_EQ(r->score.notes.count, 0u) << c.file;
        for (size_t i = 0; i < c.meters.size() && i < r->score.bars.count; ++i)
            EXPECT_EQ(r->score.bars[uint32_t(i)].numerator * 100 + r->score.bars[uint32_t(i)].denominator, c.meters[i])
                << c.file << " bar " << i;
        for (size_t i = 0; i < c.keys.size() && i < r->score.bars.count; ++i) {
            const ImportBar& b = r->score.bars[uint32_t(i)];
            EXPECT_EQ(b.hasKey ? b.keyFifths : 99, c.keys[i]) << c.file << " bar " << i;
        }
        freeImportScore(&r->score);
        delete r;
    }
    // Score information and the five lyric lines of the song.
    GpSong info(gptest::testdata("guitarpro5/score-info.gp5"));
    EXPECT_EQ(info.result, kGuitarProNothingToBuild);
    EXPECT_STREQ(info.report.title, "");  // the assembly never ran
    const std::string bytes = gptest::fileBytes(gptest::testdata("guitarpro5/score-info.gp5"));
    GuitarProReader* r = new GuitarProReader{};
    r->cursor = reinterpret_cast<const uint8_t*>(bytes.data());
    r->end = r->cursor + bytes.size();
    r->ok = 1;
    initImportScore(&r->score, nullptr);
    ASSERT_TRUE(readGuitarProBinary(r));
    EXPECT_STREQ(r->score.title, "Title");
    EXPECT_STREQ(r->score.subtitle, "Subtitle");
    EXPECT_STREQ(r->score.artist, "Artist");
    EXPECT_STREQ(r->score.composer, "Music");
    ASSERT_EQ(r->lyricLineCount, 5u);
    EXPECT_STREQ(r->lyricText[4], "Line5");
    EXPECT_EQ(r->lyricStartBar[4], 4u);
    freeImportScore(&r->score);
    delete r;
}

}  // namespace
}  // namespace kv
