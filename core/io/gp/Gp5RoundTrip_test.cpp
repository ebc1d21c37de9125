#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/io/gp/Gp5Testing.h"
#include "core/io/gp/GpTesting.h"

// Every Guitar Pro file of the shared test data, imported, written as .gp5
// and read back by our own reader, gives the same notes wherever .gp5 can
// hold them. What it cannot hold is listed below: first what the format
// loses in every song (each a rewrite of the expected note, counted), then
// what is left of single files, each with its reason. Anything else that
// differs fails, and so does a listed difference that went away.

namespace kv {
namespace {

using AB = ArticulationBit;
using gp5test::ReadBack;
using gp5test::Written;

struct Note {
    uint32_t track;  // among the tracks a .gp5 file holds
    uint32_t voice;  // rank among the track's voices
    int64_t tick;
    int64_t length;
    uint32_t string;  // drums: 0, the hit is its pitch
    int32_t fret;
    uint32_t pitch;
    bool drums;
    EntitySnapshot e;
};

bool before(const Note& a, const Note& b) {
    return std::tie(a.track, a.voice, a.tick, a.string, a.pitch, a.fret) <
           std::tie(b.track, b.voice, b.tick, b.string, b.pitch, b.fret);
}

// What .gp5 cannot hold in any song: each rule rewrites the expected notes
// and counts the notes it changed.
enum Loss : int {
    kKeysTracks,
    kThirdVoices,
    kHighStrings,
    kNoTechnique,
    kDrumEffects,
    kDynamics,
    kBendGrid,
    kWhammy,
    kDetune,
    kHand,
    kOtherGraces,
    kGraceShape,
    kSpeeds,
    kStrokeSpeeds,
    kBeatWide,
    kRasgueado,
    kLyricLines,
    kLossCount
};
struct LossRow {
    Loss loss;
    const char* what;
};
const LossRow kLosses[] = {
    {kKeysTracks, "keys tracks: the format has no track without strings (not written)"},
    {kThirdVoices, "voices 3 and 4: a measure holds two voices (not written)"},
    {kHighStrings, "strings past the seventh (not written)"},
    {kNoTechnique, "tap, tenuto and fermata marks: no note effect for them"},
    {kDrumEffects, "note effects on drum tracks: only ghost, accent, dead and pick strokes stay"},
    {kDynamics, "velocity: eight dynamics, read back as 16 x dynamic - 1"},
    {kBendGrid, "bend points: positions in sixtieths of the note, values in 2-cent steps"},
    {kWhammy, "whammy bar and other modulation curves"},
    {kDetune, "detune"},
    {kHand, "the hand of a fingering"},
    {kOtherGraces, "grace notes on drums and on other strings, and all but the last on the note's own string"},
    {kGraceShape, "a grace note's length and offset (read back as 120 ticks, before or on the beat)"},
    {kSpeeds, "tremolo picking of 64ths (read back as 32nds) and trills of 8ths (read back as 16ths)"},
    {kStrokeSpeeds, "stroke spans: 30, 60, 120, 240 or 480 ticks; arpeggios read back as strokes"},
    {kBeatWide, "strokes, slap and pop, rasgueado, pick strokes and texts belong to a beat, not a note"},
    {kRasgueado, "the rasgueado pattern (read back as one pattern)"},
    {kLyricLines, "lyrics of other voices and tracks than the first voice of the first track with lyrics"},
};
static_assert(sizeof kLosses / sizeof kLosses[0] == kLossCount);

struct Losses {
    int count[kLossCount] = {};
    // Applies a rewrite; counts the note when it changed it.
    template <class F>
    void apply(Loss loss, Note& n, F rewrite) {
        const EntitySnapshot before = n.e;
        rewrite(n);
        if (std::memcmp(&before, &n.e, sizeof before) != 0) ++count[loss];
    }
};

uint8_t dynamicVelocity(uint32_t v) { return uint8_t(16 * std::clamp<uint32_t>((v + 9) / 16, 1, 8) - 1); }

int32_t nearestStroke(int32_t span) {
    const int32_t spans[] = {30, 60, 120, 240, 480};
    int32_t best = 30;
    for (int32_t s : spans)
        if (std::abs(span - s) < std::abs(span - best)) best = s;
    return best;
}

// The notes of a song, on the tracks and voices a .gp5 file holds, sorted.
std::vector<Note> collect(const Document& d, Losses* losses) {
    std::vector<Note> out;
    std::vector<int32_t> fileTrack(d.tracks.count, -1);
    int32_t written = 0;
    for (uint32_t i = 0; i < d.tracks.count; ++i)
        if (d.tracks[i].kind != kTrackKeys) fileTrack[i] = written++;
    for (const Placement& p : d.placements) {
        const StoredClip* c = d.clipById(p.clip);
        const Voice* v = d.voiceById(p.voice);
        const int64_t length = d.placementLength(p);
        if ((p.flags & kPlacementMuted) || !c || c->length <= 0 || length <= 0) continue;
        uint32_t track = 0, rank = 0;
        for (uint32_t i = 0; i < d.tracks.count; ++i)
            if (d.tracks[i].id == v->trackId) track = i;
        for (const Voice& other : d.voices) {
            if (other.id == v->id) break;
            if (other.trackId == v->trackId) ++rank;
        }
        const bool drums = d.tracks[track].kind == kTrackDrums;
        const uint64_t passes = d.loopsBefore(p.voice, p.clip, p.start);
        for (int64_t r = 0; r < length; r += c->length) {
            for (uint64_t h : c->notes) {
                Note n{};
                d.entities.get(h, &n.e);
                const int64_t s = n.e.noteCore.start;
                if (s + r >= length) continue;
                if (fileTrack[track] < 0) {
                    ++losses->count[kKeysTracks];
                    continue;
                }
                if (rank >= 2) {
                    ++losses->count[kThirdVoices];
                    continue;
                }
                if (!drums && n.e.stringFret.string >= 7) {
                    ++losses->count[kHighStrings];
                    continue;
                }
                n.track = uint32_t(fileTrack[track]);
                n.voice = rank;
                n.tick = p.start + r + s;
                n.length = std::min(s + n.e.noteCore.length, length - r) - s;
                n.string = drums ? 0 : n.e.stringFret.string;
                n.fret = drums ? 0 : n.e.stringFret.fret;
                n.pitch = n.e.noteCore.pitch;
                n.drums = drums;
                // The lyric this pass shows.
                const int32_t line = n.e.resolveVerse(uint32_t(std::min<uint64_t>(r / c->length + passes, 100)));
                bool hyphen = false;
                const char* text = line >= 0 ? n.e.lyricText(uint32_t(line), &hyphen) : nullptr;
                Lyric shown{};
                if (text) std::strncpy(shown.text, text, sizeof shown.text - 1);
                shown.hyphen = hyphen ? 1 : 0;
                n.e.lyric = shown;
                std::memset(&n.e.verses, 0, sizeof n.e.verses);
                n.e.mask &= ~(ComponentBit::kLyric | ComponentBit::kVerses);
                std::memset(&n.e.noteHints, 0, sizeof n.e.noteHints);
                std::memset(&n.e.nudge, 0, sizeof n.e.nudge);
                n.e.noteCore.start = 0;
                n.e.noteCore.length = 0;
                n.e.noteClip.clip = 0;
                n.e.mask = 0;
                out.push_back(n);
            }
        }
    }
    std::stable_sort(out.begin(), out.end(), before);
    return out;
}

// The notes as the .gp5 file can give them back.
void rewrite(std::vector<Note>& notes, Losses* losses) {
    for (Note& n : notes) {
        const bool drums = n.drums;
        losses->apply(kNoTechnique, n, [](Note& x) {
            x.e.articulations.bits &= ~(AB::kTap | AB::kTenuto | AB::kFermata);
        });
        if (drums) {
            losses->apply(kDrumEffects, n, [](Note& x) {
                const uint32_t keep =
                    AB::kGhost | AB::kAccent | AB::kMarcato | AB::kDeadNote | AB::kPickUp | AB::kPickDown;
                x.e.articulations.bits &= keep;
                std::memset(&x.e.bend, 0, sizeof x.e.bend);
                std::memset(&x.e.ornament, 0, sizeof x.e.ornament);
                x.e.techniqueChoice.technique = 0;
                std::memset(&x.e.fingering, 0, sizeof x.e.fingering);
            });
        }
        losses->apply(kDynamics, n, [](Note& x) { x.e.noteCore.velocity = dynamicVelocity(x.e.noteCore.velocity); });
        losses->apply(kBendGrid, n, [](Note& x) {
            for (uint32_t i = 0; i < x.e.bend.count; ++i) {
                BendPoint& b = x.e.bend.points[i];
                b.position = uint16_t(std::lround(b.position * 60.0 / 1000.0) * 1000 / 60);
                b.cents = int16_t(b.cents / 2 * 2);
            }
        });
        losses->apply(kWhammy, n, [](Note& x) { std::memset(&x.e.mods, 0, sizeof x.e.mods); });
        losses->apply(kDetune, n, [](Note& x) { x.e.noteCore.detune = 0; });
        losses->apply(kHand, n, [](Note& x) { x.e.fingering.hand = 0; });
        losses->apply(kOtherGraces, n, [&](Note& x) {
            int32_t keep = -1;
            for (uint32_t i = 0; i < x.e.graces.count; ++i)
                if (x.e.graces.notes[i].string == x.e.stringFret.string) keep = int32_t(i);
            Graces g{};
            if (keep >= 0 && !drums) {
                g.count = 1;
                g.notes[0] = x.e.graces.notes[keep];
            }
            x.e.graces = g;
        });
        losses->apply(kGraceShape, n, [](Note& x) {
            if (!x.e.graces.count) return;
            GraceNote& g = x.e.graces.notes[0];
            g.length = 120;
            g.offset = g.offset < 0 ? -120 : 0;
            g.velocity = dynamicVelocity(g.velocity);
        });
        losses->apply(kSpeeds, n, [](Note& x) {
            Ornament& o = x.e.ornament;
            if (o.tremolo) o.tremolo = o.tremolo <= 8 ? 8 : o.tremolo <= 16 ? 16 : 32;
            if (o.trill) o.trill = o.trill <= 16 ? 16 : o.trill <= 32 ? 32 : 64;
        });
        losses->apply(kStrokeSpeeds, n, [](Note& x) {
            Ornament& o = x.e.ornament;
            if (!o.strum) return;
            o.strum = o.strum == 2 || o.strum == 4 ? 2 : 1;
            o.strumSpan = uint16_t(nearestStroke(o.strumSpan));
        });
        losses->apply(kRasgueado, n, [](Note& x) {
            if (x.e.ornament.rasgueado) x.e.ornament.rasgueado = 3;
        });
    }
    // Beat-wide values: every note of a voice starting at one tick takes the
    // first one's (in string order) stroke, technique, rasgueado and text.
    for (size_t i = 0; i < notes.size();) {
        size_t j = i;
        while (j < notes.size() && notes[j].track == notes[i].track && notes[j].voice == notes[i].voice &&
               notes[j].tick == notes[i].tick)
            ++j;
        Note first = notes[i];
        for (size_t k = i; k < j; ++k) {
            const EntitySnapshot& e = notes[k].e;
            if (!first.e.ornament.strum && e.ornament.strum) {
                first.e.ornament.strum = e.ornament.strum;
                first.e.ornament.strumSpan = e.ornament.strumSpan;
            }
            if (!first.e.techniqueChoice.technique) first.e.techniqueChoice.technique = e.techniqueChoice.technique;
            if (!first.e.ornament.rasgueado) first.e.ornament.rasgueado = e.ornament.rasgueado;
            if (!first.e.noteText.text[0]) std::memcpy(first.e.noteText.text, e.noteText.text, 32);
        }
        for (size_t k = i; k < j; ++k) {
            losses->apply(kBeatWide, notes[k], [&](Note& x) {
                x.e.ornament.strum = first.e.ornament.strum;
                x.e.ornament.strumSpan = first.e.ornament.strumSpan;
                x.e.ornament.rasgueado = first.e.ornament.rasgueado;
                x.e.techniqueChoice.technique = first.e.techniqueChoice.technique;
                std::memset(x.e.noteText.text, 0, 32);
                if (k == i) std::memcpy(x.e.noteText.text, first.e.noteText.text, 32);
            });
        }
        i = j;
    }
    // One line of lyrics, on the first track whose first voice shows one.
    int64_t lyricsTrack = -1;
    for (const Note& n : notes)
        if (n.voice == 0 && n.e.lyric.text[0] && (lyricsTrack < 0 || n.track < lyricsTrack)) lyricsTrack = n.track;
    for (Note& n : notes)
        losses->apply(kLyricLines, n, [&](Note& x) {
            if (int64_t(x.track) != lyricsTrack || x.voice != 0) x.e.lyric = Lyric{};
        });
}

// The fields of two note lists that differ, each with how many notes differ in it.
std::map<std::string, int> differences(const std::vector<Note>& a, const std::vector<Note>& b) {
    std::map<std::string, int> out;
    if (a.size() != b.size()) {
        out["notes"] = int(b.size()) - int(a.size());
        return out;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        const Note& x = a[i];
        const Note& y = b[i];
        auto differ = [&](const char* field, bool d) {
            if (d) ++out[field];
        };
        differ("track", x.track != y.track);
        differ("voice", x.voice != y.voice);
        differ("start", x.tick != y.tick);
        differ("length", x.length != y.length);
        differ("string", x.string != y.string);
        differ("fret", x.fret != y.fret);
        differ("pitch", x.pitch != y.pitch);
        differ("velocity", x.e.noteCore.velocity != y.e.noteCore.velocity);
        const uint32_t bits = x.e.articulations.bits ^ y.e.articulations.bits;
        for (uint32_t bit = 0; bit < 32; ++bit)
            if (bits & (1u << bit)) ++out["technique bit " + std::to_string(bit)];
        differ("bend", !Bend::equals(x.e.bend, y.e.bend));
        differ("graces", !Graces::equals(x.e.graces, y.e.graces));
        differ("tremolo", x.e.ornament.tremolo != y.e.ornament.tremolo);
        differ("trill", x.e.ornament.trill != y.e.ornament.trill || x.e.ornament.trillStep != y.e.ornament.trillStep);
        differ("strum", x.e.ornament.strum != y.e.ornament.strum || x.e.ornament.strumSpan != y.e.ornament.strumSpan);
        differ("rasgueado", x.e.ornament.rasgueado != y.e.ornament.rasgueado);
        differ("fingering", x.e.fingering.finger != y.e.fingering.finger || x.e.fingering.pluck != y.e.fingering.pluck);
        differ("technique", x.e.techniqueChoice.technique != y.e.techniqueChoice.technique);
        differ("text", std::strncmp(x.e.noteText.text, y.e.noteText.text, 32) != 0);
        differ("lyric", std::strncmp(x.e.lyric.text, y.e.lyric.text, sizeof x.e.lyric.text) != 0 ||
                            x.e.lyric.hyphen != y.e.lyric.hyphen);
    }
    return out;
}

struct Known {
    const char* file;
    const char* field;  // as differences() names it
    int count;
    const char* why;
};
const Known kKnown[] = {
    // The notation finds tuplets by the song's brackets, or inside one beat;
    // a lone note of a quintuplet of quarters has neither.
    {"guitarpro4/effects.gp4", "length", 1, "a lone quintuplet quarter (768 ticks) without a bracket: 780"},
    {"guitarpro5/effects.gp5", "length", 1, "a lone quintuplet quarter (768 ticks) without a bracket: 780"},
    // A beat says only its tuplet's count; 2 reads back as no tuplet.
    {"guitarpro7/slash.gp", "start", 2, "a 2:3 duplet of 32nds is written on the 60-tick grid"},
    {"guitarpro8/faulty.gp", "start", 2, "notes off every grid (80 and 60) are written on the 60-tick grid"},
    {"guitarpro8/faulty.gp", "length", 3, "notes off every grid (80 and 60) are written on the 60-tick grid"},
};

// A song holding every loss of the list at least once: read back, its notes
// are exactly what the list's rules make of them.
TEST(Gp5RoundTrip, EveryListedLossHappensAsListed) {
    using gp5test::kBar;
    using gp5test::kQuarter;
    gp5test::Song s;
    const auto keys = s.keys();
    s.note(keys, 0, kQuarter, 0, 0, [](EntitySnapshot& e) {
        e.mask &= ~ComponentBit::kStringFret;
        e.noteCore.pitch = 60;
    });
    const auto g = s.guitar("Eight", 9, 3 * kBar);
    const auto v2 = s.secondVoice(g, 2 * kBar);
    const auto v3 = s.secondVoice(g, 2 * kBar);
    s.note(v2, 0, kBar, 5, 3, [](EntitySnapshot& e) {
        e.mask |= ComponentBit::kLyric;
        std::strcpy(e.lyric.text, "second");
    });
    s.note(v3, 0, kBar, 4, 3);  // a third voice
    s.note(g, 0, kQuarter, 7, 2);  // the eighth string
    s.note(g, kQuarter, kQuarter, 0, 5, [](EntitySnapshot& e) {
        e.mask |= ComponentBit::kArticulations | ComponentBit::kBend | ComponentBit::kMods |
                  ComponentBit::kFingering;
        e.articulations.bits = AB::kTap | AB::kTenuto | AB::kFermata | AB::kVibrato;
        e.bend.count = 2;
        e.bend.points[0] = {0, 0};
        e.bend.points[1] = {333, 101};
        e.mods.count = 1;
        e.mods.curves[0].whammyPreset(0);
        e.noteCore.detune = 12;
        e.fingering = Fingering{2, 1, 1, 0};
    }, 100);
    s.note(g, 2 * kQuarter, kQuarter, 1, 5, [](EntitySnapshot& e) {
        e.mask |= ComponentBit::kGraces | ComponentBit::kOrnament;
        e.graces.count = 3;
        e.graces.notes[0] = GraceNote{-240, 60, 2, 4, 90, 0};
        e.graces.notes[1] = GraceNote{-60, 60, 1, 3, 90, GraceFlag::kLegato};
        e.graces.notes[2] = GraceNote{-30, 30, 3, 3, 90, 0};
        e.ornament.tremolo = 64;
    });
    s.note(g, 3 * kQuarter, kQuarter, 1, 5, [](EntitySnapshot& e) {
        e.mask |= ComponentBit::kOrnament;
        e.ornament.trill = 8;
        e.ornament.trillStep = 2;
    });
    // A chord strummed by its lower note only, with a rasgueado and a text.
    s.note(g, kBar, kQuarter, 2, 2, [](EntitySnapshot& e) {
        e.mask |= ComponentBit::kOrnament | ComponentBit::kNoteText;
        e.ornament.strum = 4;
        e.ornament.strumSpan = 100;
        e.ornament.rasgueado = 7;
        std::strcpy(e.noteText.text, "rasg.");
    });
    s.note(g, kBar, kQuarter, 1, 1);
    s.note(g, 2 * kBar, kQuarter, 0, 1, [](EntitySnapshot& e) {
        e.mask |= ComponentBit::kLyric | ComponentBit::kVerses;
        std::strcpy(e.lyric.text, "la");
        std::strcpy(e.verses.text[0], "lo");
    });
    const auto d = s.drums();
    s.note(d, 0, kQuarter, 0, 0, [](EntitySnapshot& e) {
        e.mask |= ComponentBit::kArticulations | ComponentBit::kGraces;
        e.articulations.bits = AB::kAccent | AB::kLetRing;
        e.graces.count = 1;
        e.graces.notes[0] = GraceNote{-120, 120, 0, 0, 90, 0};
    });

    Losses losses, ignored;
    std::vector<Note> want = collect(s.d, &losses);
    rewrite(want, &losses);
    const Written w = gp5test::writeGp5(s.d);
    ASSERT_TRUE(w.ok);
    ReadBack back(w.bytes);
    ASSERT_EQ(back.result, kGuitarProImported);
    EXPECT_EQ(differences(want, collect(back.d, &ignored)), (std::map<std::string, int>{}));
    for (const LossRow& row : kLosses) EXPECT_GT(losses.count[row.loss], 0) << row.what;
}

TEST(Gp5RoundTrip, EveryGuitarProFileKeepsItsNotes) {
    Losses losses, ignored;
    std::map<std::pair<std::string, std::string>, int> seen;
    int files = 0;
    for (const std::string& path : gptest::allGuitarProFiles()) {
        gptest::GpSong source(path);
        if (source.result != kGuitarProImported) continue;
        const std::string file = path.substr(path.find("guitarpro"));
        SCOPED_TRACE(file);
        ++files;
        const Written w = gp5test::writeGp5(source.doc);
        std::vector<Note> want = collect(source.doc, &losses);
        rewrite(want, &losses);
        if (!w.ok) {
            // Only keys tracks: nothing the format holds.
            EXPECT_TRUE(want.empty());
            continue;
        }
        ReadBack back(w.bytes);
        ASSERT_TRUE(back.result == kGuitarProImported || (want.empty() && back.result == kGuitarProNothingToBuild))
            << guitarProResultText(back.result);
        for (const auto& [field, count] : differences(want, collect(back.d, &ignored))) seen[{file, field}] = count;
        // Cleaned for reading, the notes move, but the file still reads and
        // every note that found a string is in it.
        const Written clean = gp5test::writeGp5(source.doc, true);
        ReadBack cleanBack(clean.bytes);
        EXPECT_EQ(cleanBack.result, kGuitarProImported);
        EXPECT_EQ(cleanBack.report.notesPut, clean.report.notesWritten);
    }
    EXPECT_GT(files, 100);
    for (const Known& k : kKnown) {
        if (!k.file[0]) continue;
        const auto it = seen.find({k.file, k.field});
        EXPECT_TRUE(it != seen.end() && it->second == k.count)
            << k.file << " " << k.field << ": listed " << k.count << ", now "
            << (it == seen.end() ? 0 : it->second) << " (" << k.why << ")";
        if (it != seen.end()) seen.erase(it);
    }
    for (const auto& [where, count] : seen)
        ADD_FAILURE() << where.first << ": " << where.second << " differs in " << count << " notes";
    std::printf("Losses of the .gp5 round trip over %d files, notes changed:\n", files);
    for (const LossRow& row : kLosses) std::printf("  %6d  %s\n", losses.count[row.loss], row.what);
}

// Around the notes: tracks (strings, tuning, capo, frets, program), meters,
// tempos, markers and key signatures, named per field for the list below.
std::map<std::string, int> songDifferences(const Document& a, const Document& b) {
    std::map<std::string, int> out;
    std::vector<const Track*> written;
    for (const Track& t : a.tracks)
        if (t.kind != kTrackKeys) written.push_back(&t);
    if (written.size() != b.tracks.count) {
        out["tracks"] = int(b.tracks.count) - int(written.size());
        return out;
    }
    for (uint32_t i = 0; i < b.tracks.count; ++i) {
        const Track& x = *written[i];
        const Track& y = b.tracks[i];
        if (x.kind != y.kind) ++out["track kind"];
        if (x.kind == kTrackDrums) continue;
        const uint32_t strings = std::min<uint32_t>(x.count, 7);
        if (strings != y.count || std::memcmp(x.tuning, y.tuning, strings) != 0) ++out["tuning"];
        if (x.capo != y.capo) ++out["capo"];
        if (x.maxFret != y.maxFret) ++out["frets"];
        if (x.program != y.program) ++out["program"];
        if (std::strncmp(x.name, y.name, 40) != 0) ++out["track name"];
    }
    const uint32_t bars = a.meters.barOf(std::max<int64_t>(a.songEndTick(), 1) - 1) + 1;
    for (uint32_t m = 0; m < bars; ++m) {
        const Meter x = a.meters.meterAt(m), y = b.meters.meterAt(m);
        if (x.numerator != y.numerator || x.denominator != y.denominator) ++out["meter"];
        const KeySignature* kx = a.keyAt(m);
        const KeySignature* ky = b.keyAt(m);
        if ((kx ? kx->fifths : 0) != (ky ? ky->fifths : 0) || (kx ? kx->minor : 0) != (ky ? ky->minor : 0))
            ++out["key"];
    }
    for (int64_t t = 0; t < a.songEndTick(); t += 240)
        if (std::lround(a.tempo.bpmAt(double(t))) != std::lround(b.tempo.bpmAt(double(t)))) ++out["tempo"];
    if (a.markers.count != b.markers.count) {
        out["markers"] = int(b.markers.count) - int(a.markers.count);
    } else {
        for (uint32_t i = 0; i < a.markers.count; ++i)
            if (std::strcmp(a.markers[i].name, b.markers[i].name) != 0 ||
                a.meters.barOf(a.markers[i].tick) != b.meters.barOf(b.markers[i].tick))
                ++out["marker"];
    }
    return out;
}

TEST(Gp5RoundTrip, EveryGuitarProFileKeepsItsSong) {
    const Known known[] = {
        // .gp5 holds tempos as whole bpm changed at once: a ramp is written
        // in steps of a quarter note.
        {"guitarpro6/serenade.gpx", "tempo", 4, "a ritardando from 94 to 88 bpm written as steps"},
        {"guitarpro7/serenade.gp", "tempo", 4, "a ritardando from 94 to 88 bpm written as steps"},
    };
    std::map<std::pair<std::string, std::string>, int> seen;
    for (const std::string& path : gptest::allGuitarProFiles()) {
        gptest::GpSong source(path);
        if (source.result != kGuitarProImported) continue;
        const std::string file = path.substr(path.find("guitarpro"));
        SCOPED_TRACE(file);
        const Written w = gp5test::writeGp5(source.doc);
        if (!w.ok) continue;
        ReadBack back(w.bytes);
        if (back.result != kGuitarProImported) continue;
        for (const auto& [field, count] : songDifferences(source.doc, back.d)) seen[{file, field}] = count;
    }
    for (const Known& k : known) {
        if (!k.file[0]) continue;
        const auto it = seen.find({k.file, k.field});
        EXPECT_TRUE(it != seen.end() && it->second == k.count)
            << k.file << " " << k.field << ": listed " << k.count << ", now "
            << (it == seen.end() ? 0 : it->second) << " (" << k.why << ")";
        if (it != seen.end()) seen.erase(it);
    }
    for (const auto& [where, count] : seen) ADD_FAILURE() << where.first << ": " << where.second << " differs: " << count;
}


}  // namespace
}  // namespace kv
