// The package reader: made songs survive a save and an open byte for byte,
// entries of other subsystems and of newer builds travel through unchanged,
// and bytes that are no song file of this format give their result.
#include "core/io/song/PackageReader.h"

#include <gtest/gtest.h>

#include <cstring>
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

// The names of the kept entries of a read.
Names keptNames(const SongPackage& package) {
    Names names;
    for (const PackageEntry& e : package.entries) names.push_back(e.name);
    return names;
}

std::string keptData(const SongPackage& package, const char* name) {
    const PackageEntry* e = package.find(name);
    return e ? std::string(reinterpret_cast<const char*>(e->data), e->length) : "<missing>";
}

// Side entries that inflate beyond what one read may hold are left out and
// counted; the song opens with the rest.
TEST(PackageReader, OneReadInflatesAtMostItsBudget) {
    const uint32_t mebibytes = uint32_t(kPackageReadBytes >> 20) / 2 + 1;
    uint32_t crc;
    const std::string zeros = ziptest::deflatedZeros(mebibytes, &crc);
    auto big = [&](const char* name) {
        ziptest::RawEntry e{name, "", 8};
        e.deflated = &zeros;
        e.deflatedSize = mebibytes << 20;
        e.deflatedCrc = crc;
        return e;
    };
    std::string file = ziptest::buildZip({{"format.json", kFormat, 8},
                                          {"song.json", "{}", 8},
                                          big("zeros-1.bin"),
                                          big("zeros-2.bin"),
                                          big("zeros-3.bin"),
                                          {"small.txt", "small", 0}})
                           .bytes;
    ASSERT_LT(file.size(), 3u << 20);
    ReadSong read(file);
    ASSERT_EQ(read.result, kSongFileRead);
    EXPECT_EQ(keptNames(read.package), (Names{"zeros-1.bin", "small.txt"}));
    const PackageEntry* first = read.package.find("zeros-1.bin");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->length, uint64_t(mebibytes) << 20);
    EXPECT_EQ(read.package.droppedCount, 2u);
}

// An entry that only claims a large size takes memory as its data inflates,
// not as it claims: the song it belongs to is judged without a large block.
TEST(PackageReader, ASizeAnEntryOnlyClaimsTakesNoMemory) {
    struct Counting {
        Allocator record{alloc, release, this};
        uint64_t largest = 0;
        static void* alloc(void* user, uint64_t size, uint64_t alignment) {
            auto* self = static_cast<Counting*>(user);
            if (size > self->largest) self->largest = size;
            return defaultAlloc(nullptr, size, alignment);
        }
        static void release(void*, void* p, uint64_t size) { defaultFree(nullptr, p, size); }
    };
    struct Case {
        const char* what;
        const char* claims;
        int result;
    } cases[] = {{"song.json", "song.json", kSongFileDamaged}, {"a kept entry", "notes.txt", kSongFileRead}};
    for (const Case& c : cases) {
        ziptest::Built b =
            ziptest::buildZip({{"format.json", kFormat, 8}, {"song.json", "{}", 8}, {"notes.txt", "notes", 8}});
        size_t record = std::string(c.claims) == "song.json" ? 1 : 2;
        ziptest::put32(b.bytes, b.central[record] + 24, 900u << 20);  // within the budget
        ASSERT_LT(b.bytes.size(), 1000u);
        Counting counting;
        Document doc;
        SongPackage package;
        doc.init(nullptr);
        package.init(&counting.record);
        EXPECT_EQ(readSong(b.bytes.data(), b.bytes.size(), &doc, &package), c.result) << c.what;
        EXPECT_LT(counting.largest, 4u << 20) << c.what;
        EXPECT_EQ(package.entries.count, 0u) << c.what;
        package.clear();
        doc.free();
    }
}

// Archives made by other tools may repeat a name. A side entry's later copies
// are passed over; a doubled entry that the reader interprets itself leaves
// no way to tell which one is meant, and the song is not read.
TEST(PackageReader, DoubledNames) {
    struct Case {
        const char* name;
        int result;
    } cases[] = {
        {"notes.txt", kSongFileRead},         {"assistant/threads.json", kSongFileRead},
        {"song.json", kSongFileDamaged},      {"format.json", kSongFileDamaged},
        {"view.json", kSongFileDamaged},      {"controls.json", kSongFileDamaged},
        {"impulses/7.f32", kSongFileDamaged}, {"sheets/3.pdf", kSongFileDamaged},
        {"Fonts/2.ttf", kSongFileDamaged},    {"takes/0A.wav", kSongFileRead},
        {"thumbnail.png", kSongFileRead},
    };
    for (const Case& c : cases) {
        std::vector<ziptest::RawEntry> entries = {{"format.json", kFormat, 8}, {"song.json", "{}", 8}};
        if (std::string(c.name) != "format.json" && std::string(c.name) != "song.json") {
            entries.push_back({c.name, "{\"first\": 1}", 8});
        }
        entries.push_back({"other.txt", "other", 0});
        entries.push_back({c.name, std::string(c.name) == "format.json" ? kFormat : "{\"later\": 2}", 8});
        ReadSong read(ziptest::buildZip(entries).bytes);
        EXPECT_EQ(read.result, c.result) << c.name;
        if (c.result != kSongFileRead) continue;
        if (isWriterEntryName(c.name)) {
            // Carried by the session, never kept: the song opens all the same.
            EXPECT_EQ(keptNames(read.package), (Names{"other.txt"})) << c.name;
            continue;
        }
        EXPECT_EQ(keptNames(read.package), (Names{c.name, "other.txt"})) << c.name;
        EXPECT_EQ(keptData(read.package, c.name), "{\"first\": 1}") << c.name;
        Entries written = entriesOf(songFile(read.doc, nullptr, &read.package));
        EXPECT_EQ(namesOf(written), (Names{"format.json", "song.json", c.name, "other.txt"})) << c.name;
    }
}

// The reader finds its own entries without regard to letter case; what it
// used is not kept beside them, or the next save would write both.
TEST(PackageReader, EntriesTheReaderFindsInAnyCaseAreNotKept) {
    std::string view = "{\"scrollTick\": 960}";
    std::string file = ziptest::buildZip({{"FORMAT.JSON", kFormat, 8},
                                          {"Song.Json", "{\"tracks\": []}", 8},
                                          {"VIEW.json", view, 8},
                                          {"Controls.JSON", "{\"version\": 1}", 8},
                                          {"Thumbnail.PNG", "png", 0},
                                          {"Impulses/7.f32", "xxxx", 0},
                                          {"notes.txt", "notes", 0}})
                           .bytes;
    ReadSong read(file);
    ASSERT_EQ(read.result, kSongFileRead);
    EXPECT_TRUE(read.package.hasView);
    EXPECT_EQ(keptNames(read.package), (Names{"notes.txt"}));
    Entries written = entriesOf(songFile(read.doc, nullptr, &read.package));
    EXPECT_EQ(namesOf(written), (Names{"format.json", "song.json", "notes.txt"}));
}

// Names not flagged UTF-8 are code page 437, as the ZIP format defines
// them; they are kept converted, so the saved file flags only UTF-8 names
// as UTF-8. A name flagged UTF-8 that is not is left out and counted.
TEST(PackageReader, NamesThatAreNotUtf8) {
    struct Case {
        std::string name;
        uint16_t flags;
        const char* kept;  // null: left out
    } cases[] = {
        {"caf\xe9.txt", 0, "caf\xce\x98.txt"},       // 0xE9 is capital theta in code page 437
        {"d\x82j\x85.txt", 0, "d\xc3\xa9j\xc3\xa0.txt"},  // déjà
        {"box\xc9\xcd\xbb.txt", 0, "box\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97.txt"},
        {"plain.txt", 0, "plain.txt"},
        {"ok-\xc3\xa9.txt", 0x0800, "ok-\xc3\xa9.txt"},
        {"bad\xff.txt", 0x0800, nullptr},
        {"cut\xc3.txt", 0x0800, nullptr},
        {"overlong\xc0\xaf.txt", 0x0800, nullptr},
    };
    std::vector<ziptest::RawEntry> entries = {{"format.json", kFormat, 8}, {"song.json", "{}", 8}};
    std::vector<ziptest::RawEntry> readable = entries;  // what Python can open
    Names expected;
    uint32_t dropped = 0;
    for (const Case& c : cases) {
        entries.push_back({c.name, "data of " + c.name, 0, c.flags});
        if (c.kept) readable.push_back(entries.back());
        if (c.kept) expected.push_back(c.kept);
        dropped += c.kept ? 0 : 1;
    }
    ziptest::Built built = ziptest::buildZip(entries);
    ReadSong read(built.bytes);
    ASSERT_EQ(read.result, kSongFileRead);
    EXPECT_EQ(keptNames(read.package), expected);
    EXPECT_EQ(read.package.droppedCount, dropped);

    ziptest::TempFolder dir;
    std::string saved = songFile(read.doc, nullptr, &read.package);
    ASSERT_TRUE(ziptest::writeAll(dir.at("saved.zarn"), saved));
    ASSERT_TRUE(ziptest::writeAll(dir.at("original.zip"), ziptest::buildZip(readable).bytes));
    if (!ziptest::haveTool("python3")) return;
    // Python reads the names of the original archive as this reader keeps
    // them, and opens the saved song with the same names.
    auto pythonNames = [&](const std::string& file) {
        std::string out;
        EXPECT_EQ(ziptest::run("python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                               "[z.read(i) for i in z.infolist()]; "
                               "sys.stdout.buffer.write('|'.join(i.filename for i in z.infolist()).encode())\" '" +
                                   dir.at(file) + "'",
                               &out),
                  0)
            << out;
        return out;
    };
    std::string original = pythonNames("original.zip");
    for (const std::string& name : expected) EXPECT_NE(original.find("|" + name), std::string::npos) << name;
    std::string back;
    for (const std::string& name : Names{"format.json", "song.json"}) back += (back.empty() ? "" : "|") + name;
    for (const std::string& name : expected) back += "|" + name;
    EXPECT_EQ(pythonNames("saved.zarn"), back);
}

// Kept names are whole and at most 255 bytes, counted after conversion to
// UTF-8: a name cut short could meet another, and a longer one cannot be
// written back.
TEST(PackageReader, KeptNamesFitTheirBuffer) {
    struct Case {
        std::string name;
        uint16_t flags;
        bool kept;
    } cases[] = {
        {std::string(254, 'k'), 0x0800, true},
        {std::string(255, 'k'), 0x0800, true},
        {std::string(256, 'k'), 0x0800, false},
        {std::string(300, 'k'), 0x0800, false},
        {std::string(127, '\x82') + "a", 0, true},  // 255 bytes once converted
        {std::string(128, '\x82'), 0, false},       // 256 bytes once converted
    };
    for (const Case& c : cases) {
        ReadSong read(ziptest::buildZip({{"format.json", kFormat, 8}, {"song.json", "{}", 8}, {c.name, "x", 0, c.flags}})
                          .bytes);
        ASSERT_EQ(read.result, kSongFileRead) << c.name.size();
        EXPECT_EQ(read.package.entries.count, c.kept ? 1u : 0u) << c.name.size() << " bytes, flags " << c.flags;
        if (c.kept) {
            EXPECT_LE(std::strlen(read.package.entries[0].name), 255u);
        }
    }
}

// A name holding a NUL byte can be neither asked for nor written back: the
// entry is passed over, the rest of the song opens.
TEST(PackageReader, AnEntryWithANulInItsNameIsPassedOver) {
    ReadSong read(ziptest::buildZip({{"format.json", kFormat, 8},
                                     {"song.json", "{}", 8},
                                     {std::string("a\0b.txt", 7), "hidden", 0},
                                     {"b.txt", "shown", 0}})
                      .bytes);
    ASSERT_EQ(read.result, kSongFileRead);
    EXPECT_EQ(keptNames(read.package), (Names{"b.txt"}));
}

}  // namespace
}  // namespace kv
