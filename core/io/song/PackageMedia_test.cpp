// A song with media beside its rows, saved as a package and opened again.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/audio/effects/SoundBank.h"
#include "core/audio/effects/SoundLicences.h"
#include "core/io/song/PackageTesting.h"
#include "core/model/DocumentTesting.h"
#include "core/read/ReadSheets.h"
#include "core/ui/score/SongFonts.h"

namespace kv {
namespace {

using namespace packagetest;

std::vector<uint8_t> pngBytes(uint8_t salt) {
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                              0,    0,   0,   64,  0,    0,    0,    48,   8, 0, 0, 0,  0,   salt};
    return b;
}

struct MediaIds {
    uint32_t impulse, sheet, font;
    int32_t instrument;
};

void fillSong(Document* d, MediaIds* ids) {
    Track t;
    d->makeAudioTrack(&t, "Room");
    d->put(kRecordTrack, t.id, &t, nullptr, nullptr, UINT32_MAX);
    int32_t source = MediaSources::addNamed(&d->media, "take", "/tmp/take.wav");
    ClipContent c{};
    c.id = d->takeNextId();
    c.trackId = t.id;
    c.length = 960;
    c.source = uint32_t(source);
    d->put(kRecordClipContent, c.id, &c, nullptr, nullptr, UINT32_MAX);

    std::vector<float> samples(300);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = float(i % 17) / 17.0f - 0.5f;
    uint32_t impulse = ids->impulse = d->takeNextId();
    ASSERT_EQ(addImpulseResponse(&d->impulses, "Cab", samples.data(), 300, 1, 48000, impulse, nullptr, kOriginLibrary,
                                 kLicenceOwn, nullptr),
              impulse);

    std::vector<uint8_t> page = pngBytes(3);
    PictureInput picture{"Scan.png", page.data(), page.size(), nullptr, 0};
    uint32_t sheet = ids->sheet = d->takeNextId();
    ASSERT_EQ(addPictureSheet(&d->sheets, "Photos", &picture, 1, sheet), sheet);

    std::vector<uint8_t> glyphs(500), file(700);
    for (size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = uint8_t(i * 7);
    for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i * 13);
    uint32_t font = ids->font = d->takeNextId();
    ASSERT_EQ(addSongFont(&d->fonts, "Serif", file.data(), uint32_t(file.size()), glyphs.data(),
                          uint32_t(glyphs.size()), font),
              font);

    int32_t kit = int32_t(d->takeNextId());
    ASSERT_EQ(d->kits.add("sound:kit-7", "Brushes", kit, 0), kit);
    int32_t instrument = ids->instrument = int32_t(d->takeNextId());
    ASSERT_EQ(d->kits.add("/home/me/kits/piano", "Piano", instrument, 1), instrument);
}

TEST(PackageMedia, MediaAndKitsSurviveSaveAndOpen) {
    TestDocument made;
    MediaIds ids;
    fillSong(&made.d, &ids);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    std::string first = songFile(made.d);
    ASSERT_FALSE(first.empty());
    std::vector<std::string> names = namesOf(entriesOf(first));
    const std::string expected[] = {"impulses/" + std::to_string(ids.impulse) + ".f32",
                                    "sheets/" + std::to_string(ids.sheet) + "/1.png",
                                    "fonts/" + std::to_string(ids.font) + ".glyphs",
                                    "fonts/" + std::to_string(ids.font) + ".font"};
    for (const std::string& entry : expected)
        EXPECT_NE(std::find(names.begin(), names.end(), entry), names.end()) << entry;

    ReadSong read(first);
    ASSERT_EQ(read.result, kSongFileRead);
    EXPECT_EQ(read.package.droppedCount, 0u);
    EXPECT_EQ(read.doc.contentHash(), made->contentHash());
    EXPECT_EQ(read.doc.impulses.records.count, 1u);
    EXPECT_EQ(read.doc.fonts.items.count, 1u);
    EXPECT_NE(sheetById(&read.doc.sheets, ids.sheet), nullptr);
    ASSERT_EQ(read.doc.kits.entries.count, 2u);
    const KitRef* piano = read.doc.kits.byId(ids.instrument);
    ASSERT_NE(piano, nullptr);
    EXPECT_STREQ(piano->name, "Piano");
    EXPECT_STREQ(piano->source, "/home/me/kits/piano");
    EXPECT_EQ(piano->instrument, 1);
    EXPECT_GT(read.doc.nextId, uint32_t(ids.instrument));
    // Nothing of the media is kept a second time as a member no reader knew.
    EXPECT_EQ(read.doc.kept.entries.count, 0u);

    std::string again = songFile(read.doc, nullptr, &read.package);
    EXPECT_EQ(again, first);
    ReadSong second(again);
    EXPECT_EQ(second.doc.contentHash(), read.doc.contentHash());
}

// Kits that cannot be registered are counted and left out; the rest stay.
TEST(PackageMedia, RefusedKits) {
    TestDocument made;
    MediaIds ids;
    fillSong(&made.d, &ids);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    std::string file = songFile(made.d);
    Entries entries = entriesOf(file);
    for (auto& [name, data] : entries) {
        if (name != "song.json") continue;
        size_t kits = data.find("\"kits\": [");
        ASSERT_NE(kits, std::string::npos) << data;
        data.insert(kits + 9, R"({"id": 0, "key": "a"}, {"id": 40, "key": ""}, 7, {"id": 2147483648, "key": "b"}, )");
    }
    ReadSong read(zipOf(entries));
    ASSERT_EQ(read.result, kSongFileRead);
    EXPECT_EQ(read.package.droppedCount, 4u);
    EXPECT_EQ(read.doc.kits.entries.count, 2u);
}

}  // namespace
}  // namespace kv
