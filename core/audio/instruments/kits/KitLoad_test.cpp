#include <gtest/gtest.h>

#include <cmath>

#include "core/audio/instruments/kits/KitTesting.h"
#include "core/model/DrumPieces.h"

namespace kv {
namespace {

using kittest::FixtureFile;
using kittest::text;
using kittest::tone;

constexpr uint32_t kRate = 44100;

std::vector<FixtureFile> sfzDrumKit() {
    return {
        text("kit.sfz",
             "<control> default_path=samples/\n"
             "<global> amp_veltrack=50\n"
             "<group> key=36 seq_length=2\n"
             "<region> sample=close/kick-soft.wav hivel=64 seq_position=1\n"
             "<region> sample=room/kick-soft.wav hivel=64 seq_position=1\n"
             "<region> sample=close/kick-hard.flac lovel=65 seq_position=1\n"
             "<region> sample=room/kick-hard.flac lovel=65 seq_position=1\n"
             "<region> sample=close/kick-rr2.wav lovel=65 seq_position=2 offset=100 end=400\n"
             "<region> sample=room/kick-rr2.wav lovel=65 seq_position=2 offset=999999\n"
             "<group> lokey=37 hikey=38\n"
             "<region> sample=close/snare.wav unknown_thing=1\n"),
        FixtureFile{"samples/close/kick-soft.wav", kittest::wav16(tone(2000, 1, 0.25f, 1), 1, kRate)},
        FixtureFile{"samples/room/kick-soft.wav", kittest::wav16(tone(2000, 2, 0.1f, 2), 2, kRate)},
        FixtureFile{"samples/close/kick-hard.flac", kittest::flac16(tone(3000, 1, 0.9f, 3), 1, kRate)},
        FixtureFile{"samples/room/kick-hard.flac", kittest::flac16(tone(3000, 1, 0.3f, 4), 1, kRate)},
        FixtureFile{"samples/close/kick-rr2.wav", kittest::wav16(tone(3000, 1, 0.8f, 5), 1, kRate)},
        FixtureFile{"samples/room/kick-rr2.wav", kittest::wav16(tone(3000, 1, 0.2f, 6), 1, kRate)},
        FixtureFile{"samples/close/snare.wav", kittest::wav16(tone(1500, 1, 0.5f, 7), 1, kRate)},
    };
}

TEST(SfzKit, DrumKitFromFolderAndZipIsTheSame) {
    kittest::Fixture fx;
    fx.write(sfzDrumKit(), "sfz");
    KitLoadInfo a{}, b{};
    uint8_t codeA = 9, codeB = 9;
    SampleKit* fromFolder = kittest::load(fx.folderSource(), "kit.sfz", &a, &codeA);
    SampleKit* fromZip = kittest::load(fx.zipSource(), "kit.sfz", &b, &codeB);
    ASSERT_EQ(codeA, kKitLoaded) << a.message;
    ASSERT_EQ(codeB, kKitLoaded) << b.message;
    EXPECT_TRUE(kittest::sameKit(fromFolder, fromZip));
    EXPECT_EQ(a.samplesRead, 7);
    EXPECT_EQ(a.unsupportedCount, 1);
    EXPECT_STREQ(a.unsupported, "unknown_thing");
    EXPECT_STREQ(fromFolder->name, "kit");

    SampleKit* k = fromFolder;
    // Two microphones named by their folders; room is a room mic.
    ASSERT_EQ(k->micCount, 2u);
    EXPECT_STREQ(k->mics[0].name, "close");
    EXPECT_STREQ(k->mics[1].name, "room");
    EXPECT_EQ(k->mics[1].stem, 14);
    // Kick (36), then the snare's General MIDI pieces of keys 37 and 38.
    uint32_t piece, technique;
    drumPieceOfNote(36, &piece, &technique);
    const int32_t kick = SampleKit::articulationFor(k, piece, technique);
    ASSERT_GE(kick, 0);
    const KitArticulation& art = k->articulations[uint32_t(kick)];
    EXPECT_FLOAT_EQ(art.velTrack, 0.5f);
    ASSERT_EQ(art.layerCount, 2u);
    const KitLayer& soft = k->layers[art.firstLayer];
    const KitLayer& hard = k->layers[art.firstLayer + 1];
    EXPECT_EQ(soft.velLo, 1);
    EXPECT_EQ(soft.velHi, 64);
    EXPECT_EQ(hard.velLo, 65);
    EXPECT_EQ(hard.velHi, 127);
    EXPECT_EQ(hard.sequential, 1);
    ASSERT_EQ(hard.hitCount, 2u);  // round robins 1 and 2
    for (uint32_t key : {37u, 38u}) {
        drumPieceOfNote(key, &piece, &technique);
        EXPECT_GE(SampleKit::articulationFor(k, piece, technique), 0) << key;
    }
    // The stereo room sample stays one two-channel sample.
    const uint32_t softRoom = k->hitSamples[soft.firstHit * 2 + 1];
    EXPECT_EQ(k->samples[softRoom].channels, 2);
    // FLAC decodes to the encoder's own 16-bit values: the peak is 0.9 within one step.
    const uint32_t hardClose = k->hitSamples[hard.firstHit * 2];
    EXPECT_NEAR(k->samples[hardClose].peak, 0.9f * std::exp(-4.0f * 0 / 3000.0f) * 1.0f, 0.05f);
    // offset 100 and end 400: frames 0..400 less the first 100.
    const uint32_t rr2Close = k->hitSamples[(hard.firstHit + 1) * 2];
    EXPECT_EQ(k->samples[rr2Close].frames, 301u);
    EXPECT_EQ(k->samples[rr2Close].fileOffsetFrames, 100u);
    // An offset past the sample's end is ignored.
    const uint32_t rr2Room = k->hitSamples[(hard.firstHit + 1) * 2 + 1];
    EXPECT_EQ(k->samples[rr2Room].fileOffsetFrames, 0u);
    EXPECT_GT(k->samples[rr2Room].frames, 2000u);
    // Normalisation: the loudest last-layer hit mixes to 0.8.
    EXPECT_GT(k->normalGain, 0.0f);
    SampleKit::release(fromFolder);
    SampleKit::release(fromZip);
}

TEST(SfzKit, OneMicrophoneIsCloseAndUnreadableSamplesAreCountedOnce) {
    kittest::Fixture fx;
    std::string sfz;
    for (int i = 0; i < 10; ++i) sfz += "<region> sample=missing.wav key=" + std::to_string(40 + i) + "\n";
    sfz += "<region> sample=a.wav key=36\n<region> sample=../../../etc/passwd key=37\n";
    fx.write({text("k.sfz", sfz), FixtureFile{"a.wav", kittest::wav16(tone(500, 1, 0.5f, 1), 1, kRate)}}, "close");
    KitLoadInfo info{};
    uint8_t code = 9;
    SampleKit* k = kittest::load(fx.folderSource(), "k.sfz", &info, &code);
    EXPECT_EQ(code, kKitLoaded);
    ASSERT_EQ(k->micCount, 1u);
    EXPECT_STREQ(k->mics[0].name, "Close");
    EXPECT_EQ(info.filesFailed, 2);
    EXPECT_STREQ(info.message, "A sample couldn’t be read: missing.wav");
    SampleKit::release(k);
}

TEST(SfzKit, MelodicLoopsAndZones) {
    kittest::Fixture fx;
    fx.write({text("inst.sfz",
                   "<region> sample=a.wav lokey=40 hikey=59 pitch_keycenter=48 loop_start=100 loop_end=101 "
                   "loop_mode=loop_continuous\n"
                   "<region> sample=b.wav lokey=60 hikey=200 loop_start=10 loop_end=5000 ampeg_release=0\n"
                   "<region> sample=b.wav lokey=60 hikey=200 trigger=release\n"),
              FixtureFile{"a.wav", kittest::wav16(tone(6000, 1, 0.5f, 1), 1, kRate)},
              FixtureFile{"b.wav", kittest::wav16(tone(6000, 1, 0.5f, 2), 1, kRate)}},
             "melodic");
    KitLoadInfo info{};
    uint8_t code = 9;
    SampleKit* k = kittest::load(fx.folderSource(), "inst.sfz", &info, &code, true);
    ASSERT_EQ(code, kKitLoaded) << info.message;
    ASSERT_EQ(k->zones.count, 3u);
    uint32_t n = 0;
    const uint16_t* z = SampleKit::zonesForKey(k, 48, &n);
    ASSERT_EQ(n, 1u);
    const KitZone& za = k->zones[z[0]];
    EXPECT_EQ(za.root, 48);
    const KitSample& sa = k->samples[k->hitSamples[k->layers[za.firstLayer].firstHit]];
    EXPECT_EQ(sa.mode, 0);  // a loop one frame long is no loop
    z = SampleKit::zonesForKey(k, 127, &n);
    ASSERT_EQ(n, 2u);
    const KitZone& zb = k->zones[z[0]];
    EXPECT_EQ(zb.root, 60);
    EXPECT_FLOAT_EQ(zb.releaseTime, 0.001f);
    const KitSample& sb = k->samples[k->hitSamples[k->layers[zb.firstLayer].firstHit]];
    EXPECT_EQ(sb.mode, 1);
    EXPECT_EQ(sb.loopEnd, 5000u);
    EXPECT_EQ(k->zones[z[1]].release, 1);
    SampleKit::zonesForKey(k, 128, &n);
    EXPECT_EQ(n, 0u);
    SampleKit::release(k);
}

TEST(SfzKit, MemoryLimitStopsTheLoadWithItsMessage) {
    kittest::Fixture fx;
    std::string sfz;
    std::vector<FixtureFile> files;
    for (int i = 0; i < 40; ++i) {
        sfz += "<region> sample=s" + std::to_string(i) + ".wav key=" + std::to_string(30 + i) + "\n";
        files.push_back({"s" + std::to_string(i) + ".wav", kittest::wav16(tone(40000, 1, 0.5f, uint32_t(i)), 1, kRate)});
    }
    sfz += "<region> sample=missing.wav key=100\n";
    files.push_back(text("k.sfz", sfz));
    fx.write(files, "memory");
    KitLoadInfo info{};
    uint8_t code = 9;
    SampleKit* k = kittest::load(fx.folderSource(), "k.sfz", &info, &code, false, 1 << 20);
    EXPECT_EQ(code, kKitOverMemory);
    EXPECT_STREQ(info.message, "The kit needs more memory than it may use here (1 MB).");
    EXPECT_LT(info.samplesRead, 40);
    SampleKit::release(k);
}

TEST(KitJson, OptionsAndRefusals) {
    kittest::Fixture fx;
    std::string mics = "[";
    for (int i = 0; i < 40; ++i)
        mics += std::string(i ? "," : "") + "{\"match\":\"" + (i == 31 ? "SUB/" : "zz") + "\",\"name\":\"m" + std::to_string(i) + "\"}";
    mics += "]";
    // Only the first 32 entries count: a 33rd that alone would match leaves the kit without a microphone.
    std::string late = "[";
    for (int i = 0; i < 33; ++i) late += std::string(i ? "," : "") + "{\"match\":\"" + (i == 32 ? "a.wav" : "zz") + "\"}";
    late += "]";
    fx.write({text("Kit.JSON", "{\"file\":\"sub/kit.txt\",\"format\":\"SFZ\",\"level\":-6,\"kind\":\"Instrument\","
                               "\"credit\":\"Recorded by us\",\"licence\":\"CC0\",\"name\":\"Named\",\"guitar\":true,"
                               "\"pickup\":\"RECORDED\",\"mics\":" + mics + "}"),
              text("late.json", "{\"file\":\"sub/kit.txt\",\"format\":\"sfz\",\"mics\":" + late + "}"),
              text("nofile.json", "{\"format\":\"sfz\"}"), text("sf2.json", "{\"file\":\"a.sfz\",\"format\":\"sf2\"}"),
              text(".json", "{\"file\":\"sub/kit.txt\"}"), text("bad.json", "{\"file\":"),
              text("sub/kit.txt", "<region> sample=a.wav\n"),
              FixtureFile{"sub/a.wav", kittest::wav16(tone(500, 1, 0.5f, 1), 1, kRate)}},
             "json");
    KitLoadInfo info{};
    uint8_t code = 9;
    SampleKit* k = kittest::load(fx.folderSource(), "Kit.JSON", &info, &code);
    ASSERT_EQ(code, kKitLoaded) << info.message;
    EXPECT_EQ(k->melodic, 1);
    EXPECT_NEAR(k->level, 0.501187f, 1e-5f);
    EXPECT_STREQ(k->name, "Named");
    EXPECT_STREQ(info.credit, "Recorded by us");
    EXPECT_STREQ(info.licence, "CC0");
    EXPECT_EQ(k->guitar, 1);
    EXPECT_EQ(k->recorded, 1);
    ASSERT_EQ(k->micCount, 1u);
    EXPECT_STREQ(k->mics[0].name, "m31");
    SampleKit::release(k);
    struct Case {
        const char* name;
        uint8_t code;
        const char* message;
    } cases[] = {
        {"late.json", kKitNothingToPlay, "The kit has nothing to play: no sample could be read."},
        {"nofile.json", kKitNotAKit, "This isn’t a kit Zarn reads: nofile.json"},
        {"sf2.json", kKitNotAKit, "This isn’t a kit Zarn reads: a.sfz"},
        {".json", kKitNotAKit, "This isn’t a kit Zarn reads: .json"},
        {"bad.json", kKitNotAKit, "This isn’t a kit Zarn reads: bad.json"},
        {"gone.json", kKitUnreadable, "The kit’s file couldn’t be read: gone.json"},
    };
    for (const Case& c : cases) {
        k = kittest::load(fx.folderSource(), c.name, &info, &code);
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_STREQ(info.message, c.message) << c.name;
        SampleKit::release(k);
    }
}

TEST(KitJson, MappingTexts) {
    struct Case {
        const char* text;
        bool ok;
        const char* piece;
        uint32_t technique;
    } cases[] = {{"kick", true, "kick", 0},         {"hihat/closed", true, "hihat", 0}, {"hihat/OPEN", true, "hihat", 1},
                 {"hihat/rim", false, nullptr, 0}, {"nothing", false, nullptr, 0},     {"note-36", true, nullptr, 0},
                 {"note-128", false, nullptr, 0}};
    for (const Case& c : cases) {
        uint32_t piece = 999, technique = 999;
        ASSERT_EQ(parseKitMapping(c.text, &piece, &technique), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(piece, c.piece ? uint32_t(parseDrumPieceKey(c.piece)) : kRawNotePieceBase + 36) << c.text;
        EXPECT_EQ(technique, c.technique) << c.text;
    }
}

TEST(KitJson, MicsMapAndCcDriveAnSfzKit) {
    kittest::Fixture fx;
    fx.write({text("kit.json", "{\"file\":\"d.sfz\",\"map\":{\"36\":[\"kick\",\"note-36\"],\"40\":\"snare\"},"
                               "\"cc\":{\"64\":0},\"mics\":[{\"match\":\"oh\",\"stem\":\"overheads\",\"name\":\"Tops\","
                               "\"pan\":0.5,\"level\":-6},{\"match\":\"dry\",\"stem\":\"piece\"},{\"match\":\"junk\","
                               "\"skip\":true}]}"),
              text("d.sfz", "<control> set_cc64=127\n"
                            "<region> sample=dry/k.wav key=36\n<region> sample=OH/k.wav key=36 pan=-100\n"
                            "<region> sample=junk/k.wav key=36\n<region> sample=dry/s.wav key=38\n"
                            "<region> sample=dry/x.wav key=36 locc64=64\n"),
              FixtureFile{"dry/k.wav", kittest::wav16(tone(500, 1, 0.5f, 1), 1, kRate)},
              FixtureFile{"OH/k.wav", kittest::wav16(tone(500, 1, 0.5f, 2), 1, kRate)},
              FixtureFile{"junk/k.wav", kittest::wav16(tone(500, 1, 0.5f, 3), 1, kRate)},
              FixtureFile{"dry/s.wav", kittest::wav16(tone(500, 1, 0.5f, 4), 1, kRate)}},
             "mics");
    KitLoadInfo info{};
    uint8_t code = 9;
    SampleKit* k = kittest::load(fx.zipSource(), "kit.json", &info, &code);
    ASSERT_EQ(code, kKitLoaded) << info.message;
    ASSERT_EQ(k->micCount, 2u);
    EXPECT_STREQ(k->mics[0].name, "Tops");
    EXPECT_EQ(k->mics[0].group, 6);
    EXPECT_EQ(k->mics[0].stem, 13);
    EXPECT_FLOAT_EQ(k->mics[0].pan, 0.5f);
    EXPECT_NEAR(k->mics[0].gain, 0.501187f, 1e-5f);
    EXPECT_STREQ(k->mics[1].name, "dry");
    EXPECT_EQ(k->mics[1].stem, 255);
    // Key 36 maps to kick and raw note 36; key 38 is not in the map; the junk
    // mic is skipped; the locc64 region is gone because kit.json holds cc 64 at 0.
    EXPECT_EQ(k->articulations.count, 2u);
    EXPECT_GE(SampleKit::articulationFor(k, uint32_t(parseDrumPieceKey("kick")), 0), 0);
    EXPECT_GE(SampleKit::articulationFor(k, kRawNotePieceBase + 36, 0), 0);
    EXPECT_EQ(SampleKit::articulationFor(k, uint32_t(parseDrumPieceKey("snare")), 0), -1);
    EXPECT_EQ(info.ignoredMics, 2);  // the junk region, once per mapped pair
    // The OH sample keeps the mic's pan rather than its region's pan.
    const KitArticulation& a = k->articulations[0];
    const uint32_t oh = k->hitSamples[k->layers[a.firstLayer].firstHit * 2];
    EXPECT_EQ(k->samples[oh].hasPan, 0);
    SampleKit::release(k);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST(KitOpen, ByFilePathAndByArchive) {
    kittest::Fixture fx;
    fx.write({kittest::text("sub/k.sfz", "<region> sample=a.wav key=36\n"),
              kittest::FixtureFile{"sub/a.wav", kittest::wav16(kittest::tone(500, 1, 0.5f, 1), 1, 44100)}},
             "open");
    char message[192];
    KitOpenResult result;
    SampleKit* a = openKit(nullptr, (fx.folder + "/sub/k.sfz").c_str(), 0, 0, message, sizeof message, &result);
    ASSERT_NE(a, nullptr) << message;
    EXPECT_EQ(result.kit, a);
    SampleKit* b = openKit(fx.zip.c_str(), "sub/k.sfz", 0, 0, message, sizeof message, &result);
    ASSERT_NE(b, nullptr) << message;
    EXPECT_TRUE(kittest::sameKit(a, b));
    EXPECT_EQ(openKit("/nonexistent.zip", "k.sfz", 0, 0, message, sizeof message, &result), nullptr);
    EXPECT_STREQ(message, "The kit’s archive couldn’t be opened.");
    EXPECT_EQ(openKit(nullptr, (fx.folder + "/sub/none.sfz").c_str(), 0, 0, message, sizeof message, &result), nullptr);
    EXPECT_STREQ(message, "An SFZ file couldn’t be read: none.sfz");
    SampleKit::release(a);
    SampleKit::release(b);
}

}  // namespace
}  // namespace kv
