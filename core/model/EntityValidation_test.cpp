#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/model/Document.h"
#include "core/model/RowText.h"

namespace kv {
namespace {

using CB = ComponentBit;

struct Case {
    const char* what;
    std::function<void(EntitySnapshot&)> apply;
    bool valid;
};

struct Song {
    Document d;
    uint32_t guitar, keys, drums, chords, audio;
    uint32_t guitarClip, keysClip, drumClip, chordsClip, audioClip;

    Song() {
        d.init(nullptr);
        guitar = d.addStringTrack("Gtr", 0);
        Track t;
        d.makeKeysTrack(&t, "Piano", 0, 21, 108);
        d.put(kRecordTrack, t.id, &t, nullptr, nullptr, UINT32_MAX);
        keys = t.id;
        drums = d.addDrumTrack("Drums", 0);
        d.makeChordsTrack(&t, "Chords");
        d.put(kRecordTrack, t.id, &t, nullptr, nullptr, UINT32_MAX);
        chords = t.id;
        d.makeAudioTrack(&t, "Audio");
        d.put(kRecordTrack, t.id, &t, nullptr, nullptr, UINT32_MAX);
        audio = t.id;
        guitarClip = d.addClip(guitar, 3840);
        keysClip = d.addClip(keys, 3840);
        drumClip = d.addClip(drums, 3840);
        chordsClip = d.addClip(chords, 3840);
        audioClip = d.addClip(audio, 3840);
    }
    ~Song() { d.free(); }

    EntitySnapshot note(uint32_t clip, bool fretted) const {
        EntitySnapshot s;
        s.clear();
        s.mask = CB::kNoteCore | CB::kNoteClip | (fretted ? CB::kStringFret : 0);
        s.noteCore.length = 240;
        s.noteCore.velocity = 90;
        s.noteCore.pitch = 60;
        s.noteClip.clip = int32_t(clip);
        return s;
    }

    void expect(const EntitySnapshot& base, std::initializer_list<Case> cases) const {
        ASSERT_TRUE(isRecordValid(d, base)) << "the base snapshot";
        for (const Case& c : cases) {
            EntitySnapshot s = base;
            c.apply(s);
            EXPECT_EQ(isRecordValid(d, s), c.valid) << c.what;
        }
    }
};

TEST(RecordValidation, NotesAndTheirTracks) {
    Song song;
    uint32_t keysClip = song.keysClip, drumClip = song.drumClip, audioClip = song.audioClip;
    song.expect(song.note(song.guitarClip, true),
                {
                    {"bit above the last component", [](EntitySnapshot& s) { s.mask |= 0x80000; }, false},
                    {"clip without core", [](EntitySnapshot& s) { s.mask = CB::kNoteClip; }, false},
                    {"negative start", [](EntitySnapshot& s) { s.noteCore.start = -1; }, false},
                    {"length 0", [](EntitySnapshot& s) { s.noteCore.length = 0; }, false},
                    {"velocity 0", [](EntitySnapshot& s) { s.noteCore.velocity = 0; }, false},
                    {"velocity 128", [](EntitySnapshot& s) { s.noteCore.velocity = 128; }, false},
                    {"pitch 128", [](EntitySnapshot& s) { s.noteCore.pitch = 128; }, false},
                    {"no clip", [](EntitySnapshot& s) { s.noteClip.clip = 9999; }, false},
                    {"fretted note without a string", [](EntitySnapshot& s) { s.mask &= ~CB::kStringFret; }, false},
                    {"fret -99", [](EntitySnapshot& s) { s.stringFret.fret = -40; }, true},
                    {"no seventh string", [](EntitySnapshot& s) { s.stringFret.string = 6; }, false},
                    {"pitch past 127", [](EntitySnapshot& s) { s.stringFret.fret = 64; }, false},
                    {"keys note with a string",
                     [keysClip](EntitySnapshot& s) { s.noteClip.clip = int32_t(keysClip); },
                     false},
                    {"keys note",
                     [keysClip](EntitySnapshot& s) {
                         s.noteClip.clip = int32_t(keysClip);
                         s.mask &= ~CB::kStringFret;
                     },
                     true},
                    {"audio clip", [audioClip](EntitySnapshot& s) { s.noteClip.clip = int32_t(audioClip); }, false},
                    {"drum lane 8 pedal",
                     [drumClip](EntitySnapshot& s) {
                         s.noteClip.clip = int32_t(drumClip);
                         s.stringFret.string = 8;
                     },
                     true},
                    {"drum technique past the piece's",
                     [drumClip](EntitySnapshot& s) {
                         s.noteClip.clip = int32_t(drumClip);
                         s.stringFret.string = 8;
                         s.stringFret.fret = 1;
                     },
                     false},
                    {"string fret without a clip",
                     [](EntitySnapshot& s) { s.mask = CB::kNoteCore | CB::kStringFret; },
                     false},
                    {"with a point", [](EntitySnapshot& s) { s.mask |= CB::kAutomationPoint; }, false},
                    {"core alone", [](EntitySnapshot& s) { s.mask = CB::kNoteCore; }, true},
                });
}

TEST(RecordValidation, TextsOfNotes) {
    Song song;
    EntitySnapshot base = song.note(song.guitarClip, true);
    song.expect(base,
                {
                    {"lyric", [](EntitySnapshot& s) { s.mask |= CB::kLyric, setRowText(s.lyric.text, "la"); }, true},
                    {"empty lyric", [](EntitySnapshot& s) { s.mask |= CB::kLyric; }, false},
                    {"lyric without terminator",
                     [](EntitySnapshot& s) { s.mask |= CB::kLyric, std::memset(s.lyric.text, 'a', 23); },
                     false},
                    {"lyric of 22 bytes",
                     [](EntitySnapshot& s) { s.mask |= CB::kLyric, std::memset(s.lyric.text, 'a', 22); },
                     true},
                    {"byte after the lyric",
                     [](EntitySnapshot& s) {
                         s.mask |= CB::kLyric;
                         setRowText(s.lyric.text, "la");
                         s.lyric.text[10] = 'x';
                     },
                     false},
                    {"hyphen 2",
                     [](EntitySnapshot& s) {
                         s.mask |= CB::kLyric;
                         setRowText(s.lyric.text, "la");
                         s.lyric.hyphen = 2;
                     },
                     false},
                    {"note text", [](EntitySnapshot& s) { s.mask |= CB::kNoteText, setRowText(s.noteText.text, "let ring"); }, true},
                    {"note text of 32 bytes",
                     [](EntitySnapshot& s) { s.mask |= CB::kNoteText, std::memset(s.noteText.text, 't', 32); },
                     false},
                    {"byte after the note text",
                     [](EntitySnapshot& s) {
                         s.mask |= CB::kNoteText;
                         s.noteText.text[0] = 'a';
                         s.noteText.text[31] = 'b';
                     },
                     false},
                    {"second verse",
                     [](EntitySnapshot& s) { s.mask |= CB::kVerses, setRowText(s.verses.text[1], "oh"); },
                     true},
                    {"no verse", [](EntitySnapshot& s) { s.mask |= CB::kVerses; }, false},
                    {"hyphen on an empty verse",
                     [](EntitySnapshot& s) {
                         s.mask |= CB::kVerses;
                         setRowText(s.verses.text[1], "oh");
                         s.verses.hyphen[0] = 1;
                     },
                     false},
                    {"verse without terminator",
                     [](EntitySnapshot& s) { s.mask |= CB::kVerses, std::memset(s.verses.text[3], 'v', 23); },
                     false},
                    {"byte after a verse",
                     [](EntitySnapshot& s) {
                         s.mask |= CB::kVerses;
                         setRowText(s.verses.text[2], "oh");
                         s.verses.text[2][20] = 'x';
                     },
                     false},
                });
}

TEST(RecordValidation, SmallNoteComponents) {
    Song song;
    song.expect(song.note(song.guitarClip, true),
                {
                    {"nudge all zero", [](EntitySnapshot& s) { s.mask |= CB::kNudge; }, false},
                    {"nudge", [](EntitySnapshot& s) { s.mask |= CB::kNudge, s.nudge.y[3] = -4; }, true},
                    {"hints all zero", [](EntitySnapshot& s) { s.mask |= CB::kNoteHints; }, false},
                    {"spell -1", [](EntitySnapshot& s) { s.mask |= CB::kNoteHints, s.noteHints.spell = -1; }, true},
                    {"spell 2", [](EntitySnapshot& s) { s.mask |= CB::kNoteHints, s.noteHints.spell = 2; }, false},
                    {"staff 4", [](EntitySnapshot& s) { s.mask |= CB::kNoteHints, s.noteHints.staff = 4; }, false},
                    {"slap", [](EntitySnapshot& s) { s.mask |= CB::kTechniqueChoice, s.techniqueChoice.technique = 1; }, true},
                    {"technique 3", [](EntitySnapshot& s) { s.mask |= CB::kTechniqueChoice, s.techniqueChoice.technique = 3; }, false},
                    {"fingering all zero", [](EntitySnapshot& s) { s.mask |= CB::kFingering; }, false},
                    {"finger 5", [](EntitySnapshot& s) { s.mask |= CB::kFingering, s.fingering.finger = 5; }, true},
                    {"hand 4", [](EntitySnapshot& s) { s.mask |= CB::kFingering, s.fingering.hand = 4; }, false},
                    {"fingering reserved",
                     [](EntitySnapshot& s) {
                         s.mask |= CB::kFingering;
                         s.fingering.finger = 1;
                         s.fingering.reserved = 1;
                     },
                     false},
                });
}

TEST(RecordValidation, ModsOrnamentsAndGraces) {
    Song song;
    auto curve = [](EntitySnapshot& s) {
        s.mask |= CB::kMods;
        s.mods.count = 1;
        s.mods.curves[0] = ModCurve{ModTarget::kPitch, 0, 0, 2, {{0, 0}, {1000, 200}}};
    };
    auto trill = [](EntitySnapshot& s) {
        s.mask |= CB::kOrnament;
        s.ornament.trill = 16;
        s.ornament.trillStep = 2;
    };
    auto grace = [](EntitySnapshot& s) {
        s.mask |= CB::kGraces;
        s.graces.count = 1;
        s.graces.notes[0] = GraceNote{-120, 120, 0, 2, 80, 0};
    };
    uint32_t drumClip = song.drumClip;
    song.expect(song.note(song.guitarClip, true),
                {
                    {"pitch curve", curve, true},
                    {"points going back",
                     [&](EntitySnapshot& s) { curve(s), s.mods.curves[0].points[1].position = 0, s.mods.curves[0].points[0].position = 10; },
                     false},
                    {"level 401",
                     [&](EntitySnapshot& s) { curve(s), s.mods.curves[0].target = ModTarget::kLevel, s.mods.curves[0].points[1].value = 401; },
                     false},
                    {"whammy on level",
                     [&](EntitySnapshot& s) { curve(s), s.mods.curves[0].target = ModTarget::kLevel, s.mods.curves[0].points[1].value = 1, s.mods.curves[0].flags = 1; },
                     false},
                    {"same curve twice",
                     [&](EntitySnapshot& s) { curve(s), s.mods.count = 2, s.mods.curves[1] = s.mods.curves[0]; },
                     false},
                    {"point beyond the count", [&](EntitySnapshot& s) { curve(s), s.mods.curves[0].points[4].value = 1; }, false},
                    {"curve beyond the count", [&](EntitySnapshot& s) { curve(s), s.mods.curves[2].pointCount = 1; }, false},
                    {"trill", trill, true},
                    {"trill step 0", [&](EntitySnapshot& s) { trill(s), s.ornament.trillStep = 0; }, false},
                    {"trill of 12", [&](EntitySnapshot& s) { trill(s), s.ornament.trill = 12; }, false},
                    {"trill past 127",
                     [&](EntitySnapshot& s) { trill(s), s.stringFret.fret = 60, s.ornament.trillStep = 4; },
                     false},
                    {"ornament all zero", [](EntitySnapshot& s) { s.mask |= CB::kOrnament; }, false},
                    {"strum without span", [](EntitySnapshot& s) { s.mask |= CB::kOrnament, s.ornament.strum = 1; }, false},
                    {"span without strum",
                     [](EntitySnapshot& s) { s.mask |= CB::kOrnament, s.ornament.tremolo = 8, s.ornament.strumSpan = 10; },
                     false},
                    {"trill on drums",
                     [&](EntitySnapshot& s) { trill(s), s.noteClip.clip = int32_t(drumClip); },
                     false},
                    {"roll on drums",
                     [drumClip](EntitySnapshot& s) { s.mask |= CB::kOrnament, s.ornament.tremolo = 32, s.noteClip.clip = int32_t(drumClip); },
                     true},
                    {"grace", grace, true},
                    {"grace length 0", [&](EntitySnapshot& s) { grace(s), s.graces.notes[0].length = 0; }, false},
                    {"grace flags 8", [&](EntitySnapshot& s) { grace(s), s.graces.notes[0].flags = 8; }, false},
                    {"grace past maxFret", [&](EntitySnapshot& s) { grace(s), s.graces.notes[0].fret = 25; }, false},
                    {"graces going back",
                     [&](EntitySnapshot& s) { grace(s), s.graces.count = 2, s.graces.notes[1] = s.graces.notes[0], s.graces.notes[1].offset = -200; },
                     false},
                    {"grace beyond the count", [&](EntitySnapshot& s) { grace(s), s.graces.notes[3].velocity = 1; }, false},
                });
}

TEST(RecordValidation, Chords) {
    Song song;
    EntitySnapshot chord;
    chord.clear();
    chord.mask = CB::kChord | CB::kChordClip;
    chord.chordClip.clip = int32_t(song.chordsClip);
    chord.chord.setName("Cmaj7");
    uint32_t guitarClip = song.guitarClip;
    auto frets = [](EntitySnapshot& s) {
        s.chord.hasFrets = 1;
        s.chord.fret = 1;
        uint8_t f[6] = {0, 0, 0, 2, 3, 255};
        std::memcpy(s.chord.frets, f, 6);
    };
    song.expect(chord,
                {
                    {"six strings on a chords track", frets, true},
                    {"a seventh string", [&](EntitySnapshot& s) { frets(s), s.chord.frets[6] = 1; }, false},
                    {"fret 100", [&](EntitySnapshot& s) { frets(s), s.chord.frets[0] = 100; }, false},
                    {"base fret 0", [&](EntitySnapshot& s) { frets(s), s.chord.fret = 0; }, false},
                    {"frets without the flag", [](EntitySnapshot& s) { s.chord.frets[0] = 1; }, false},
                    {"with a note core", [](EntitySnapshot& s) { s.mask |= CB::kNoteCore; }, false},
                    {"name without terminator", [](EntitySnapshot& s) { std::memset(s.chord.name, 'A', 24); }, false},
                    {"byte after the name", [](EntitySnapshot& s) { s.chord.name[20] = 'x'; }, false},
                    {"reserved", [](EntitySnapshot& s) { s.chord.reserved[3] = 1; }, false},
                    {"no clip", [](EntitySnapshot& s) { s.chordClip.clip = 9999; }, false},
                    {"clip bit alone", [](EntitySnapshot& s) { s.mask = CB::kChordClip; }, false},
                    {"on a guitar clip",
                     [&](EntitySnapshot& s) { frets(s), s.chordClip.clip = int32_t(guitarClip); },
                     true},
                });
}

TEST(RecordValidation, AutomationPoints) {
    Song song;
    AutomationLane lane{song.d.takeNextId(), song.keys, 3, 0, 0, 0, 0};  // program
    song.d.put(kRecordAutomationLane, lane.id, &lane, nullptr, nullptr, UINT32_MAX);
    uint32_t clip = song.d.newAutomation(lane.id, 0, 3840);
    EntitySnapshot p;
    p.clear();
    p.mask = CB::kAutomationPoint | CB::kPointClip;
    p.pointClip.clip = int32_t(clip);
    p.automationPoint.value = 127;
    song.expect(p, {
                       {"value 128", [](EntitySnapshot& s) { s.automationPoint.value = 128; }, false},
                       {"a ramp on a program lane", [](EntitySnapshot& s) { s.automationPoint.shape = 1; }, false},
                       {"negative tick", [](EntitySnapshot& s) { s.automationPoint.tick = -1; }, false},
                       {"curvature 101", [](EntitySnapshot& s) { s.automationPoint.curvature = 101; }, false},
                       {"reserved", [](EntitySnapshot& s) { s.automationPoint.reserved[0] = 1; }, false},
                       {"with a string", [](EntitySnapshot& s) { s.mask |= CB::kStringFret; }, false},
                       {"without its clip", [](EntitySnapshot& s) { s.mask = CB::kAutomationPoint; }, false},
                       {"no such clip", [](EntitySnapshot& s) { s.pointClip.clip = 9999; }, false},
                   });
}

}  // namespace
}  // namespace kv
