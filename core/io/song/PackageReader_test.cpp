// The package reader: made songs survive a save and an open byte for byte,
// entries of other subsystems and of newer builds travel through unchanged,
// and bytes that are no song file of this format give their result.
#include "core/io/song/PackageReader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/io/song/PackageTesting.h"
#include "core/io/song/SongJsonTesting.h"
#include "core/io/song/ViewState.h"
#include "core/io/zip/ZipTestArchive.h"
#include "core/model/DocumentTesting.h"

namespace kv {
namespace {

using namespace packagetest;
using Names = std::vector<std::string>;

const char* const kFormat = "{\"format\": \"zarn-json\", \"version\": 2}";

ViewState someView() {
    ViewState v;
    const char* text = "{\"scrollTick\": 9600, \"pixelsPerTick\": 0.5, \"caret\": {\"track\": 3, \"tick\": 1920}}";
    EXPECT_TRUE(viewStateFromJson(text, strlen(text), &v, nullptr));
    return v;
}

TEST(PackageReader, MadeSongsSaveOpenAndSaveTheSameBytes) {
    ViewState view = someView();
    for (uint64_t seed = 1; seed <= 120; ++seed) {
        TestDocument made;
        makeSong(&made.d, seed);
        SongPackage kept;
        kept.init(nullptr);
        ASSERT_TRUE(kept.put("assistant/threads.json", "{\"threads\": []}", 15));
        ASSERT_TRUE(kept.put("blob.bin", "\0\1\2", 3));
        std::string first = songFile(made.d, seed % 2 ? &view : nullptr, &kept, {{"layout.json", "{}"}});
        kept.clear();
        ASSERT_FALSE(first.empty());

        ReadSong read(first);
        ASSERT_EQ(read.result, kSongFileRead) << "seed " << seed;
        EXPECT_EQ(read.package.droppedCount, 0u) << "seed " << seed;
        EXPECT_EQ(read.package.formatVersion, 2u);
        EXPECT_EQ(read.package.hasView, seed % 2 == 1);
        EXPECT_GE(read.doc.nextId, made.d.nextId) << "seed " << seed;
        // The caller's layout was read like any entry the writer does not make.
        ASSERT_EQ(read.package.entries.count, 3u);
        EXPECT_STREQ(read.package.entries[0].name, "layout.json");

        std::string again = songFile(read.doc, read.package.hasView ? &read.package.view : nullptr, &read.package);
        ASSERT_EQ(again, first) << "seed " << seed;
        // Entity handles follow the order of reading, so a song read twice
        // hashes the same (a made song may not).
        ReadSong second(again);
        EXPECT_EQ(second.doc.contentHash(), read.doc.contentHash()) << "seed " << seed;
    }
}

TEST(PackageReader, IdsHandedOutAfterAReadMissTheIdsOfTheFile) {
    TestDocument made;
    Track t;
    made->makeStringTrack(&t, "High", 0);
    t.id = 5000;
    ASSERT_TRUE(putRow(&made.d, kRecordTrack, t) || made->trackById(5000));
    ReadSong read(songFile(made.d));
    ASSERT_EQ(read.result, kSongFileRead);
    ASSERT_NE(read.doc.trackById(5000), nullptr);
    EXPECT_GT(read.doc.nextId, 5000u);
}

TEST(PackageReader, OtherEntriesAreKeptAndWrittenBackUnchanged) {
    TestDocument made;
    makeSong(&made.d, 7);
    std::string noise = ziptest::sampleBytes(5000, 3, false);
    std::string song = songFile(made.d);
    Entries entries = entriesOf(song);
    entries.push_back({"assistant/threads.json", "{\"threads\": [1]}"});
    entries.push_back({"sheets/9/page-1.png", "stale"});
    entries.push_back({"takes/ABC.wav", "RIFF"});
    entries.push_back({"newer/feature.bin", noise});
    entries.push_back({"folder/", ""});
    ReadSong read(zipOf(entries));
    ASSERT_EQ(read.result, kSongFileRead);
    Names kept;
    for (const PackageEntry& e : read.package.entries) kept.push_back(e.name);
    EXPECT_EQ(kept, (Names{"assistant/threads.json", "newer/feature.bin"}));

    Entries written = entriesOf(songFile(read.doc, nullptr, &read.package));
    ASSERT_EQ(namesOf(written), (Names{"format.json", "song.json", "assistant/threads.json", "newer/feature.bin"}));
    EXPECT_EQ(written[3].second, noise);
}

TEST(PackageReader, AFullReadReplacesKeptEntriesAndAPlainReadLeavesThem) {
    std::string file = zipOf({{"format.json", kFormat},
                              {"song.json", "{}"},
                              {"view.json", "{\"scrollTick\": 960}"},
                              {"mine.json", "1"}});
    for (bool plain : {false, true}) {
        Document doc;
        doc.init(nullptr);
        SongPackage package;
        package.init(nullptr);
        ASSERT_TRUE(package.put("before.json", "0", 1));
        int result = plain ? readSongPlain(file.data(), file.size(), &doc, &package)
                           : readSong(file.data(), file.size(), &doc, &package);
        EXPECT_EQ(result, kSongFileRead);
        ASSERT_EQ(package.entries.count, 1u);
        EXPECT_STREQ(package.entries[0].name, plain ? "before.json" : "mine.json");
        EXPECT_EQ(package.hasView, !plain);
        EXPECT_EQ(package.view.scrollTick, plain ? 0.0 : 960.0);
        package.clear();
        doc.free();
    }
}

TEST(PackageReader, ViewAndControlsComeBack) {
    TestDocument made;
    uint32_t track = made->addStringTrack("Lead", 0);
    made->outputs.push(MidiOutputRoute{track, 77, 3, 0, 0, 0});
    ViewState view = someView();
    ReadSong read(songFile(made.d, &view));
    ASSERT_EQ(read.result, kSongFileRead);
    EXPECT_TRUE(read.package.hasView);
    EXPECT_EQ(read.package.view.scrollTick, 9600.0);
    ASSERT_EQ(read.doc.outputs.count, 1u);
    EXPECT_EQ(read.doc.outputs[0].destination, 77u);

    // A view.json that is no object: no view, the state untouched.
    ReadSong odd(zipOf({{"format.json", kFormat}, {"song.json", "{}"}, {"view.json", "[1]"}}));
    EXPECT_EQ(odd.result, kSongFileRead);
    EXPECT_FALSE(odd.package.hasView);
}

// Flips one byte of the named entry's stored data.
std::string withBrokenData(std::string bytes, const std::string& name) {
    size_t at = bytes.find(name);
    at += name.size() + 2;  // into the data behind the local header's name
    bytes[at] = char(bytes[at] ^ 0x55);
    return bytes;
}

TEST(PackageReader, ResultsOfBytesThatAreNoReadableSong) {
    TestDocument made;
    makeSong(&made.d, 3);
    const std::string good = songFile(made.d);
    std::string garbage(3000, '\0');
    std::mt19937 rng(5);
    for (char& c : garbage) c = char(rng());
    const std::string noFormatFirst = zipOf({{"song.json", "{}"}, {"format.json", kFormat}});
    std::string badCentral = good;
    badCentral[badCentral.rfind("PK\1\2") + 10] = 99;  // a method nobody knows

    struct Case {
        const char* what;
        std::string bytes;
        int result;
        uint32_t version;
    } cases[] = {
        {"a song", good, kSongFileRead, 2},
        {"stray bytes after it", good + "trailing bytes of a copy gone wrong", kSongFileRead, 2},
        {"bytes in front of it", std::string(100, 'x') + good, kSongFileRead, 2},
        {"cut short", good.substr(0, good.size() / 2), kSongFileDamaged, 0},
        {"cut in the end record", good.substr(0, good.size() - 5), kSongFileDamaged, 0},
        {"only its first 41 bytes", good.substr(0, 41), kSongFileDamaged, 0},
        {"its first 40 bytes", good.substr(0, 40), kSongFileNotArchive, 0},
        {"cut, song.json first", noFormatFirst.substr(0, noFormatFirst.size() - 30), kSongFileNotArchive, 0},
        {"a broken directory", badCentral, kSongFileDamaged, 2},
        {"wrong CRC in song.json", withBrokenData(good, "song.json"), kSongFileDamaged, 2},
        {"wrong CRC in format.json", withBrokenData(good, "format.json"), kSongFileNotThisFormat, 0},
        {"garbage", garbage, kSongFileNotArchive, 0},
        {"nothing", "", kSongFileNotArchive, 0},
        {"an archive of something else", zipOf({{"readme.txt", "hello"}}), kSongFileNotThisFormat, 0},
        {"no format.json", zipOf({{"song.json", "{}"}}), kSongFileNotThisFormat, 0},
        {"format.json not JSON", zipOf({{"format.json", "{"}, {"song.json", "{}"}}), kSongFileNotThisFormat, 0},
        {"another format", zipOf({{"format.json", "{\"format\": \"other\", \"version\": 2}"}, {"song.json", "{}"}}),
         kSongFileNotThisFormat, 2},
        {"a missing song.json", zipOf({{"format.json", kFormat}}), kSongFileNotThisFormat, 2},
        {"a newer version", zipOf({{"format.json", "{\"format\": \"zarn-json\", \"version\": 3}"}, {"song.json", "["}}),
         kSongFileNewer, 3},
        {"a version of 2.6", zipOf({{"format.json", "{\"format\": \"zarn-json\", \"version\": 2.6}"}, {"song.json", "{}"}}),
         kSongFileNewer, 3},
        {"a version too large to count",
         zipOf({{"format.json", "{\"format\": \"zarn-json\", \"version\": 1e300}"}, {"song.json", "{}"}}), kSongFileNewer,
         0},
        {"a version as text", zipOf({{"format.json", "{\"format\": \"zarn-json\", \"version\": \"2\"}"}, {"song.json", "{}"}}),
         kSongFileRead, 0},
        {"no version", zipOf({{"format.json", "{\"format\": \"zarn-json\"}"}, {"song.json", "{}"}}), kSongFileRead, 0},
        {"song.json not JSON", zipOf({{"format.json", kFormat}, {"song.json", "{\"ppq\": 960"}}), kSongFileDamaged, 2},
        {"song.json no object", zipOf({{"format.json", kFormat}, {"song.json", "[]"}}), kSongFileDamaged, 2},
        {"ppq 480", zipOf({{"format.json", kFormat}, {"song.json", "{\"ppq\": 480}"}}), kSongFileDamaged, 2},
    };
    for (const Case& c : cases) {
        ReadSong read(c.bytes);
        EXPECT_EQ(read.result, c.result) << c.what;
        EXPECT_EQ(read.package.formatVersion, c.version) << c.what;
        if (c.result != kSongFileRead) {
            EXPECT_EQ(read.doc.tracks.count, 0u) << c.what;
        }
    }
}

TEST(PackageReader, AKeptEntryThatFailsItsCheckIsLeftOut) {
    std::string file = zipOf({{"format.json", kFormat}, {"song.json", "{}"}, {"a.bin", "aaaa"}, {"b.bin", "bbbb"}});
    ReadSong read(withBrokenData(file, "a.bin"));
    ASSERT_EQ(read.result, kSongFileRead);
    ASSERT_EQ(read.package.entries.count, 1u);
    EXPECT_STREQ(read.package.entries[0].name, "b.bin");
}

// Names that could not be written back as they were are not kept: cut to 255
// bytes two names could become one, and an unsafe name would travel on.
TEST(PackageReader, EntriesWhoseNamesCannotTravelOnAreNotKept) {
    std::vector<ziptest::RawEntry> entries = {{"format.json", kFormat},
                                              {"song.json", "{}"},
                                              {std::string(255, 'n') + "A", "1"},
                                              {std::string(255, 'n') + "B", "2"},
                                              {"../outside.txt", "3"},
                                              {"/etc/passwd", "4"},
                                              {std::string(255, 'k'), "5"}};
    ReadSong read(ziptest::buildZip(entries).bytes);
    ASSERT_EQ(read.result, kSongFileRead);
    ASSERT_EQ(read.package.entries.count, 1u);
    EXPECT_EQ(std::string(read.package.entries[0].name), std::string(255, 'k'));
    // And the package saves.
    EXPECT_FALSE(songFile(read.doc, nullptr, &read.package).empty());
}

}  // namespace
}  // namespace kv
