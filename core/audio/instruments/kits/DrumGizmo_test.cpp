#include <gtest/gtest.h>

#include "core/audio/instruments/kits/KitTesting.h"
#include "core/model/DrumPieces.h"

namespace kv {
namespace {

using kittest::FixtureFile;
using kittest::text;
using kittest::tone;

std::string autoInstrument(int samples) {
    std::string x = "<?xml version='1.0'?>\n<instrument name=\"Snare\"><samples>";
    for (int i = 0; i < samples; ++i) {
        // Powers out of order: layering sorts them.
        const int power = (i * 7) % samples + 1;
        x += "<sample name=\"s" + std::to_string(i) + "\" power=\"" + std::to_string(power) + "\">"
             "<audiofile channel=\"SnareTop\" file=\"audio/snare.wav\" filechannel=\"1\"/>"
             "<audiofile channel=\"OH L\" file=\"audio/snare.wav\" filechannel=\"2\"/>"
             "<audiofile channel=\"Amb\" file=\"audio/snare.wav\" filechannel=\"3\"/></sample>";
    }
    return x + "</samples></instrument>";
}

std::vector<FixtureFile> drumGizmoKit(const char* midimapName) {
    return {
        text("drumkit.xml",
             "<?xml version='1.0' encoding='UTF-8'?>\n<drumkit name=\"Attr\" version=\"2.0\">"
             "<metadata><title>Test Kit</title><license>CC-BY</license></metadata>"
             "<channels><channel name=\"KDrum\"/><channel name=\"SnareTop\"/><channel name=\"OH L\"/>"
             "<channel name=\"Amb\"/></channels>"
             "<instruments>"
             "<instrument name=\"Kick\" file=\"Kick/kick.xml\"><channelmap in=\"Close\" out=\"KDrum\"/></instrument>"
             "<instrument name=\"Snare\" file=\"Snare/snare.xml\"/>"
             "<instrument name=\"HHClosed\" file=\"hh/closed.xml\" group=\"hihat\"/>"
             "<instrument name=\"HHOpen\" file=\"hh/missing.xml\" group=\"hihat\"/>"
             "</instruments></drumkit>"),
        text(std::string("") + midimapName,
             "<midimap><map note=\"36\" instr=\"Kick\"/><map note=\"35\" instr=\"Kick\"/>"
             "<map note=\"38\" instr=\"Snare\"/><map note=\"40\" instr=\"Snare\"/>"
             "<map note=\"42\" instr=\"HHClosed\"/><map note=\"46\" instr=\"HHOpen\"/>"
             "<map note=\"200\" instr=\"Kick\"/><map note=\"37\" instr=\"Nobody\"/></midimap>"),
        text("Kick/kick.xml",
             "<instrument><velocities><velocity lower=\"0\" upper=\"0.5\"><sampleref name=\"k1\"/></velocity>"
             "<velocity lower=\"0.5\" upper=\"1\"><sampleref name=\"k2\"/><sampleref name=\"k2\"/></velocity>"
             "</velocities><samples>"
             "<sample name=\"k1\"><audiofile channel=\"Close\" file=\"k1.wav\"/></sample>"
             "<sample name=\"k2\"><audiofile channel=\"Close\" file=\"k2.flac\"/>"
             "<audiofile channel=\"Amb\" file=\"k2.flac\" filechannel=\"3\"/></sample>"
             "</samples></instrument>"),
        FixtureFile{"Kick/k1.wav", kittest::wav16(tone(800, 1, 0.4f, 1), 1, 48000)},
        FixtureFile{"Kick/k2.flac", kittest::flac16(tone(800, 2, 0.8f, 2), 2, 48000)},
        text("Snare/snare.xml", autoInstrument(12)),
        FixtureFile{"Snare/audio/snare.wav", kittest::wav16(tone(600, 3, 0.5f, 3), 3, 48000)},
        text("hh/closed.xml", "<instrument><samples><sample name=\"a\" power=\"1\">"
                              "<audiofile channel=\"OH L\" file=\"c.wav\"/></sample></samples></instrument>"),
        FixtureFile{"hh/c.wav", kittest::wav16(tone(300, 1, 0.3f, 4), 1, 48000)},
    };
}

TEST(DrumGizmoKit, LoadsFromFolderAndZipTheSame) {
    kittest::Fixture fx;
    fx.write(drumGizmoKit("MidiMap.xml"), "dg");
    KitLoadInfo a{}, b{};
    uint8_t codeA = 9, codeB = 9;
    SampleKit* k = kittest::load(fx.folderSource(), "drumkit.xml", &a, &codeA);
    SampleKit* z = kittest::load(fx.zipSource(), "drumkit.xml", &b, &codeB);
    ASSERT_EQ(codeA, kKitLoaded) << a.message;
    ASSERT_EQ(codeB, kKitLoaded) << b.message;
    EXPECT_TRUE(kittest::sameKit(k, z));
    EXPECT_STREQ(k->name, "Test Kit");
    EXPECT_STREQ(a.licence, "CC-BY");
    EXPECT_EQ(a.filesFailed, 1);
    EXPECT_STREQ(a.message, "An instrument couldn’t be read: hh/missing.xml");
    ASSERT_EQ(k->micCount, 4u);
    EXPECT_EQ(k->mics[0].stem, 0);
    EXPECT_EQ(k->mics[2].pan, -1.0f);
    EXPECT_EQ(k->mics[3].group, 7);

    // Notes 35 and 36 both map to the kick: one hit, with the velocity table's layers.
    uint32_t piece, technique;
    drumPieceOfNote(36, &piece, &technique);
    const int32_t kick = SampleKit::articulationFor(k, piece, technique);
    ASSERT_GE(kick, 0);
    const KitArticulation& ka = k->articulations[uint32_t(kick)];
    ASSERT_EQ(ka.layerCount, 2u);
    const KitLayer& l0 = k->layers[ka.firstLayer];
    const KitLayer& l1 = k->layers[ka.firstLayer + 1];
    EXPECT_EQ(l0.velLo, 1);
    EXPECT_EQ(l0.velHi, 64);  // 0.5 x 127 = 63.5, halves to even: 64
    EXPECT_EQ(l1.velLo, 64);  // floor(63.5) + 1
    EXPECT_EQ(l1.velHi, 127);
    EXPECT_EQ(l1.hitCount, 2u);
    // The channelmap sends Close to KDrum; filechannel 3 of a stereo file stays empty.
    const uint32_t* row = &k->hitSamples[l1.firstHit * 4];
    EXPECT_NE(row[0], UINT32_MAX);
    EXPECT_EQ(row[3], UINT32_MAX);
    EXPECT_EQ(k->samples[row[0]].channels, 1);

    // Twelve samples, four hits a layer: three layers.
    drumPieceOfNote(38, &piece, &technique);
    const KitArticulation& sa = k->articulations[uint32_t(SampleKit::articulationFor(k, piece, technique))];
    ASSERT_EQ(sa.layerCount, 3u);
    EXPECT_EQ(k->layers[sa.firstLayer].hitCount, 4u);
    EXPECT_EQ(k->layers[sa.firstLayer].velLo, 1);
    EXPECT_EQ(k->layers[sa.firstLayer + 2].velHi, 127);
    EXPECT_LT(k->layers[sa.firstLayer].velHi, k->layers[sa.firstLayer + 1].velHi);
    // One three-channel file read once, split into three one-channel samples.
    EXPECT_EQ(a.samplesRead, 4);

    // Both hi-hat instruments share choke group 1.
    drumPieceOfNote(42, &piece, &technique);
    const KitArticulation& hh = k->articulations[uint32_t(SampleKit::articulationFor(k, piece, technique))];
    EXPECT_EQ(hh.group, 1);
    EXPECT_EQ(hh.offBy, 1);
    SampleKit::release(k);
    SampleKit::release(z);
}

TEST(DrumGizmoKit, AutomaticLayersFollowPowers) {
    // Evenly spread powers, linear spacing from 1 (pmin > 0 would make it logarithmic).
    for (int hits : {1, 4}) {
        kittest::Fixture fx;
        auto files = drumGizmoKit("midimap.xml");
        files[5] = text("Snare/snare.xml", autoInstrument(200));
        files.push_back(text("kit.json", "{\"file\":\"drumkit.xml\",\"velocity\":{\"hits\":" + std::to_string(hits) +
                                             "},\"map\":{\"Snare\":\"snare\"}}"));
        fx.write(files, "auto");
        KitLoadInfo info{};
        uint8_t code = 9;
        SampleKit* k = kittest::load(fx.folderSource(), "kit.json", &info, &code);
        ASSERT_EQ(code, kKitLoaded) << info.message;
        // The map names only an instrument: the MIDI map's notes are all skipped.
        ASSERT_EQ(k->articulations.count, 1u);
        EXPECT_EQ(k->articulations[0].layerCount, hits == 1 ? 32u : 32u);
        EXPECT_EQ(k->layers[k->articulations[0].firstLayer + 31].velHi, 127);
        SampleKit::release(k);
    }
}

TEST(DrumGizmoKit, RefusalsAndMissingMaps) {
    kittest::Fixture fx;
    auto files = drumGizmoKit("nomap.xml");
    files.push_back(text("notakit.xml", "<something/>"));
    files.push_back(text("broken.xml", "<drumkit><channels>"));
    fx.write(files, "refuse");
    KitLoadInfo info{};
    uint8_t code = 9;
    struct Case {
        const char* name;
        uint8_t code;
        const char* message;
    } cases[] = {
        {"drumkit.xml", kKitNothingToPlay, "The kit has no MIDI map, and kit.json maps none of its instruments."},
        {"notakit.xml", kKitNotAKit, "This isn’t a kit Zarn reads: notakit.xml"},
        {"gone.xml", kKitUnreadable, "The kit’s file couldn’t be read: gone.xml"},
    };
    for (const Case& c : cases) {
        SampleKit* k = kittest::load(fx.folderSource(), c.name, &info, &code);
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_STREQ(info.message, c.message) << c.name;
        SampleKit::release(k);
    }
}

}  // namespace
}  // namespace kv
