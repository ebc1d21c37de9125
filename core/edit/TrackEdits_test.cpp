#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/edit/StepTesting.h"
#include "core/model/DeviceKinds.h"
#include "core/model/DocumentTesting.h"
#include "core/model/DrumPieces.h"
#include "core/model/LaneTargets.h"
#include "core/model/Tuning.h"

namespace {

using namespace kv;

TEST(TrackEdits, AddTrackFromATuningPreset) {
    struct Case {
        uint32_t preset;
        uint8_t volume, program;
    } cases[] = {{0, 100, 27}, {3, 90, 33}, {4, 90, 33}, {12, 100, 27}};
    for (const Case& c : cases) {
        EditFixture f;
        const uint32_t first = f.d.nextId;
        uint32_t out = 0;
        expectOneStep(f, "Add Track", [&] { return f.e.addTrack("Guitar", c.preset, &out); });
        ASSERT_EQ(out, first);
        const Track& t = *f.d.trackById(out);
        Tuning tuning;
        tuningPreset(&tuning, c.preset);
        EXPECT_EQ(t.kind, kTrackStrings);
        EXPECT_EQ(t.volume, c.volume);
        EXPECT_EQ(t.program, c.program);
        EXPECT_EQ(t.count, tuning.stringCount);
        EXPECT_EQ(std::memcmp(t.tuning, tuning.pitches, sizeof t.tuning), 0);
        EXPECT_EQ(t.maxFret, 24);
        EXPECT_STREQ(t.name, "Guitar");
        // The track and its first voice take consecutive ids and go with one undo.
        ASSERT_EQ(f.d.voices.count, 1u);
        EXPECT_EQ(f.d.voices[0].id, first + 1);
        EXPECT_EQ(f.d.voices[0].trackId, out);
        ASSERT_TRUE(f.e.history.undo(&f.d));
        EXPECT_EQ(f.d.tracks.count, 0u);
        EXPECT_EQ(f.d.voices.count, 0u);
    }

    EditFixture f;
    uint32_t out = 5;
    const uint32_t next = f.d.nextId;
    expectNoStep(f, kEditBadArgument, [&] { return f.e.addTrack("Guitar", 13, &out); });
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(f.d.nextId, next);

    const std::string longName(60, 'n');
    ASSERT_EQ(f.e.addTrack(longName.c_str(), 0, &out), kEditDone);
    EXPECT_EQ(std::string(f.d.trackById(out)->name), longName.substr(0, 47));
    ASSERT_EQ(f.e.addTrack(nullptr, 0, &out), kEditDone);
    EXPECT_STREQ(f.d.trackById(out)->name, "");
}

TEST(TrackEdits, AddDrumKeysAndAudioTracks) {
    EditFixture f;
    uint32_t drums = 0, keys = 0, audio = 0;
    expectOneStep(f, "Add Drum Track", [&] { return f.e.addDrumTrack("Drums", 1, &drums); });
    const Track& d = *f.d.trackById(drums);
    const DrumKitTemplate& layout = drumKitTemplate(1);
    EXPECT_EQ(d.kind, kTrackDrums);
    EXPECT_EQ(d.kit, 1);
    ASSERT_EQ(d.count, layout.count);
    LaneMix defaults;
    LaneMix::defaults(&defaults);
    for (uint32_t i = 0; i < layout.count; ++i) {
        EXPECT_EQ(d.laneElement[i], layout.pieces[i]);
        EXPECT_EQ(d.tuning[i], drumPiece(layout.pieces[i])->techniques[0].note);
        EXPECT_EQ(std::memcmp(&d.mix[i], &defaults, sizeof defaults), 0);
    }
    EXPECT_EQ(d.flags, kTrackSoundFont);
    EXPECT_EQ(d.volume, 100);
    expectNoStep(f, kEditBadArgument, [&] { return f.e.addDrumTrack("Drums", 2, &drums); });
    EXPECT_EQ(drums, 0u);

    expectOneStep(f, "Add Keys Track", [&] { return f.e.addKeysTrack("Piano", 4, 96, 36, &keys); });
    const Track& k = *f.d.trackById(keys);
    EXPECT_EQ(k.kind, kTrackKeys);
    EXPECT_EQ(k.program, 4);
    EXPECT_EQ(k.rangeLow, 36);
    EXPECT_EQ(k.rangeHigh, 96);
    EXPECT_EQ(k.flags, kTrackSoundFont);
    for (uint32_t bad : {0u, 1u, 2u}) {
        uint32_t v[3] = {0, 36, 96};
        v[bad] = 128;
        expectNoStep(f, kEditBadArgument, [&] { return f.e.addKeysTrack("Piano", v[0], v[1], v[2], &keys); });
    }

    expectOneStep(f, "Add Audio Track", [&] { return f.e.addAudioTrack("Vocals", &audio); });
    const Track& a = *f.d.trackById(audio);
    EXPECT_EQ(a.kind, kTrackAudio);
    EXPECT_EQ(a.volume, 100);
    EXPECT_EQ(a.count, 0);
    uint32_t voices = 0;
    for (const Voice& v : f.d.voices) voices += v.trackId == audio ? 1 : 0;
    EXPECT_EQ(voices, 1u);
}

TEST(TrackEdits, VoicesComeAndGo) {
    EditFixture f;
    uint32_t track = 0, second = 0, third = 0;
    ASSERT_EQ(f.e.addTrack("Guitar", 0, &track), kEditDone);
    const uint32_t first = f.d.voices[0].id;
    expectNoStep(
        f, kEditBadArgument, [&] { return f.e.removeVoice(first); }, "the only voice");
    expectOneStep(f, "Add Voice", [&] { return f.e.addVoice(track, &second); });
    ASSERT_EQ(f.e.addVoice(track, &third), kEditDone);
    EXPECT_EQ(f.d.voiceById(third)->trackId, track);
    f.d.addPlacement(second, f.d.addClip(track, 960), 0);
    expectNoStep(
        f, kEditBadArgument, [&] { return f.e.removeVoice(second); }, "a clip sits on it");
    expectOneStep(f, "Remove Voice", [&] { return f.e.removeVoice(third); });
    EXPECT_EQ(f.d.voiceById(third), nullptr);
    expectNoStep(
        f, kEditBadArgument, [&] { return f.e.removeVoice(third); }, "gone");
    expectNoStep(
        f, kEditBadArgument, [&] { return f.e.addVoice(999, &third); }, "missing track");
    EXPECT_EQ(third, 0u);
}

// A guitar, a keys and a drum track made directly.
struct TrackSong : EditFixture {
    uint32_t guitar, keys, drums;
    TrackSong() {
        guitar = d.addStringTrack("Guitar", 0);
        d.addVoice(guitar);
        Track k;
        d.makeKeysTrack(&k, "Keys", 0, 36, 96);
        putRow(&d, kRecordTrack, k);
        keys = k.id;
        drums = d.addDrumTrack("Drums", 0);
    }
    const Track& track(uint32_t id) const { return *d.trackById(id); }
};

TEST(TrackEdits, SettersWriteOneFieldEach) {
    TrackSong f;
    struct Case {
        const char* name;
        std::function<EditResult()> edit;
        std::function<bool()> holds;
    } cases[] = {
        {"Rename Track", [&] { return f.e.renameTrack(f.guitar, "Lead"); },
         [&] { return std::strcmp(f.track(f.guitar).name, "Lead") == 0; }},
        {"Change Instrument", [&] { return f.e.setInstrument(f.guitar, 30); },
         [&] { return f.track(f.guitar).program == 30; }},
        {"Mute Track", [&] { return f.e.setTrackMuted(f.guitar, true); },
         [&] { return f.track(f.guitar).flags == kTrackMuted; }},
        {"Unmute Track", [&] { return f.e.setTrackMuted(f.guitar, false); },
         [&] { return f.track(f.guitar).flags == 0; }},
        {"Solo Track", [&] { return f.e.setTrackSolo(f.guitar, true); },
         [&] { return f.track(f.guitar).flags == kTrackSolo; }},
        {"Unsolo Track", [&] { return f.e.setTrackSolo(f.guitar, false); },
         [&] { return f.track(f.guitar).flags == 0; }},
        {"Play the Synth", [&] { return f.e.setPlaysSynth(f.keys, true); },
         [&] { return f.track(f.keys).flags == kTrackSynth; }},
        {"Change Sound", [&] { return f.e.setPlaysSynth(f.keys, false); }, [&] { return f.track(f.keys).flags == 0; }},
        {"Change Sound", [&] { return f.e.setUsesSoundFont(f.keys, true); },
         [&] { return f.track(f.keys).flags == kTrackSoundFont; }},
        {"Track Volume", [&] { return f.e.setTrackVolume(f.guitar, 127); },
         [&] { return f.track(f.guitar).volume == 127; }},
        {"Track Pan", [&] { return f.e.setTrackPan(f.guitar, -64); }, [&] { return f.track(f.guitar).pan == -64; }},
        {"Change Capo", [&] { return f.e.setCapo(f.guitar, 24); }, [&] { return f.track(f.guitar).capo == 24; }},
        {"Transposition", [&] { return f.e.setTrackTransposition(f.guitar, 31); },
         [&] { return f.track(f.guitar).written == 31; }},
        {"Transposition", [&] { return f.e.setTrackTransposition(f.keys, -31); },
         [&] { return f.track(f.keys).written == -31; }},
    };
    for (const Case& c : cases) {
        expectOneStep(f, c.name, c.edit, c.name);
        EXPECT_TRUE(c.holds()) << c.name;
        expectNoStep(f, kEditDone, c.edit, std::string("again: ") + c.name);
    }

    // Without the synth, a sound font choice clears the synth too.
    ASSERT_EQ(f.e.setPlaysSynth(f.keys, true), kEditDone);
    ASSERT_EQ(f.e.setUsesSoundFont(f.keys, false), kEditDone);
    EXPECT_EQ(f.track(f.keys).flags, 0);

    struct Bad {
        const char* what;
        std::function<EditResult()> edit;
        int expected;
    } bad[] = {
        {"null name", [&] { return f.e.renameTrack(f.guitar, nullptr); }, kEditBadArgument},
        {"program", [&] { return f.e.setInstrument(f.guitar, 128); }, kEditBadArgument},
        {"volume", [&] { return f.e.setTrackVolume(f.guitar, 128); }, kEditBadArgument},
        {"pan high", [&] { return f.e.setTrackPan(f.guitar, 64); }, kEditBadArgument},
        {"pan low", [&] { return f.e.setTrackPan(f.guitar, -65); }, kEditBadArgument},
        {"capo", [&] { return f.e.setCapo(f.guitar, 25); }, kEditRefused},
        {"transposition", [&] { return f.e.setTrackTransposition(f.guitar, 32); }, kEditBadArgument},
        {"drums transposition", [&] { return f.e.setTrackTransposition(f.drums, 0); }, kEditBadArgument},
        {"drums synth", [&] { return f.e.setPlaysSynth(f.drums, true); }, kEditBadArgument},
        {"missing track", [&] { return f.e.setTrackMuted(999, true); }, kEditBadArgument},
        {"missing track",
         [&] {
             return f.e.setTuning(999, Tuning{6, {}});
         },
         kEditBadArgument},
        {"missing track", [&] { return f.e.setCapo(999, 0); }, kEditBadArgument},
    };
    for (const Bad& b : bad) expectNoStep(f, b.expected, b.edit, b.what);
}

TEST(TrackEdits, TuningAndCapoKeepEveryNotePlayable) {
    TrackSong f;
    const uint32_t clip = f.d.addClip(f.guitar, 1920);
    f.note(clip, 0, 0, 60);  // 64 + 60: room for three more semitones
    f.note(clip, 480, 5, 0);

    expectNoStep(
        f, kEditRefused, [&] { return f.e.setCapo(f.guitar, 4); }, "above pitch 127");
    expectOneStep(f, "Change Capo", [&] { return f.e.setCapo(f.guitar, 3); });
    EXPECT_EQ(f.get(f.d.clipById(clip)->notes[0]).noteCore.pitch, 127);

    Tuning tuning;
    tuningPreset(&tuning, 0);
    tuning.pitches[5] = 38;  // drop D
    expectOneStep(f, "Change Tuning", [&] { return f.e.setTuning(f.guitar, tuning); });
    EXPECT_EQ(f.track(f.guitar).tuning[5], 38);
    expectNoStep(f, kEditDone, [&] { return f.e.setTuning(f.guitar, tuning); });

    Tuning raised = tuning;
    raised.pitches[0] = 66;
    expectNoStep(
        f, kEditRefused, [&] { return f.e.setTuning(f.guitar, raised); }, "above pitch 127");
    Tuning four = tuning;
    four.stringCount = 4;
    expectNoStep(
        f, kEditRefused, [&] { return f.e.setTuning(f.guitar, four); }, "a note on string 6");
    Tuning none = tuning;
    none.stringCount = 0;
    expectNoStep(
        f, kEditRefused, [&] { return f.e.setTuning(f.guitar, none); }, "no strings");
    Tuning beyond = tuning;
    beyond.pitches[1] = 200;
    expectNoStep(
        f, kEditRefused, [&] { return f.e.setTuning(f.guitar, beyond); }, "not a pitch");
}

TEST(TrackEdits, KeySignatures) {
    EditFixture f;
    expectOneStep(f, "Key Signature", [&] { return f.e.setKeySignature(4, -3, true); });
    ASSERT_NE(f.d.keyAtBar(4), nullptr);
    EXPECT_EQ(f.d.keyAtBar(4)->fifths, -3);
    EXPECT_EQ(f.d.keyAtBar(4)->minor, 1);
    expectNoStep(
        f, kEditDone, [&] { return f.e.setKeySignature(4, -3, true); }, "already there");
    expectOneStep(f, "Key Signature", [&] { return f.e.setKeySignature(4, -3, false); });
    expectOneStep(f, "Key Signature", [&] { return f.e.setKeySignature(100000, 7, false); });
    expectNoStep(f, kEditBadArgument, [&] { return f.e.setKeySignature(100001, 0, false); });
    expectNoStep(f, kEditBadArgument, [&] { return f.e.setKeySignature(0, 8, false); });
    expectNoStep(f, kEditBadArgument, [&] { return f.e.setKeySignature(0, -8, false); });
    expectNoStep(
        f, kEditBadArgument, [&] { return f.e.removeKeySignature(5); }, "inherited only");
    expectOneStep(f, "Remove Key Signature", [&] { return f.e.removeKeySignature(4); });
    EXPECT_EQ(f.d.keyAtBar(4), nullptr);
}

// A song whose guitar track has something of every kind that belongs to a
// track; the bass track beside it must come through a deletion untouched.
struct FullSong : EditFixture {
    uint32_t guitar, bass, bassClip, bus, layer;
    FullSong() {
        EXPECT_EQ(e.addTrack("Guitar", 0, &guitar), kEditDone);
        EXPECT_EQ(e.addTrack("Bass", 3, &bass), kEditDone);
        uint32_t voice = d.voices[0].id, second = 0;
        EXPECT_EQ(e.addVoice(guitar, &second), kEditDone);

        uint32_t p = 0, copy = 0, linked = 0;
        EXPECT_EQ(e.addClip(voice, 0, 1920, &p), kEditDone);
        const uint32_t clip = d.placementById(p)->clip;
        const uint64_t a = note(clip, 0, 0, 1);
        const uint64_t b = note(clip, 480, 1, 1);
        Slur s{d.takeNextId(), clip, a, b, 0, 0, {}};
        putRow(&d, kRecordSlur, s);
        Tuplet t{d.takeNextId(), clip, 0, 480, 3, 2, 4, {}};
        putRow(&d, kRecordTuplet, t);
        EXPECT_EQ(e.duplicatePlacement(p, 1920, true, &linked), kEditDone);
        EXPECT_EQ(e.duplicatePlacement(p, 3840, false, &copy), kEditDone);
        EXPECT_EQ(e.movePlacement(copy, 3840, second), kEditDone);
        uint32_t takeClip = 0;
        ClipRead read{1, 0, 0, 0, 1, 0, {}};
        EXPECT_EQ(e.addSourceClip(guitar, 1920, read, &takeClip), kEditDone);
        Take take{d.takeNextId(), p, takeClip, 2};
        putRow(&d, kRecordTake, take);
        uint32_t unplaced = 0;
        EXPECT_EQ(e.addSourceClip(guitar, 1920, read, &unplaced), kEditDone);
        ReadBar bar{d.takeNextId(), clip, 0, 1920, 0, 9, 0, unplaced, 0};
        putRow(&d, kRecordReadBar, bar);

        uint32_t lane = 0;
        uint64_t point = 0;
        EXPECT_EQ(e.addAutomationLane(guitar, kTargetVolume, 0, 0, &lane), kEditDone);
        EXPECT_EQ(e.addAutomationPoint(lane, 100, 90, kShapeLinear, 0, &point), kEditDone);
        PatchNode node;
        std::memset(&node, 0, sizeof node);
        node.id = d.takeNextId();
        node.owner = guitar;
        node.kind = kDeviceWah;
        putRow(&d, kRecordPatchNode, node);
        PatchNode out = node;
        out.id = d.takeNextId();
        out.kind = kDeviceOutput;
        putRow(&d, kRecordPatchNode, out);
        PatchWire wire{d.takeNextId(), guitar, node.id, out.id, 0, 0, {}};
        putRow(&d, kRecordPatchWire, wire);
        uint32_t nodeLane = 0;
        EXPECT_EQ(e.automateDeviceParam(node.id, 0, 0, &nodeLane), kEditDone);

        Bus busRow{};
        busRow.id = d.takeNextId();
        std::strcpy(busRow.name, "Reverb");
        busRow.volume = 100;
        putRow(&d, kRecordBus, busRow);
        bus = busRow.id;
        Send send{d.takeNextId(), guitar, bus, 64, {}};
        putRow(&d, kRecordSend, send);
        SmartPart part{};
        part.id = d.takeNextId();
        part.track = guitar;
        part.end = 3840;
        putRow(&d, kRecordSmartPart, part);
        Clef clef{d.takeNextId(), guitar, 2, 0, 2, {}};
        putRow(&d, kRecordClef, clef);
        Layer l{};
        l.id = d.takeNextId();
        l.order = 1;
        l.count = 2;
        Layer::setName(l, "Verse");
        l.tracks[0] = guitar;
        l.tracks[1] = bass;
        l.levels[0] = 500;
        l.levels[1] = 1000;
        putRow(&d, kRecordLayer, l);
        layer = l.id;

        uint32_t bassPlacement = 0;
        uint32_t bassVoice = 0;
        for (const Voice& v : d.voices)
            if (v.trackId == bass) bassVoice = v.id;
        EXPECT_EQ(e.addClip(bassVoice, 0, 1920, &bassPlacement), kEditDone);
        bassClip = d.placementById(bassPlacement)->clip;
        note(bassClip, 0, 3, 0);
    }
};

TEST(TrackEdits, DeleteTrackTakesEverythingOfTheTrackAlong) {
    FullSong f;
    const uint32_t guitar = f.guitar;
    const uint64_t bassNote = f.d.clipById(f.bassClip)->notes[0];
    expectOneStep(f, "Delete Track", [&] { return f.e.deleteTrack(guitar); });

    EXPECT_EQ(f.d.trackById(guitar), nullptr);
    for (const Voice& v : f.d.voices) EXPECT_NE(v.trackId, guitar);
    for (const StoredClip& c : f.d.contents) EXPECT_NE(c.trackId, guitar);
    EXPECT_EQ(f.d.contents.count, 1u);
    EXPECT_EQ(f.d.placements.count, 1u);
    EXPECT_EQ(f.d.takes.count, 0u);
    EXPECT_EQ(f.d.tuplets.count, 0u);
    EXPECT_EQ(f.d.slurs.count, 0u);
    EXPECT_EQ(f.d.readBars.count, 0u);
    EXPECT_EQ(f.d.lanes.count, 0u);
    EXPECT_EQ(f.d.autoContents.count, 0u);
    EXPECT_EQ(f.d.autoPlacements.count, 0u);
    EXPECT_EQ(f.d.sends.count, 0u);
    EXPECT_EQ(f.d.smartParts.count, 0u);
    EXPECT_EQ(f.d.clefs.count, 0u);
    EXPECT_EQ(f.d.patches.count, 0u);
    EXPECT_EQ(f.d.wires.count, 0u);
    EXPECT_NE(f.d.busById(f.bus), nullptr);
    // Only the bass's note is left alive.
    EXPECT_EQ(f.d.entities.pool.aliveCount, 1u);
    EXPECT_TRUE(f.d.entities.isAlive(bassNote));
    const Layer* l = f.d.layerById(f.layer);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->count, 1);
    EXPECT_EQ(l->tracks[0], f.bass);
    EXPECT_EQ(l->levels[0], 1000);
    EXPECT_EQ(l->tracks[1], 0u);
    EXPECT_EQ(l->levels[1], 0);
    EXPECT_EQ(f.d.firstBrokenReference(), nullptr);

    expectNoStep(f, kEditBadArgument, [&] { return f.e.deleteTrack(guitar); });
}

TEST(TrackEdits, ARefusedStepChangesNothing) {
    FullSong f;
    uint32_t out = 4;
    expectRefusedStep(
        f, [&] { return f.e.addTrack("Guitar", 0, &out); }, "add");
    EXPECT_EQ(out, 0u);
    expectRefusedStep(
        f, [&] { return f.e.deleteTrack(f.guitar); }, "delete");
    expectRefusedStep(
        f, [&] { return f.e.setCapo(f.guitar, 2); }, "capo");
}

}  // namespace
